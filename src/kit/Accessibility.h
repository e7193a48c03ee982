#pragma once

// What the desktop's accessibility bus needs beyond Qt's own interfaces: a top-level window made of a
// plain widget (the invoice editor, settings, help) is a window, not an unnamed "filler", and a shown
// pop-up (the date picker's calendar, a context menu, the status list) is a child of the application,
// where a screen reader walking the tree looks for it. A drop-down list is named by its label (Qt
// names it by its value on Linux) and gives its value as its text. A date field tells its day, month
// and year apart (AccessibleDateField).

class QLabel;
class QToolBar;
class QWidget;

namespace Accessibility {

// Once per process, before the first window is made (interfaces are kept once made).
void install();

// A tool bar whose checkable buttons switch the window's pages: a page tab list to readers, its
// buttons page tabs, the checked one selected. Before the tool bar is first shown.
void showAsTabs(QToolBar* toolbar);

// A line that tells how the window's work went (a test's result, an import's summary): a status bar
// to readers, named by its text, whose every change they are told of. An error line is an alert
// described as an error, so it is not told apart by its colour alone. Before the line is first shown.
void announceChanges(QLabel* line);

// Leaves no widget of the window with the focus, and a reader hears the window: Qt's own clearing tells
// the widget that loses the focus as the one that has it.
void clearFocus(QWidget* window);
void setError(QLabel* line, bool error);

} // namespace Accessibility
