"""What the desktop runs ask of the X server itself, past xdotool: a window asked to close as a window
manager's close button does, and keys of the display's map given to characters it lacks."""

import contextlib

from Xlib import X, display
from Xlib.protocol import event


@contextlib.contextmanager
def _connection(display_name):
    try:
        connection = display.Display(display_name)
    except Exception as failure:
        raise AssertionError("cannot open display %s: %s" % (display_name, failure)) from None
    try:
        yield connection
    finally:
        connection.close()


def ask_to_close(display_name, window):
    """Sends the window WM_DELETE_WINDOW, as a window manager's close button does."""
    with _connection(display_name) as connection:
        target = connection.create_resource_object("window", window)
        message = event.ClientMessage(window=target, client_type=connection.intern_atom("WM_PROTOCOLS"),
                                      data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        connection.flush()


class SpareKeys:
    """Gives characters the keyboard map lacks keys of the display's own map that carry nothing, and
    leaves them there: a key mapped on the fly and back at once, as xdotool types such a character, is
    lost when the program reads it after the map changed back (a busy machine's typed file names lost
    letters so)."""

    def __init__(self, display_name):
        self.display_name = display_name
        self.given = {}
        self.free = None

    def pieces(self, text):
        """The text cut into pieces of no more distinct characters than there are spare keys, each given
        its keys before it is typed."""
        if self.free is None:
            with _connection(self.display_name) as connection:
                self.free = self._empty_keys(connection)
        room = max(1, len(self.free) + len(self.given))
        piece, kinds = "", set()
        for character in text:
            if character not in kinds and len(kinds) == room:
                yield piece
                piece, kinds = "", set()
            piece += character
            kinds.add(character)
        if piece:
            yield piece

    def give(self, characters):
        """Puts each character on a key of its own, in both levels, before it is pressed."""
        wanted = [c for c in dict.fromkeys(characters) if c not in self.given]
        if not wanted:
            return
        with _connection(self.display_name) as connection:
            if self.free is None:
                self.free = self._empty_keys(connection)
            for character in wanted:
                if self.free:
                    key = self.free.pop(0)
                else:
                    # The key given longest ago to a character not typed now.
                    key = self.given.pop(next(c for c in self.given if c not in characters))
                self.given[character] = key
                # xdotool's U00AB is the Latin-1 keysym itself, as X names it; others are Unicode keysyms.
                symbol = ord(character) if 0xA0 <= ord(character) <= 0xFF else 0x1000000 + ord(character)
                connection.change_keyboard_mapping(key, [(symbol, symbol)])
            connection.sync()

    @staticmethod
    def _empty_keys(connection):
        """The keys that carry nothing, then those that carry only what no run presses (the multimedia
        keys, F13 and on): Xvfb's map has some twenty empty ones, and a key given again to another
        character while the program has yet to read its last press types the new one."""
        lowest, highest = connection.display.info.min_keycode, connection.display.info.max_keycode
        symbols = connection.get_keyboard_mapping(lowest, highest - lowest + 1)

        def unused(symbol):
            return symbol == 0 or 0x1008FF00 <= symbol <= 0x1008FFFF or 0xFFCA <= symbol <= 0xFFE0
        empty = [lowest + i for i, key in enumerate(symbols) if not any(key)]
        spare = [lowest + i for i, key in enumerate(symbols) if any(key) and all(unused(s) for s in key)]
        return empty + spare


class FocusWatch:
    """Where the X input focus is, read on one connection kept open: the top-level window holding it and
    the process that owns that window (_NET_WM_PID), or none when the focus is on no mapped window (on
    the root, nowhere, or a window manager's own window)."""

    def __init__(self, display_name):
        self.connection = display.Display(display_name)
        self._pid = self.connection.intern_atom("_NET_WM_PID")
        self._root = self.connection.screen().root

    def close(self):
        self.connection.close()

    def holder(self):
        """(window id, owner's process id) of the focus, or None."""
        focus = self.connection.get_input_focus().focus
        if isinstance(focus, int) or focus == self._root:
            return None
        window = focus
        try:
            while window is not None and window != self._root:
                if window.get_attributes().map_state != X.IsViewable:
                    return None
                owner = window.get_full_property(self._pid, X.AnyPropertyType)
                if owner is not None and owner.value:
                    return window.id, int(owner.value[0])
                window = window.query_tree().parent
        except Exception:
            # A window destroyed while it was read.
            return None
        return None
