"""Runs the real zarnik on Xvfb, read through the accessibility bus and driven by xdotool.

A script using it calls main(__file__, run): the script runs again inside a private D-Bus session whose
home, configuration and runtime folders are temporary, so nothing it starts touches the user's own;
there run(zarnik_binary, tmp, *args) gets the program, the temporary folder and the script's further
arguments.
"""

import contextlib
import ctypes
import ctypes.util
import itertools
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# How many times slower than a plain build the program runs (sanitized builds set it): every bound
# derived from TIMEOUT is that many times longer.
SLOWER = float(os.environ.get("ZARNIK_E2E_SLOWER", "1"))
TIMEOUT = 30.0 * SLOWER
# The bus library gives up on a call after 800 ms by default and then reads an empty text without an
# error: a slow program (a sanitized build under load) would be read as nameless. A read waits as long
# as a step may.
Atspi.set_timeout(int(TIMEOUT * 1000), int(TIMEOUT * 1000))
# How long a wait goes without an accessibility event before it looks again anyway: what some steps
# wait for (a file, a process, a window manager) tells the bus nothing.
UNTOLD = 0.25


class _Wakeups:
    """Notes that the program told the accessibility bus something, after which a probe may hold."""

    KINDS = ("object:children-changed", "object:state-changed", "object:property-change", "object:text-changed",
             "object:text-caret-moved", "object:selection-changed", "object:active-descendant-changed",
             "window:")

    def __init__(self):
        self.told = False
        # While a key's effect is awaited: the objects told to have gained the focus or moved their caret.
        self.moves = None
        self._listener = None

    def listen(self):
        """From now on every event wakes a wait: call once the session's accessibility bus runs."""
        if self._listener is None:
            self._listener = Atspi.EventListener.new(self._take)
            for kind in self.KINDS:
                self._listener.register(kind)

    def _take(self, event):
        self.told = True
        if self.moves is not None and (event.type.startswith("object:text-caret-moved") or
                                       event.type.startswith("object:state-changed:focused") and event.detail1):
            self.moves.append(event.source)

    def take_pending(self):
        """Takes the events already there, so that what comes after is told by what follows."""
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def next(self, limit):
        """Returns at the next event (or at once if one came since told was cleared), or after limit
        seconds; then takes every event already there, so that a burst wakes one probe."""
        context = GLib.MainContext.default()
        expired = []
        timer = GLib.timeout_add(max(1, int(limit * 1000)), lambda: expired.append(True) and False)
        while not self.told and not expired:
            context.iteration(True)
        if not expired:
            GLib.source_remove(timer)
        self.take_pending()


_wakeups = _Wakeups()


def wait_for(what, probe, timeout=TIMEOUT):
    """Looks at probe() after every accessibility event, until it gives something true (returned), for at
    most timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        # Cleared before the probe: an event dispatched while the probe reads the bus wakes the next one.
        _wakeups.told = False
        try:
            found = probe()
        except GLib.Error:
            # A node the probe read went away meanwhile (a window closing or rebuilding): look again.
            found = None
        if found:
            return found
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("timed out waiting for " + what)
        _wakeups.next(min(left, UNTOLD))


def walk(node, depth=0):
    """The node and its descendants; a part of the tree that goes away while it is read is passed over."""
    if node is None or depth > 40:
        return
    yield node
    try:
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return
    for child in children:
        yield from walk(child, depth + 1)


def top_levels():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None:
                yield window


def window_named(prefix):
    """The first top-level window (frame or dialog) whose name starts with prefix, or None."""
    return next((w for w in top_levels() if (w.get_name() or "").startswith(prefix)), None)


def window_showing_label(text):
    """The top-level window that shows a label with exactly this text, or None."""
    return next((w for w in top_levels() if showing_label(w, text)), None)


def _has_role(node, role):
    try:
        return node.get_role() == role
    except GLib.Error:
        return False


def nodes(frame, role):
    return [n for n in walk(frame) if _has_role(n, role)]


def _visible(node, depth=0):
    """The node and its descendants that are visible, each with its states; what is not visible is passed
    over with all it holds: nothing under a hidden widget is shown or takes keys (a tab's other pages)."""
    try:
        states = node.get_state_set()
        if not states.contains(Atspi.StateType.VISIBLE) or depth > 40:
            return
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return
    yield node, states
    for child in children:
        if child is not None:
            yield from _visible(child, depth + 1)


def shown_nodes(frame, role):
    """The shown nodes of the role under frame, in the order nodes() gives them."""
    return [n for n, states in _visible(frame) if states.contains(Atspi.StateType.SHOWING) and _has_role(n, role)]


def named(frame, role, name):
    return next((n for n in nodes(frame, role) if n.get_name() == name), None)


def shown_named(frame, role, name):
    """The first shown node of the role under frame with the name, or None."""
    return next((n for n in nodes(frame, role) if n.get_name() == name and showing(n)), None)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def showing_label(frame, text):
    return any(n.get_name() == text and showing(n) for n in nodes(frame, Atspi.Role.LABEL))


def status_lines(frame):
    """The lines that tell how the window's work went: status bars, and alerts for errors."""
    return [n for n in walk(frame) if _has_role(n, Atspi.Role.STATUS_BAR) or _has_role(n, Atspi.Role.ALERT)]


def showing_status(frame, text):
    return any(n.get_name() == text and showing(n) for n in status_lines(frame))


def showing_table(frame, name):
    return any(n.get_name() == name and showing(n) for n in nodes(frame, Atspi.Role.TABLE))


def text_of(node):
    return node.get_text(0, node.get_character_count())


def focused(node):
    return node.get_state_set().contains(Atspi.StateType.FOCUSED)


def gone(node):
    """True once the node has left the accessibility tree (its window was closed)."""
    try:
        return not showing(node) or node.get_parent() is None
    except GLib.Error:
        return True


def active(node):
    return node.get_state_set().contains(Atspi.StateType.ACTIVE)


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


def program_windows():
    """The top levels of the program itself (a window manager may be on the bus too)."""
    return [w for w in top_levels() if _safe(lambda: w.get_application().get_name() == "zarnik")]


def active_windows():
    """The program's top-level windows that are active: one at most, once the window manager is done."""
    return [w for w in program_windows() if _safe(lambda: active(w))]


def active_window():
    """The program's top-level window the window manager has made active, or None."""
    return next(iter(active_windows()), None)


def focus_owner():
    """The one object with the keyboard focus in the program, as (role name, name), or None. A list's
    current item keeps a focus mark while the list itself has it, so the deepest marked object counts
    only when its window is active."""
    window = active_window()
    if window is None:
        return None
    marked = [n for n in walk(window) if _safe(lambda: focused(n))]
    return (marked[-1].get_role_name(), marked[-1].get_name()) if marked else None


def checked(node):
    return node.get_state_set().contains(Atspi.StateType.CHECKED)


def selected(node):
    return node.get_state_set().contains(Atspi.StateType.SELECTED)


def focused_in(root):
    """What has the keyboard focus under root, as (role, name, caret) triples: a list keeps its current
    item's focus mark while its own focus is elsewhere, so the widget with the focus is one of them, and
    Tab may move inside a field (a date's day, month and year), where the caret then moves. A hidden
    widget takes no keys, so what is not visible is passed over."""
    marked = []
    for node, states in _visible(root):
        if states.contains(Atspi.StateType.FOCUSED):
            try:
                marked.append((node.get_role_name(), node.get_name(), _caret(node)))
            except GLib.Error:
                pass
    return marked


def _caret(node):
    try:
        return node.get_caret_offset() if node.get_text_iface() else None
    except GLib.Error:
        return None


def _safe(probe):
    try:
        return probe()
    except GLib.Error:
        return False


def shown_menu():
    """A context menu or pop-up list shown as a top level of the application, or None."""
    return next((w for w in top_levels()
                 if _has_role(w, Atspi.Role.POPUP_MENU) or _has_role(w, Atspi.Role.MENU)), None)


def top_level_of(node):
    """The top-level window (a child of the application) holding the node, as (role name, name)."""
    for _ in range(60):
        parent = node.get_parent()
        if parent is None or parent.get_role() == Atspi.Role.APPLICATION:
            return (node.get_role_name(), node.get_name())
        node = parent
    return None


class FocusJournal:
    """The focus gains and window activations a screen reader hears, each with its top-level window, as
    (event, role name, name, top level)."""

    KINDS = ("object:state-changed:focused", "window:activate")

    def __init__(self):
        self.events = []
        events = self.events

        def take(event):
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            try:
                source = event.source
                events.append((event.type, source.get_role_name(), source.get_name(), top_level_of(source)))
            except GLib.Error:
                pass
        # The listener holds the list, not the journal: a journal no longer used stops listening.
        self._listener = Atspi.EventListener.new(take)
        for kind in self.KINDS:
            self._listener.register(kind)

    def __del__(self):
        for kind in self.KINDS:
            self._listener.deregister(kind)

    def _pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def start(self):
        """Only what comes after counts."""
        self._pump()
        self.events.clear()

    def heard(self):
        self._pump()
        return list(self.events)


def _moved(moves):
    """One of the objects told to have gained the focus or moved its caret has the focus now."""
    return any(_safe(lambda: focused(node)) for node in moves)


def press_until(session, root, what, probe, key="Tab", limit=60):
    """Presses key until probe() holds, each time waiting until the focus has moved. The program
    tells each move (a focus gained, or a caret moved where Tab goes on inside a field: a date's day,
    month and year), so a key costs no read of the window's tree."""
    for _ in range(limit):
        found = probe()
        if found:
            return found
        # What the last key's events still tell is taken first: only this key's may count.
        _wakeups.take_pending()
        moves = _wakeups.moves = []
        try:
            session.key(key)
            wait_for("the focus to move on %s" % key, lambda: _moved(moves))
        except AssertionError as failure:
            raise AssertionError("%s; focus marks: %s" % (failure, focused_in(root))) from None
        finally:
            _wakeups.moves = None
    raise AssertionError("%s never reached with %s" % (what, key))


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


def table_named(frame, name):
    return next((n for n in nodes(frame, Atspi.Role.TABLE) if n.get_name() == name), None)


def row_count(table):
    return Atspi.Table.get_n_rows(table)


def cell_texts(table, row):
    return [Atspi.Table.get_accessible_at(table, row, column).get_name()
            for column in range(Atspi.Table.get_n_columns(table))]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def _x11():
    """Xlib, with the prototypes of what this module calls."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_Event)]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


@contextlib.contextmanager
def _connection(display_name):
    x11 = _x11()
    connection = x11.XOpenDisplay(display_name.encode())
    if not connection:
        raise AssertionError("cannot open display " + display_name)
    try:
        yield x11, connection
    finally:
        x11.XCloseDisplay(connection)


def _ask_to_close(display_name, window):
    """Sends the window WM_DELETE_WINDOW, as a window manager's close button does."""
    with _connection(display_name) as (x11, connection):
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
        x11.XFlush(connection)


class _SpareKeys:
    """Gives characters the keyboard map lacks keys of the display's own map that carry nothing, and
    leaves them there: a key mapped on the fly and back at once, as xdotool types such a character, is
    lost when the program reads it after the map changed back (a busy machine's typed file names lost
    letters so)."""

    def __init__(self, display_name):
        self.display_name = display_name
        self.given = {}
        self.free = None

    def give(self, characters):
        """Puts each character on a key of its own, in both levels, before it is pressed."""
        wanted = [c for c in dict.fromkeys(characters) if c not in self.given]
        if not wanted:
            return
        with _connection(self.display_name) as (x11, connection):
            if self.free is None:
                self.free = self._empty_keys(x11, connection)
            for character in wanted:
                if self.free:
                    key = self.free.pop(0)
                else:
                    # The key given longest ago to a character not typed now.
                    key = self.given.pop(next(c for c in self.given if c not in characters))
                self.given[character] = key
                symbol = 0x1000000 + ord(character)
                x11.XChangeKeyboardMapping(connection, key, 2, (ctypes.c_ulong * 2)(symbol, symbol), 1)
            x11.XSync(connection, 0)

    @staticmethod
    def _empty_keys(x11, connection):
        lowest, highest = ctypes.c_int(), ctypes.c_int()
        x11.XDisplayKeycodes(connection, ctypes.byref(lowest), ctypes.byref(highest))
        count = highest.value - lowest.value + 1
        per_key = ctypes.c_int()
        symbols = x11.XGetKeyboardMapping(connection, lowest.value, count, ctypes.byref(per_key))
        try:
            return [lowest.value + i for i in range(count)
                    if not any(symbols[i * per_key.value + j] for j in range(per_key.value))]
        finally:
            x11.XFree(symbols)


_OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse><focusLast>yes</focusLast></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-Tab"><action name="NextWindow"/></keybind>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <context name="Frame"><mousebind button="A-Left" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind><mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind></context>
    <context name="Client"><mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/>
      </mousebind></context>
    <context name="Titlebar Top Right Bottom Left TLCorner TRCorner BRCorner BLCorner">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind></context>
    <context name="Titlebar"><mousebind button="Left" action="Drag"><action name="Move"/></mousebind></context>
    <context name="Close"><mousebind button="Left" action="Click"><action name="Close"/></mousebind></context>
  </mouse>
</openbox_config>
"""

WINDOW_MANAGERS = ("xfwm4", "openbox")


class Session:
    """Xvfb and the accessibility bus, for one or more launches of the program; with window_manager, also
    a window manager, which activates and focuses windows as a desktop does (focus faults show only with
    one): "xfwm4" (also for True) or "openbox". The screen is 1400×900 unless screen says otherwise
    ("1024x700")."""

    def __init__(self, zarnik_binary, window_manager=False, screen="1400x900"):
        self.zarnik_binary = zarnik_binary
        self.screen = screen
        self.window_manager = "xfwm4" if window_manager is True else window_manager or None
        if self.window_manager is not None and self.window_manager not in WINDOW_MANAGERS:
            raise ValueError("unknown window manager " + str(window_manager))
        self.processes = []
        self.display = None
        self.folder = None

    def __enter__(self):
        try:
            self._start_xvfb()
            if self.window_manager:
                self._start_window_manager()
            self.processes.append(subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                                   stderr=subprocess.DEVNULL))
            _wakeups.listen()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *_):
        self.stop()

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
        self.spare_keys = _SpareKeys(self.display)

    def _window_manager_command(self):
        if self.window_manager == "xfwm4":
            return ["xfwm4", "--compositor=off"]
        # The session's own configuration: none of the user's, and no session manager.
        config = os.path.join(self.folder, "rc.xml")
        with open(config, "w", encoding="utf-8") as out:
            out.write(_OPENBOX_CONFIG)
        return ["openbox", "--sm-disable", "--config-file", config]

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

    def launch(self, data_dir, *args):
        """Starts the program on data_dir with args; it is stopped with the session if still running."""
        env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ZARNIK_DATA_DIR=data_dir,
                   ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
        env.pop("WAYLAND_DISPLAY", None)
        zarnik = subprocess.Popen([self.zarnik_binary, *args], env=env)
        self.processes.append(zarnik)
        return zarnik

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=self.display),
                              timeout=TIMEOUT, stdout=subprocess.PIPE, text=True).stdout

    def key(self, keys):
        self.xdotool("key", "--clearmodifiers", keys)

    def type(self, text):
        """Types text; what the keyboard map lacks (Cyrillic) is pressed on spare keys of the map."""
        for in_the_map, part in itertools.groupby(text, lambda c: " " <= c <= "~"):
            part = "".join(part)
            if in_the_map:
                self.xdotool("type", "--delay", "40", "--", part)
            else:
                self.spare_keys.give(part)
                self.xdotool("key", "--delay", "40", *("U%04X" % ord(c) for c in part))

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
        _ask_to_close(self.display, self.window_id(title_pattern))

    def stop(self):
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
