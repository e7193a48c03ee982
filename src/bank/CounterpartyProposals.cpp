/*
 * Turns the parties of payment and expense rows into proposals for new counterparties, and
 * proposals into stored records. counterpartiesToCreate() passes each row through payer() or
 * payee(), and ProposalTable filters, merges and sorts what they return. createCounterparties()
 * then tests every proposal again against the live list, since that list may have grown in the
 * meantime and two proposals may turn out to be the same party.
 */
#include "bank/CounterpartyProposals.h"

#include "bank/CounterpartyLookup.h"
#include "bank/StatementDates.h"
#include "bank/TextRules.h"
#include "model/DisplayText.h"
#include "model/OwnDetails.h"
#include "model/TextDecoding.h"

#include <QHash>

#include <algorithm>

namespace BankStatementImport {

namespace {

const QString kSupplierReason = QStringLiteral("мы платим этому поставщику");

// A party of one row, before the tests that leave it out.
struct Party {
    QString name;
    QString inn;
    QString kpp;
    double amount = 0.0;
    QDateTime date;
    bool isClient = true;
    QString reason;
};

// A duplicate or overpaid verdict still marks the payer as a client, because the payment did refer
// to an invoice. An unmatched one does not, though merge() can raise it to a client later.
std::optional<Party> payer(const PayRow& row) {
    Party party{row.doc.payerName.trimmed(),
                TextDecoding::trimSpacesAndTabs(row.doc.payerInn),
                row.doc.payerKpp,
                row.doc.amount,
                paymentDate(row.doc),
                true,
                {}};
    switch (row.decision.kind) {
    case DecisionKind::Noise:
        return std::nullopt;
    case DecisionKind::Invoice:
        party.reason = QStringLiteral("оплата по счёту из выписки");
        break;
    case DecisionKind::Duplicate:
    case DecisionKind::Overpaid:
        party.reason = QStringLiteral("оплата по счёту уже учтена");
        break;
    case DecisionKind::Unmatched:
        party.isClient = false;
        party.reason = QStringLiteral("поступление, к счёту не привязалось");
        break;
    }
    return party;
}

std::optional<Party> payee(const ExpenseRow& row) {
    // These literals must stay equal to the names in expenseCategories(); a category renamed there
    // alone would silently stop giving proposals.
    if (row.category != u"Поставщикам" && row.category != u"Логистика") {
        return std::nullopt;
    }
    return Party{row.doc.payeeName.trimmed(),
                 TextDecoding::trimSpacesAndTabs(row.doc.payeeInn),
                 row.doc.payeeKpp,
                 row.doc.amount,
                 paymentDate(row.doc),
                 true,
                 kSupplierReason};
}

// The fragments are lower case and are looked for anywhere in the lowered name, so a branch or a
// longer official title is caught as well.
bool isJunkName(const QString& name) {
    return containsAny(name.toLower(), {u"сбербанк", u"уфк", u"фнс", u"казначейств", u"минфин", u"фссп",
                                        u"почта россии", u"росреестр"});
}

// The proposals keyed by INN, else by normalised name, in the order first met.
class ProposalTable {
public:
    explicit ProposalTable(const AppData& data)
        : m_known(data.counterparties)
        , m_ownInns(OwnDetails::of(data).inns) {}

    void take(const std::optional<Party>& party) {
        if (!party || !proposable(*party)) {
            return;
        }
        // The prefixes keep INNs and names in separate key spaces. A party met once with an INN
        // and once without therefore yields two proposals; createCounterparties() creates the
        // first and skips the second by its name.
        const QString key = party->inn.isEmpty() ? QStringLiteral("n:") + Counterparty::key(party->name)
                                                 : QStringLiteral("i:") + party->inn;
        const auto found = m_positions.constFind(key);
        if (found == m_positions.constEnd()) {
            m_positions.insert(key, m_proposals.size());
            m_proposals.append({party->name, party->inn, party->kpp, party->amount, party->date,
                                party->isClient, party->reason});
        } else {
            merge(m_proposals[*found], *party);
        }
    }

    QList<NewCounterparty> sorted() const {
        QList<NewCounterparty> list = m_proposals;
        std::stable_sort(list.begin(), list.end(), [](const NewCounterparty& a, const NewCounterparty& b) {
            return a.amount > b.amount;
        });
        return list;
    }

private:
    // A name is required even when the INN is present. Either a known INN or a known name is
    // enough to reject the party.
    bool proposable(const Party& party) const {
        if (party.name.isEmpty() || (!party.inn.isEmpty() && m_ownInns.contains(party.inn))) {
            return false;
        }
        return !m_known.byInn(party.inn) && !m_known.byName(party.name) && !isJunkName(party.name);
    }

    // Name, INN and KPP stay as first met, while the date moves to the earliest. The client mark
    // only goes from false to true and brings its reason along: an unmatched 100 followed by an
    // invoice payment of 250 becomes a client with 350 and the invoice's reason.
    static void merge(NewCounterparty& proposal, const Party& party) {
        proposal.amount += party.amount;
        if (!proposal.date || party.date < *proposal.date) {
            proposal.date = party.date;
        }
        if (party.isClient) {
            proposal.isClient = true;
            proposal.reason = party.reason;
        }
    }

    // Refers to the counterparties of the data given to the constructor, so the table must not
    // outlive them.
    CounterpartyLookup m_known;
    QSet<QString> m_ownInns;
    QHash<QString, qsizetype> m_positions;
    QList<NewCounterparty> m_proposals;
};

Counterparty makeCounterparty(const NewCounterparty& proposal) {
    Counterparty cp;
    cp.name = proposal.name;
    cp.inn = proposal.inn;
    cp.kpp = proposal.kpp;
    // Both values go into a single arg() call, so a placeholder-like sequence inside the reason
    // would not be replaced by the amount.
    QString comment = QStringLiteral("из банковской выписки: %1, %2 ₽")
                          .arg(proposal.reason, DisplayText::fmtMoney(proposal.amount));
    if (proposal.date) {
        comment += QStringLiteral(" от ") + dateDDMMYYYY(*proposal.date);
    }
    cp.comment = comment;
    if (!proposal.isClient) {
        cp.notClient = true;
    }
    return cp;
}

} // namespace

QList<NewCounterparty> counterpartiesToCreate(const AppData& data, const QList<PayRow>& payRows,
                                              const QList<ExpenseRow>& expRows) {
    ProposalTable table(data);
    for (const PayRow& row : payRows) {
        table.take(payer(row));
    }
    // Expenses come after payments, so a party that both pays us and is paid by us ends up with
    // the supplier reason.
    for (const ExpenseRow& row : expRows) {
        table.take(payee(row));
    }
    return table.sorted();
}

QStringList createCounterparties(AppData& data, const QList<NewCounterparty>& proposals) {
    CounterpartyLookup known(data.counterparties);
    QStringList created;
    for (const NewCounterparty& proposal : proposals) {
        if (known.byInn(proposal.inn) || known.byName(proposal.name)) {
            continue;
        }
        data.counterparties.append(makeCounterparty(proposal));
        // Registers the new entry at once, so a later proposal with the same INN or name is
        // skipped in this same run.
        known.add(data.counterparties.size() - 1);
        created.append(proposal.isClient ? proposal.name : proposal.name + QStringLiteral(" — не клиент"));
    }
    return created;
}

} // namespace BankStatementImport
