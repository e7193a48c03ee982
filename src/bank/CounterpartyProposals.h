#pragma once

// Counterparties a statement names that the store does not know yet.

#include "bank/BankRecords.h"
#include "model/AppData.h"

#include <QList>
#include <QStringList>

namespace BankStatementImport {

// Payers of non-noise payment rows and payees of supplier and logistics expense rows, merged by INN,
// else by normalised name; banks, state bodies, our own INNs and known counterparties left out.
// Largest amount first (equal amounts in the order first met). Reads only.
QList<NewCounterparty> counterpartiesToCreate(const AppData& data, const QList<PayRow>& payRows,
                                              const QList<ExpenseRow>& expRows);
// Appends the proposals the store still lacks; one display name per counterparty created
// (" — не клиент" appended for a non-client).
QStringList createCounterparties(AppData& data, const QList<NewCounterparty>& proposals);

} // namespace BankStatementImport
