#pragma once

// The keyboard of a window whose sections are chosen by checkable toolbar buttons (settings, help):
// the current section's button is one focus stop, the arrows move to the neighbouring section,
// Ctrl+Tab / Ctrl+PgDown and Ctrl+Shift+Tab / Ctrl+PgUp choose the next and the previous section from
// anywhere in the window, round the ends (from a page's field, the new section's tab takes the focus,
// then the first field of its page); an Escape that no control takes closes the window.

#include <QList>

class QAction;
class QToolBar;
class QWidget;

namespace SectionKeys {

// `sections` are the bar's actions in order; the checked one is the current section, and triggering
// one shows it.
void install(QWidget* window, QToolBar* bar, const QList<QAction*>& sections);

} // namespace SectionKeys
