#!/usr/bin/python3
"""Plays a video in the real program under Xvfb as a person would: scan a folder,
click the tile, see the first frame, play, pause, step one frame each way, type a
position, Shift-click the seconds button, quit. Positions are read as a screen
reader reads them, from the position box.

Usage: e2e_player.py MOVARIUM_EXECUTABLE ARTIFACTS_FOLDER PRIVATE_FILTERS_FOLDER
"""
import os
import subprocess
import sys

from e2e_support import PROMPT, Failure, Program, extents, run, text_of, wait_for

EXE = sys.argv[1]
ARTIFACTS = os.path.abspath(sys.argv[2])
PRIVATE_FILTERS = os.path.abspath(sys.argv[3])
CLIP_W, CLIP_H, FPS, SECONDS = 320, 240, 25, 20
# The frame the video panel draws around the picture.
BORDER = 8


def grab_picture(program, name):
    """The picture inside the video panel, as a PNG in the artifacts."""
    whole = program.desktop.screenshot(name)
    x, y, w, h = extents(program.find("Video", "filler"))
    crop = os.path.join(ARTIFACTS, "picture-" + name)
    subprocess.run(["convert", whole, "-crop", "%dx%d+%d+%d" % (w - 2 * BORDER, h - 2 * BORDER, x + BORDER, y + BORDER),
                    "+repage", crop], timeout=30, check=True)
    return crop


def difference(a, b):
    """Normalised RMS difference of two pictures, both brought to 64 x 48."""
    small = []
    for path in (a, b):
        out = path + ".small.png"
        subprocess.run(["convert", path, "-resize", "64x48!", out], timeout=30, check=True)
        small.append(out)
    result = subprocess.run(["compare", "-metric", "RMSE", small[0], small[1], "null:"],
                            capture_output=True, text=True, timeout=30)
    return float(result.stderr.split("(")[1].split(")")[0])


def frames(text):
    h, m, s, f = (int(part) for part in text.split(":"))
    return ((h * 60 + m) * 60 + s) * FPS + f


def main(root, desktop, programs):
    journal = desktop.journal
    home = os.path.join(root, "home")
    videos = os.path.join(home, "Videos")
    common = os.path.join(root, "common")
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(videos)
    os.makedirs(os.path.join(common, "Tessaly"))
    # The private filter set where a fresh installation keeps it.
    os.symlink(PRIVATE_FILTERS, os.path.join(common, "Tessaly", "Private Filters"))
    clip = os.path.join(videos, "walk.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=%dx%d:rate=%d:duration=%d" % (CLIP_W, CLIP_H, FPS, SECONDS),
                    "-f", "lavfi", "-i", "sine=duration=%d" % SECONDS, "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-g", str(FPS), "-c:a", "aac", clip], check=True, timeout=120,
                   stdin=subprocess.DEVNULL)
    first_frame = os.path.join(ARTIFACTS, "clip-first-frame.png")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", clip, "-frames:v", "1", first_frame], check=True, timeout=60,
                   stdin=subprocess.DEVNULL)
    desktop.env.update(XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                       XDG_DATA_DIRS=common)

    player = Program(desktop, EXE, home, "player")
    programs.append(player)
    player.focus(player.main, player.win)
    # The pictures are compared with ffmpeg's: the inlay's lines (on by default) go.
    player.key("ctrl+i")
    player.click(player.find("Scan", "push button"))

    # The tile: the first frame appears in the picture area, paused, at 0:00:00:00.
    player.click(player.find("walk.mp4", "list item", timeout=60))
    box = player.find("Position", "text", timeout=20)
    wait_for(journal, "the first frame", lambda: difference(grab_picture(player, "1-first-frame.png"),
                                                            first_frame) < 0.08, 20)
    if text_of(box) != "0:00:00:00":
        raise Failure("a new video does not start at 0:00:00:00 but at " + text_of(box))

    # Play until the position passes two seconds, then pause: the picture has moved on.
    play = player.find("Play", "check box")
    player.key("ctrl+space")
    wait_for(journal, "two seconds played", lambda: frames(text_of(box)) >= 2 * FPS, 20)
    player.key("ctrl+space")
    wait_for(journal, "the play button off", lambda: play.name == "Play", 10)
    # Paused: the position no longer moves.
    last = [None]

    def still():
        now = text_of(box)
        agreed, last[0] = now == last[0], now
        return now if agreed else None
    paused = wait_for(journal, "a still position", still, 10, 0.3)
    if difference(grab_picture(player, "2-paused.png"), first_frame) < 0.02:
        raise Failure("the picture did not move while playing")

    def goes_to(expected, what):
        """The position box comes to this frame and stays there."""
        try:
            wait_for(journal, "%s at %d frames" % (what, expected), lambda: frames(text_of(box)) == expected, 10)
        except Failure:
            raise Failure("%s: the position box shows %s, not frame %d" % (what, text_of(box), expected))
        last[0] = None
        if frames(wait_for(journal, "a still position", still, 10, 0.3)) != expected:
            raise Failure("%s: the position went on to %s" % (what, text_of(box)))

    # One frame forward, one back.
    player.key("ctrl+Right")
    goes_to(frames(paused) + 1, "one frame forward")
    player.key("ctrl+Left")
    goes_to(frames(paused), "one frame back")

    # A typed position, then Enter.
    player.click(box)
    player.key("ctrl+a")
    player.type("0:00:05:10")
    player.key("Return")
    goes_to(frames("0:00:05:10"), "the typed position")

    # Shift on the seconds button moves ten seconds.
    player.click(player.find("Avancer d'une ou 10 secondes", "push button"), shift=True)
    goes_to(frames("0:00:15:10"), "ten seconds on")
    grab_picture(player, "3-after-steps.png")

    player.key("alt+F4")
    prompt = player.wait_window(PROMPT)
    desktop.screenshot("4-prompt.png")
    player.click(player.find("Normal", "push button", within=prompt))
    player.wait_end("the answer Normal")


if __name__ == "__main__":
    run(main, ARTIFACTS)
