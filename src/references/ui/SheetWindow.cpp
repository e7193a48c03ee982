/*
 * Opens a dialog as a window-modal sheet when it has a parent, or else as a centred window of its
 * own. host() finds a window that can serve as that parent; open() looks only at the parent the
 * dialog already has.
 */
#include "references/ui/SheetWindow.h"

#include "kit/AppWindows.h"
#include "kit/UI.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

namespace SheetWindow {

QWidget* host(QWidget* opener) {
    return opener ? opener->window() : QApplication::activeWindow();
}

void open(QDialog* sheet, int width, int height) {
    sheet->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The dialog deletes itself on closing, so it must be created with new and not be used
    // afterwards.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(width, height);
    if (sheet->parentWidget()) {
        sheet->setWindowModality(Qt::WindowModal);
        UI::closeOnCtrlW(sheet);
        UI::returnKeysOnEnd(sheet);
        sheet->open();
        return;
    }
    AppWindows::adopt(sheet);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        QRect frame = sheet->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        sheet->move(frame.topLeft());
    }
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

} // namespace SheetWindow
