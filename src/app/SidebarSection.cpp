/*
 * Keeps the title and icon name of the sections in one constant table and reads it by the
 * section's numeric value. Raw numbers become sections through a range check against that same
 * table.
 */
#include "app/SidebarSection.h"

#include <iterator>

namespace {

struct SectionText {
    const char16_t* title;
    const char* icon;
};

// The row order must match the enumeration's values, as the value is the index: Balances is 4 and
// reads the fifth row.
constexpr SectionText kSections[] = {
    {u"Счета", "x-office-document"},
    {u"Контрагенты", "system-users"},
    {u"Номенклатура", "package-x-generic"},
    {u"Накладные", "mail-send"},
    {u"Взаиморасчёты", "accessories-calculator"},
    {u"Расходы", "go-up"},
    {u"Движение денег", "x-office-calendar"},
    {u"Динамика продаж", "x-office-spreadsheet"},
};

const SectionText& textOf(SidebarSection section) {
    return kSections[static_cast<int>(section)];
}

} // namespace

const QList<SidebarSection>& allSidebarSections() {
    static const QList<SidebarSection> sections{
        SidebarSection::Invoices, SidebarSection::Counterparties, SidebarSection::Items,
        SidebarSection::Waybills, SidebarSection::Balances,       SidebarSection::Expenses,
        SidebarSection::BankDays, SidebarSection::Payments,
    };
    return sections;
}

// The check comes before the cast, since textOf() indexes without one. With eight rows, 7 gives
// Payments and 8 gives none.
std::optional<SidebarSection> sidebarSectionFromRaw(int raw) {
    if (raw < 0 || raw >= int(std::size(kSections))) {
        return std::nullopt;
    }
    return static_cast<SidebarSection>(raw);
}

QString title(SidebarSection section) {
    return QString::fromUtf16(textOf(section).title);
}

QString iconName(SidebarSection section) {
    return QString::fromLatin1(textOf(section).icon);
}
