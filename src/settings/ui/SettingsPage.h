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
// Labels of a fixed width narrower than their text are widened to it: the desktop's fonts run
// wider than the widths the forms were drawn for.
void widenClippedLabels(QWidget* root);
// The size of the standard font scaled as `points` is to a 13-point standard font.
double relativeFontSize(double points);
// A plain label in the secondary text colour.
QLabel* secondaryLabel(const QString& text = {});
// A pop-up of these titles.
QComboBox* popup(const QStringList& titles);
// Shows the file's folder in the file manager.
void revealInFolder(const QString& path);

} // namespace SettingsPage
