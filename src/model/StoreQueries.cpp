// The store's lookups, invoice numbering and the invoices it builds.

#include "model/Store.h"

#include "model/FileNames.h"
#include "model/OwnDetails.h"
#include "model/RecordId.h"
#include "model/Samples.h"
#include "model/TextDecoding.h"

#include <limits>

namespace {

// The longest run of Unicode numeric characters at the end of the text.
QString trailingNumericRun(const QString& text) {
    // Walks back from the end: "A-12/007" gives "007". Characters such as "²" count as numeric
    // too, so "5²" is returned whole and readDecimal() then refuses it.
    qsizetype begin = text.size();
    while (begin > 0) {
        qsizetype start = begin - 1;
        char32_t code = text[start].unicode();
        // A character outside the basic plane takes two code units; they are joined before the
        // test, since a lone surrogate is not numeric and would end the run early.
        if (text[start].isLowSurrogate() && start > 0 && text[start - 1].isHighSurrogate()) {
            --start;
            code = QChar::surrogateToUcs4(text[start], text[start + 1]);
        }
        if (!QChar::isNumber(code)) {
            break;
        }
        begin = start;
    }
    return text.mid(begin);
}

// ASCII digits within the signed 64-bit range; anything else reads as nothing.
std::optional<qint64> readDecimal(const QString& digits) {
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives the maximum, while a digit 8 lowers
        // the bound to 922337203685477579 and is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

template <typename Record, typename Predicate>
std::optional<Record> findFirst(const QList<Record>& list, Predicate matches) {
    // With several matches the first in stored order wins. The result is a copy, so it outlives
    // later changes of the store.
    for (const Record& record : list) {
        if (matches(record)) {
            return record;
        }
    }
    return std::nullopt;
}

} // namespace

namespace {

template <typename Record> const Record* recordAt(const QList<Record>& records, qsizetype at) {
    // Turns the negative position of an id that was not found into null; otherwise the pointer
    // goes straight into the stored list.
    return at < 0 ? nullptr : &records[at];
}

} // namespace

const Invoice* Store::findInvoice(const QUuid& id) const {
    return recordAt(m_data.invoices, m_invoiceIndex.find(m_data.invoices, id));
}

const Counterparty* Store::findCounterparty(const QUuid& id) const {
    return recordAt(m_data.counterparties, m_counterpartyIndex.find(m_data.counterparties, id));
}

const Item* Store::findItem(const QUuid& id) const {
    return recordAt(m_data.items, m_itemIndex.find(m_data.items, id));
}

const Expense* Store::findExpense(const QUuid& id) const {
    // The expense list itself may be absent, which reads the same as an id that is not there.
    if (!m_data.expenses) {
        return nullptr;
    }
    return recordAt(*m_data.expenses, m_expenseIndex.find(*m_data.expenses, id));
}

const Organization* Store::findOrganization(const QUuid& id) const {
    return recordAt(m_data.organizations, m_organizationIndex.find(m_data.organizations, id));
}

qsizetype Store::invoicePosition(const QUuid& id) const {
    return m_invoiceIndex.find(m_data.invoices, id);
}

std::optional<Invoice> Store::invoice(const QUuid& id) const {
    const Invoice* found = findInvoice(id);
    return found ? std::optional<Invoice>(*found) : std::nullopt;
}

std::optional<Counterparty> Store::counterparty(const std::optional<QUuid>& id) const {
    const Counterparty* found = id ? findCounterparty(*id) : nullptr;
    return found ? std::optional<Counterparty>(*found) : std::nullopt;
}

std::optional<Counterparty> Store::counterpartyByInn(const QString& inn) const {
    const QString wanted = TextDecoding::trimSpacesAndTabs(inn);
    // A blank request matches nothing; otherwise it would find the first counterparty stored
    // without an INN.
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    return findFirst(m_data.counterparties, [&](const Counterparty& cp) {
        return TextDecoding::trimSpacesAndTabs(cp.inn) == wanted;
    });
}

std::optional<Counterparty> Store::counterpartyByName(const QString& name) const {
    // Both sides are compared by their key, not by the text as typed, and an empty key matches
    // nothing.
    const QString wanted = Counterparty::key(name);
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    return findFirst(m_data.counterparties,
                     [&](const Counterparty& cp) { return Counterparty::key(cp.name) == wanted; });
}

QList<Counterparty> Store::clientCounterparties() const {
    QList<Counterparty> clients;
    for (const Counterparty& cp : m_data.counterparties) {
        if (cp.isClient()) {
            clients.append(cp);
        }
    }
    return clients;
}

QSet<QString> Store::allBankAccounts() const {
    return OwnDetails::of(m_data).bankAccounts;
}

QSet<QString> Store::allOrgInns() const {
    return OwnDetails::of(m_data).inns;
}

QString Store::invoicePDFName(const Invoice& invoice) const {
    const std::optional<Counterparty> cp = counterparty(invoice.counterpartyId);
    // The general word stands in when the invoice names no counterparty or one that is no longer
    // stored.
    const QString name = cp ? cp->name : QStringLiteral("контрагент");
    return fileSafeName(QStringLiteral("Счёт ") + invoice.number + QStringLiteral(" — ") + name +
                        QStringLiteral(".pdf"));
}

void Store::setDefaultOrganizationId(const std::optional<QUuid>& id) {
    change([&](AppData& data) { data.defaultOrganizationId = id; });
}

void Store::updateInvoice(const Invoice& invoice) {
    const qsizetype at = invoicePosition(invoice.id);
    if (at < 0) {
        // An unknown id still goes through change(), so it is announced and arms the save like any
        // empty change.
        change([](AppData&) {});
        return;
    }
    // Has to come before the write: the snapshots must hold the old record for the comparisons
    // below to find a difference.
    prepareSnapshots();
    Invoice& stored = m_data.invoices[at];
    stored = invoice;
    // This path bypasses applyChange() and its clean-up, so the record is cleaned here, before the
    // snapshots compare and keep it.
    replaceNonFinite(stored);
    // Only this invoice was written, and its id stayed: the indices hold.
    Touched touched;
    if (m_paymentsSeen && m_paymentsSeen->updateAt(at, stored)) {
        touched.paymentsChangedOf.append(stored.id);
    }
    if (m_recordsSeen) {
        touched.records.invoices = m_recordsSeen->updateInvoice(at, stored);
    }
    touch(touched);
}

void Store::updateOrganization(const std::optional<QUuid>& id,
                               const std::function<void(Organization&)>& change) {
    // The parameter `change` hides the member function of that name, hence `this->`.
    this->change([&](AppData& data) {
        const std::optional<QUuid> target = id ? id : data.defaultOrganizationId;
        if (!target) {
            return;
        }
        for (Organization& org : data.organizations) {
            if (org.id == *target) {
                change(org);
                // The database keeps a second copy of the default organisation in `organization`;
                // it is refreshed after the edit so that the two agree.
                if (data.defaultOrganizationId == target) {
                    data.organization = org;
                }
                return;
            }
        }
    });
}

qint64 Store::maxInvoiceNumberPart() const {
    const QString& prefix = m_data.settings.numberPrefix;
    qint64 maximum = 0;
    for (const Invoice& invoice : m_data.invoices) {
        // The prefix goes first so that its own digits do not join the number: with prefix "A7",
        // "A712" counts as 12, not 712. A number without the prefix is read whole.
        const QString rest = !prefix.isEmpty() && invoice.number.startsWith(prefix)
                                 ? invoice.number.mid(prefix.size())
                                 : invoice.number;
        // Numbers that end in no readable digits are passed over; when none can be read the
        // maximum stays 0 and numbering starts at 1.
        if (const std::optional<qint64> value = readDecimal(trailingNumericRun(rest))) {
            maximum = std::max(maximum, *value);
        }
    }
    return maximum;
}

// The number part of the next invoice; absent when it and the one after would not fit.
std::optional<qint64> Store::nextNumberPart() const {
    const qint64 maximum = maxInvoiceNumberPart();
    // Two above the maximum must fit, because takeNextInvoiceNumber() stores the number after the
    // one it hands out.
    if (maximum > std::numeric_limits<qint64>::max() - 2) {
        return std::nullopt;
    }
    return maximum + 1;
}

std::optional<QString> Store::nextInvoiceNumber() const {
    const std::optional<qint64> next = nextNumberPart();
    if (!next) {
        return std::nullopt;
    }
    // Leading zeros are not carried on: after "A-007" with prefix "A-" comes "A-8".
    return m_data.settings.numberPrefix + QString::number(*next);
}

std::optional<QString> Store::takeNextInvoiceNumber() {
    const std::optional<qint64> next = nextNumberPart();
    if (!next) {
        return std::nullopt;
    }
    // If 8 is handed out, 9 is stored. The next call counts from the stored invoices again, not
    // from this field, so the same number comes back until an invoice bearing it is added.
    change([&](AppData& data) { data.settings.nextNumber = *next + 1; });
    return m_data.settings.numberPrefix + QString::number(*next);
}

std::optional<Invoice> Store::duplicateInvoice(const QUuid& id) {
    // Works on a copy, since taking a number changes the store and would end the validity of a
    // pointer into it.
    std::optional<Invoice> copy = invoice(id);
    if (!copy) {
        return std::nullopt;
    }
    const std::optional<QString> number = takeNextInvoiceNumber();
    if (!number) {
        return std::nullopt;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    copy->id = newRecordId();
    copy->number = *number;
    copy->date = now;
    copy->status = InvoiceStatus::Draft;
    copy->payments.reset();
    copy->paidOrderNumber.reset();
    copy->paidOrderDate.reset();
    // The rate comes from the organisation's present default, not from the invoice being copied.
    copy->vatRate = m_data.organizationFor(copy->organizationId).defaultVatRate;

    // Lines get new ids, while the extras of torg12 are keyed by line; this map from old key to
    // new lets them follow their lines.
    QMap<QString, QString> newKeys;
    for (InvoiceLine& line : copy->lines) {
        const QUuid fresh = newRecordId();
        newKeys.insert(lineKey(line.id), lineKey(fresh));
        line.id = fresh;
    }
    if (copy->torg12) {
        copy->torg12->number.clear();
        copy->torg12->date = now;
        QMap<QString, Torg12LineExtra> extras;
        for (auto it = copy->torg12->lineExtras.cbegin(); it != copy->torg12->lineExtras.cend(); ++it) {
            // An extra whose key belongs to no line of the invoice keeps that key.
            extras.insert(newKeys.value(it.key(), it.key()), it.value());
        }
        copy->torg12->lineExtras = extras;
    }
    // Added only once complete, as a second change after the one that took the number, so
    // observers are told twice.
    change([&](AppData& data) { data.invoices.append(*copy); });
    return copy;
}

Invoice Store::makeSampleInvoice() {
    if (m_data.counterparties.isEmpty()) {
        // first() below needs a non-empty list, and the sample has to refer to a stored
        // counterparty. The sample invoice itself is only returned, not added.
        change([](AppData& data) { data.counterparties.append(Samples::counterparty()); });
    }
    return Samples::invoice(m_data.counterparties.first().id);
}
