/*
 * Reads the first worksheet of an .xlsx file into rows of text, parsing the archive's XML members
 * as they unpack. readFirstSheet goes through the shared strings first, because cells refer to
 * them by index, and then through the sheet. parseMember feeds each unpacked piece to drain, which
 * hands the XML tokens to a state object; both states offer the same methods, so one template
 * serves them. A full state ends the parsing without an error of its own, so isFull has to be
 * checked before the result is used.
 */
#include "references/XlsxReader.h"

#include "model/SizeText.h"
#include "model/Zip.h"

#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <optional>

// A CSV failure, for example, reads "Не удалось прочитать CSV (csv, код 1)".
QString TableReadError::description() const {
    return QStringLiteral("%1 (%2, код %3)").arg(message, domain).arg(code);
}

namespace XlsxReader {

namespace {

// The format's own limit (column XFD); also keeps a forged reference from sizing a huge row.
constexpr int kMaxColumns = 16384;

const QString kSheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
const QString kSharedStringsPath = QStringLiteral("xl/sharedStrings.xml");

// Code 1 marks the failures found by this reader, while unzipError passes on the archive's own
// code.
TableReadError readError(const QString& message) {
    return TableReadError{QStringLiteral("xlsx"), 1, message};
}

TableReadError unzipError(const Zip::Error& error) {
    return TableReadError{QStringLiteral("xlsx"), error.code,
                          QStringLiteral("unzip не удалось: ") + error.reason};
}

TableReadError tooLargeMember(const QString& name) {
    return readError(QStringLiteral("Слишком большая книга: %1 в распакованном виде больше %2 МБ")
                         .arg(name, SizeText::megabytes(kMaxMemberSize)));
}

TableReadError tooManyCells() {
    return readError(QStringLiteral("Слишком большая книга: на первом листе больше %1 ячеек")
                         .arg(QString::number(kMaxCells)));
}

TableReadError tooManyStrings() {
    return readError(QStringLiteral("Слишком большая книга: в %1 больше %2 строк")
                         .arg(kSharedStringsPath, QString::number(kMaxSharedStrings)));
}

bool isWholeNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(text).hasMatch();
}

// The shared strings: each string item is the concatenation of all the text inside it.
class SharedStringsState {
public:
    void startElement(const QXmlStreamReader& xml) {
        if (xml.qualifiedName() == u"si") {
            // A set value means the parser is inside an item; text between items is ignored.
            m_current = QString();
        }
    }

    void characters(QStringView text) {
        if (m_current) {
            m_current->append(text);
        }
    }

    void endElement(QStringView name) {
        if (name == u"si") {
            // An item without text still takes its place in the list, or the indexes of all later
            // strings would shift.
            m_strings.append(m_current.value_or(QString()));
            m_current.reset();
        }
    }

    // More strings than the workbook may hold; the reading stops.
    bool isFull() const { return m_strings.size() > kMaxSharedStrings; }

    QStringList strings() const { return m_strings; }

private:
    QStringList m_strings;
    std::optional<QString> m_current;
};

// The state of one worksheet being read.
class SheetState {
public:
    // Keeps a reference to the shared strings, so the list must outlive this object.
    explicit SheetState(const QStringList& shared)
        : m_shared(shared) {}

    void startElement(const QXmlStreamReader& xml) {
        const QStringView name = xml.qualifiedName();
        if (name == u"row") {
            m_row.clear();
        } else if (name == u"c") {
            m_cellRef = xml.attributes().value(QStringLiteral("r")).toString();
            m_cellType = xml.attributes().value(QStringLiteral("t")).toString();
            // Without this, a cell that has no value would repeat the text of the cell before it.
            m_value.clear();
        } else if (name == u"v" || name == u"t") {
            // Only text inside these elements is collected, so a formula stored beside the value
            // does not get into the cell.
            m_inValue = true;
            m_value.clear();
        }
    }

    void characters(QStringView text) {
        if (m_inValue) {
            // The parser may deliver one text in several tokens, hence the appending.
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

    // More cells than the table may hold; the reading stops.
    bool isFull() const { return m_cells > kMaxCells; }

    CellTable rows() const { return m_rows; }

private:
    void endCell() {
        QString text = m_value;
        // Strips the ending of a whole number written as a decimal: "7701234567.0" becomes
        // "7701234567". Resolved shared strings and cells typed as text keep a final ".0", which
        // belongs to their content.
        if (!sharedString(text) && m_cellType != u"str" && m_cellType != u"inlineStr" && !text.isEmpty() &&
            !m_cellRef.isEmpty() && text.endsWith(QStringLiteral(".0"))) {
            text.chop(2);
        }
        const int column = columnIndex(m_cellRef);
        // A cell with no usable column letters or no text is left out; a row made only of such
        // cells stays empty and endRow drops it.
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
        // An index outside the list leaves the text as it was, so the cell keeps its raw value.
        if (!ok || index < 0 || index >= m_shared.size()) {
            return false;
        }
        text = m_shared[qsizetype(index)];
        return true;
    }

    void endRow() {
        if (!m_row.isEmpty()) {
            // The map is sorted by column, so the last key is the rightmost cell. A row with texts
            // only in A and D counts as four cells, gaps included. The count is checked before the
            // row is built, so a far-off column cannot take memory beyond the limit.
            m_cells += m_row.lastKey() + 1;
            if (isFull()) {
                return;
            }
            // Starts with empty strings in every column, so the gaps keep later cells in their own
            // columns.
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
    qint64 m_cells = 0;
    // Keyed by column, so the order of the cells in the XML does not matter and a repeated
    // reference replaces the earlier text.
    QMap<int, QString> m_row;
    QString m_cellType;
    QString m_cellRef;
    bool m_inValue = false;
    QString m_value;
};

// Hands the tokens read so far to the state; false once no more data is wanted: the document
// ended, it is malformed (what was read before the fault stands) or the state is full.
template <typename State> bool drain(QXmlStreamReader& xml, State& state) {
    // The reader is also at its end when it merely runs out of data; the next addData lets it go
    // on from there.
    while (!xml.atEnd() && !state.isFull()) {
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
    // A premature end is the one error that more data can mend, so it alone asks for the next
    // piece.
    return !state.isFull() && xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

// Parses one member piece by piece as it is unpacked, so neither its bytes nor its text are ever
// held whole.
template <typename State>
Result<Ok, TableReadError> parseMember(const Zip::Reader& archive, qint64 index, const QString& name,
                                       State& state) {
    // The stated size allows a refusal before anything is unpacked. The same limit goes to read as
    // well, and its TooLarge error leads to the same message.
    if (archive.statedSize(index) > kMaxMemberSize) {
        return tooLargeMember(name);
    }
    // The parser and the state live across all pieces, so an element split between two of them is
    // still read as one.
    QXmlStreamReader xml;
    const Result<Ok, Zip::Error> read =
        archive.read(index, kMaxMemberSize, [&xml, &state](QByteArrayView piece) {
            xml.addData(piece.toByteArray());
            return drain(xml, state);
        });
    if (!read) {
        return read.error().kind == Zip::Error::Kind::TooLarge ? tooLargeMember(name)
                                                               : unzipError(read.error());
    }
    return Ok{};
}

} // namespace

// Reads the letters as a number in base 26 with A as 1 and Z as 26, then takes away one. For
// "AB3", A gives 1, B gives 1 * 26 + 2 = 28, the digit stops the loop and the index is 27.
int columnIndex(const QString& reference) {
    int value = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z') {
            break;
        }
        value = value * 26 + (c.unicode() - u'A' + 1);
        // Checked after each letter, so a long run of letters cannot overflow the int. XFD comes
        // to exactly 16384 and still passes, as index 16383.
        if (value > kMaxColumns) {
            return -1;
        }
    }
    return value - 1;
}

Result<CellTable, TableReadError> readFirstSheet(const QString& path) {
    const Result<Zip::Reader, Zip::Error> archive = Zip::Reader::open(path);
    if (!archive) {
        return unzipError(archive.error());
    }
    SharedStringsState sharedState;
    // A workbook may lack this member, for instance when it has no shared texts, so its absence is
    // not an error; a missing sheet is.
    if (const std::optional<qint64> index = archive.value().find(kSharedStringsPath)) {
        const Result<Ok, TableReadError> parsed =
            parseMember(archive.value(), *index, kSharedStringsPath, sharedState);
        if (!parsed) {
            return parsed.error();
        }
        if (sharedState.isFull()) {
            return tooManyStrings();
        }
    }
    const std::optional<qint64> sheetIndex = archive.value().find(kSheetPath);
    if (!sheetIndex) {
        return readError(QStringLiteral("В файле нет ") + kSheetPath);
    }
    // Needs a name of its own: strings() returns a copy and SheetState only refers to it, so a
    // temporary would be gone before the sheet is read.
    const QStringList shared = sharedState.strings();
    SheetState sheetState(shared);
    const Result<Ok, TableReadError> parsed =
        parseMember(archive.value(), *sheetIndex, kSheetPath, sheetState);
    if (!parsed) {
        return parsed.error();
    }
    // A sheet over the limit is refused outright, so the rows read up to then are not passed off
    // as the whole table.
    if (sheetState.isFull()) {
        return tooManyCells();
    }
    return sheetState.rows();
}

} // namespace XlsxReader
