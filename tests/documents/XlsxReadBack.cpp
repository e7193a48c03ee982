/*
 * Turns a written workbook back into plain data for tests to compare, by two independent routes.
 * One opens the zip bytes in memory with libzip and copies out each entry; the other runs a Python
 * script that loads the saved file with openpyxl and prints JSON, which is parsed here. Problems
 * are recorded as non-fatal gtest failures, so the caller carries on with an empty result.
 */
#include "documents/XlsxReadBack.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>
#include <zip.h>

QMap<QString, QByteArray> unzipParts(const QByteArray& zip) {
    QMap<QString, QByteArray> parts;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: it still belongs to the QByteArray, which must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(zip.constData(), zip_uint64_t(zip.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        // The archive takes over the source only when opening succeeds, so after a failed open it
        // must be freed here.
        if (source)
            zip_source_free(source);
        ADD_FAILURE() << "not a zip archive: " << zip_error_strerror(&error);
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, data.data(), stat.size);
        zip_fclose(file);
        parts.insert(QString::fromUtf8(stat.name), data);
    }
    zip_close(archive);
    return parts;
}

QJsonArray readWorkbook(const QString& path) {
    // Warnings are made errors before openpyxl is imported, so a workbook it merely grumbles about
    // also ends the script with a non-zero exit code.
    static const char* script = R"(
import json, sys, warnings
warnings.simplefilter("error")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            cells[c.coordinate] = {"v": c.value, "fmt": c.number_format, "bold": bool(c.font.b),
                                   "align": c.alignment.horizontal, "wrap": bool(c.alignment.wrap_text)}
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
    ps = ws.page_setup
    pr = ws.sheet_properties.pageSetUpPr
    page = {"paperSize": ps.paperSize, "orientation": ps.orientation, "fitToWidth": ps.fitToWidth,
            "fitToHeight": ps.fitToHeight, "fitToPage": bool(pr.fitToPage) if pr is not None else False}
    heights = {str(r): d.height for r, d in ws.row_dimensions.items() if d.customHeight}
    merged = sorted(str(m) for m in ws.merged_cells.ranges)
    out.append({"name": ws.title, "cells": cells, "widths": widths, "maxRow": ws.max_row, "page": page,
                "heights": heights, "merged": merged})
print(json.dumps(out, ensure_ascii=False))
)";
    QProcess python;
    // The path travels as its own argument, sys.argv[1], with no shell between, so spaces and
    // Cyrillic letters need no quoting.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    python.waitForFinished(30000);
    const QByteArray out = python.readAllStandardOutput();
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out).array();
}
