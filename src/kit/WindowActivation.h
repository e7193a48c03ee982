#pragma once

// Activating a window through the window manager.

class QWindow;

namespace WindowActivation {

// Asks the window manager to activate the window now. Qt stamps its own request with the time of the
// last event it read, and a manager that has moved the focus since (to no window at all, as xfwm4 may
// when a dialog closes) ignores a request older than that move; on X11 a shown window's request is
// stamped "now" instead. Elsewhere, or before the window is shown, Qt's own request is made.
void request(QWindow* window);

} // namespace WindowActivation
