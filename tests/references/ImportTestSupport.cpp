/*
 * Builds input files for the importer tests: text as Windows-1251 bytes, zip archives made with
 * libzip, and workbooks made by a Python child process. The first two report trouble as gtest
 * failures, while the workbook writer returns false and leaves the verdict to its caller. The
 * three functions share no state.
 */
#include "ImportTestSupport.h"

#include "model/TextDecoding.h"

#include <QHash>
#include <QProcess>

#include <zip.h>

#include <gtest/gtest.h>

QByteArray cp1251(const QString& text) {
    // Built once, by decoding each of the 256 byte values and inverting the result, so the encoder
    // agrees with TextDecoding::windows1251. Bytes that do not decode get no entry.
    static const QHash<QChar, char> bytes = [] {
        QHash<QChar, char> map;
        for (int byte = 0; byte < 256; ++byte) {
            const QByteArray one(1, char(byte));
            if (const auto decoded = TextDecoding::windows1251(one)) {
                map.insert(decoded->front(), char(byte));
            }
        }
        return map;
    }();
    QByteArray out;
    for (const QChar c : text) {
        EXPECT_TRUE(bytes.contains(c)) << "no Windows-1251 byte for U+" << std::hex << int(c.unicode());
        // A character without an entry has already failed the expectation above; value() then
        // gives a zero byte, so the output still has one byte per character.
        out.append(bytes.value(c));
    }
    return out;
}

void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << "zip_open " << error;
    // The members' bytes outlive zip_close, which is when libzip reads them.
    for (const auto& [name, bytes] : members) {
        // The final 0 tells libzip not to free the buffer, which stays owned by the QByteArray in
        // members.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

bool writeWorkbook(const QString& path, const QString& rowsLiteral, const QString& origin) {
    // rowsLiteral becomes part of the script's source, while path and origin travel as arguments
    // and need no quoting. With origin "B3" the first value of the first row lands in row 3,
    // column 2.
    const QString script =
        QStringLiteral("import sys, openpyxl\n"
                       "from openpyxl.utils.cell import coordinate_from_string, column_index_from_string\n"
                       "col, row = coordinate_from_string(sys.argv[2])\n"
                       "col = column_index_from_string(col)\n"
                       "wb = openpyxl.Workbook()\n"
                       "ws = wb.active\n"
                       "for r, values in enumerate(%1):\n"
                       "    for c, value in enumerate(values):\n"
                       "        if value is not None:\n"
                       "            ws.cell(row=row + r, column=col + c, value=value)\n"
                       "wb.save(sys.argv[1])\n")
            .arg(rowsLiteral);
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, origin});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}
