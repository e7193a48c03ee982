#pragma once

// The bank-statement commands: "--bank-plan", "--import-payments", "--import-expenses".

#include <QStringList>

namespace BankCommands {

// Each takes the arguments and the index of its option; returns the exit status.
int bankPlan(const QStringList& args, qsizetype index);
int importPayments(const QStringList& args, qsizetype index);
int importExpenses(const QStringList& args, qsizetype index);

} // namespace BankCommands
