#pragma once

// What the assistant sheet says: the history pop-up's titles, its refusals and its confirmations.

#include "assistant/AIDocIntent.h"
#include "assistant/AIHistory.h"

#include <QString>

#include <optional>

namespace AISheetTexts {

// The request on one line, cut after 48 characters with "…", and " → счёт N" for an entry with a number.
QString historyTitle(const AIHistory::Entry& entry);

// An alert that asks before the sheet acts.
struct Confirmation {
    QString text;
    QString informativeText;
    QString confirmButton;
};

// A request for one waybill that finds no invoice to open: an unknown number, or none at all.
QString noSingleInvoice(const WaybillPlan& plan);
QString draftInvoice(const QString& number);
// Several waybills of which none is to be made.
QString nothingToMake(const WaybillPlan& plan);
// `onlyCounterparty`: the name of the counterparty an "all" request is limited to.
Confirmation waybills(const WaybillPlan& plan, const std::optional<QString>& onlyCounterparty);

QString nothingToExport(const ExportTargets& targets, bool waybills);
// `counterparty`: the name of the counterparty the request names.
Confirmation exportXls(const ExportTargets& targets, const AIDocIntent::Export& request,
                       const std::optional<QString>& counterparty);

} // namespace AISheetTexts
