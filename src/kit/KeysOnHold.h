#pragma once

class QWidget;

// Windows that close for the window that opens after them (editors closed for the alert that says why):
// while they go, a window manager hands the focus to the window under them (the main window), and a
// screen reader hears it on the way. Held, the program's shown windows take no focus from the manager
// until another window of ours has it: the keys go straight to the window that follows.
namespace KeysOnHold {

// Holds every shown window of the program out of the focus until another window of ours gets it.
void untilTheNextWindow();
// Lets the held windows take the focus again (the window that was to follow closed before it got it).
void release();
// Whether `window` is held so: a dialog that lets windows in again after it leaves it out.
bool holds(const QWidget* window);

} // namespace KeysOnHold
