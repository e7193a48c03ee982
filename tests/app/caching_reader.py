"""A listener on the accessibility bus that keeps what it was told, as a screen reader does: an object's
name and description are read once, when it is first heard of, and afterwards only its change events
(accessible-name, accessible-description, accessible-value) make it read them again; a page tab is
heard with its tab list, whose name is kept alike. What it says when
the focus arrives is what it keeps, and what a status line says as its text changes is news it hears;
check() fails where a fresh read of a kept object differs, the fault of a program that changes what it
shows without telling.
"""

import contextlib
import json
import os

from accessibility import SLOWER, Atspi, GLib, active, program_windows, showing, top_level_of, wait_for, window_named
from desktop_session import Session, seed_invoices

# A change is told a moment after it is made: a difference lasting this long is one never told.
SETTLE = 5.0 * SLOWER

# Each change event, and the one text of the three it makes the reader read again.
CHANGES = {"object:property-change:accessible-name": 0, "object:property-change:accessible-description": 1,
           "object:property-change:accessible-value": 2}
FOCUS = "object:state-changed:focused"


def fresh(node):
    """The node's name, description and value read from the program now, past the bus library's own cache."""
    node.clear_cache()
    return (node.get_name(), node.get_description(), _value(node))


def _value(node):
    try:
        return node.get_current_value() if node.get_value_iface() else None
    except GLib.Error:
        return None


def _showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


class Heard:
    """One focus announcement: the object's role, its name, description and value as the reader had them,
    its top-level window as (role name, name), and for a page tab the name of its tab list as the
    reader had it then (else None)."""

    def __init__(self, node, told, within=None):
        self.node = node
        self.role = node.get_role()
        self.name, self.description, self.value = told
        self.window = top_level_of(node)
        self.within = within

    def __repr__(self):
        text = "%s «%s»" % (self.role.value_nick, self.name)
        if self.description:
            text += " desc=«%s»" % self.description
        if self.value is not None:
            text += " value=%s" % self.value
        return text


class CachingReader:
    def __init__(self):
        self._told = {}
        self.focus = []
        self.news = []
        self._listener = Atspi.EventListener.new(self._take)
        for kind in (FOCUS, "object:state-changed:selected", *CHANGES):
            self._listener.register(kind)

    def _take(self, event):
        try:
            node = event.source
            if event.type.startswith(FOCUS):
                if event.detail1:
                    within = self._kept(node.get_parent())[0] if node.get_role() == Atspi.Role.PAGE_TAB else None
                    self.focus.append(Heard(node, self._kept(node), within))
            elif event.type in CHANGES:
                # Qt's change events do not carry the new text: the reader asks for the one changed.
                told = list(self._kept(node))
                which = CHANGES[event.type]
                told[which] = fresh(node)[which]
                self._told[node] = tuple(told)
                if which == 0 and node.get_role() == Atspi.Role.STATUS_BAR:
                    self.news.append(told[0])
            else:
                self._kept(node)
            if node.get_role() == Atspi.Role.PAGE_TAB:
                # A tab is said with its list: "… in page tab list «…»".
                self._kept(node.get_parent())
        except GLib.Error:
            pass

    def _kept(self, node):
        if node not in self._told:
            self._told[node] = fresh(node)
        return self._told[node]

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def forget_focus(self):
        """Only the focus announcements and the news that come after count."""
        self.pump()
        self.focus.clear()
        self.news.clear()

    def heard(self):
        self.pump()
        return list(self.focus)

    def wait_heard(self, what, probe):
        """Waits until a focus announcement since forget_focus() satisfies probe; returns it."""
        try:
            return wait_for(what, lambda: next((h for h in self.heard() if probe(h)), None))
        except AssertionError as failure:
            raise AssertionError("%s; heard: %s" % (failure, self.focus[-12:])) from None

    def wait_news(self, text):
        """Waits until a status line has said text since forget_focus()."""
        try:
            wait_for("the news «%s»" % text, lambda: self.pump() or text in self.news)
        except AssertionError as failure:
            raise AssertionError("%s; news heard: %s" % (failure, self.news[-12:])) from None

    def stale(self):
        """The kept objects still shown whose fresh read differs, as (object, kept, now)."""
        self.pump()
        found = []
        for node, kept in list(self._told.items()):
            try:
                if not _showing(node):
                    continue
                now = fresh(node)
            except GLib.Error:
                # Gone from the program: a reader drops it too.
                del self._told[node]
                continue
            if now != kept:
                found.append((node, kept, now))
        return found

    def check(self, where):
        """Every object the reader keeps reads as it was told, once the program's change events are in."""
        try:
            wait_for("what the reader keeps to match the program", lambda: not self.stale(), SETTLE)
        except AssertionError:
            differences = ["%s in %s: told %s, shows %s" % (_describe(node), top_level_of(node), kept, now)
                           for node, kept, now in self.stale()]
            if differences:
                raise AssertionError("%s: the reader keeps what the program no longer shows: %s"
                                     % (where, "; ".join(differences))) from None


def _describe(node):
    try:
        return "%s «%s»" % (node.get_role_name(), node.get_name())
    except GLib.Error:
        return "a gone object"


@contextlib.contextmanager
def listening(zarnik_binary, tmp, numbers, add=None):
    """zarnik under xfwm4 on invoices of these numbers (add(data), when given, changes the data file's
    JSON first), its main window active, and a caching reader listening from then on: yields
    (session, main window, reader)."""
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, numbers)
    if add:
        path = os.path.join(data_dir, "data.json")
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        add(data)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
    with Session(zarnik_binary, window_manager="xfwm4") as session:
        session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window active", lambda: active(frame))
        yield session, frame, CachingReader()


def active_editor(what):
    """The invoice editor shown and active."""
    return wait_for(what, lambda: next(
        (w for w in program_windows() if (w.get_name() or "").startswith("Счёт ") and showing(w) and active(w)),
        None))
