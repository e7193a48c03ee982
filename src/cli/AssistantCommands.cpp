/*
 * Shows how a free-text request is read as a document intent and which invoices it would touch,
 * without carrying anything out. The store is loaded with saving off and only read. The detected
 * intent holds one of several kinds, and each kind has its own line builder; the export and
 * waybill builders also resolve the intent against the stored invoices and print the outcome on a
 * second line. Optional values that are not set print as a dash, so the fields of a line stay in
 * place.
 */
#include "cli/AssistantCommands.h"

#include "assistant/AIDocIntents.h"
#include "cli/CommandLine.h"
#include "model/Store.h"

#include <QDate>

#include <variant>

namespace {

const QString absent = QStringLiteral("—");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A listed text in double quotes, escaped as in JSON strings, so that it stays on its line.
QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\b':
            out += QStringLiteral("\\b");
            break;
        case u'\f':
            out += QStringLiteral("\\f");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    return out + QLatin1Char('"');
}

// Each item is quoted on its own, so a comma inside a text cannot be taken for a separator: the
// texts a and b,c print as ["a", "b,c"]. An empty list prints as [].
QString list(const QStringList& texts) {
    QStringList items;
    for (const QString& text : texts) {
        items.append(quoted(text));
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QStringList numbersOf(const QList<Invoice>& invoices) {
    QStringList numbers;
    for (const Invoice& invoice : invoices) {
        numbers.append(invoice.number);
    }
    return numbers;
}

// Zero and no value stay distinct: 0 prints as a digit, an unset count as a dash.
QString count(const std::optional<int>& n) {
    return n ? QString::number(*n) : absent;
}

QString date(const std::optional<QDate>& day) {
    return day ? day->toString(QStringLiteral("dd.MM.yyyy")) : absent;
}

// The dash covers two cases: the intent names no counterparty, or the store finds none for its id.
QString counterparty(const Store& store, const std::optional<QUuid>& id) {
    const std::optional<Counterparty> cp = id ? store.counterparty(id) : std::nullopt;
    return cp ? cp->name : absent;
}

// An open end prints as a dash, so a period with only a start reads 01.02.2024…—.
QString period(const std::optional<QDate>& from, const std::optional<QDate>& to) {
    return date(from) + QStringLiteral("…") + date(to);
}

QString actLines(const Store& store, const AIDocIntent::Act& act) {
    return QStringLiteral("INTENT: акт сверки, контрагент=") + counterparty(store, act.cpID) +
           QStringLiteral(" период=") + period(act.from, act.to) + QLatin1Char('\n');
}

QString exportLines(const Store& store, const AIDocIntent::Export& e) {
    // Splits the request into the invoices found and the asked-for texts that matched none; the
    // second line prints both.
    const ExportTargets targets = AIDocIntents::exportTargets(e, store.data().invoices);
    // useLast and lastCount are joined by an x, so true and 3 print as truex3. The count is
    // printed even when useLast is false.
    return QStringLiteral("INTENT: выгрузка XLS ") +
           (e.waybills ? QStringLiteral("накладные") : QStringLiteral("счета")) + QStringLiteral(" all=") +
           flag(e.all) + QStringLiteral(" номера=") + list(e.numbers) + QStringLiteral(" useLast=") +
           flag(e.useLast) + QLatin1Char('x') + QString::number(e.lastCount) + QStringLiteral(" cp=") +
           counterparty(store, e.cpID) + QStringLiteral(" период=") + period(e.from, e.to) +
           QLatin1Char('\n') + QStringLiteral("ВЫГРУЗКА: ") + QString::number(targets.list.size()) +
           QStringLiteral(" [") + numbersOf(targets.list).join(QLatin1Char(',')) +
           QStringLiteral("] не_найдены=") + list(targets.missing) + QLatin1Char('\n');
}

QString waybillLines(const Store& store, const AIDocIntent::Waybill& w) {
    // Only computes the plan. In its line the invoices to create come with their count and bare
    // numbers, as in 2 [14,15], while the other lists are quoted, as in ["13"].
    const WaybillPlan plan = AIDocIntents::plan(w, store.data().invoices);
    return QStringLiteral("INTENT: накладная all=") + flag(w.all) + QStringLiteral(" номера=") +
           list(w.numbers) + QStringLiteral(" кроме=") + list(w.except) +
           QStringLiteral(" кроме_последних=") + count(w.exceptLast) + QStringLiteral(" кроме_первых=") +
           count(w.exceptFirst) + QStringLiteral(" useLast=") + flag(w.useLast) + QLatin1Char('x') +
           QString::number(w.lastCount) + QStringLiteral(" cp=") + counterparty(store, w.cpID) +
           QLatin1Char('\n') + QStringLiteral("ПЛАН: создать ") + QString::number(plan.make.size()) +
           QStringLiteral(" [") + numbersOf(plan.make).join(QLatin1Char(',')) +
           QStringLiteral("] уже_есть=") + list(numbersOf(plan.existing)) + QStringLiteral(" черновики=") +
           list(numbersOf(plan.drafts)) + QStringLiteral(" исключены=") + list(numbersOf(plan.excluded)) +
           QStringLiteral(" не_найдены=") + list(plan.missing) + QLatin1Char('\n');
}

} // namespace

namespace AssistantCommands {

// An unrecognised request is a normal answer with status 0; status 1 means that no store was
// loaded. The text is read from the argument after the option, which the caller must have checked
// for.
int aiIntent(const QStringList& args, qsizetype index) {
    const SharedStore store = CommandLine::loadStore(Store::Saving::Never, Store::Password::Unread);
    if (!store) {
        return 1;
    }
    const std::optional<AIDocIntent> intent =
        AIDocIntents::detect(args[index + 1], store->data().counterparties, QDate::currentDate());
    if (!intent) {
        CommandLine::printOut(QStringLiteral("INTENT: нет (обычный генератор счёта)\n"));
        return 0;
    }
    const QString lines = std::visit(
        [&store](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            // The test has to be made at compile time: the lambda is instantiated once per kind,
            // and a plain if would try to compile actLines with an Export or a Waybill.
            if constexpr (std::is_same_v<Kind, AIDocIntent::Act>) {
                return actLines(*store, kind);
            } else if constexpr (std::is_same_v<Kind, AIDocIntent::Export>) {
                return exportLines(*store, kind);
            } else {
                // Whatever is neither Act nor Export is taken as a Waybill, so a new kind in the
                // variant needs its own branch above.
                return waybillLines(*store, kind);
            }
        },
        intent->kind);
    CommandLine::printOut(lines);
    return 0;
}

} // namespace AssistantCommands
