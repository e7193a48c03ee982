/*
 * Builds the parts of a list screen for a caller who wires them together: a table prepared through
 * ListTable, a search field and a message laid over the page. The sort order stays in the caller's
 * variables, which sortClicked changes in place.
 */
#include "kit/ListScreen.h"

#include "kit/RightClickSelectingTableView.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace ListScreen {

QTableView* sortableTable(QAbstractItemModel* model, const QString& accessibleName) {
    auto* table = new RightClickSelectingTableView;
    table->setModel(model);
    ListTable::setUp(table);
    ListTable::makeSortable(table);
    table->setAccessibleName(accessibleName);
    return table;
}

QLineEdit* searchField(const QString& placeholder, int minimumWidth) {
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    field->setClearButtonEnabled(true);
    // A placeholder 200 pixels wide with a minimum of 180 gives 240.
    field->setMinimumWidth(std::max(minimumWidth, field->fontMetrics().horizontalAdvance(placeholder) + 40));
    return field;
}

QLabel* overlayMessage(QWidget* screen, QLayout* page) {
    auto* message = new QLabel;
    QFont font = message->font();
    font.setPointSizeF(15);
    message->setFont(font);
    message->setForegroundRole(QPalette::PlaceholderText);
    message->setAlignment(Qt::AlignCenter);
    message->setAttribute(Qt::WA_TransparentForMouseEvents);
    message->hide();

    auto* root = new QGridLayout(screen);
    root->setContentsMargins(0, 0, 0, 0);
    root->addLayout(page, 0, 0);
    // The message shares cell 0,0 with the page, so showing or hiding it moves nothing under it.
    root->addWidget(message, 0, 0, Qt::AlignCenter);
    return message;
}

// With dateColumn 0 and column 2, a click on 0 sorts descending and a second click on 0 ascending.
void sortClicked(int clicked, int dateColumn, int& column, bool& ascending) {
    if (clicked == column) {
        ascending = !ascending;
    } else {
        column = clicked;
        ascending = clicked != dateColumn;
    }
}

} // namespace ListScreen
