#pragma once

// Reads written workbooks back: the zip parts through libzip, the cells through openpyxl.

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QString>

// Every part of the zip package by its name.
QMap<QString, QByteArray> unzipParts(const QByteArray& zip);

// openpyxl's view of the workbook: one object per sheet with "name", "widths" (column letter to
// width), "heights" (row number to the height set for it), "merged" (the merged ranges, "A2:F2", in
// order), "maxRow", "cells" (reference to {"v", "fmt", "bold", "align", "wrap"}) and "page"
// (the page set-up: "paperSize", "orientation", "fitToWidth", "fitToHeight", "fitToPage"). Fails the
// test when openpyxl cannot open the file.
QJsonArray readWorkbook(const QString& path);
