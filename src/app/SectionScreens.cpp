/*
 * Turns a section value into a newly allocated screen, with nothing cached: two calls for the same
 * section give two separate widgets. The screens are made without a parent, so the caller has to
 * give the result an owner.
 */
#include "app/SectionScreens.h"

#include "app/PlaceholderScreen.h"
#include "app/invoices/InvoicesViewController.h"
#include "app/waybills/WaybillsViewController.h"
#include "bank/ui/BalancesViewController.h"
#include "bank/ui/BankDaysViewController.h"
#include "bank/ui/PaymentsChartViewController.h"
#include "references/ui/CounterpartiesViewController.h"
#include "references/ui/ExpensesViewController.h"
#include "references/ui/ItemsViewController.h"

namespace SectionScreens {

QWidget* make(SidebarSection section, Navigation& navigation) {
    switch (section) {
    case SidebarSection::Invoices:
        return new InvoicesViewController(navigation);
    case SidebarSection::Balances:
        return new BalancesViewController(navigation);
    case SidebarSection::BankDays:
        return new BankDaysViewController;
    case SidebarSection::Payments:
        return new PaymentsChartViewController(navigation);
    case SidebarSection::Counterparties:
        return new CounterpartiesViewController;
    case SidebarSection::Items:
        return new ItemsViewController;
    case SidebarSection::Expenses:
        return new ExpensesViewController;
    case SidebarSection::Waybills:
        return new WaybillsViewController(navigation);
    // A section added to the enumeration without a case here lands on the placeholder, which takes
    // its heading from the section's title, so the new section needs its text first.
    default:
        break;
    }
    return new PlaceholderScreen(title(section));
}

} // namespace SectionScreens
