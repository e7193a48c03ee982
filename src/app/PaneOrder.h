#pragma once

// The main window's panes, as GTK and Windows programs have them: the sidebar, the section's toolbar
// and the section's list. Tab goes from the sidebar's sections straight to the list, on through the
// section's other controls and back by the sidebar's buttons; F6 and Shift+F6 move between the panes.

#include <QList>

class QAbstractItemView;
class QWidget;

namespace PaneOrder {

// The section's list: its largest shown list or table that Tab reaches; null when it has none.
QAbstractItemView* sectionList(QWidget* screen);
// The widgets under root that Tab stops at, in the window's focus chain order.
QList<QWidget*> tabStops(QWidget* root);
// Tab's order in the main window: the sections, the section's list, the section's other stops, then
// the sidebar's other stops.
QList<QWidget*> tabChain(QWidget* sections, QWidget* sidebar, QWidget* screen);
// The stop after (or before) the one holding `focus`, round the chain; null when focus is in none.
QWidget* step(const QList<QWidget*>& stops, const QWidget* focus, bool forward);
// The pane after (or before) the one holding `focus`: the sections, the section's toolbar (its first
// stop other than the list), the list. Null when there is nowhere to go.
QWidget* nextPane(QWidget* sections, QWidget* sidebar, QWidget* screen, const QWidget* focus, bool forward);

} // namespace PaneOrder
