#pragma once

// Pieces the money screens share.

#include <QString>
#include <QStringList>

class QLabel;
class QLayout;
class QTableView;
class QWidget;

namespace ScreenParts {

// A read-only table of whole rows with alternating colours; only the last column stretches.
QTableView* table(const QString& accessibleName);
// Smaller grey text under a table.
QLabel* footerLabel();
// The last column, `spacer`, only takes what is left, so no scroll bar shows while the columns fit.
void endWithSpacer(QTableView* table, int spacer);
// The screen's one column: the header row, the table taking the height there is, the footer under it.
void layOut(QWidget* screen, QLayout* header, QTableView* table, QLabel* footer);
// Statement files chosen in the open dialog (several at once, from the Downloads folder, text files
// first); none when cancelled.
QStringList chooseStatements(QWidget* parent, const QString& message);

} // namespace ScreenParts
