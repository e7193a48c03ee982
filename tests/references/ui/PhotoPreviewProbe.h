#pragma once

// Photo previews as a test sees them: photos put in the photo folder, the pointer over a table's
// cells and the preview panel on screen.

#include <QString>

class QTableView;
class QTemporaryDir;
class QWidget;
class Store;

// A photo of that size saved into the photo folder (through a file in `outside`); its file name.
QString savedPhoto(const Store& store, const QTemporaryDir& outside, int width, int height);
// The pointer moves onto the centre of that cell, or enters the table there.
void pointTo(QTableView* table, int row, int column);
void enterAt(QTableView* table, int row, int column);
void leave(QTableView* table);
// The preview panel on screen, or null.
QWidget* shownPhotoPanel();
