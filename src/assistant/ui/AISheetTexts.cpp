/*
 * Builds the sheet's Russian wording from results the caller has already worked out: titles for
 * past requests, reasons for a refusal, and the text of the questions asked before acting. The
 * functions read their arguments alone and keep no state, so the caller has to pick the right one.
 * Refusals test the possible causes in a fixed order and name the first that applies.
 * Confirmations open with the document numbers and add a line for each further fact that is
 * present.
 */
#include "assistant/ui/AISheetTexts.h"

#include <QTextBoundaryFinder>

namespace {

constexpr int kTitleLength = 48;

QString numbersOf(const QList<Invoice>& invoices) {
    QStringList numbers;
    for (const Invoice& invoice : invoices) {
        numbers.append(invoice.number);
    }
    return numbers.join(QStringLiteral(", "));
}

// The line brings its own leading break and closing full stop, so callers can append any subset of
// lines without tracking separators.
QString listLine(const QString& lead, const QString& list) {
    return QLatin1Char('\n') + lead + list + QLatin1Char('.');
}

// The first `count` user-perceived characters, or the whole text when it is not longer.
std::optional<QString> cutAfter(const QString& text, int count) {
    // Counting grapheme boundaries keeps a surrogate pair or a letter with combining marks from
    // being split. The search starts at 0, so the first boundary found is the end of the first
    // character.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count) {
            const qsizetype end = finder.position();
            // A 48-character text meets its 48th boundary at its very end and counts as uncut;
            // with 49 characters the first 48 are returned.
            return end < text.size() ? std::optional<QString>(text.left(end)) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

namespace AISheetTexts {

QString historyTitle(const AIHistory::Entry& entry) {
    QString title = entry.text;
    // Each break becomes one blank before the cut, so it counts towards the 48 characters.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (const std::optional<QString> cut = cutAfter(title, kTitleLength)) {
        title = *cut + QStringLiteral("…");
    }
    // Added after the cut, so a long request cannot push the invoice number out of the title.
    if (entry.invoiceNumber) {
        title += QStringLiteral(" → счёт ") + *entry.invoiceNumber;
    }
    return title;
}

QString noSingleInvoice(const WaybillPlan& plan) {
    // The first missing number is enough, because the sheet comes here with a request that names
    // at most one.
    if (!plan.missing.isEmpty()) {
        return QStringLiteral("Счёт ") + plan.missing.first() + QStringLiteral(" не найден");
    }
    return QStringLiteral("Укажи счёт: «накладная для счёта 32» или «по последнему счёту»");
}

QString draftInvoice(const QString& number) {
    return QStringLiteral("Счёт ") + number + QStringLiteral(" — черновик: сначала выставьте его");
}

QString nothingToMake(const WaybillPlan& plan) {
    // Unknown numbers come first: they are reported even when other invoices were found and
    // already have notes.
    if (!plan.missing.isEmpty()) {
        return QStringLiteral("Счета не найдены: ") + plan.missing.join(QStringLiteral(", "));
    }
    if (!plan.existing.isEmpty()) {
        return QStringLiteral("Накладные уже есть по всем найденным счетам");
    }
    return QStringLiteral("После «кроме…» не осталось счетов");
}

// The sheet refuses an empty plan.make beforehand, so the first line has numbers to list. With 32
// and 33 to make and 31 already having a note, the title ends in 2, the button reads "Создать 2",
// and the text is "Счета: 32, 33." followed by a line for 31.
Confirmation waybills(const WaybillPlan& plan, const std::optional<QString>& onlyCounterparty) {
    const QString count = QString::number(plan.make.size());
    QString info = QStringLiteral("Счета: ") + numbersOf(plan.make) + QLatin1Char('.');
    if (onlyCounterparty) {
        info += listLine(QStringLiteral("Только контрагент: "), *onlyCounterparty);
    }
    if (!plan.excluded.isEmpty()) {
        info += listLine(QStringLiteral("Исключены запросом: "), numbersOf(plan.excluded));
    }
    if (!plan.existing.isEmpty()) {
        info += listLine(QStringLiteral("Накладная уже есть — не трогаем: "), numbersOf(plan.existing));
    }
    if (!plan.drafts.isEmpty()) {
        info += listLine(QStringLiteral("Черновики пропускаем: "), numbersOf(plan.drafts));
    }
    if (!plan.missing.isEmpty()) {
        info += listLine(QStringLiteral("Не найдены: "), plan.missing.join(QStringLiteral(", ")));
    }
    // The fields are filled by position and all are QString, so swapped values would still
    // compile.
    return {QStringLiteral("Создать накладные ТОРГ-12: ") + count, info, QStringLiteral("Создать ") + count};
}

QString nothingToExport(const ExportTargets& targets, bool waybills) {
    // A number that was not found explains the empty result better than the general hints below,
    // so it is tested first.
    if (!targets.missing.isEmpty()) {
        return QStringLiteral("Счета не найдены: ") + targets.missing.join(QStringLiteral(", "));
    }
    if (waybills) {
        return QStringLiteral(
            "Накладных по этому запросу нет — их создают из счетов («накладная для счёта 32»)");
    }
    return QStringLiteral("Ни один счёт не подошёл — уточни период, контрагента или номера");
}

Confirmation exportXls(const ExportTargets& targets, const AIDocIntent::Export& request,
                       const std::optional<QString>& counterparty) {
    const QString kind = request.waybills ? QStringLiteral("накладных") : QStringLiteral("счетов");
    QString info = QStringLiteral("Номера: ") + numbersOf(targets.list) + QLatin1Char('.');
    if (counterparty) {
        info += listLine(QStringLiteral("Контрагент: "), *counterparty);
    }
    // Both dates are dereferenced below, so the line needs both ends of the period.
    if (request.from && request.to) {
        const QString format = QStringLiteral("dd.MM.yyyy");
        info += listLine(QStringLiteral("Период: "), request.from->toString(format) + QStringLiteral(" — ") +
                                                         request.to->toString(format));
    }
    if (request.useLast) {
        // This is the count the request asked for; the title gives the number of documents found.
        info += listLine(QStringLiteral("Взяты последние "),
                         QString::number(request.lastCount) + QStringLiteral(" по дате"));
    }
    if (!targets.missing.isEmpty()) {
        info += listLine(QStringLiteral("Не найдены: "), targets.missing.join(QStringLiteral(", ")));
    }
    // Stands outside listLine because it holds for every export and has no list to end.
    info += QStringLiteral("\nКаждый документ — отдельным листом файла XLSX.");
    return {QStringLiteral("Выгрузить в XLSX ") + kind + QStringLiteral(": ") +
                QString::number(targets.list.size()),
            info, QStringLiteral("Выбрать файл…")};
}

} // namespace AISheetTexts
