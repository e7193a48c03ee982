/*
 * Brings outside files into the stored data and runs a few maintenance changes on it. A changing
 * command loads a store that may save, alters the data inside Store::change, then calls writeNow
 * itself so that a failed save shows in the exit status. The partner, invoice and KV7 imports
 * share applyParsed for the change and finishImport for saving and reporting. The KV7 dump works
 * from the file alone and loads no store.
 */
#include "cli/ImportCommands.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QFile>

#include "cli/CommandLine.h"
#include "model/RegularFile.h"
#include "model/Store.h"
#include "model/StripVat.h"
#include "references/InvoiceImport.h"
#include "references/Kv7Import.h"
#include "references/OrgImport.h"
#include "references/PartnerImport.h"

namespace ImportCommands {

namespace {

using CommandLine::printError;
using CommandLine::printOut;

// Relies on the option table, which lets these commands run only when a value follows the option;
// at() must not be given an index past the end.
QString valueAfter(const QStringList& args, qsizetype index) {
    return args.at(index + 1);
}

// An empty result means the file could not be opened as a regular file. A readable file of no
// bytes still gives a value, an empty array.
std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!openRegularFile(file, path)) {
        return std::nullopt;
    }
    return file.readAll();
}

// Saves whatever the importer did, then reports; a failed save is a failure like an import error.
int finishImport(Store& store, const QString& resultLine, const QStringList& errors) {
    const bool saved = store.writeNow();
    printOut(resultLine + QStringLiteral("\n"));
    for (const QString& error : errors) {
        printError(QStringLiteral("Ошибка: ") + error + QStringLiteral("\n"));
    }
    // Partial success counts as failure: with three records added and one error the three are
    // saved, yet the status is 1.
    return errors.isEmpty() && saved ? 0 : 1;
}

// Applies a parsed file inside one change and returns the report; a file that gave nothing leaves the
// data alone, its error becomes the one error line and the report stays empty.
template <typename Parsed, typename Apply>
auto applyParsed(Store& store, const Result<Parsed, ImportError>& parsed, Apply apply, QStringList& errors) {
    // The call inside decltype is never evaluated, so value() is not touched on a failed parse.
    // The braces start the report at its defaults, which is what a failed parse returns.
    decltype(apply(std::declval<AppData&>(), parsed.value())) report{};
    if (!parsed) {
        errors.append(parsed.error().message);
        return report;
    }
    // The report is filled through a reference from inside the change, so it is complete only
    // because change runs the function before it returns.
    store.change([&](AppData& data) { report = apply(data, parsed.value()); });
    return report;
}

// Both id and number must match, so an invoice that kept its id but was renumbered does not count
// as present.
bool hasInvoice(const AppData& data, const Invoice& invoice) {
    return std::any_of(data.invoices.cbegin(), data.invoices.cend(), [&](const Invoice& other) {
        return other.id == invoice.id && other.number == invoice.number;
    });
}

} // namespace

int importPartners(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    QStringList errors;
    // A failed parse does not end the command: the summary line is still printed from the default
    // report, followed by the error, and the status is 1.
    const PartnerImportReport report =
        applyParsed(*store, PartnerImport::parseFile(valueAfter(args, index)), PartnerImport::apply, errors);
    QString line =
        QStringLiteral("Добавлено: %1, пропущено (уже есть): %2").arg(report.added).arg(report.skipped);
    if (report.shortened > 0) {
        line += QStringLiteral(", слишком длинные тексты сокращены: %1").arg(report.shortened);
    }
    return finishImport(*store, line, errors);
}

int importInvoices(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    // Kept in a variable, unlike in the partner import, because a successful parse carries its own
    // error list that is needed after the apply.
    const auto parsed = InvoiceImport::parseFile(valueAfter(args, index));
    QStringList errors;
    const InvoiceImportReport report = applyParsed(*store, parsed, InvoiceImport::apply, errors);
    // A failed parse has already put its one message into the list through applyParsed, and has no
    // value to read errors from.
    if (parsed) {
        errors.append(parsed.value().errors);
    }
    QString line = QStringLiteral("Счета — добавлено: %1, пропущено: %2, новых контрагентов: %3")
                       .arg(report.added)
                       .arg(report.skipped)
                       .arg(report.newPartners);
    if (report.shortened > 0) {
        line += QStringLiteral(", слишком длинные названия сокращены: %1").arg(report.shortened);
    }
    return finishImport(*store, line, errors);
}

int importKv7(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    QStringList errors;
    const Kv7ImportReport report =
        applyParsed(*store, Kv7Import::parseFile(valueAfter(args, index)), Kv7Import::apply, errors);
    return finishImport(*store,
                        QStringLiteral("Добавлено: %1, пропущено (уже есть / без имени): %2")
                            .arg(report.added)
                            .arg(report.skipped),
                        errors);
}

// When this is false the dispatcher goes on to the options later in the table, and opens the
// window application if none of them applies.
bool kv7DumpApplies(const QStringList& args, qsizetype index) {
    return readWhole(valueAfter(args, index)).has_value();
}

int kv7Dump(const QStringList& args, qsizetype index) {
    // The file is read a second time, after kv7DumpApplies. Should it have become unreadable in
    // between, empty bytes are parsed and the status is still 0.
    const QByteArray bytes = readWhole(valueAfter(args, index)).value_or(QByteArray());
    // The map is ordered by INN.
    for (const Kv7Import::Found& entry : Kv7Import::parse(bytes)) {
        // Absent fields are printed as empty ones, so a line has six columns and a value keeps its
        // place.
        const QStringList fields{entry.inn,
                                 entry.kpp.value_or(QString()),
                                 entry.ogrn.value_or(QString()),
                                 entry.shortName.value_or(QString()),
                                 entry.name.value_or(QString()),
                                 entry.address.value_or(QString())};
        printOut(fields.join(QStringLiteral(" | ")) + QStringLiteral("\n"));
    }
    return 0;
}

int stripVat(const QStringList& args, qsizetype) {
    // The dispatcher makes the same "--apply" test to decide on the folder lock. The two must
    // agree, so that a store allowed to save exists only while the lock is held.
    const bool apply = CommandLine::hasOption(args, QStringLiteral("--apply"));
    const SharedStore store = CommandLine::loadStore(apply ? Store::Saving::Allowed : Store::Saving::Never);
    if (!store) {
        return 1;
    }
    QList<StrippedVatRate> changes;
    bool saved = true;
    if (apply) {
        store->change([&](AppData& data) { changes = stripVatRates(data); });
        saved = store->writeNow();
    }
    // The report is printed even when the save failed; the status 1 then tells the difference.
    printOut(QStringLiteral("Снято ставок НДС: %1\n").arg(changes.size()));
    for (const StrippedVatRate& change : changes) {
        // Concatenated: a "%1" inside a number must stay text.
        printOut(QStringLiteral("   счёт ") + change.invoiceNumber + QStringLiteral(": было «") +
                 toText(change.oldRate) + QStringLiteral("»\n"));
    }
    return saved ? 0 : 1;
}

int importOrg(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Allowed);
    if (!store) {
        return 1;
    }
    const auto parsed = OrgImport::parseFile(valueAfter(args, index));
    if (!parsed) {
        printError(QStringLiteral("Не удалось разобрать файл реквизитов\n"));
        return 1;
    }
    // Refers into the parse result, which must outlive both the change and the closing message.
    const Organization& org = parsed.value();
    int linked = 0;
    store->change([&](AppData& data) { linked = OrgImport::apply(data, org); });
    // Here the result line is printed only after a successful save, whereas finishImport prints
    // its line either way.
    if (!store->writeNow()) {
        return 1;
    }
    // Concatenated: a "%1" inside a name must stay text.
    printOut(QStringLiteral("Организация: ") + org.name + QStringLiteral(" (ИНН ") + org.inn +
             QStringLiteral("), привязано счетов: ") + QString::number(linked) + QStringLiteral("\n"));
    return 0;
}

int duplicate(const QStringList& args, qsizetype index) {
    const std::optional<CommandLine::StoreAndInvoice> found =
        CommandLine::loadStoreAndInvoice(args, index, Store::Saving::Allowed);
    if (!found) {
        return 1;
    }
    // A plain pointer is enough: the store is owned by found, which lives to the end of the
    // function.
    Store* store = found->store.get();
    // This is the copy taken when the invoice was looked up, not an element of the store's list,
    // so it still shows the original's id and number after the duplicate is added.
    const Invoice& source = found->invoice;
    const QString number = valueAfter(args, index);
    const std::optional<Invoice> copy = store->duplicateInvoice(source.id);
    if (!copy) {
        printError(QStringLiteral("Не удалось продублировать счёт %1\n").arg(number));
        return 1;
    }
    if (!store->writeNow()) {
        return 1;
    }
    // Looked up after the duplication and the save. The answer is only printed and does not affect
    // the status.
    const QString present =
        hasInvoice(store->data(), source) ? QStringLiteral("true") : QStringLiteral("false");
    printOut(number + QStringLiteral(" -> ") + copy->number + QStringLiteral(" (оригинал на месте: ") +
             present + QStringLiteral(", строк: ") + QString::number(copy->lines.size()) +
             QStringLiteral(")\n"));
    return 0;
}

} // namespace ImportCommands
