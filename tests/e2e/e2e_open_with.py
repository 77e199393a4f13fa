#!/usr/bin/python3
"""Opens videos as a file manager's "Open With" does: the program started with
files on its command line catalogues them, plays the first and names the files
it could not open; a second start with another file opens a second window.

Usage: e2e_open_with.py MOVARIUM_EXECUTABLE ARTIFACTS_FOLDER PRIVATE_FILTERS_FOLDER
"""
import os
import sqlite3
import subprocess
import sys

from e2e_support import PROMPT, Failure, Program, run, text_of, wait_for

EXE = sys.argv[1]
ARTIFACTS = os.path.abspath(sys.argv[2])
PRIVATE_FILTERS = os.path.abspath(sys.argv[3])


def make_clip(path, seconds):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=%d"
                    % seconds, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path],
                   check=True, timeout=120, stdin=subprocess.DEVNULL)


def listed(db):
    if not os.path.exists(db):
        return []
    with sqlite3.connect(db) as c:
        return sorted(r[0] for r in c.execute("SELECT ListName FROM VideoFichiers WHERE Listed=1"))


def main(root, desktop, programs):
    journal = desktop.journal
    home = os.path.join(root, "home")
    downloads = os.path.join(home, "Downloads")
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(downloads)
    os.makedirs(os.path.join(root, "common", "Tessaly"))
    os.symlink(PRIVATE_FILTERS, os.path.join(root, "common", "Tessaly", "Private Filters"))
    clip = os.path.join(downloads, "from phone.mp4")
    other = os.path.join(downloads, "other.mov")
    make_clip(clip, 3)
    make_clip(other, 2)
    notes = os.path.join(downloads, "notes.txt")
    with open(notes, "w") as f:
        f.write("not a video\n")
    missing = os.path.join(downloads, "gone.mp4")
    desktop.env.update(XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                       XDG_DATA_DIRS=os.path.join(root, "common"))
    db = os.path.join(root, "data", "Movarium", "Movarium.db3")

    # As a file manager starts it: the entry's %F gives paths; some pass file:// addresses.
    first = Program(desktop, EXE, home, "open-with", ["file://" + clip.replace(" ", "%20"), notes, missing])
    programs.append(first)
    box = first.find("Position", "text", timeout=30)
    play = first.find("Play", "check box")
    wait_for(journal, "the clip at its first frame", lambda: text_of(box) == "0:00:00:00", 20)
    status = first.find("Status")
    wait_for(journal, "the files not opened named in the status bar", lambda: "Not opened: " in status.description
             and "notes.txt (not a video file)" in status.description
             and "gone.mp4 (no such file)" in status.description, 20)
    if listed(db) != ["from phone.mp4"]:
        raise Failure("the catalogue lists %r" % listed(db))
    first.find("from phone.mp4", "list item")
    desktop.screenshot("1-opened.png", first.win)
    # It plays: the position moves on.
    first.focus(first.main, first.win)
    first.key("ctrl+space")
    wait_for(journal, "the clip playing", lambda: text_of(box) not in ("0:00:00:00", ""), 10)
    first.key("ctrl+space")
    wait_for(journal, "the play button off", lambda: play.name == "Play", 10)

    # A second start with another file while the first runs: a second window of its own.
    second = Program(desktop, EXE, home, "second-window", [other])
    programs.append(second)
    second.find("other.mov", "list item", timeout=30)
    wait_for(journal, "the second clip catalogued", lambda: "other.mov" in listed(db), 20)
    if first.process.poll() is not None:
        raise Failure("the first window ended when the second started")
    desktop.screenshot("2-second-window.png", second.win)

    for program in (second, first):
        program.focus(program.main, program.win)
        program.key("alt+F4")
        prompt = program.wait_window(PROMPT)
        program.click(program.find("Normal", "push button", within=prompt))
        program.wait_end("the answer Normal")


if __name__ == "__main__":
    run(main, ARTIFACTS)
