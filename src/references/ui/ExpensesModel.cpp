/*
 * Turns expenses into table cells: titles and widths, text, alignment, colour and tooltips. data()
 * finds the expense by its row and leaves text and colour to two static helpers, which switch on
 * the column. The rows are held by the base model and filled from outside.
 */
#include "references/ui/ExpensesModel.h"

#include "model/DisplayText.h"
#include "references/ui/ExpenseList.h"

#include <QApplication>
#include <QPalette>

ExpensesModel::ExpensesModel(QObject* parent)
    : RecordTableModel(columnList(), parent) {}

const QList<ListColumn>& ExpensesModel::columnList() {
    // The entries stand in the order of the Column enum, by which the helpers choose a cell;
    // reordering one without the other puts titles over the wrong values.
    static const QList<ListColumn> columns{
        {QStringLiteral("date"), QStringLiteral("Дата"), 92},
        {QStringLiteral("order"), QStringLiteral("Поручение"), 92},
        {QStringLiteral("payee"), QStringLiteral("Получатель"), 300},
        {QStringLiteral("category"), QStringLiteral("Статья"), 170},
        {QStringLiteral("sum"), QStringLiteral("Сумма"), 120},
        {QStringLiteral("purpose"), QStringLiteral("Назначение платежа"), 320},
        {ListTable::kSpacer, QString(), 1},
    };
    return columns;
}

QVariant ExpensesModel::display(const Expense& e, int column) {
    switch (column) {
    case Date:
        return DisplayText::dateText(e.date);
    case Order:
        // Number "12" shows as "№ 12"; the dash for an empty number is dimmed by the same test in
        // grey().
        return e.orderNumber.isEmpty() ? QStringLiteral("—") : QStringLiteral("№ ") + e.orderNumber;
    case Payee:
        return e.payeeName;
    case Category:
        return e.category;
    case Sum:
        return DisplayText::fmtMoney(e.amount);
    case Purpose:
        return e.purpose;
    default:
        return {};
    }
}

bool ExpensesModel::grey(const Expense& e, int column) {
    switch (column) {
    case Order:
        return e.orderNumber.isEmpty();
    case Category:
    case Sum:
        // Category and sum dim together, so money that is not a real expense stands out as a pair.
        return ExpenseList::isNotExpense(e.category);
    case Purpose:
        return true;
    default:
        return false;
    }
}

QVariant ExpensesModel::data(const QModelIndex& index, int role) const {
    // Only the row is checked here; an unexpected column ends in the helpers' default cases.
    if (!index.isValid() || index.row() >= rows().size()) {
        return {};
    }
    const Expense& e = rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(e, index.column());
    case Qt::TextAlignmentRole:
        return index.column() == Date || index.column() == Sum ? QVariant(Qt::AlignCenter) : QVariant();
    case Qt::ForegroundRole:
        return grey(e, index.column()) ? QVariant(QApplication::palette().color(QPalette::PlaceholderText))
                                       : QVariant();
    case Qt::ToolTipRole:
        return index.column() == Purpose ? QVariant(e.purpose) : QVariant();
    default:
        return {};
    }
}
