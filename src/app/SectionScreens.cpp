#include "app/SectionScreens.h"

#include "app/PlaceholderScreen.h"
#include "app/invoices/InvoicesViewController.h"

namespace SectionScreens {

QWidget* make(SidebarSection section) {
    switch (section) {
    case SidebarSection::Invoices:
        return new InvoicesViewController;
    default:
        return new PlaceholderScreen(title(section));
    }
}

} // namespace SectionScreens
