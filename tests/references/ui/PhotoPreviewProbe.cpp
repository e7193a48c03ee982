/*
 * Sends made-up mouse events straight to a table's viewport, so hover code runs without the real
 * cursor moving, and finds the resulting panel among the application's top-level windows.
 */
#include "PhotoPreviewProbe.h"

#include "references/ui/ItemPhotos.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

QString savedPhoto(const Store& store, const QTemporaryDir& outside, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString source = outside.filePath(QStringLiteral("photo.png"));
    EXPECT_TRUE(image.save(source));
    // A failed save comes back as an empty name, and a second call with the same folder overwrites
    // photo.png.
    return ItemPhotos::save(store, source).value_or(QString());
}

namespace {

QPoint cellCentre(QTableView* table, int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
}

} // namespace

void pointTo(QTableView* table, int row, int column) {
    const QPoint at = cellCentre(table, row, column);
    // visualRect works in viewport coordinates, so the event goes to the viewport, not the table.
    // sendEvent returns only after delivery.
    QMouseEvent move(QEvent::MouseMove, at, table->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
}

void enterAt(QTableView* table, int row, int column) {
    const QPoint at = cellCentre(table, row, column);
    QEnterEvent enter(at, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &enter);
}

void leave(QTableView* table) {
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(table->viewport(), &left);
}

QWidget* shownPhotoPanel() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A panel that exists but is hidden counts as none.
        if (window->objectName() == QStringLiteral("photoPreview") && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}
