#pragma once

// Qt's own interfaces of item views and tab bars, passed through where they tell a reader what is not
// so. A list's or table's current cell is focused to Qt whether or not its view has the keys, so a
// fresh read finds a cell focused in every list on screen: here a cell is focused only while its view
// has the focus. A tab bar is named by its current tab to Qt, a name that changes only after the new
// tab was told: here a bar given a name of its own keeps it.

class QAbstractItemView;
class QAccessibleInterface;
class QTabBar;

namespace AccessibleViews {

// The view's interface over Qt's own one (`qts`, kept by Qt's cache), which it takes over.
QAccessibleInterface* view(QAbstractItemView* view, QAccessibleInterface* qts);
QAccessibleInterface* tabBar(QTabBar* bar, QAccessibleInterface* qts);

} // namespace AccessibleViews
