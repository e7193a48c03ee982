#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>
#include <utility>

// The rows of a list in display order, one per record key, kept record by record: a changed record
// updates its own row, moves it when its place in the order changes, and inserts or removes it.
// The key of a row is `keyOf(row)`.
template <typename Row, typename Key> class RowsModel : public QAbstractTableModel {
public:
    using KeyOf = Key (*)(const Row& row);
    // Display order: whether `a` stands before `b`. A strict order: no two rows tie.
    using Before = std::function<bool(const Row& a, const Row& b)>;

    RowsModel(KeyOf keyOf, QObject* parent)
        : QAbstractTableModel(parent)
        , m_keyOf(keyOf) {}

    const QList<Row>& rows() const { return m_rows; }
    // The row of the record; -1 when it is not listed.
    int rowOf(const Key& key) const { return int(m_keys.indexOf(key)); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

protected:
    // Every row anew.
    void resetRows(QList<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        m_keys.clear();
        m_keys.reserve(m_rows.size());
        for (const Row& row : std::as_const(m_rows)) {
            m_keys.append(m_keyOf(row));
        }
        rowsReset();
        endResetModel();
    }

    // Shows the record of `key` as `row`: in place while its place in the order stays, moved when
    // the place changes, inserted when it was not listed; removed when `row` is absent.
    void placeRow(const Key& key, std::optional<Row> row, const Before& before) {
        const int old = rowOf(key);
        if (!row) {
            if (old >= 0) {
                beginRemoveRows({}, old, old);
                m_rows.removeAt(old);
                m_keys.removeAt(old);
                rowRemoved(old);
                endRemoveRows();
            }
            return;
        }
        // The place among the other rows, found by halves.
        const auto other = [&](int at) -> const Row& { return m_rows[old >= 0 && at >= old ? at + 1 : at]; };
        int low = 0;
        int high = int(m_rows.size()) - (old >= 0 ? 1 : 0);
        while (low < high) {
            const int middle = (low + high) / 2;
            if (before(other(middle), *row)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        const int place = low;
        if (old < 0) {
            beginInsertRows({}, place, place);
            m_rows.insert(place, std::move(*row));
            m_keys.insert(place, key);
            rowInserted(place);
            endInsertRows();
            return;
        }
        if (place != old) {
            beginMoveRows({}, old, old, {}, place > old ? place + 1 : place);
            m_rows.move(old, place);
            m_keys.move(old, place);
            rowMoved(old, place);
            endMoveRows();
        }
        m_rows[place] = std::move(*row);
        rowReplaced(place);
        Q_EMIT dataChanged(index(place, 0), index(place, columnCount() - 1));
    }

    // Shows `rows` (keys unique or repeated in order) with the least the view must redo: rows whose
    // key went are removed, rows that moved are moved, new ones inserted, and only rows whose
    // contents differ are announced as changed. For lists of a few hundred rows computed anew.
    void showRows(const QList<Row>& rows) {
        QHash<Key, int> wanted;
        for (const Row& row : rows) {
            ++wanted[m_keyOf(row)];
        }
        QHash<Key, int> kept;
        for (int at = 0; at < m_rows.size();) {
            if (++kept[m_keys[at]] > wanted.value(m_keys[at])) {
                beginRemoveRows({}, at, at);
                m_rows.removeAt(at);
                m_keys.removeAt(at);
                rowRemoved(at);
                endRemoveRows();
                continue;
            }
            ++at;
        }
        for (int at = 0; at < rows.size(); ++at) {
            const Key key = m_keyOf(rows[at]);
            if (at >= m_rows.size() || m_keys[at] != key) {
                const int from = int(m_keys.indexOf(key, at + 1));
                if (from < 0) {
                    beginInsertRows({}, at, at);
                    m_rows.insert(at, rows[at]);
                    m_keys.insert(at, key);
                    rowInserted(at);
                    endInsertRows();
                    continue;
                }
                beginMoveRows({}, from, from, {}, at);
                m_rows.move(from, at);
                m_keys.move(from, at);
                rowMoved(from, at);
                endMoveRows();
            }
            if (!(m_rows[at] == rows[at])) {
                m_rows[at] = rows[at];
                rowReplaced(at);
                Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
            }
        }
    }

    // What a model caches beside its rows follows them through these.
    virtual void rowsReset() {}
    virtual void rowInserted(int /*row*/) {}
    virtual void rowRemoved(int /*row*/) {}
    virtual void rowMoved(int /*from*/, int /*to*/) {}
    virtual void rowReplaced(int /*row*/) {}

private:
    KeyOf m_keyOf;
    QList<Row> m_rows;
    QList<Key> m_keys;
};
