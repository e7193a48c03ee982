/*
 * Declares a table model that derives each cell's text and colour from an expense and its column.
 */
#pragma once

#include "model/Expense.h"
#include "references/ui/RecordTableModel.h"

// The rows of the expenses screen.
class ExpensesModel : public RecordTableModel<Expense> {
public:
    // The order matches columnList(); Spacer falls to the default cases and stays empty.
    enum Column { Date, Order, Payee, Category, Sum, Purpose, Spacer };

    explicit ExpensesModel(QObject* parent);

    static const QList<ListColumn>& columnList();

    QVariant data(const QModelIndex& index, int role) const override;

private:
    static QVariant display(const Expense& expense, int column);
    static bool grey(const Expense& expense, int column);
};
