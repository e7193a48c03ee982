#include "references/XlsxReader.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>

QString TableReadError::description() const {
    return QStringLiteral("%1 (%2, код %3)").arg(message, domain).arg(code);
}

namespace XlsxReader {

namespace {

// The format's own limit (column XFD); also keeps a forged reference from sizing a huge row.
constexpr int kMaxColumns = 16384;
// Members larger than this are refused rather than unpacked into memory.
constexpr zip_uint64_t kMaxMemberSize = 256ull * 1024 * 1024;

const QString kSheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
const QString kSharedStringsPath = QStringLiteral("xl/sharedStrings.xml");

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

TableReadError unzipError(int code, const QString& message) {
    return TableReadError{QStringLiteral("xlsx"), code, QStringLiteral("unzip не удалось: ") + message};
}

QString libzipMessage(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

Result<ZipArchive, TableReadError> openArchive(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source == nullptr) {
        const TableReadError failure = unzipError(zip_error_code_zip(&error), libzipMessage(&error));
        zip_error_fini(&error);
        return failure;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        const TableReadError failure = unzipError(zip_error_code_zip(&error), libzipMessage(&error));
        zip_error_fini(&error);
        return failure;
    }
    zip_error_fini(&error);
    return ZipArchive(archive);
}

// The member's bytes; absent when there is no such member.
Result<std::optional<QByteArray>, TableReadError> readMember(zip_t* archive, const QString& name) {
    const QByteArray utf8Name = name.toUtf8();
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, utf8Name.constData(), 0, &stat) != 0) {
        return std::optional<QByteArray>{};
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMaxMemberSize) {
        return unzipError(ZIP_ER_INCONS, QStringLiteral("слишком большой элемент ") + name);
    }
    zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
    if (file == nullptr) {
        return unzipError(zip_error_code_zip(zip_get_error(archive)), libzipMessage(zip_get_error(archive)));
    }
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
    const TableReadError failure =
        unzipError(zip_error_code_zip(zip_file_get_error(file)), libzipMessage(zip_file_get_error(file)));
    zip_fclose(file);
    if (read < 0 || zip_uint64_t(read) != stat.size) {
        return failure;
    }
    return std::optional<QByteArray>(bytes);
}

bool isWholeNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

// The state of one worksheet being read.
class SheetState {
public:
    explicit SheetState(const QStringList& shared)
        : m_shared(shared) {}

    void startElement(const QXmlStreamReader& xml) {
        const QStringView name = xml.qualifiedName();
        if (name == u"row") {
            m_row.clear();
        } else if (name == u"c") {
            m_cellRef = xml.attributes().value(QStringLiteral("r")).toString();
            m_cellType = xml.attributes().value(QStringLiteral("t")).toString();
            m_value.clear();
        } else if (name == u"v" || name == u"t") {
            m_inValue = true;
            m_value.clear();
        }
    }

    void characters(QStringView text) {
        if (m_inValue) {
            m_value.append(text);
        }
    }

    void endElement(QStringView name) {
        if (name == u"v" || name == u"t") {
            m_inValue = false;
        } else if (name == u"c") {
            endCell();
        } else if (name == u"row") {
            endRow();
        }
    }

    CellTable rows() const { return m_rows; }

private:
    void endCell() {
        QString text = m_value;
        if (!sharedString(text) && m_cellType != u"str" && m_cellType != u"inlineStr" && !text.isEmpty() &&
            !m_cellRef.isEmpty() && text.endsWith(QStringLiteral(".0"))) {
            text.chop(2);
        }
        const int column = columnIndex(m_cellRef);
        if (column >= 0 && !text.isEmpty()) {
            m_row.insert(column, text);
        }
    }

    // Replaces the index of a shared-string cell by its text; false when the cell is not one.
    bool sharedString(QString& text) const {
        if (m_cellType != u"s" || !isWholeNumber(text)) {
            return false;
        }
        bool ok = false;
        const qint64 index = text.toLongLong(&ok);
        if (!ok || index < 0 || index >= m_shared.size()) {
            return false;
        }
        text = m_shared[qsizetype(index)];
        return true;
    }

    void endRow() {
        if (!m_row.isEmpty()) {
            QStringList row(m_row.lastKey() + 1);
            for (auto it = m_row.cbegin(); it != m_row.cend(); ++it) {
                row[it.key()] = it.value();
            }
            m_rows.append(row);
        }
        m_row.clear();
    }

    const QStringList& m_shared;
    CellTable m_rows;
    QMap<int, QString> m_row;
    QString m_cellType;
    QString m_cellRef;
    bool m_inValue = false;
    QString m_value;
};

} // namespace

QStringList parseSharedStrings(const QByteArray& bytes) {
    QStringList strings;
    std::optional<QString> current;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.qualifiedName() == u"si") {
                current = QString();
            }
            break;
        case QXmlStreamReader::Characters:
            if (current) {
                current->append(xml.text());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.qualifiedName() == u"si") {
                strings.append(current.value_or(QString()));
                current.reset();
            }
            break;
        default:
            break;
        }
    }
    return strings;
}

CellTable parseSheet(const QByteArray& bytes, const QStringList& shared) {
    SheetState state(shared);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            state.startElement(xml);
            break;
        case QXmlStreamReader::Characters:
            state.characters(xml.text());
            break;
        case QXmlStreamReader::EndElement:
            state.endElement(xml.qualifiedName());
            break;
        default:
            break;
        }
    }
    return state.rows();
}

int columnIndex(const QString& reference) {
    int value = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z') {
            break;
        }
        value = value * 26 + (c.unicode() - u'A' + 1);
        if (value > kMaxColumns) {
            return -1;
        }
    }
    return value - 1;
}

Result<CellTable, TableReadError> readFirstSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return unzipError(ZIP_ER_OPEN, QStringLiteral("не удалось открыть файл ") + path);
    }
    const QByteArray bytes = file.readAll();
    auto archive = openArchive(bytes);
    if (!archive) {
        return archive.error();
    }
    const auto sharedXml = readMember(archive.value().get(), kSharedStringsPath);
    if (!sharedXml) {
        return sharedXml.error();
    }
    const QStringList shared = sharedXml.value() ? parseSharedStrings(*sharedXml.value()) : QStringList();
    const auto sheetXml = readMember(archive.value().get(), kSheetPath);
    if (!sheetXml) {
        return sheetXml.error();
    }
    if (!sheetXml.value()) {
        return TableReadError{QStringLiteral("xlsx"), 1, QStringLiteral("В файле нет ") + kSheetPath};
    }
    return parseSheet(*sheetXml.value(), shared);
}

} // namespace XlsxReader
