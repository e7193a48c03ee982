#pragma once

// The rows of one reference list: copies of store records, one column per ListColumn.

#include "kit/ListTable.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>
#include <QSet>
#include <QTableView>
#include <QUuid>

template <typename Record> class RecordTableModel : public QAbstractTableModel {
public:
    RecordTableModel(QList<ListColumn> columns, QObject* parent)
        : QAbstractTableModel(parent)
        , m_columns(std::move(columns)) {}

    const QList<Record>& rows() const { return m_rows; }
    const QList<ListColumn>& columns() const { return m_columns; }
    QString columnId(int column) const {
        return column >= 0 && column < m_columns.size() ? m_columns.at(column).id : QString();
    }
    int rowOf(const QUuid& id) const {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row).id == id) {
                return row;
            }
        }
        return -1;
    }

    // Shows `rows`; the rows selected in `view` before stay selected when their records remain.
    void refill(QTableView* view, QList<Record> rows) {
        QSet<QUuid> selected;
        for (int row : ListTable::selectedRows(view)) {
            if (row < m_rows.size()) {
                selected.insert(m_rows.at(row).id);
            }
        }
        const int current = view->currentIndex().row();
        const QUuid currentId = current >= 0 && current < m_rows.size() ? m_rows.at(current).id : QUuid();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        QList<int> keep;
        for (int row = 0; row < m_rows.size(); ++row) {
            if (selected.contains(m_rows.at(row).id)) {
                keep.append(row);
            }
        }
        ListTable::selectRows(view, keep, rowOf(currentId));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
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
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QList<ListColumn> m_columns;
    QList<Record> m_rows;
};
