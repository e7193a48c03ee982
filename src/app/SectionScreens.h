#pragma once

#include "app/SidebarSection.h"

class QWidget;

namespace SectionScreens {
// A new screen of the section.
QWidget* make(SidebarSection section);
} // namespace SectionScreens
