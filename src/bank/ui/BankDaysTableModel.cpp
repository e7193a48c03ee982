/*
 * Presents one row per bank day: the statement's opening balance, income, expense and closing
 * balance, followed by the program's own figure for that day. RowsModel stores the rows and tells
 * them apart by date through keyOf, while data() formats each cell on request. A day whose figures
 * disagree is marked twice in the last column, by colour and by words, both driven by the row's
 * `differs` flag.
 */
#include "bank/ui/BankDaysTableModel.h"

#include "bank/ui/SystemColors.h"
#include "model/DisplayText.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

namespace {

// The date is the row's identity, so a day whose amounts change is still the same row to
// updateRows().
QDateTime keyOf(const BankDays::Row& row) {
    return row.day.date;
}

} // namespace

BankDaysTableModel::BankDaysTableModel(QObject* parent)
    : RowsModel(keyOf, parent) {}

void BankDaysTableModel::setRows(const QList<BankDays::Row>& rows) {
    resetRows(rows);
}

void BankDaysTableModel::updateRows(const QList<BankDays::Row>& rows) {
    showRows(rows);
}

int BankDaysTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BankDaysTableModel::data(const QModelIndex& index, int role) const {
    // The spacer column and stale row numbers get an empty answer in every role.
    if (!index.isValid() || index.row() >= rows().size() || index.column() == Spacer) {
        return {};
    }
    const BankDays::Row& row = rows().at(index.row());
    if (role == Qt::TextAlignmentRole) {
        return int(Qt::AlignCenter);
    }
    if (role == Qt::ForegroundRole) {
        switch (index.column()) {
        case Start:
            // The palette is read on each request, so the muted colour follows a change of theme.
            return QApplication::palette().brush(QPalette::PlaceholderText);
        case Income:
            return QBrush(SystemColors::green());
        case Expense:
            return QBrush(SystemColors::red());
        case Compare:
            return row.differs ? QVariant(QBrush(SystemColors::orange())) : QVariant();
        default:
            // The date and the closing balance keep the view's own text colour.
            return {};
        }
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case Date:
        return DisplayText::dateText(row.day.date);
    case Start:
        return DisplayText::fmtMoney(row.day.start);
    case Income:
        return DisplayText::fmtMoney(row.day.income);
    case Expense:
        return DisplayText::fmtMoney(row.day.expense);
    case End:
        return DisplayText::fmtMoney(row.day.end);
    case Compare:
        // The words carry the mismatch for readers who cannot tell the colour: the amount is
        // followed by " ≠ банк" when `differs` is set.
        return DisplayText::fmtMoney(row.program) + (row.differs ? QStringLiteral(" ≠ банк") : QString());
    default:
        return {};
    }
}

QVariant BankDaysTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Header alignment is not answered here, so the header view's default applies.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case Date:
        return QStringLiteral("Дата");
    case Start:
        return QStringLiteral("Остаток на начало");
    case Income:
        return QStringLiteral("Поступило");
    case Expense:
        return QStringLiteral("Списано");
    case End:
        return QStringLiteral("Остаток на конец");
    case Compare:
        return QStringLiteral("Оплат по счетам за день");
    default:
        return QString();
    }
}
