/*
 * Lays out a settings tab and makes its small controls. The rows go into a padded scrolling
 * column, and only then is the finished tab searched for labels too narrow for their text.
 */
#include "settings/ui/SettingsPage.h"

#include "kit/Dialogs.h"
#include "kit/UI.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace SettingsPage {

void fill(QWidget* tab, const QList<QWidget*>& rows, int spacing) {
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(UI::scroll(UI::vstack(rows, spacing, QMargins(16, 16, 16, 16))));
    // Must come last: findChildren sees only what already hangs under the tab.
    widenClippedLabels(tab);
}

void widenClippedLabels(QWidget* root) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Equal minimum and maximum mark a fixed width. Fixed at 100 with text needing 130, a
        // label becomes 130; needing 90, it stays at 100.
        const bool fixed = label->minimumWidth() == label->maximumWidth();
        if (fixed && !label->wordWrap() && label->sizeHint().width() > label->minimumWidth()) {
            label->setFixedWidth(label->sizeHint().width());
        }
    }
}

double relativeFontSize(double points) {
    // With a 10-point application font, 11 gives 10 * 11 / 13, about 8.5.
    return QApplication::font().pointSizeF() * points / 13.0;
}

QLabel* secondaryLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QComboBox* popup(const QStringList& titles) {
    auto* box = new QComboBox;
    box->addItems(titles);
    return box;
}

void revealInFolder(const QString& path) {
    Dialogs::current().openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace SettingsPage
