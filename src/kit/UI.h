#pragma once

// The form builders every window uses, and the standard save and open panels.

#include <QList>
#include <QMargins>
#include <QString>

#include <optional>

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;

namespace UI {

// A column, top-aligned; every view spans the inner width. Without insets the column has no margins.
QWidget* vstack(const QList<QWidget*>& views, int spacing, const std::optional<QMargins>& insets);
// Smaller grey text that wraps to at most `lines` lines and is never wider than `maxWidth`.
QLabel* hint(const QString& text, int lines, int maxWidth);
// An editable one-line field; the placeholder is its accessible name until a label gives it one.
QLineEdit* field(const QString& placeholder, const QString& text);

struct FormItem {
    QString label;
    QWidget* control = nullptr;
    std::optional<int> labelWidth;   // else the row's labelWidth
    std::optional<int> controlWidth; // else the control shares the free width
};
// Label–control pairs left to right; labels of rows built with the same labelWidth line up.
// fontSize > 0 sets the labels' and controls' font size in points.
QWidget* formRow(const QList<FormItem>& items, int labelWidth, int spacing, double fontSize);
QGroupBox* groupBox(const QString& title, QWidget* content);
// A run of views packed to the left.
QWidget* lead(const QList<QWidget*>& views, int spacing);
// Two views side by side; the second takes the remaining width.
QWidget* combo(QWidget* first, QWidget* second, int spacing);
// The tick mark of a yes/no table cell: green when on, faint otherwise.
QWidget* cellCheck(bool on, const QString& toolTip);
// A vertically scrolling column whose document is as wide as the visible area.
QScrollArea* scroll(QWidget* document);

// Save panels starting in the Documents folder; the path ends in .pdf / .xlsx (added when missing).
std::optional<QString> savePanelPDF(QWidget* parent, const QString& suggestedName);
std::optional<QString> savePanelXLS(QWidget* parent, const QString& suggestedName);
// One image file; another extension is refused with an alert and gives none.
std::optional<QString> imagePanel(QWidget* parent);

// A sheet: window-modal over `parent` (closed by Ctrl+W as by Escape), else a window of its own
// brought to the front.
void presentSheet(QDialog* sheet, QWidget* parent);
// Ctrl+W does what Escape does. For sheets over a window, whose modality blocks the menu's Ctrl+W.
void closeOnCtrlW(QDialog* sheet);
// Asks for the window to be activated even where Qt counts it active already: a sheet while the window
// it covers has the focus, a window while a dialog over it is going.
void activate(QWidget* window);
// When the sheet ends its window is activated again, whatever the window manager chose meanwhile;
// while it is open, the window it covers hands an activation on to it.
void returnKeysOnEnd(QDialog* sheet);
// Accepts the sheet, whose work has opened a window that takes the keys: its own window is not
// activated again, so a reader hears no stop there on the way.
void acceptHandingKeysOn(QDialog* sheet);
// Disabled as by setEnabled(false), except that a control with the focus keeps it (Qt would hand it on,
// and a reader would hear the next control); Tab still moves on. setEnabled(true) ends it.
void disableKeepingFocus(QWidget* control);

} // namespace UI
