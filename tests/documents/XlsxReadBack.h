#pragma once

// Reads written workbooks back: the zip parts through libzip, the cells through openpyxl.

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QString>

// Every part of the zip package by its name.
QMap<QString, QByteArray> unzipParts(const QByteArray& zip);

// openpyxl's view of the workbook: one object per sheet with "name", "widths" (column letter to
// width), "maxRow", "cells" (reference to {"v", "fmt", "bold", "align"}) and "page" (the page set-up:
// "paperSize", "orientation", "fitToWidth", "fitToHeight", "fitToPage"). Fails the test when openpyxl
// cannot open the file.
QJsonArray readWorkbook(const QString& path);
