#pragma once

#include <QList>
#include <QString>

#include <optional>

// The eight sections of the main window, in sidebar order.
enum class SidebarSection {
    Invoices = 0,
    Counterparties = 1,
    Items = 2,
    Waybills = 3,
    Balances = 4,
    Expenses = 5,
    BankDays = 6,
    Payments = 7,
};

const QList<SidebarSection>& allSidebarSections();
// None outside 0…7.
std::optional<SidebarSection> sidebarSectionFromRaw(int raw);
QString title(SidebarSection section);
// A freedesktop icon name; the icon stays empty when the desktop's theme lacks it.
QString iconName(SidebarSection section);
