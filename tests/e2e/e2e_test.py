#!/usr/bin/python3
"""Starts the real program under Xvfb with its own home, uses it as a person would
(keyboard and mouse, the controls found by what a screen reader reads of them) and
checks what it shows and leaves behind: the run log, the catalogue file, the hive,
the ini file and the exported workbook.

Usage: e2e_test.py MOVARIUM_EXECUTABLE ARTIFACTS_FOLDER PRIVATE_FILTERS_FOLDER
"""
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

from e2e_support import PROMPT, Failure, Program, extents, log_lines, run, showing, text_of, wait_for

EXE = sys.argv[1]
ARTIFACTS = os.path.abspath(sys.argv[2])
PRIVATE_FILTERS = os.path.abspath(sys.argv[3])
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "export", "read_workbook.py")


def make_clip(path, extra):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                    "-t", "1", *extra, path], check=True, timeout=120, stdin=subprocess.DEVNULL)


def rows(db, sql):
    if not os.path.exists(db):
        return []
    with sqlite3.connect(db) as c:
        return c.execute(sql).fetchall()


def read(path):
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def centred(page, window):
    """Whether a page lies whole and in the middle of the window (2 pixels of rounding)."""
    x, y, w, h = extents(page)
    wx, wy, ww, wh = extents(window)
    return x >= wx and y >= wy and x + w <= wx + ww and y + h <= wy + wh \
        and abs((x - wx) - (ww - w) // 2) <= 2 and abs((y - wy) - (wh - h) // 2) <= 2


def check_page(program, key, name):
    """A page opened by its key lies centred, also after the window is resized; the key closes it."""
    desktop, journal = program.desktop, program.journal
    program.key(key)
    page = program.find(name, "filler", within=program.main)
    wait_for(journal, "the %s page centred" % name, lambda: centred(page, program.main), 10)
    desktop.screenshot("1-%s.png" % name.lower(), program.win)
    size = extents(program.main)[2:]
    desktop.xdotool("windowmove", program.win, "0", "0")
    desktop.xdotool("windowsize", program.win, "1100", "720")
    wait_for(journal, "the window at 1100 x 720", lambda: extents(program.main)[2:] == (1100, 720), 10)
    wait_for(journal, "the %s page centred again" % name, lambda: centred(page, program.main), 10)
    desktop.screenshot("1-%s-resized.png" % name.lower(), program.win)
    desktop.xdotool("windowsize", program.win, *[str(v) for v in size])
    wait_for(journal, "the window at its size again", lambda: extents(program.main)[2:] == size, 10)
    program.key(key)
    wait_for(journal, "the %s page closed" % name, lambda: not showing(page), 10)


def main(root, desktop, programs):
    journal = desktop.journal
    home = os.path.join(root, "home")
    videos = os.path.join(home, "Videos")
    documents = os.path.join(home, "Documents")
    os.makedirs(documents)
    os.makedirs(videos)
    # The private filter set where a fresh installation keeps it.
    os.makedirs(os.path.join(root, "common", "Tessaly"))
    os.symlink(PRIVATE_FILTERS, os.path.join(root, "common", "Tessaly", "Private Filters"))
    make_clip(os.path.join(videos, "first.mp4"), ["-f", "lavfi", "-i", "sine", "-shortest", "-c:v", "libx264",
                                                  "-preset", "ultrafast", "-c:a", "aac"])
    make_clip(os.path.join(videos, "second.mov"), ["-c:v", "libx264", "-preset", "ultrafast"])
    make_clip(os.path.join(videos, "ignored.mkv"), ["-c:v", "libx264", "-preset", "ultrafast"])
    desktop.env.update(XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                       XDG_DATA_DIRS=os.path.join(root, "common"))
    db = os.path.join(root, "data", "Movarium", "Movarium.db3")
    hive = os.path.join(root, "config", "Tessaly", "user.reg")
    # Portable mode writes its ini file next to the program: a copy of its own.
    exe = os.path.join(root, "bin", "movarium")
    os.makedirs(os.path.dirname(exe))
    shutil.copy2(EXE, exe)
    ini = os.path.join(root, "bin", "Movarium.ini")

    def start(name):
        program = Program(desktop, exe, home, name)
        programs.append(program)
        wait_for(journal, "the catalogue's opening",
                 lambda: any(line.startswith("wideupper") for line in log_lines(home)), 60)
        program.focus(program.main, program.win)
        return program

    # First start: the catalogue is created and the welcome screen shown.
    first = start("first-start")
    lines = log_lines(home)
    begin = lines.index("*** File %s does not exists ***" % db)
    expected = ["Close Database", "Trying to Open Database " + db,
                "*** Directory %s/ does not exist ***" % os.path.dirname(db), "... Directories OK",
                "... Database created and assigned", "DrivesTable added", "VideoFichiers added",
                "wideupper function has been created"]
    if lines[begin + 1:begin + 9] != expected:
        raise Failure("the catalogue lines of the run log: %r" % lines[begin:begin + 9])
    message = first.find(role="text", description="Message")
    wait_for(journal, "the welcome screen", lambda: "Welcome to Movarium" in text_of(message), 10)
    desktop.screenshot("1-welcome.png", first.win)

    # The options page (F10) and the about page (F11) sit in the middle of the window,
    # whole, also after the window is resized.
    check_page(first, "F10", "Options")
    check_page(first, "F11", "About")

    # Scan the videos folder, the default scan folder.
    first.click(first.find("Scan", "push button"))
    wait_for(journal, "two catalogued clips",
             lambda: len(rows(db, "SELECT ListName FROM VideoFichiers WHERE Listed=1 AND Width=320")) == 2)
    names = sorted(r[0] for r in rows(db, "SELECT ListName FROM VideoFichiers"))
    if names != ["first.mp4", "second.mov"]:
        raise Failure("the catalogue holds %r" % names)
    metadata = rows(db, "SELECT Width, Height, Duration, AudioChannels FROM VideoFichiers WHERE ListName='first.mp4'")
    if len(metadata) != 1 or metadata[0][:2] != (320, 240) or not 900 <= metadata[0][2] <= 1300 \
            or metadata[0][3] < 1:
        raise Failure("the metadata of first.mp4: %r" % metadata)
    status = first.find("Status")
    wait_for(journal, "the scan's end in the status bar", lambda: status.description.endswith("Ready"), 30)

    # Select the first clip's tile: its details appear in the details panel.
    first.click(first.find("first.mp4", "list item"))
    details = first.find(role="text", description="Summary of the video's data")
    wait_for(journal, "the details of first.mp4",
             lambda: "first" in text_of(details) and "320" in text_of(details), 20)
    desktop.screenshot("2-selected.png", first.win)

    # Export with Alt+E: the list goes to the documents folder, the default export folder,
    # as an .xls file (the default format) converted from the workbook, which is then
    # handed to the desktop to open.
    first.key("alt+e")
    exported = wait_for(journal, "the exported file handed to the desktop", lambda: [
        name for name in os.listdir(documents) if name.startswith("MovariumExport_")
        and any(line.endswith("/" + name) for line in desktop.opened_files())], 60)
    if len(exported) != 1 or not re.fullmatch(r"MovariumExport_\d{8}_\d{6}\.xls", exported[0]):
        raise Failure("the documents folder holds %r" % sorted(os.listdir(documents)))
    book = json.loads(subprocess.run(["/usr/bin/python3", READER, os.path.join(documents, exported[0])],
                                     capture_output=True, text=True, timeout=60, check=True).stdout)
    sheet = book["sheets"][0]
    values = {ref: cell["value"] for ref, cell in sheet["cells"].items() if cell["value"] is not None}
    if sheet["name"] != "Videos" or {values.get("A4"), values.get("A5")} != {"first", "second"} \
            or not values.get("A7", "").startswith("2 Files - Duation :"):
        raise Failure("the exported sheet: %r" % sheet)
    if any(name.startswith(".") for name in os.listdir(documents)):
        raise Failure("the export left a temporary file: %r" % os.listdir(documents))

    # Close: the program asks where to save; Normal keeps the settings in the hive.
    first.key("alt+F4")
    prompt = first.wait_window(PROMPT)
    desktop.screenshot("3-prompt.png")
    first.click(first.find("Normal", "push button", within=prompt))
    first.wait_end("the answer Normal")
    saved = read(hive)
    for expected_line in ["[HKEY_CURRENT_USER\\Software\\Tessaly\\Movarium\\MainForm]",
                          '"Sort"="Folder,CreationDate ASC"', '"ListeLeft"=dword:00000001',
                          '"ScanFolder"="%s"' % videos]:
        if expected_line not in saved:
            raise Failure("the hive lacks " + expected_line)
    if not log_lines(home)[-2].startswith("Terminated at "):
        raise Failure("the run log was not ended")

    # Second start: normal mode, the same catalogue and list; the close asks nothing.
    second = start("second-start")
    if "... File %s exists" % db not in log_lines(home):
        raise Failure("the second start did not find the catalogue")
    second.find("second.mov", "list item")
    desktop.screenshot("4-second-start.png", second.win)
    second.key("alt+F4")

    def no_question():
        if any(name == PROMPT for name, _ in second.top_windows()):
            raise Failure("the second close asked again where to save")
    second.wait_end("Alt+F4", check=no_question)
    if os.path.exists(ini):
        raise Failure("normal mode wrote an ini file")

    # Third start, in normal mode: choosing portable mode on the options page deletes
    # the settings from the hive at once.
    third = start("third-start")
    third.key("F10")
    portable = third.find("Portable Mode (USB key)", "radio button")
    desktop.screenshot("5-options.png", third.win)
    third.click(portable)
    wait_for(journal, "the settings gone from the hive", lambda: "Software\\Tessaly\\Movarium" not in read(hive), 10)
    third.key("F10")
    wait_for(journal, "the options page closed", lambda: not showing(portable), 10)

    # The help window opens and closes with F1.
    third.key("F1")
    help_window = third.wait_window("Movarium", "Actions")
    third.focus(third.main, third.win)
    third.key("F1")
    wait_for(journal, "the help window closed", lambda: not showing(help_window), 10)

    # A macro typed on one line runs.
    third.key("F12")
    script = third.wait_window("Script")
    editor = third.find("Macro", "text", within=script)
    third.click(editor)
    wait_for(journal, "the macro editor's focus",
             lambda: editor.getState().contains(desktop.atspi.STATE_FOCUSED), 10)
    macro = "begin setListeLeft(False); Mp4(False); end."
    third.type(macro)
    wait_for(journal, "the typed macro in the editor", lambda: text_of(editor).strip() == macro, 20)
    mp4 = third.find("List Mp4", "check box")
    grid = third.find("Videos", "list")
    grid_left = extents(grid)[0]
    third.click(third.find("Run", "push button", within=script))
    wait_for(journal, "List Mp4 unchecked by the macro",
             lambda: not mp4.getState().contains(desktop.atspi.STATE_CHECKED), 10)
    wait_for(journal, "the list moved to the right by the macro", lambda: extents(grid)[0] > grid_left, 10)
    desktop.screenshot("6-macro.png", third.x_window("Script") or "root")

    # The list is emptied from the keyboard; Alt+F4 then still ends the program.
    third.focus(third.main, third.win)
    third.key("ctrl+shift+x")
    wait_for(journal, "the emptied list",
             lambda: rows(db, "SELECT count(*) FROM VideoFichiers WHERE Listed=1")[0][0] == 0, 10)
    desktop.screenshot("7-after-macro.png", third.win)
    third.key("alt+F4")
    third.wait_end("Alt+F4 with the script window open")
    settings = read(ini)
    for expected_line in ["ListeLeft=False", "Mp4=False"]:
        if expected_line not in settings:
            raise Failure("after the macro the ini file lacks " + expected_line)
    if "Software\\Tessaly\\Movarium" in read(hive):
        raise Failure("the portable close wrote the settings into the hive")


if __name__ == "__main__":
    run(main, ARTIFACTS)
