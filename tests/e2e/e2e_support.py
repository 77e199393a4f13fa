"""What the e2e scripts share: a desktop of their own (X server, D-Bus session,
accessibility bus), the program started in it, and waits on what a person or a
screen reader can observe: windows, accessible names and texts, files.

Every step is written with its time into the artifacts folder's journal.txt;
each start's output goes to its own file there, so that a failure shows what
the program did and which windows existed.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

TITLE = "Movarium 1.0.3.9 fr by Tessaly"
PROMPT = "Saving the preferences of Movarium"


class Failure(Exception):
    pass


class Journal:
    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.start = time.monotonic()
        self.path = os.path.join(artifacts, "journal.txt")
        open(self.path, "w").close()

    def __call__(self, text):
        line = "%8.3f  %s" % (time.monotonic() - self.start, text)
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(line + "\n")


def wait_for(journal, what, condition, timeout=30.0, interval=0.1):
    """Answers the first true value of condition(), or fails after timeout seconds."""
    journal("wait for " + what)
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception as error:
            # The accessibility bus answers with an error while an application comes or goes.
            if type(error).__name__ != "GError":
                raise
            journal("  (accessibility: %s)" % error)
            value = None
        if value:
            journal("  got " + what)
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def _child(args, **kw):
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, start_new_session=True, **kw)


def _stop(process, timeout=10):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=timeout)


class Desktop:
    """An X server, a D-Bus session bus and the accessibility bus, all private to one test;
    and a desktop opener that notes what the program asks it to open instead of opening it."""

    def __init__(self, root, artifacts):
        self.root = root
        self.artifacts = artifacts
        self.journal = Journal(artifacts)
        self.processes = []
        read_end, write_end = os.pipe()
        with open(os.path.join(artifacts, "xvfb.out"), "wb") as out:
            self.xvfb = _child(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp", "-noreset"], stdout=out, stderr=subprocess.STDOUT, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            self.display = ":%d" % int(announced.readline())
        self.processes.append(self.xvfb)
        # Without -noreset the server resets whenever its last client leaves (a program that
        # ended, a probe), and a program connecting during the reset cannot start.
        self.journal("X server on " + self.display)
        wait_for(self.journal, "the X server to answer", lambda: subprocess.run(
            ["xdpyinfo", "-display", self.display], capture_output=True, timeout=10).returncode == 0, 20)

        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        bus = _child(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                     stderr=subprocess.DEVNULL, env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        self.processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("the D-Bus session did not start")
        self.journal("D-Bus session " + address)

        # The opener the desktop would use for the exported workbook: tests never open a spreadsheet.
        opener_dir = os.path.join(root, "opener")
        os.makedirs(opener_dir)
        self.opened = os.path.join(root, "opened.txt")
        with open(os.path.join(opener_dir, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(os.path.join(opener_dir, "xdg-open"), 0o755)

        self.env = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address,
                        XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                        PATH=opener_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        for name in ("XDG_DOCUMENTS_DIR", "XDG_VIDEOS_DIR", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"):
            self.env.pop(name, None)
        launcher = _child(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(launcher)
        # This script reads the accessibility bus through the same session.
        os.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address)
        wait_for(self.journal, "the accessibility bus", self._bus_ready, 20)
        import pyatspi  # only now: it joins the buses named in the environment when imported
        self.atspi = pyatspi

    def _bus_ready(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                              "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True, timeout=10)
        return out.returncode == 0 and "unix:" in out.stdout

    def opened_files(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened, encoding="utf-8") as f:
            return f.read().splitlines()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=30).stdout.strip()

    def windows(self):
        """Every named X window: (id, name, pid, shown)."""
        shown = set(self.xdotool("search", "--onlyvisible", "--name", ".").split())
        found = []
        for win in self.xdotool("search", "--name", ".").split():
            found.append((win, self.xdotool("getwindowname", win), self.xdotool("getwindowpid", win), win in shown))
        return found

    def screenshot(self, name, win="root"):
        path = os.path.join(self.artifacts, name)
        subprocess.run(["import", "-window", win, path], env=self.env, timeout=30, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def close(self):
        for process in reversed(self.processes):
            _stop(process)


class Program:
    """The program started in a desktop, with its output in the artifacts folder."""

    def __init__(self, desktop, exe, home, name, args=()):
        self.desktop = desktop
        self.journal = desktop.journal
        self.home = home
        self.name = name
        self.output = os.path.join(desktop.artifacts, name + ".out")
        # Each start writes its own log; the last run's must not answer for this one.
        if os.path.exists(log_path(home)):
            os.remove(log_path(home))
        env = dict(desktop.env, HOME=home)
        with open(self.output, "wb") as out:
            self.process = subprocess.Popen([exe, *args], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT)
        self.journal("%s: started, pid %d" % (name, self.process.pid))
        self.app = None
        self.app = wait_for(self.journal, name + "'s accessible application", self._application, 60)
        self.main = self.wait_window("Movarium", "Tool bar", 60)
        self.win = wait_for(self.journal, name + "'s X window", lambda: self.x_window(TITLE), 30)

    def _alive(self):
        if self.process.poll() is not None:
            raise Failure("%s ended by itself with code %d" % (self.name, self.process.returncode))

    def _application(self):
        self._alive()
        desk = self.desktop.atspi.Registry.getDesktop(0)
        for i in range(desk.childCount):
            try:
                app = desk.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def top_windows(self):
        """The program's top-level accessible windows: [(name, accessible)]."""
        self._alive()
        found = []
        try:
            count = self.app.childCount
        except Exception:
            return found  # the program is leaving the accessibility bus
        for i in range(count):
            try:
                child = self.app.getChildAtIndex(i)
                found.append((child.name, child))
            except Exception:
                continue
        return found

    def wait_window(self, name, marker=None, timeout=30):
        """Waits for a shown top-level window of this name; with a marker, one that has a child
        of that name (the help window bears the program's name too)."""
        def has_marker(window):
            return marker is None or any(window.getChildAtIndex(i).name == marker for i in range(window.childCount))

        def look():
            for title, window in self.top_windows():
                try:
                    if title == name and showing(window) and has_marker(window):
                        return window
                except Exception:
                    continue
            return None
        return wait_for(self.journal, "the window '%s'%s shown" % (name, " with '%s'" % marker if marker else ""),
                        look, timeout)

    def x_window(self, name):
        wins = self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                                    "^" + name + "$").split()
        return wins[0] if wins else None

    def find(self, name=None, role=None, within=None, timeout=30, what=None, shown=True, description=None):
        """Waits for a descendant with this accessible name, role name and description, shown unless
        said otherwise."""
        root = within or self.main
        atspi = self.desktop.atspi

        def match(acc):
            try:
                return (name is None or acc.name == name) and (role is None or acc.getRoleName() == role) \
                    and (description is None or acc.description == description) and (not shown or showing(acc))
            except Exception:
                return False

        def look():
            self._alive()
            return atspi.findDescendant(root, match)
        return wait_for(self.journal, what or "%s '%s'" % (role or "control", name or description), look, timeout)

    def click(self, acc, shift=False):
        """A real click of the mouse in the middle of the control."""
        x, y = centre(acc)
        self.journal("click '%s' at %d,%d%s" % (acc.name, x, y, " with Shift" if shift else ""))
        self.desktop.xdotool("mousemove", "--sync", str(x), str(y))
        if shift:
            self.desktop.xdotool("keydown", "shift", "click", "1", "keyup", "shift")
        else:
            self.desktop.xdotool("click", "1")

    def focus(self, window_acc, x_win):
        """Gives the keyboard to a window (there is no window manager to do it) and waits until it is active."""
        self.desktop.xdotool("windowfocus", "--sync", x_win)
        wait_for(self.journal, "'%s' active" % window_acc.name,
                 lambda: window_acc.getState().contains(self.desktop.atspi.STATE_ACTIVE), 10)

    def key(self, *keys):
        """Keys typed on the keyboard, to the active window."""
        self.journal("keys " + " ".join(keys))
        self.desktop.xdotool("key", "--delay", "30", *keys)

    def type(self, text):
        self.journal("type %r" % text)
        self.desktop.xdotool("type", "--delay", "30", text)

    def wait_end(self, what, timeout=30, check=None):
        """Waits for the program's end, calling check() meanwhile; a hang leaves its threads' stacks
        in the artifacts."""
        end = time.monotonic() + timeout
        self.journal("wait for %s's end after %s" % (self.name, what))
        while self.process.poll() is None:
            if check:
                check()
            if time.monotonic() > end:
                stacks = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 15"],
                                        capture_output=True, text=True, timeout=120).stdout
                with open(os.path.join(self.desktop.artifacts, self.name + "-hung-stacks.txt"), "w") as f:
                    f.write(stacks)
                raise Failure("%s did not end after %s (stacks in %s-hung-stacks.txt)" % (self.name, what, self.name))
            time.sleep(0.1)
        self.journal("%s: ended with code %d" % (self.name, self.process.returncode))
        if self.process.returncode != 0:
            raise Failure("%s ended with code %d after %s" % (self.name, self.process.returncode, what))

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=10)


def showing(acc):
    try:
        states = acc.getState()
        import pyatspi
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    except Exception:
        return False


def text_of(acc):
    """What a screen reader reads of a control: its text, else its name."""
    try:
        t = acc.queryText()
        return t.getText(0, -1)
    except Exception:
        return acc.name


def value_of(acc):
    return acc.queryValue().currentValue


def extents(acc):
    import pyatspi
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def centre(acc):
    x, y, w, h = extents(acc)
    return x + w // 2, y + h // 2


def press(acc):
    """The control's first action (Press, Toggle...), as a screen reader triggers it."""
    acc.queryAction().doAction(0)


def log_path(home):
    return os.path.join(home, "Documents", "Movarium.log")


def log_lines(home):
    """The lines of the run log, none while the program has not written it."""
    path = log_path(home)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", newline="") as f:
        return f.read().split("\r\n")


def dump_tree(acc, out, depth=0, limit=400):
    """The accessible tree below acc, one line a node, for whoever reads a failure."""
    if limit <= 0:
        return limit
    try:
        out.write("%s%s '%s' %s %s\n" % ("  " * depth, acc.getRoleName(), acc.name,
                                         "shown" if showing(acc) else "hidden", repr(text_of(acc))[:80]))
        limit -= 1
        for i in range(acc.childCount):
            limit = dump_tree(acc.getChildAtIndex(i), out, depth + 1, limit)
    except Exception as error:
        out.write("%s(unreadable: %s)\n" % ("  " * depth, error))
    return limit


def run(main, artifacts):
    """Runs main(root, desktop) in a fresh folder and desktop; on a failure, writes what the desktop
    looked like (windows, accessible tree, screen) next to the journal and exits non-zero."""
    shutil.rmtree(artifacts, ignore_errors=True)
    os.makedirs(artifacts)
    import tempfile
    root = tempfile.mkdtemp(prefix="movarium-e2e-")
    desktop = None
    programs = []
    try:
        desktop = Desktop(root, artifacts)
        main(root, desktop, programs)
        print("1 passed, 0 failed")
    except Failure as failure:
        report(desktop, programs, str(failure))
        sys.exit(1)
    finally:
        for program in programs:
            program.kill()
        if desktop:
            desktop.close()
        shutil.rmtree(root, ignore_errors=True)


def report(desktop, programs, message):
    if desktop:
        desktop.journal("FAILED: " + message)
        try:
            with open(os.path.join(desktop.artifacts, "windows.txt"), "w") as f:
                for win in desktop.windows():
                    f.write("%s %r pid %s %s\n" % (win[0], win[1], win[2], "shown" if win[3] else "hidden"))
            desktop.screenshot("failure-screen.png")
            for program in programs:
                if program.app is not None and program.process.poll() is None:
                    with open(os.path.join(desktop.artifacts, program.name + "-tree.txt"), "w") as f:
                        dump_tree(program.app, f)
        except Exception as error:
            desktop.journal("could not write the failure's surroundings: %s" % error)
        with open(desktop.journal.path, encoding="utf-8") as f:
            sys.stdout.write(f.read())
        for program in programs:
            if os.path.exists(program.output):
                with open(program.output, encoding="utf-8", errors="replace") as f:
                    sys.stdout.write("--- output of %s ---\n%s" % (program.name, f.read()))
    print("FAILED: " + message, flush=True)
