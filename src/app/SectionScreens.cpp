#include "app/SectionScreens.h"

#include "app/PlaceholderScreen.h"
#include "references/ui/CounterpartiesViewController.h"

namespace SectionScreens {

QWidget* make(SidebarSection section) {
    switch (section) {
    case SidebarSection::Counterparties:
        return new CounterpartiesViewController;
    default:
        break;
    }
    return new PlaceholderScreen(title(section));
}

} // namespace SectionScreens
