#!/usr/bin/python3
"""The real exiftool, except that it never answers for a file whose name holds
"hangs": it then waits until it is killed, as a tool stuck on a damaged file or
a dead network disk does.

Run once per file (exiftool FILE OPTIONS...) or kept open (-stay_open True -@ -
...), where each command's argument lines up to its -execute are passed on to a
kept-open exiftool, unless the command names such a file.
"""
import os
import shutil
import subprocess
import sys
import time

REAL = shutil.which("exiftool")


def hang():
    while True:
        time.sleep(60)


def main():
    args = sys.argv[1:]
    if "-stay_open" not in args:
        if any("hangs" in a for a in args):
            hang()
        os.execv(REAL, [REAL] + args)
    # The answers go straight from the real tool to the caller.
    tool = subprocess.Popen([REAL] + args, stdin=subprocess.PIPE)
    command = []
    while True:
        line = sys.stdin.buffer.readline()
        if not line:
            break
        command.append(line)
        if line.startswith(b"-execute") or line.strip() == b"False":
            if any(b"hangs" in part for part in command):
                hang()
            tool.stdin.write(b"".join(command))
            tool.stdin.flush()
            command = []
    tool.stdin.close()
    tool.wait()


if __name__ == "__main__":
    main()
