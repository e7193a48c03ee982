/*
 * Keeps track, field by field, of which values in an invoice come from one editor, so that its
 * changes can be detected and undone without touching other writers' fields. Each entry of kRules
 * compares and copies one field, and its position is that field's bit in m_owned. record() claims
 * fields, follow() releases them, and changes() and reverted() look only at claimed ones; m_before
 * and m_written mean nothing for the others.
 */
#include "app/invoices/InvoiceEditorEdits.h"

#include <array>

namespace {

struct Rule {
    bool (*same)(const Invoice&, const Invoice&);
    void (*copy)(Invoice& to, const Invoice& from);
};

template <auto Member> constexpr Rule rule() {
    return {[](const Invoice& a, const Invoice& b) { return a.*Member == b.*Member; },
            [](Invoice& to, const Invoice& from) { to.*Member = from.*Member; }};
}

// Every stored field but the id. Fields the editor never writes (payments, TORG-12 data) never
// become its own, whatever another window does there.
constexpr std::array kRules{
    rule<&Invoice::number>(),
    rule<&Invoice::date>(),
    rule<&Invoice::organizationId>(),
    rule<&Invoice::counterpartyId>(),
    rule<&Invoice::note>(),
    rule<&Invoice::comment>(),
    rule<&Invoice::lines>(),
    rule<&Invoice::vatRate>(),
    rule<&Invoice::paymentTermsDays>(),
    rule<&Invoice::validDays>(),
    rule<&Invoice::status>(),
    rule<&Invoice::payments>(),
    rule<&Invoice::paidOrderNumber>(),
    rule<&Invoice::paidOrderDate>(),
    rule<&Invoice::applyStampOverride>(),
    rule<&Invoice::applySignatureOverride>(),
    rule<&Invoice::finePrint>(),
    rule<&Invoice::torg12>(),
};

} // namespace

// m_owned is a bitset of 32, so a 33rd rule needs a wider one.
static_assert(kRules.size() <= 32, "one bit per field");

void InvoiceEditorEdits::record(const Invoice& before, const Invoice& after) {
    for (std::size_t field = 0; field < kRules.size(); ++field) {
        if (kRules[field].same(before, after)) {
            continue;
        }
        // Only the first change of a field saves its old value. A note going from "a" to "b" to
        // "c" keeps "a" in m_before, while m_written moves on to "c".
        if (!m_owned.test(field)) {
            kRules[field].copy(m_before, before);
            m_owned.set(field);
        }
        kRules[field].copy(m_written, after);
    }
}

void InvoiceEditorEdits::follow(const Invoice& stored) {
    for (std::size_t field = 0; field < kRules.size(); ++field) {
        // With "c" written, a stored "d" releases the field, and reverted() then leaves "d" alone.
        // A later edit claims it anew, with "d" as the value before.
        if (m_owned.test(field) && !kRules[field].same(stored, m_written)) {
            m_owned.reset(field);
        }
    }
}

bool InvoiceEditorEdits::changes(const Invoice& stored) const {
    for (std::size_t field = 0; field < kRules.size(); ++field) {
        // A field typed back to its first value is still owned but counts as no change.
        if (m_owned.test(field) && !kRules[field].same(stored, m_before)) {
            return true;
        }
    }
    return false;
}

Invoice InvoiceEditorEdits::reverted(const Invoice& stored) const {
    Invoice result = stored;
    for (std::size_t field = 0; field < kRules.size(); ++field) {
        if (m_owned.test(field)) {
            kRules[field].copy(result, m_before);
        }
    }
    return result;
}
