#include "app/SectionScreens.h"

#include "app/PlaceholderScreen.h"
#include "app/invoices/InvoicesViewController.h"
#include "bank/ui/BalancesViewController.h"
#include "bank/ui/BankDaysViewController.h"
#include "bank/ui/PaymentsChartViewController.h"

namespace SectionScreens {

QWidget* make(SidebarSection section) {
    switch (section) {
    case SidebarSection::Invoices:
        return new InvoicesViewController;
    case SidebarSection::Balances:
        return new BalancesViewController;
    case SidebarSection::BankDays:
        return new BankDaysViewController;
    case SidebarSection::Payments:
        return new PaymentsChartViewController;
    default:
        return new PlaceholderScreen(title(section));
    }
}

} // namespace SectionScreens
