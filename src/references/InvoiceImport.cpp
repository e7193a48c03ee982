/*
 * Turns a JSON array of invoices into records in two stages, so that nothing is changed before the
 * whole input has decoded. Parsing fails as a whole on malformed data, or yields dated documents
 * plus messages for those whose date does not read. Adding then walks the documents in file order,
 * checks each against the data as it stands by then, resolves its counterparty and appends the
 * invoice. Only this second stage writes to the data.
 */
#include "references/InvoiceImport.h"

#include "model/AppData.h"
#include "model/JsonDocument.h"
#include "model/JsonValue.h"
#include "model/RegularFile.h"
#include "references/ImportTexts.h"

#include <QFile>
#include <QLocale>

#include <cmath>

namespace InvoiceImport {

// Beside the records, so that the adapter's list decoding finds them.
static void decode(const JsonValue& v, Line& line) {
    v.requireObject();
    readRequired(v, "name", line.name);
    readRequired(v, "qty", line.qty);
    readRequired(v, "price", line.price);
    readRequired(v, "nds", line.nds);
    readRequired(v, "mode", line.mode);
}

static void decode(const JsonValue& v, Doc& doc) {
    v.requireObject();
    readRequired(v, "num", doc.num);
    readRequired(v, "date", doc.date);
    readRequired(v, "inn", doc.inn);
    readRequired(v, "kpp", doc.kpp);
    readRequired(v, "name", doc.name);
    readRequired(v, "sum", doc.sum);
    readRequired(v, "lines", doc.lines);
}

namespace {

// Both moments are turned to local time first, because a stored date can carry a time of day or
// another time zone, while an imported one is the start of a local day.
bool sameDay(const QDateTime& a, const QDateTime& b) {
    return a.toLocalTime().date() == b.toLocalTime().date();
}

bool hasInvoice(const AppData& data, const QString& number, const QDateTime& date) {
    for (const Invoice& invoice : data.invoices) {
        if (invoice.number == number && sameDay(invoice.date, date)) {
            return true;
        }
    }
    return false;
}

// The first record in list order that matches by INN or by name wins. Empty values are left out of
// the comparison, otherwise a document without an INN would match any counterparty that has none.
std::optional<QUuid> findCounterparty(const AppData& data, const Doc& doc) {
    for (const Counterparty& cp : data.counterparties) {
        if ((!doc.inn.isEmpty() && cp.inn == doc.inn) || (!doc.name.isEmpty() && cp.name == doc.name)) {
            return cp.id;
        }
    }
    return std::nullopt;
}

QUuid counterpartyFor(AppData& data, const Doc& doc, InvoiceImportReport& report) {
    if (const auto id = findCounterparty(data, doc)) {
        return *id;
    }
    Counterparty cp;
    cp.name = doc.name;
    cp.inn = doc.inn;
    cp.kpp = doc.kpp;
    data.counterparties.append(cp);
    ++report.newPartners;
    return cp.id;
}

Invoice invoiceFrom(const AppData& data, const Doc& doc, const QDateTime& date, const QUuid& counterpartyId) {
    Invoice invoice;
    invoice.number = doc.num;
    invoice.date = date;
    // Can be empty when no default organisation is set; OrgImport::apply binds such invoices to
    // the organisation it adds.
    invoice.organizationId = data.defaultOrganizationId;
    invoice.counterpartyId = counterpartyId;
    invoice.vatRate = VatRate::None;
    invoice.status = InvoiceStatus::Sent;
    for (const Line& source : doc.lines) {
        InvoiceLine line;
        line.name = source.name;
        line.unit = QStringLiteral("шт");
        line.qty = source.qty;
        line.price = source.price;
        invoice.lines.append(line);
    }
    return invoice;
}

} // namespace

QString rateText(double rate) {
    // Whole rates get a fixed ".0", so 20 gives "20.0", while 10.5 takes the shortest form below.
    // So do values from 1e16 up, infinity and NaN.
    if (std::trunc(rate) == rate && std::fabs(rate) < 1e16) {
        return QString::number(rate, 'f', 0) + QStringLiteral(".0");
    }
    return QString::number(rate, 'g', QLocale::FloatingPointShortest);
}

Result<ParsedInvoices, ImportError> parseBytes(const QByteArray& json) {
    QList<Doc> docs;
    try {
        const auto document = parseJson(json);
        decode(JsonValue(*document, QString()), docs);
    } catch (const DecodeError& error) {
        return ImportError{QStringLiteral("Разбор JSON: ") + error.message};
    }
    ParsedInvoices parsed;
    for (Doc& doc : docs) {
        const QDate day = QDate::fromString(doc.date, QStringLiteral("yyyy-MM-dd"));
        if (day.isValid()) {
            parsed.docs.append(DatedDoc{std::move(doc), day.startOfDay()});
        } else {
            parsed.errors.append(
                QStringLiteral("Счёт №%1: не удалось разобрать дату %2").arg(doc.num, doc.date));
        }
    }
    return parsed;
}

Result<ParsedInvoices, ImportError> parseFile(const QString& path) {
    QFile file(path);
    if (!openRegularFile(file, path)) {
        return ImportError{QStringLiteral("Не удалось прочитать файл: ") + path};
    }
    return parseBytes(file.readAll());
}

InvoiceImportReport apply(AppData& data, const ParsedInvoices& parsed) {
    InvoiceImportReport report;
    for (const auto& [source, date] : parsed.docs) {
        // Tested against data that already holds the documents added earlier in this loop, so a
        // repeat within one file is skipped too. A skipped document creates no counterparty.
        if (hasInvoice(data, source.num, date)) {
            ++report.skipped;
            continue;
        }
        Doc doc = source;
        // Cut before the counterparty search, so that a long name in a second document matches the
        // shortened one stored for the first.
        bool shortened = ImportTexts::cut(doc.name, ImportTexts::kMaxNameLength);
        for (Line& line : doc.lines) {
            // The cut stands left of || so that it still runs for each line after one name has
            // been shortened.
            shortened = ImportTexts::cut(line.name, ImportTexts::kMaxNameLength) || shortened;
        }
        if (shortened) {
            ++report.shortened;
        }
        Invoice invoice = invoiceFrom(data, doc, date, counterpartyFor(data, doc, report));
        // The first line's rate alone decides: 20 there counts the document and puts "НДС 20.0%"
        // in the comment.
        if (!doc.lines.isEmpty() && doc.lines.first().nds != 0) {
            ++report.vatCleared;
            invoice.comment =
                QStringLiteral("в исходном файле НДС %1% — ставка снята (УСН «доходы», без НДС)")
                    .arg(rateText(doc.lines.first().nds));
        }
        data.invoices.append(std::move(invoice));
        ++report.added;
    }
    return report;
}

} // namespace InvoiceImport
