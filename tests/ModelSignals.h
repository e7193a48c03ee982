/*
 * Counts what a model announces from construction on. The connected lambdas add to public totals,
 * which a test reads directly or through none(), and clear() zeroes them between steps while the
 * connections stay.
 */
#pragma once

// Every announcement of a table model that a view reacts to, counted.

#include <QAbstractItemModel>
#include <QList>
#include <QObject>

class ModelSignals {
public:
    explicit ModelSignals(const QAbstractItemModel* model) {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& top, const QModelIndex& bottom) {
                             // Both ends are included: a change from row 2 to row 4 appends 2, 3
                             // and 4, and a row announced twice is listed twice.
                             for (int row = top.row(); row <= bottom.row(); ++row) {
                                 changedRows.append(row);
                             }
                         });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        // Counts moves, not the rows moved.
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_context, [this] { ++moved; });
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &m_context, [this] { ++resets; });
    }

    bool none() const {
        return changedRows.isEmpty() && inserted == 0 && removed == 0 && moved == 0 && resets == 0;
    }
    void clear() {
        changedRows.clear();
        inserted = removed = moved = resets = 0;
    }

    QList<int> changedRows; // one entry per row named by dataChanged
    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int resets = 0; // model resets and layout changes
private:
    // Receiver of the connections: its end cuts them, so a model that outlives this object does
    // not call into it. Declared last, it is destroyed before the list.
    QObject m_context;
};
