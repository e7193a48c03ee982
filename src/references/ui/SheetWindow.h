#pragma once

// How the reference books' small editors open: window-modal on the opener's window, or a centred
// window of their own without one; a title bar without close or resize buttons.

class QDialog;
class QWidget;

namespace SheetWindow {

void open(QDialog* sheet, int width, int height);
// The window a sheet opened from `opener` belongs to; the active window without an opener.
QWidget* host(QWidget* opener);

} // namespace SheetWindow
