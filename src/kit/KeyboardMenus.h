#pragma once

// Pop-up menus worked from the keyboard as the menu bar's are. A menu whose entries were given no
// mnemonic (a context menu) gets one for each entry when it opens: the first free letter of a word,
// else any free letter, so a letter key runs the entry. A context menu opens with its first available
// entry current, whatever opened it (the Menu key, Shift+F10, a right click) and each time, so a
// reader hears where it is and Return runs it.

class QMenu;

namespace KeyboardMenus {

// Once per process, after the application is made.
void install();

// Gives the menu's entries mnemonics unless an entry was given one by its author.
void assignMnemonics(QMenu* menu);

} // namespace KeyboardMenus
