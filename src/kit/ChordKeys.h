#pragma once

// A key pressed with Alt, Ctrl or Meta is a command, never text: the key reaches the widgets that take
// text (fields, editable lists) without its text, so they type no letter for it, while shortcuts and the
// window's mnemonics, which go by the key, work as before. AltGr, which layouts use for extra characters such
// as «₽», is no such modifier and keeps its text.

class QObject;

namespace ChordKeys {

// For every window of the application; call once the QApplication exists. Returns the filter, a child
// of the application: deleting it takes it away.
QObject* install();

} // namespace ChordKeys
