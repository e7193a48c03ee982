/*
 * Runs two export commands over stored invoices: one draws a single invoice as a TORG-12 note in
 * PDF, the other puts several invoices into one workbook. Both open the store with saving switched
 * off, so an export cannot alter the data. Arguments are read by position after the option's
 * index, and the caller must pass a list that holds at least two of them.
 */
#include "cli/SheetCommands.h"

#include "cli/CommandLine.h"
#include "cli/DocumentCommands.h"
#include "documents/DocXlsx.h"
#include "documents/Torg12PDF.h"
#include "model/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace SheetCommands {
namespace {

using CommandLine::printError;
using CommandLine::printOut;

// Results follow the order of the store, not of the command line. Invoices that share a wanted
// number are all taken, and a number that matches nothing is passed over.
QList<Invoice> invoicesNumbered(const AppData& data, const QSet<QString>& numbers) {
    QList<Invoice> found;
    for (const Invoice& invoice : data.invoices) {
        if (numbers.contains(invoice.number))
            found << invoice;
    }
    return found;
}

} // namespace

int renderTorg12(const QStringList& args, qsizetype index) {
    const std::optional<CommandLine::StoreAndInvoice> found =
        CommandLine::loadStoreAndInvoice(args, index, Store::Saving::Never);
    if (!found)
        return 1;
    const Store& store = *found->store;
    const Invoice& invoice = found->invoice;
    // The note is filled from the invoice itself: its stored TORG-12 data is not used here.
    const InvoicePDF::DrawnDocument note =
        Torg12PDF::render(invoice, store.data().organizationFor(invoice.organizationId),
                          store.counterparty(invoice.counterpartyId), store.data().settings, std::nullopt);
    return DocumentCommands::writeDocument(args[index + 2], note.pdf, note.cut);
}

int xlsx(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never);
    if (!store)
        return 1;
    // Any kind other than the exact word "waybill" gives invoices.
    const DocKind kind = args[index + 1] == QStringLiteral("waybill") ? DocKind::Waybill : DocKind::Invoice;
    // Made absolute and tidied so that the success line names the file in full, whatever the
    // working directory.
    const QString out = QDir::cleanPath(QFileInfo(args[index + 2]).absoluteFilePath());
    const QStringList wanted = args.mid(index + 3);
    const QList<Invoice> invoices =
        invoicesNumbered(store->data(), QSet<QString>(wanted.cbegin(), wanted.cend()));
    // One match is enough to go on; only an empty selection stops here, before any file is
    // written.
    if (invoices.isEmpty()) {
        printError(QStringLiteral("Счета не найдены\n"));
        return 1;
    }
    const Result<int, DocumentError> sheets = DocXlsx::exportTo(invoices, kind, store->data(), out);
    if (!sheets) {
        printError(QStringLiteral("ОШИБКА: ") + sheets.error().message + u'\n');
        return 1;
    }
    printOut(QStringLiteral("OK: ") + out + QStringLiteral(" листов=") + QString::number(sheets.value()) +
             u'\n');
    return 0;
}

} // namespace SheetCommands
