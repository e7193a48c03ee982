#pragma once

// The texts of the bank-import window: decisions, the summary and status lines, the messages after
// writing. Money is always written with "₽" here, whatever currency the settings name.

#include "bank/BankRecords.h"
#include "bank/ui/BankImportPlan.h"
#include "bank/ui/BankImportTab.h"

#include <QList>
#include <QString>

namespace BankImportTexts {

// How the invoice was found, or why the payment pays none.
QString decisionText(const BankStatementImport::Decision& decision);
// "Файлы: … расхождений с банком: N." and the proposed counterparties; the error lines instead when
// there are any.
QString summary(const BankImportPlan& plan, const QList<BankStatementImport::NewCounterparty>& proposals);
QString status(BankImportTab tab, const BankImportPlan& plan);
// After writing the payment rows (as they were before the written ones left the list).
QString paymentsMessage(const BankStatementImport::PaymentOutcome& outcome,
                        const QList<BankStatementImport::PayRow>& rows);
QString expensesMessage(const BankStatementImport::ExpenseApply& applied);
// "Счёт N: № old → поручение № new от date."
QString repairedMessage(const BankStatementImport::ReconIssue& issue,
                        const BankStatementImport::BankDoc& doc);
QString noRepairSourceMessage(const BankStatementImport::ReconIssue& issue);

} // namespace BankImportTexts
