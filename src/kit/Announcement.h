#pragma once

// A change the keys made somewhere the focus is not (a row chosen in a drop-down list, a page
// switched by Ctrl+Tab) told to screen readers: the window's status line for such news, which a
// reader hears as its text changes; it takes no room and no clicks.

#include <QString>

class QLabel;
class QWidget;

namespace Announcement {

// Tells `text` through the status line of the window `near` is in; the same news again is told again.
void say(QWidget* near, const QString& text);
// The window's status line; none before its first news.
QLabel* line(const QWidget* window);

} // namespace Announcement
