#include "app/SectionScreens.h"

#include "app/PlaceholderScreen.h"
#include "references/ui/CounterpartiesViewController.h"
#include "references/ui/ExpensesViewController.h"
#include "references/ui/ItemsViewController.h"

namespace SectionScreens {

QWidget* make(SidebarSection section) {
    switch (section) {
    case SidebarSection::Counterparties:
        return new CounterpartiesViewController;
    case SidebarSection::Items:
        return new ItemsViewController;
    case SidebarSection::Expenses:
        return new ExpensesViewController;
    default:
        break;
    }
    return new PlaceholderScreen(title(section));
}

} // namespace SectionScreens
