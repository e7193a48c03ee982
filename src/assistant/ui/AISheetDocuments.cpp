// The requests the rules carry out over the stored invoices: the act, TORG-12 notes and exports.

#include "assistant/ui/AISheetController.h"

#include "assistant/AIDocIntents.h"
#include "assistant/EmptyWaybills.h"
#include "assistant/ui/AISheetTexts.h"
#include "kit/Navigation.h"
#include "kit/UI.h"
#include "model/Store.h"

namespace {

std::optional<QDateTime> startOfDay(const std::optional<QDate>& day) {
    return day ? std::optional<QDateTime>(QDateTime(*day, QTime(0, 0))) : std::nullopt;
}

std::optional<QString> counterpartyName(const std::optional<QUuid>& id) {
    const std::optional<Counterparty> counterparty = Store::shared()->counterparty(id);
    return counterparty ? std::optional<QString>(counterparty->name) : std::nullopt;
}

// One invoice: one number, or none with "the last one" or a counterparty, and at most one of the last.
bool meansOneInvoice(const AIDocIntent::Waybill& w) {
    return !w.all && w.lastCount <= 1 &&
           (w.numbers.size() == 1 || (w.numbers.isEmpty() && (w.useLast || w.cpID)));
}

} // namespace

void AISheetController::openAct(const AIDocIntent::Act& act, const QString& request) {
    record(request, std::nullopt);
    // The act first, so the keys go from the sheet straight to it.
    m_navigation.openAct(nullptr, act.cpID, startOfDay(act.from), startOfDay(act.to));
    UI::acceptHandingKeysOn(this);
}

void AISheetController::makeWaybills(const AIDocIntent::Waybill& w, const QString& request) {
    const WaybillPlan plan = AIDocIntents::plan(w, Store::shared()->data().invoices);
    if (meansOneInvoice(w)) {
        openOneWaybill(plan, request);
    } else if (!w.all && w.numbers.isEmpty()) {
        showStatus(QStringLiteral("Укажи счёт: «для счёта 32», «по всем счетам», «по последнему счёту»"),
                   true);
    } else if (plan.make.isEmpty()) {
        showStatus(AISheetTexts::nothingToMake(plan), true);
    } else {
        makeSeveralWaybills(w, plan, request);
    }
}

void AISheetController::openOneWaybill(const WaybillPlan& plan, const QString& request) {
    const QList<Invoice>& found = !plan.make.isEmpty()       ? plan.make
                                  : !plan.existing.isEmpty() ? plan.existing
                                                             : plan.drafts;
    if (found.isEmpty()) {
        showStatus(AISheetTexts::noSingleInvoice(plan), true);
        return;
    }
    const Invoice& invoice = found.first();
    if (invoice.status == InvoiceStatus::Draft) {
        showStatus(AISheetTexts::draftInvoice(invoice.number), true);
        return;
    }
    record(request, invoice.number);
    m_navigation.openTorg12(invoice.id, nullptr);
    UI::acceptHandingKeysOn(this);
}

// The invoices are looked up again when the user confirms: an invoice removed or given a note in
// the meantime is passed over, and edits made meanwhile are kept, since only the note is added.
void AISheetController::makeSeveralWaybills(const AIDocIntent::Waybill& w, const WaybillPlan& plan,
                                            const QString& request) {
    const std::optional<QString> onlyCounterparty = w.all ? counterpartyName(w.cpID) : std::nullopt;
    if (!confirmed(AISheetTexts::waybills(plan, onlyCounterparty))) {
        return;
    }
    const QList<QUuid> ids = idsOf(plan.make);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Store::shared()->change([&](AppData& data) { EmptyWaybills::attach(data, ids, now); });
    record(request, std::nullopt);
    accept();
    m_navigation.showWaybills();
}

void AISheetController::exportXls(const AIDocIntent::Export& e, const QString& request) {
    const ExportTargets targets = AIDocIntents::exportTargets(e, Store::shared()->data().invoices);
    if (targets.list.isEmpty()) {
        showStatus(AISheetTexts::nothingToExport(targets, e.waybills), true);
        return;
    }
    if (!confirmed(AISheetTexts::exportXls(targets, e, counterpartyName(e.cpID)))) {
        return;
    }
    record(request, std::nullopt);
    accept();
    m_navigation.exportXlsx(nullptr, idsOf(targets.list), e.waybills ? DocKind::Waybill : DocKind::Invoice);
}
