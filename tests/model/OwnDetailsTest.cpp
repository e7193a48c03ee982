/*
 * Checks how OwnDetails::of collects the tax numbers and bank accounts of the user's own
 * organisations into two sets, trimmed and without blanks.
 */
#include "model/OwnDetails.h"

#include <gtest/gtest.h>

namespace {

Organization org(const QString& inn, const QString& account) {
    Organization o;
    o.inn = inn;
    o.bankAccount = account;
    return o;
}

} // namespace

TEST(OwnDetails, EveryOrganisationAndTheDefaultTrimmed) {
    AppData data;
    // Filled in although a list exists: its values must not appear in the first result.
    data.organization = org(QStringLiteral("7700000009"), QStringLiteral("40702810000000000009"));
    // The second organisation's no-break space trims to nothing, so it adds no entry to either
    // set.
    data.organizations = {org(QStringLiteral(" 7700000001\t"), QStringLiteral("40702810000000000001 ")),
                          org(QStringLiteral("\u00A0"), QString())};
    data.defaultOrganizationId = data.organizations[0].id;
    const OwnDetails withList = OwnDetails::of(data);
    EXPECT_EQ(withList.inns, QSet<QString>{QStringLiteral("7700000001")});
    EXPECT_EQ(withList.bankAccounts, QSet<QString>{QStringLiteral("40702810000000000001")});

    // Without organisations the legacy one is the default.
    data.organizations.clear();
    data.defaultOrganizationId.reset();
    EXPECT_EQ(OwnDetails::of(data),
              (OwnDetails{{QStringLiteral("7700000009")}, {QStringLiteral("40702810000000000009")}}));
    // Blank legacy details give empty sets, not sets holding an empty string.
    EXPECT_EQ(OwnDetails::of(AppData{}), OwnDetails{});
}
