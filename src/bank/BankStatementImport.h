#pragma once

// The bank-statement import: reading, planning incoming and outgoing payments, proposing
// counterparties, writing and reconciling. Free functions over plain values; nothing here saves.

#include "bank/BankError.h"
#include "bank/BankRecords.h"
#include "bank/CounterpartyLookup.h"
#include "bank/CounterpartyProposals.h"
#include "bank/ExpensePlan.h"
#include "bank/OwnStatement.h"
#include "bank/PaymentApply.h"
#include "bank/PaymentMatching.h"
#include "bank/StatementDates.h"
#include "bank/StatementImports.h"
#include "bank/StatementReader.h"
