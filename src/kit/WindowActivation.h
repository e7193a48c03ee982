#pragma once

// Activating a window through the window manager.

class QWindow;

namespace WindowActivation {

// Asks the window manager to activate the window now. Qt stamps its own request with the time of the
// last event it read, and a manager that has moved the focus since (to no window at all, as xfwm4 may
// when a dialog closes) ignores a request older than that move; on X11 a shown window's request is
// stamped "now" instead. Elsewhere, or before the window is shown, Qt's own request is made.
void request(QWindow* window);

// From now on, when the window manager offers the focus to a window of ours that takes none
// (WM_TAKE_FOCUS to a window with Qt::WindowDoesNotAcceptFocus) while a modal dialog is open, the
// dialog on top is activated. A manager that passes the focus on to such a window (xfwm4 does when a
// dialog over a sheet's dialog closes) leaves it on its own window otherwise, since Qt hands the offer on
// only for a window it finds blocked. Several calls install it once.
void passOfferedFocusToDialogs();

} // namespace WindowActivation
