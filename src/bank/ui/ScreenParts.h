#pragma once

// Pieces the money screens share.

#include "app/SidebarSection.h"

class QLabel;
class QTableView;
class QWidget;

namespace ScreenParts {

// A read-only table of whole rows with alternating colours; only the last column stretches.
QTableView* table(const QString& accessibleName);
// Smaller grey text under a table.
QLabel* footerLabel();
// Shows the section in the main window holding `screen`; nothing outside one.
void showSection(QWidget* screen, SidebarSection section);

} // namespace ScreenParts
