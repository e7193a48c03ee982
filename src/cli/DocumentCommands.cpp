/*
 * Commands that turn stored data into PDF files, or audit them. Each loads a store that never
 * saves and stops with 1 when there is none; the rendering ones then pick an invoice or a
 * counterparty from the arguments, draw it, and pass the bytes with the list of cut texts to
 * writeDocument, whose status becomes the exit status. The audit prints its lines instead of
 * writing a document here.
 */
#include "cli/DocumentCommands.h"

#include "cli/CommandLine.h"
#include "cli/OutputFile.h"
#include "documents/ActPDF.h"
#include "documents/DocumentData.h"
#include "documents/PDFAudit.h"
#include "documents/StoreDocuments.h"
#include "model/Store.h"

#include <QDateTime>
#include <QLocale>

#include <optional>

namespace DocumentCommands {
namespace {

using CommandLine::printError;
using CommandLine::printOut;

// Stored order decides between several matches. The counterparty is returned as a copy, so it does
// not depend on the list it came from.
std::optional<Counterparty> firstCounterparty(const AppData& data,
                                              const std::function<bool(const Counterparty&)>& matches) {
    for (const Counterparty& cp : data.counterparties) {
        if (matches(cp))
            return cp;
    }
    return std::nullopt;
}

// Parses with the Russian locale whatever the system's is. A text that does not fit the format, or
// a day that does not exist such as 2024-02-30, gives an empty result instead of an invalid date.
std::optional<QDateTime> startOfDay(const QString& text, const QString& format) {
    const QDate date = QLocale(QStringLiteral("ru_RU")).toDate(text, format);
    if (!date.isValid())
        return std::nullopt;
    return date.startOfDay();
}

InvoicePDF::DrawnDocument renderAct(const Store& store, const Counterparty& cp, const QDateTime& from,
                                    const QDateTime& to, const InvoicePDF::OverlayImages& images) {
    const AppData& data = store.data();
    // No organization is named here, so the data chooses one, and the invoices are then gathered
    // for that same organization.
    const Organization& org = data.organizationFor(std::nullopt);
    return ActPDF::render(org, cp, from, to, DocumentData::invoicesOf(data, org), data.settings, images.stamp,
                          images.signature);
}

int writeAct(const QString& path, const InvoicePDF::DrawnDocument& act) {
    return writeDocument(path, act.pdf, act.cut);
}

} // namespace

int renderInvoice(const QStringList& args, qsizetype index) {
    const std::optional<CommandLine::StoreAndInvoice> found =
        CommandLine::loadStoreAndInvoice(args, index, Store::Saving::Never);
    if (!found)
        return 1;
    const InvoicePDF::RenderedInvoice rendered =
        StoreDocuments::renderInvoicePDF(*found->store, found->invoice);
    return writeDocument(args[index + 2], rendered.pdf, rendered.cut);
}

// Reads its arguments unchecked, relying on the option table to demand four values. With the
// option at index 1, the name part is args[2], the dates args[3] and args[4], the output path
// args[5].
int renderActLong(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store)
        return 1;
    const QString& text = args[index + 1];
    const std::optional<Counterparty> cp = firstCounterparty(
        store->data(), [&](const Counterparty& c) { return c.name.contains(text, Qt::CaseInsensitive); });
    if (!cp) {
        printError(QStringLiteral("Контрагент «") + text + QStringLiteral("» не найден\n"));
        return 1;
    }
    const QString format = QStringLiteral("yyyy-MM-dd");
    const std::optional<QDateTime> from = startOfDay(args[index + 2], format);
    const std::optional<QDateTime> to = startOfDay(args[index + 3], format);
    if (!from || !to) {
        printError(QStringLiteral("Даты нужны в виде гггг-мм-дд\n"));
        return 1;
    }
    const InvoicePDF::OverlayImages images = StoreDocuments::overlayImages(*store);
    return writeAct(args[index + 4], renderAct(*store, *cp, *from, *to, images));
}

// Reached with two or three values after the option, since the table tests the four-value form
// first. Only the third, the start date, has to be checked for presence.
int renderActShort(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store)
        return 1;
    const QString& text = args[index + 1];
    const std::optional<Counterparty> cp = firstCounterparty(store->data(), [&](const Counterparty& c) {
        // The id is compared in its form without braces, so that is how it must be typed.
        return c.id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) == 0 ||
               c.name.compare(text, Qt::CaseInsensitive) == 0 || c.name.contains(text, Qt::CaseInsensitive);
    });
    if (!cp) {
        printError(QStringLiteral("Контрагент ") + text + QStringLiteral(" не найден\n"));
        return 1;
    }
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<QDateTime> from;
    if (index + 3 < args.size())
        from = startOfDay(args[index + 3], QStringLiteral("dd.MM.yyyy"));
    // Without a start date the period begins 180 days before now, at the current time of day. The
    // empty image set means this form passes no stamp or signature, unlike the long one.
    return writeAct(args[index + 2], renderAct(*store, *cp, from.value_or(now.addDays(-180)), now, {}));
}

int auditPdf(const QStringList&, qsizetype) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store)
        return 1;
    return PDFAudit::run(store->data(), StoreDocuments::overlayImages(*store),
                         [](const QString& line) { printOut(line + QLatin1Char('\n')); });
}

int writeDocument(const QString& path, const QByteArray& pdf, const QList<InvoicePDF::CutText>& cut) {
    const int status = OutputFile::writeCommandOutput(path, pdf);
    if (status != 0)
        return status;
    // Notices follow only a successful write and leave the status at 0. Each cut text is worded on
    // its own, and equal wordings are told once: two cuts giving the same notice print one line.
    QStringList told;
    for (const InvoicePDF::CutText& text : cut) {
        const QString notice = InvoicePDF::cutNotice({text});
        if (!told.contains(notice)) {
            told << notice;
            printError(notice + u'\n');
        }
    }
    return status;
}

} // namespace DocumentCommands
