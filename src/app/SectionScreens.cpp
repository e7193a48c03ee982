#include "app/SectionScreens.h"

#include "app/PlaceholderScreen.h"

namespace SectionScreens {

QWidget* make(SidebarSection section) {
    return new PlaceholderScreen(title(section));
}

} // namespace SectionScreens
