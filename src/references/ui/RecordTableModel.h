/*
 * Adapts the keyed rows of RowsModel to store records: a row is identified by its record's `id`, a
 * QUuid, and the columns come from the list given at construction. refill() swaps the whole list
 * and carries the selection and the current row over by id. Only the column count and the headers
 * are answered here, so cell contents are left to the subclass.
 */
#pragma once

// The rows of one reference list: copies of store records, one column per ListColumn.

#include "kit/ListTable.h"
#include "kit/RowsModel.h"
#include "model/StoreChange.h"

#include <QItemSelectionModel>
#include <QList>
#include <QSet>
#include <QTableView>
#include <QUuid>

template <typename Record> class RecordTableModel : public RowsModel<Record, QUuid> {
    using Base = RowsModel<Record, QUuid>;

public:
    using typename Base::Before;
    using typename Base::Listed;

    RecordTableModel(QList<ListColumn> columns, QObject* parent)
        : Base(idOf, parent)
        , m_columns(std::move(columns)) {}

    const QList<ListColumn>& columns() const { return m_columns; }
    QString columnId(int column) const {
        return column >= 0 && column < m_columns.size() ? m_columns.at(column).id : QString();
    }

    // Shows `rows`; the rows selected in `view` before stay selected when their records remain.
    void refill(QTableView* view, QList<Record> rows) {
        // Ids are collected before the reset because row numbers lose their meaning with it: if C
        // is selected in A, B, C and the new list is C, A, row 0 ends up selected.
        QSet<QUuid> selected;
        for (int row : ListTable::selectedRows(view)) {
            if (row < this->rows().size()) {
                selected.insert(this->rows().at(row).id);
            }
        }
        const int current = view->currentIndex().row();
        const QUuid currentId =
            current >= 0 && current < this->rows().size() ? this->rows().at(current).id : QUuid();
        // The parameter hides the method of the same name and is moved from here; the loop below
        // reads the model's own list through this->rows().
        this->resetRows(std::move(rows));
        QList<int> keep;
        for (int row = 0; row < this->rows().size(); ++row) {
            if (selected.contains(this->rows().at(row).id)) {
                keep.append(row);
            }
        }
        ListTable::selectRows(view, keep, this->rowOf(currentId));
    }

    int columnCount(const QModelIndex& parent = {}) const override {
        // Table cells have no children, so a valid parent reports no columns.
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
            if (role == Qt::DisplayRole) {
                return m_columns.at(section).title;
            }
            if (role == Qt::TextAlignmentRole) {
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        // Row headers and the remaining roles get Qt's default answers.
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    static QUuid idOf(const Record& record) { return record.id; }

    QList<ListColumn> m_columns;
};
