#pragma once

// Every window and sheet fits its screen: as it is first shown, a window larger than the room its
// screen has for it (its frame included) is made smaller, never below its minimum size, and moved
// inside. What no longer fits scrolls in the window's own scroll areas, and a control that gets the
// focus from the keys is scrolled into view in each of them.

#include <QSize>

class QWidget;

namespace ScreenFit {

// Once per process, after the application is made.
void install();

// The largest size the window's contents may have on its screen; an empty size when it has no screen.
QSize room(const QWidget& window);
// Fits the window as a first show does.
void fit(QWidget& window);
// Scrolls every scroll area around `control`, the innermost first, until the control is in view
// (its start when it is larger than the view).
void bringIntoView(QWidget& control);

} // namespace ScreenFit
