#include "cli/ImportCommands.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QFile>

#include "cli/CommandLine.h"
#include "model/Store.h"
#include "references/InvoiceImport.h"
#include "references/Kv7Import.h"
#include "references/OrgImport.h"
#include "references/PartnerImport.h"

namespace ImportCommands {

namespace {

using CommandLine::printError;
using CommandLine::printOut;

QString valueAfter(const QStringList& args, qsizetype index) {
    return args.at(index + 1);
}

std::optional<QByteArray> readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
    return errors.isEmpty() && saved ? 0 : 1;
}

// Runs an importer over the store's data and returns its result.
template <typename Importer> auto runImporter(Store& store, const QString& path, Importer importer) {
    decltype(importer(std::declval<AppData&>(), path)) result;
    store.change([&](AppData& data) { result = importer(data, path); });
    return result;
}

QStringList stripVatRates(AppData& data) {
    QStringList changes;
    for (Invoice& invoice : data.invoices) {
        if (invoice.vatRate != VatRate::None) {
            changes.append(QStringLiteral("счёт %1: было «%2»").arg(invoice.number, toText(invoice.vatRate)));
            invoice.vatRate = VatRate::None;
        }
    }
    for (Organization& org : data.organizations) {
        org.defaultVatRate = VatRate::None;
    }
    return changes;
}

bool hasInvoice(const AppData& data, const Invoice& invoice) {
    return std::any_of(data.invoices.cbegin(), data.invoices.cend(), [&](const Invoice& other) {
        return other.id == invoice.id && other.number == invoice.number;
    });
}

} // namespace

int importPartners(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (store == nullptr) {
        return 1;
    }
    const auto result = runImporter(*store, valueAfter(args, index), PartnerImport::run);
    return finishImport(
        *store,
        QStringLiteral("Добавлено: %1, пропущено (уже есть): %2").arg(result.added).arg(result.skipped),
        result.errors);
}

int importInvoices(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (store == nullptr) {
        return 1;
    }
    const auto result = runImporter(*store, valueAfter(args, index), InvoiceImport::run);
    return finishImport(*store,
                        QStringLiteral("Счета — добавлено: %1, пропущено: %2, новых контрагентов: %3")
                            .arg(result.added)
                            .arg(result.skipped)
                            .arg(result.newPartners),
                        result.errors);
}

int importKv7(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (store == nullptr) {
        return 1;
    }
    const auto result = runImporter(*store, valueAfter(args, index), Kv7Import::run);
    return finishImport(*store,
                        QStringLiteral("Добавлено: %1, пропущено (уже есть / без имени): %2")
                            .arg(result.added)
                            .arg(result.skipped),
                        result.errors);
}

bool kv7DumpApplies(const QStringList& args, qsizetype index) {
    return readWhole(valueAfter(args, index)).has_value();
}

int kv7Dump(const QStringList& args, qsizetype index) {
    const QByteArray bytes = readWhole(valueAfter(args, index)).value_or(QByteArray());
    // The map is ordered by INN.
    for (const Kv7Import::Found& entry : Kv7Import::parse(bytes)) {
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
    Store* store = CommandLine::loadStore();
    if (store == nullptr) {
        return 1;
    }
    QStringList changes;
    bool saved = true;
    if (CommandLine::hasOption(args, QStringLiteral("--apply"))) {
        store->change([&](AppData& data) { changes = stripVatRates(data); });
        saved = store->writeNow();
    }
    printOut(QStringLiteral("Снято ставок НДС: %1\n").arg(changes.size()));
    for (const QString& change : changes) {
        printOut(QStringLiteral("   ") + change + QStringLiteral("\n"));
    }
    return saved ? 0 : 1;
}

int importOrg(const QStringList& args, qsizetype index) {
    Store* store = CommandLine::loadStore();
    if (store == nullptr) {
        return 1;
    }
    const auto imported = runImporter(*store, valueAfter(args, index), OrgImport::run);
    if (!imported) {
        printError(QStringLiteral("Не удалось разобрать файл реквизитов\n"));
        return 1;
    }
    if (!store->writeNow()) {
        return 1;
    }
    // Concatenated: a "%1" inside a name must stay text.
    printOut(QStringLiteral("Организация: ") + imported->org.name + QStringLiteral(" (ИНН ") +
             imported->org.inn + QStringLiteral("), привязано счетов: ") + QString::number(imported->linked) +
             QStringLiteral("\n"));
    return 0;
}

int duplicate(const QStringList& args, qsizetype index) {
    const std::optional<CommandLine::StoreAndInvoice> found = CommandLine::loadStoreAndInvoice(args, index);
    if (!found) {
        return 1;
    }
    Store* store = found->store;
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
    const QString present =
        hasInvoice(store->data(), source) ? QStringLiteral("true") : QStringLiteral("false");
    printOut(number + QStringLiteral(" -> ") + copy->number + QStringLiteral(" (оригинал на месте: ") +
             present + QStringLiteral(", строк: ") + QString::number(copy->lines.size()) +
             QStringLiteral(")\n"));
    return 0;
}

} // namespace ImportCommands
