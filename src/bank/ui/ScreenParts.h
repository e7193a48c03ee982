#pragma once

// Pieces the money screens share.

#include <QString>
#include <QStringList>

class QLabel;
class QTableView;
class QWidget;

namespace ScreenParts {

// A read-only table of whole rows with alternating colours; only the last column stretches.
QTableView* table(const QString& accessibleName);
// Smaller grey text under a table.
QLabel* footerLabel();
// Statement files chosen in the open dialog (several at once, from the Downloads folder, text files
// first); none when cancelled.
QStringList chooseStatements(QWidget* parent, const QString& message);

} // namespace ScreenParts
