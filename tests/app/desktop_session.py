"""Runs the real zarnik on Xvfb, read through the accessibility bus and driven by xdotool.

A script using it calls main(__file__, run): the script runs again inside a private D-Bus session whose
home, configuration and runtime folders are temporary, so nothing it starts touches the user's own;
there run(zarnik_binary, tmp, *args) gets the program, the temporary folder and the script's further
arguments. The session is Xvfb, a window manager if asked, the accessibility bus and the program's
launches; what it leaves running is ended with it.
"""

import ctypes
import itertools
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import accessibility
from accessibility import TIMEOUT, Atspi, wait_for
from x11_display import FocusWatch, SpareKeys, ask_to_close

OPENBOX_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openbox-rc.xml")


def write_defaults(values):
    """Preferences the program reads at start (the session's own domain, in its private home)."""
    folder = os.environ["XDG_CONFIG_HOME"]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "zarnik-e2e.conf"), "w", encoding="utf-8") as out:
        out.write("[General]\n")
        for key, value in values.items():
            out.write("%s=%s\n" % (key, value))


def refusing_port():
    """A loopback socket bound but not listening: its port is the test's own and refuses every
    connection. Keep the socket open while the port is in use."""
    import socket
    reserved = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    reserved.bind(("127.0.0.1", 0))
    return reserved


def seed_invoices(zarnik_binary, data_dir, tmp, numbers):
    """Invoices of one customer through the program's own import, before the window starts."""
    path = os.path.join(tmp, "invoices.json")
    docs = [{"num": num, "date": "2025-03-05", "inn": "7701234567", "kpp": "770101001", "name": "ООО Ромашка",
             "sum": 1, "lines": [{"name": "Пакет", "qty": 1, "price": 1, "nds": 0, "mode": 1}]}
            for num in numbers]
    with open(path, "w", encoding="utf-8") as out:
        json.dump(docs, out, ensure_ascii=False)
    env = dict(os.environ, ZARNIK_DATA_DIR=data_dir, ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
    subprocess.run([zarnik_binary, "--import-invoices", path], env=env, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL)


WINDOW_MANAGERS = ("xfwm4", "openbox")


def _off_the_map(name):
    """The character a key name stands for when the keyboard map has no key for it: a character outside
    printable ASCII, by itself or as xdotool's U0433; else None."""
    if len(name) == 1:
        return None if " " <= name <= "~" else name
    if len(name) > 1 and name[0] == "U" and all(c in "0123456789abcdefABCDEF" for c in name[1:]):
        character = chr(int(name[1:], 16))
        return None if " " <= character <= "~" else character
    return None


class Session:
    """Xvfb and the accessibility bus, for one or more launches of the program; with window_manager, also
    a window manager, which activates and focuses windows as a desktop does (focus faults show only with
    one): "xfwm4" (also for True) or "openbox". The screen is 1400×900 unless screen says otherwise
    ("1024x700").

    Every key is sent where the X input focus is: a key sent while the focus is on no shown window of a
    running launch is lost, as a user's would be. Such keys are noted, and the session fails at its end
    when there was any."""

    def __init__(self, zarnik_binary, window_manager=False, screen="1400x900"):
        self.zarnik_binary = zarnik_binary
        self.screen = screen
        self.window_manager = "xfwm4" if window_manager is True else window_manager or None
        if self.window_manager is not None and self.window_manager not in WINDOW_MANAGERS:
            raise ValueError("unknown window manager " + str(window_manager))
        self.processes = []
        self.display = None
        self.folder = None
        self.launches = []
        self.lost_keys = []
        self.focus_watch = None

    def __enter__(self):
        try:
            self._start_xvfb()
            if self.window_manager:
                self._start_window_manager()
            self.processes.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                                   stderr=subprocess.DEVNULL))
            accessibility.listen()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, failure, *_):
        self.stop()
        if failure is None and self.lost_keys:
            raise AssertionError("%d keys reached no window of the program: %s" % (
                len(self.lost_keys), "; ".join("%s (focus on %s)" % lost for lost in self.lost_keys[:20])))

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen + "x24",
                                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        self.spare_keys = SpareKeys(self.display)
        self.focus_watch = FocusWatch(self.display)

    def _window_manager_command(self):
        if self.window_manager == "xfwm4":
            return ["xfwm4", "--compositor=off"]
        # The session's own configuration, and no session manager.
        return ["openbox", "--sm-disable", "--config-file", OPENBOX_CONFIG]

    def _start_window_manager(self):
        """Starts the window manager on the display and waits until it manages the screen; one that ends
        before (a busy machine's start-up can fail) is started again, and its last words are reported."""
        env = dict(os.environ, DISPLAY=self.display)
        # With the private session's runtime folder, this goes with the test's temporary folder.
        self.folder = tempfile.mkdtemp(prefix="window-manager-", dir=os.environ.get("XDG_RUNTIME_DIR"))
        log_path = os.path.join(self.folder, self.window_manager + ".log")
        command = self._window_manager_command()

        def managing():
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, text=True,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=TIMEOUT).stdout
            return "window id" in root

        for _ in range(3):
            with open(log_path, "a", encoding="utf-8") as log:
                manager = subprocess.Popen(command, env=env, stdout=log, stderr=log)
            self.processes.append(manager)
            try:
                wait_for("the window manager", lambda: managing() or manager.poll() is not None, 2 * TIMEOUT)
            except AssertionError:
                break
            if manager.poll() is None:
                return
        with open(log_path, encoding="utf-8", errors="replace") as log:
            raise AssertionError("%s does not manage the display: %s" % (self.window_manager, log.read()[-2000:]))

    def launch(self, data_dir, *args, path=None):
        """Starts the program on data_dir with args (and path as its PATH, when given); it is stopped with
        the session if still running."""
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ZARNIK_DATA_DIR=data_dir,
                   ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
        if path is not None:
            env["PATH"] = path
        env.pop("WAYLAND_DISPLAY", None)
        zarnik = subprocess.Popen([self.zarnik_binary, *args], env=env)
        self.processes.append(zarnik)
        self.launches.append(zarnik)
        return zarnik

    def keys_holder(self):
        """The X window that has the keyboard, when it is a shown window of a running launch; else None."""
        holder = self.focus_watch.holder()
        running = {launch.pid for launch in self.launches if launch.poll() is None}
        return holder[0] if holder is not None and holder[1] in running else None

    def _sending(self, keys):
        """Notes keys about to be sent that no window of the program would get."""
        if not any(launch.poll() is None for launch in self.launches):
            return
        if self.keys_holder() is None:
            holder = self.focus_watch.holder()
            self.lost_keys.append((keys, "0x%x" % holder[0] if holder else "no window"))

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=self.display),
                              timeout=TIMEOUT, stdout=subprocess.PIPE, text=True).stdout

    def key(self, keys):
        """Presses keys, xdotool's names joined by "+" for a chord. A key the keyboard map lacks (a
        Cyrillic letter, as itself or as U0433) is pressed on a spare key of the map, as type() does:
        xdotool would map a key for it and back at each press, two changes of the map per key, and a
        window manager that reads each change (openbox) falls seconds behind over a long text, closing
        no dialog and focusing no window meanwhile."""
        self._sending(keys)
        self.xdotool("key", "--clearmodifiers", self._on_the_map(keys))

    def _on_the_map(self, keys):
        parts = keys.split("+")
        characters = [_off_the_map(part) for part in parts]
        self.spare_keys.give([c for c in characters if c is not None])
        return "+".join(part if c is None else "U%04X" % ord(c) for part, c in zip(parts, characters))

    def type(self, text):
        """Types text; what the keyboard map lacks (Cyrillic) is pressed on spare keys of the map."""
        for in_the_map, part in itertools.groupby(text, lambda c: " " <= c <= "~"):
            part = "".join(part)
            self._sending(part)
            if in_the_map:
                self.xdotool("type", "--delay", "40", "--", part)
            else:
                for piece in self.spare_keys.pieces(part):
                    self.spare_keys.give(piece)
                    self.xdotool("key", "--delay", "40", *("U%04X" % ord(c) for c in piece))

    def click(self, node):
        box = node.get_extents(Atspi.CoordType.SCREEN)
        self.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
        self.xdotool("click", "1")

    def window_ids(self, title_pattern):
        """The shown X windows whose titles match the regular expression. (Windows not shown count not:
        Qt keeps some, titled with the program's name.)"""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_pattern],
                               env=dict(os.environ, DISPLAY=self.display), timeout=TIMEOUT,
                               stdout=subprocess.PIPE, text=True).stdout
        return [int(window) for window in found.split()]

    def window_id(self, title_pattern):
        """The one shown X window whose title matches the regular expression. A window the bus already
        tells of may still be on its way to the screen, and one closed still leaving it, so this waits
        until exactly one is shown."""
        found = []

        def one():
            found[:] = self.window_ids(title_pattern)
            return len(found) == 1
        try:
            wait_for("one window titled " + title_pattern, one)
        except AssertionError:
            raise AssertionError("%d windows titled %s" % (len(found), title_pattern)) from None
        return found[0]

    def focus_window(self, title_pattern):
        """Gives the window the keyboard focus: without a window manager nothing else does."""
        self.xdotool("windowfocus", "--sync", str(self.window_id(title_pattern)))

    def close_window(self, title_pattern):
        ask_to_close(self.display, self.window_id(title_pattern))

    def stop(self):
        if self.focus_watch is not None:
            self.focus_watch.close()
            self.focus_watch = None
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes.clear()
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
            self.folder = None


def _children():
    """The processes whose parent is this one."""
    me = str(os.getpid())
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry, encoding="utf-8", errors="replace") as f:
                # The parent's id is the second field after the command, which is in parentheses.
                if f.read().rsplit(")", 1)[1].split()[1] == me:
                    found.append(int(entry))
        except (OSError, IndexError):
            pass
    return found


def _end_what_the_session_left():
    """Ends the processes the session left behind, and waits until each has ended. The session's
    services (xfconfd, the keyring, the accessibility registry) outlive its bus for a moment and write
    into the session's folders while they end, so the folders are removed only after. As this process
    is their subreaper, they are its children by then."""
    asked = set()

    def ask_to_end():
        # A process whose parent ended meanwhile has just become a child: each is asked once.
        for pid in set(_children()) - asked:
            asked.add(pid)
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    ask_to_end()

    def kill_the_rest(*_):
        for pid in _children():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    previous = signal.signal(signal.SIGALRM, kill_the_rest)
    signal.alarm(int(TIMEOUT))
    try:
        while True:
            try:
                os.waitpid(-1, 0)
            except ChildProcessError:
                break
            ask_to_end()
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def in_private_session(script, zarnik_binary, *args):
    # What the session starts and leaves (daemons, services activated on its bus) becomes this
    # process's child instead of init's, so that it can be waited for.
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    with tempfile.TemporaryDirectory() as tmp:
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   XDG_DATA_HOME=os.path.join(tmp, "share"), XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                   XDG_RUNTIME_DIR=runtime)
        try:
            session = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(script),
                                      "--inside", tmp, zarnik_binary, *args], env=env, timeout=20 * TIMEOUT)
        finally:
            _end_what_the_session_left()
        return session.returncode


def main(script, run):
    """The script's arguments after the program's path go on to run, after the temporary folder."""
    if sys.argv[1] == "--inside":
        run(sys.argv[3], sys.argv[2], *sys.argv[4:])
    else:
        sys.exit(in_private_session(script, sys.argv[1], *sys.argv[2:]))
