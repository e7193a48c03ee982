/*
 * Turns a spreadsheet or CSV file into counterparties and merges them into the application's data,
 * as two separate steps. parseFile picks a reader by the file's extension; both readers yield a
 * CellTable, so parseTable treats them alike: it maps the first row to column keys and builds a
 * counterparty from each later row that has a name. Nothing is stored until those rows are passed
 * to apply, which cuts long texts, skips counterparties already known and appends the rest.
 */
#include "references/PartnerImport.h"

#include "model/AppData.h"
#include "model/RegularFile.h"
#include "model/TextDecoding.h"
#include "references/ImportTexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <utility>

namespace PartnerImport {

namespace {

using Synonyms = QList<std::pair<QString, QStringList>>;

// Column key and the headers that stand for it. A header has to equal a synonym in full, which
// keeps "наименование" (name) apart from "наименование банка" (bank). Synonyms must be in lower
// case, because mapHeaders lowers the header before it compares.
const Synonyms& synonymTable() {
    static const Synonyms table{
        {QStringLiteral("name"),
         {QStringLiteral("наименование"), QStringLiteral("название"), QStringLiteral("контрагент"),
          QStringLiteral("партнёр"), QStringLiteral("партнер")}},
        {QStringLiteral("inn"), {QStringLiteral("инн")}},
        {QStringLiteral("kpp"), {QStringLiteral("кпп")}},
        {QStringLiteral("ogrn"), {QStringLiteral("огрн")}},
        {QStringLiteral("okpo"), {QStringLiteral("окпо")}},
        {QStringLiteral("comment"), {QStringLiteral("комментарий")}},
        {QStringLiteral("account"),
         {QStringLiteral("счёт №"), QStringLiteral("счёт"), QStringLiteral("счет №"), QStringLiteral("счет"),
          QStringLiteral("расчётный счёт"), QStringLiteral("расчетный счет"), QStringLiteral("р/с")}},
        {QStringLiteral("bik"), {QStringLiteral("бик банка"), QStringLiteral("бик")}},
        {QStringLiteral("bank"),
         {QStringLiteral("наименование банка"), QStringLiteral("название банка"), QStringLiteral("банк")}},
        {QStringLiteral("corr"),
         {QStringLiteral("корр. счёт"), QStringLiteral("корр. счет"),
          QStringLiteral("корреспондентский счёт"), QStringLiteral("к/с")}},
        {QStringLiteral("accComment"),
         {QStringLiteral("комментарий к счёту"), QStringLiteral("комментарий к счету"),
          QStringLiteral("комм. к счёту")}},
    };
    return table;
}

// A blank cell and a missing column both arrive as empty text, and both leave the optional field
// unset.
std::optional<QString> present(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The trimmed text of a row's cell in the key's column, or empty text.
class RowCells {
public:
    // Keeps references, not copies, so the header map and the row must outlive the object.
    RowCells(const QMap<QString, int>& headers, const QStringList& row)
        : m_headers(headers)
        , m_row(row) {}

    QString operator()(const QString& key) const {
        const auto it = m_headers.constFind(key);
        // Rows may be shorter than the header row: with a key in column 5 and a row of four cells,
        // the answer is empty text, not a read past the end.
        if (it == m_headers.cend() || it.value() >= m_row.size()) {
            return QString();
        }
        return TextDecoding::trimSpacesAndTabs(m_row[it.value()]);
    }

private:
    const QMap<QString, int>& m_headers;
    const QStringList& m_row;
};

// The keys must be spelled as in synonymTable, since an unknown key just reads as empty. Name, INN
// and KPP stay plain strings, empty when blank; the other fields become unset.
Counterparty counterpartyFrom(const RowCells& cell) {
    Counterparty cp;
    cp.name = cell(QStringLiteral("name"));
    cp.inn = cell(QStringLiteral("inn"));
    cp.kpp = cell(QStringLiteral("kpp"));
    cp.ogrn = present(cell(QStringLiteral("ogrn")));
    cp.okpo = present(cell(QStringLiteral("okpo")));
    cp.comment = present(cell(QStringLiteral("comment")));
    cp.bankAccount = present(cell(QStringLiteral("account")));
    cp.bik = present(cell(QStringLiteral("bik")));
    cp.bankName = present(cell(QStringLiteral("bank")));
    cp.corrAccount = present(cell(QStringLiteral("corr")));
    cp.accountComment = present(cell(QStringLiteral("accComment")));
    return cp;
}

// The keys of the stored counterparties. Two match by INN when both have one, else by name: a row
// with an INN matches a stored INN, or the name of one stored without an INN; a row without one
// matches any stored name.
class KnownPartners {
public:
    explicit KnownPartners(const QList<Counterparty>& stored) {
        for (const Counterparty& cp : stored) {
            add(cp);
        }
    }

    bool contains(const Counterparty& cp) const {
        // With "A" stored under INN 78, a row "A" with INN 77 counts as new, while a row "A"
        // without an INN is found.
        return cp.inn.isEmpty() ? m_names.contains(cp.name)
                                : m_inns.contains(cp.inn) || m_namesWithoutInn.contains(cp.name);
    }

    void add(const Counterparty& cp) {
        // Holds the names of counterparties with an INN as well, because a row lacking an INN may
        // match either sort.
        m_names.insert(cp.name);
        if (cp.inn.isEmpty()) {
            m_namesWithoutInn.insert(cp.name);
        } else {
            m_inns.insert(cp.inn);
        }
    }

private:
    QSet<QString> m_inns;
    QSet<QString> m_names;
    QSet<QString> m_namesWithoutInn;
};

// The row within the limits; true when anything was cut.
bool cutToLimits(Counterparty& cp) {
    using ImportTexts::cut;
    using ImportTexts::kMaxTextLength;
    bool shortened = cut(cp.name, ImportTexts::kMaxNameLength);
    for (QString* text : {&cp.inn, &cp.kpp}) {
        // The call to cut stands left of the ||, so it runs for every field; the other way round,
        // the first cut text would leave the later ones at full length.
        shortened = cut(*text, kMaxTextLength) || shortened;
    }
    for (std::optional<QString>* text : {&cp.ogrn, &cp.okpo, &cp.comment, &cp.bankAccount, &cp.bik,
                                         &cp.bankName, &cp.corrAccount, &cp.accountComment}) {
        shortened = cut(*text, kMaxTextLength) || shortened;
    }
    return shortened;
}

// The extension is compared without regard to case, and any other file is read as CSV.
Result<CellTable, TableReadError> readTable(const QString& path) {
    if (path.toLower().endsWith(QStringLiteral(".xlsx"))) {
        return XlsxReader::readFirstSheet(path);
    }
    return readCsv(path);
}

} // namespace

Result<CellTable, TableReadError> readCsv(const QString& path) {
    QFile file(path);
    std::optional<QString> text;
    if (openRegularFile(file, path)) {
        text = TextDecoding::utf8OrWindows1251(file.readAll());
    }
    // The text is still unset here when the file could not be opened.
    if (!text) {
        return TableReadError{QStringLiteral("csv"), 1, QStringLiteral("Не удалось прочитать CSV")};
    }
    // Splitting at both characters and skipping empty parts makes a CR LF pair act as one break
    // and drops blank lines.
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]"));
    CellTable table;
    for (const QString& line : text->split(lineBreaks, Qt::SkipEmptyParts)) {
        table.append(parseCsvLine(line));
    }
    return table;
}

// Splits at semicolons and commas outside quotes. The line "ООО ""Ромашка""";77 gives ООО
// "Ромашка" and 77: the first quote opens, each doubled one adds a single quote, and the last one
// closes.
QStringList parseCsvLine(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                field.append(c);
                // Steps over the second quote of the pair, which would otherwise end the quoted
                // part.
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if ((c == u';' || c == u',') && !quoted) {
            fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    // The last field has no separator after it, so it is added here; "a;" gives "a" and an empty
    // field.
    fields.append(field);
    return fields;
}

QMap<QString, int> mapHeaders(const QStringList& headers) {
    QMap<QString, int> map;
    for (int column = 0; column < headers.size(); ++column) {
        QString header = headers[column].toLower();
        // A no-break space inside a header would keep it from equalling a synonym typed with an
        // ordinary space.
        header.replace(QChar(0x00A0), QChar(u' '));
        header = TextDecoding::trimSpacesAndTabs(header);
        if (header.isEmpty()) {
            continue;
        }
        for (const auto& [key, synonyms] : synonymTable()) {
            // Columns are visited from left to right, so a key that is already mapped keeps its
            // leftmost column.
            if (synonyms.contains(header) && !map.contains(key)) {
                map.insert(key, column);
            }
        }
    }
    return map;
}

Result<QList<Counterparty>, ImportError> parseTable(const CellTable& table) {
    // The first row is the headers, so data needs at least two rows. A table without a name column
    // is no error: every row then lacks a name and the list comes out empty.
    if (table.size() < 2) {
        return ImportError{QStringLiteral("Нет данных (пустой файл)")};
    }
    const QMap<QString, int> headers = mapHeaders(table.first());
    QList<Counterparty> rows;
    for (qsizetype i = 1; i < table.size(); ++i) {
        Counterparty cp = counterpartyFrom(RowCells(headers, table[i]));
        if (!cp.name.isEmpty()) {
            rows.append(std::move(cp));
        }
    }
    return rows;
}

Result<QList<Counterparty>, ImportError> parseFile(const QString& path) {
    const auto table = readTable(path);
    if (!table) {
        return ImportError{table.error().description()};
    }
    return parseTable(table.value());
}

PartnerImportReport apply(AppData& data, const QList<Counterparty>& rows) {
    PartnerImportReport report;
    KnownPartners known(data.counterparties);
    // Each row is copied, since cutting changes it and the caller's list is const.
    for (Counterparty cp : rows) {
        // Cutting comes before the comparison, so keys are compared as they are stored. Otherwise
        // an overlong name, stored cut by one import, would look new in the next. A shortened row
        // is counted even if it is then skipped.
        if (cutToLimits(cp)) {
            ++report.shortened;
        }
        if (known.contains(cp)) {
            ++report.skipped;
        } else {
            // Must precede the move, which may leave the record's texts empty. It also makes a
            // repeat further down the same file count as skipped.
            known.add(cp);
            data.counterparties.append(std::move(cp));
            ++report.added;
        }
    }
    return report;
}

} // namespace PartnerImport
