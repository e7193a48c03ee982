#pragma once

// Pieces every settings tab is built from.

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace SettingsPage {

// The tab's content: a column with 16-point margins in a vertical scroller, filling the tab.
void fill(QWidget* tab, const QList<QWidget*>& rows, int spacing);
// A plain label in the secondary text colour.
QLabel* secondaryLabel(const QString& text = {});
// A pop-up of these titles.
QComboBox* popup(const QStringList& titles);
// Shows the file's folder in the file manager.
void revealInFolder(const QString& path);

} // namespace SettingsPage
