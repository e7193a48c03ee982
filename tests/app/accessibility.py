"""Reading the program through the accessibility bus: finding nodes in its tree, waiting for what it
tells, and the focus moves a screen reader hears."""

import os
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
    (event, role name, name, top level). An object gone before it could be read is passed over, unless
    keep_unread: then it is (event, None, None, None), as a reader that heard of it and found nothing."""

    KINDS = ("object:state-changed:focused", "window:activate")

    def __init__(self, keep_unread=False):
        self.events = []
        events = self.events

        def take(event):
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            try:
                source = event.source
                events.append((event.type, source.get_role_name(), source.get_name(), top_level_of(source)))
            except GLib.Error:
                if keep_unread:
                    events.append((event.type, None, None, None))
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


def table_named(frame, name):
    return next((n for n in nodes(frame, Atspi.Role.TABLE) if n.get_name() == name), None)


def row_count(table):
    return Atspi.Table.get_n_rows(table)


def cell_texts(table, row):
    return [Atspi.Table.get_accessible_at(table, row, column).get_name()
            for column in range(Atspi.Table.get_n_columns(table))]


def listen():
    """From now on every event the program tells wakes a wait: call once the session's accessibility
    bus runs."""
    _wakeups.listen()
