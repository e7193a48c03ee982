/*
 * Builds the parts that the money screens have in common. A screen creates its table and footer
 * here, gives them to layOut() together with its header, and may let the last column fill the
 * spare width with endWithSpacer(). The file chooser stands apart from these and only asks for
 * paths.
 */
#include "bank/ui/ScreenParts.h"

#include "kit/Dialogs.h"
#include "kit/KeyboardTableView.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace ScreenParts {

// The view comes without a model or a parent; the caller supplies the first, and layOut() places
// it in a screen.
QTableView* table(const QString& accessibleName) {
    auto* view = new KeyboardTableView;
    view->setAccessibleName(accessibleName);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

QLabel* footerLabel() {
    auto* label = new QLabel;
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

void endWithSpacer(QTableView* table, int spacer) {
    // Lowered first, since the header would otherwise widen the 1-pixel column to its usual
    // minimum. The stretching set in table() then lets it grow.
    table->horizontalHeader()->setMinimumSectionSize(1);
    table->setColumnWidth(spacer, 1);
}

void layOut(QWidget* screen, QLayout* header, QTableView* table, QLabel* footer) {
    // Becomes the screen's own layout, so the screen must not have one yet.
    auto* column = new QVBoxLayout(screen);
    column->setSpacing(8);
    column->setContentsMargins(12, 12, 12, 12);
    column->addLayout(header);
    column->addWidget(table, 1);
    column->addWidget(footer);
}

QStringList chooseStatements(QWidget* parent, const QString& message) {
    FileRequest request;
    request.caption = message;
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Both spellings are listed for file systems that tell upper from lower case.
    request.nameFilters = {QStringLiteral("Текстовые файлы (*.txt *.TXT)"), QStringLiteral("Все файлы (*)")};
    return Dialogs::current().openFiles(parent, request);
}

} // namespace ScreenParts
