#pragma once

// The records of the bank-statement import: what a statement holds and what the import plans to do.

#include "model/BankDay.h"
#include "model/RecordId.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace BankStatementImport {

// One payment document of a statement; texts trimmed, dates as written.
struct BankDoc {
    QString kind;
    QString docNumber;
    QString dateStr;
    QString receivedStr;
    double amount = 0.0;
    QString payerName;
    QString payerInn;
    QString payerKpp;
    QString payerAccount;
    QString payeeName;
    QString payeeInn;
    QString payeeKpp;
    QString payeeAccount;
    QString purpose;
    // The payee account is one of our own; set only by markIncoming().
    bool incoming = false;

    bool operator==(const BankDoc&) const = default;
};

// What a statement text holds, in file order.
struct Statement {
    QSet<QString> accounts;
    QList<BankDoc> docs;
    QList<BankDay> days;

    bool operator==(const Statement&) const = default;
};

enum class DecisionKind { Invoice, Duplicate, Overpaid, Noise, Unmatched };

// Which matching step found the invoice.
enum class MatchedBy { Number, Date, PayerInn };

// The verdict on one incoming payment. An invoice verdict names its invoice by id (with the number it
// had when planned), so a plan applied after the invoice list changed can never pay another invoice.
struct Decision {
    DecisionKind kind = DecisionKind::Unmatched;
    QUuid invoiceId;
    QString invoiceNumber;
    // Set for an invoice verdict only.
    std::optional<MatchedBy> matchedBy;
    // How the invoice was found (Invoice), else the reason.
    QString text;

    static Decision invoice(const QUuid& id, const QString& number, MatchedBy by, const QString& how) {
        return {DecisionKind::Invoice, id, number, by, how};
    }
    static Decision other(DecisionKind kind, const QString& reason) { return {kind, {}, {}, {}, reason}; }

    bool operator==(const Decision&) const = default;
};

// One incoming payment of a plan.
struct PayRow {
    QUuid id = newRecordId();
    BankDoc doc;
    Decision decision;
    // To be written as a payment; starts true exactly for an invoice verdict.
    bool checked = false;

    bool operator==(const PayRow&) const = default;
};

// One outgoing payment of an expense plan.
struct ExpenseRow {
    QUuid id = newRecordId();
    BankDoc doc;
    QString category;
    std::optional<QUuid> counterpartyId;
    bool checked = false;

    bool operator==(const ExpenseRow&) const = default;
};

struct ExpenseApply {
    int added = 0;
    // Display names of the counterparties created.
    QStringList newCounterparties;

    bool operator==(const ExpenseApply&) const = default;
};

// A counterparty the statement names and the store lacks.
struct NewCounterparty {
    QString name;
    QString inn;
    QString kpp;
    double amount = 0.0;
    std::optional<QDateTime> date;
    bool isClient = true;
    QString reason;

    bool operator==(const NewCounterparty&) const = default;
};

// The outcome of writing statement payments.
struct PaymentOutcome {
    QStringList paidNumbers;
    QStringList partialNumbers;
    QStringList innMatchedNumbers;
    int paymentsAdded = 0;
    int incomingCount = 0;
    int alreadyPaid = 0;
    int noiseCount = 0;
    int expensesAdded = 0;
    QStringList newCounterparties;
    QStringList errors;

    bool operator==(const PaymentOutcome&) const = default;
};

// The expense rows of one category.
struct CategoryTotal {
    QString category;
    int count = 0;
    double sum = 0.0;

    bool operator==(const CategoryTotal&) const = default;
};

// A recorded payment the statement does not confirm.
struct ReconIssue {
    QString invoiceNumber;
    QString detail;
    double amount = 0.0;
    QDateTime date;
    QString orderNumber;

    bool operator==(const ReconIssue&) const = default;
};

} // namespace BankStatementImport
