#pragma once

// What the desktop's accessibility bus needs beyond Qt's own interfaces: a top-level window made of a
// plain widget (the invoice editor, settings, help) is a window, not an unnamed "filler", and a shown
// pop-up (the date picker's calendar, a context menu, the status list) is a child of the application,
// where a screen reader walking the tree looks for it.

namespace Accessibility {

// Once per process, before the first window is made (interfaces are kept once made).
void install();

} // namespace Accessibility
