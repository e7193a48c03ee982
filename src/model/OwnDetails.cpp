/*
 * Collects the tax numbers and bank accounts of the user's companies into sets, so that repeated
 * values merge.
 */
#include "model/OwnDetails.h"

#include "model/TextDecoding.h"

namespace {

void insertTrimmed(QSet<QString>& into, const QString& text) {
    if (QString trimmed = TextDecoding::trimSpacesAndTabs(text); !trimmed.isEmpty()) {
        into.insert(std::move(trimmed));
    }
}

void take(OwnDetails& own, const Organization& org) {
    insertTrimmed(own.inns, org.inn);
    insertTrimmed(own.bankAccounts, org.bankAccount);
}

} // namespace

OwnDetails OwnDetails::of(const AppData& data) {
    OwnDetails own;
    for (const Organization& org : data.organizations) {
        take(own, org);
    }
    // The default is resolved separately from the list; if it is also listed, the sets absorb the
    // repeat.
    take(own, data.organizationFor(std::nullopt));
    return own;
}
