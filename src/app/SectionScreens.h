#pragma once

#include "app/SidebarSection.h"

class Navigation;
class QWidget;

namespace SectionScreens {
// A new screen of the section, navigating through `navigation`.
QWidget* make(SidebarSection section, Navigation& navigation);
} // namespace SectionScreens
