#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The rows of a list in display order, one per record key, kept record by record: a changed record
// updates its own row, moves it when its place in the order changes, and inserts or removes it.
// The key of a row is `keyOf(row)`; an index from key to row follows every row operation.
template <typename Row, typename Key> class RowsModel : public QAbstractTableModel {
public:
    using KeyOf = Key (*)(const Row& row);
    // Display order: whether `a` stands before `b`. A strict order: no two rows tie.
    using Before = std::function<bool(const Row& a, const Row& b)>;
    // The record of a key as the list shows it now; absent when the list does not show it.
    using Listed = std::function<std::optional<Row>(const Key& key)>;

    RowsModel(KeyOf keyOf, QObject* parent)
        : QAbstractTableModel(parent)
        , m_keyOf(keyOf) {}

    const QList<Row>& rows() const { return m_rows; }
    // The first row of the record; -1 when it is not listed.
    int rowOf(const Key& key) const {
        ensureIndex();
        return m_rowOf.value(key, -1);
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    // Shows the records of `keys` (repeats allowed) as `listed` gives them, in the order `before`
    // gives; the other rows stay as they are. Rows that leave go first. The rows of the other keys
    // may stand out of order until their turn (what they are sorted by may have changed without
    // their row, as a counterparty's name): each row is placed among the rows already in order.
    void placeRows(QList<Key> keys, const Listed& listed, const Before& before) {
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        QList<std::pair<Key, Row>> shown;
        for (const Key& key : std::as_const(keys)) {
            if (std::optional<Row> row = listed(key)) {
                shown.append({key, std::move(*row)});
            } else {
                placeRow(key, std::nullopt, before);
            }
        }
        for (const auto& [key, row] : std::as_const(shown)) {
            m_unsettled.insert(key);
        }
        for (auto& [key, row] : shown) {
            m_unsettled.remove(key);
            placeRow(key, std::move(row), before);
        }
    }

protected:
    // The same rows (by key) in another order, as one change of the layout.
    void arrange(QList<Row> rows) {
        QList<Key> keys;
        keys.reserve(rows.size());
        for (const Row& row : std::as_const(rows)) {
            keys.append(m_keyOf(row));
        }
        relayout(std::move(rows), std::move(keys));
    }

    // Every row anew.
    void resetRows(QList<Row> rows) {
        beginResetModel();
        m_rows = std::move(rows);
        m_keys.clear();
        m_keys.reserve(m_rows.size());
        for (const Row& row : std::as_const(m_rows)) {
            m_keys.append(m_keyOf(row));
        }
        reindex();
        rowsReset();
        endResetModel();
    }

    // Shows the record of `key` as `row`: in place while its place in the order stays, moved when
    // the place changes, inserted when it was not listed; removed when `row` is absent.
    void placeRow(const Key& key, std::optional<Row> row, const Before& before) {
        const int old = rowOf(key);
        if (!row) {
            if (old >= 0) {
                removeAt(old);
            }
            return;
        }
        // The place among the other rows in order, found by halves; rows still to be placed are
        // passed over.
        const auto other = [&](int at) { return old >= 0 && at >= old ? at + 1 : at; };
        int low = 0;
        int high = int(m_rows.size()) - (old >= 0 ? 1 : 0);
        while (low < high) {
            const int middle = (low + high) / 2;
            int probe = middle;
            while (probe < high && !m_unsettled.isEmpty() && m_unsettled.contains(m_keys[other(probe)])) {
                ++probe;
            }
            if (probe < high && before(m_rows[other(probe)], *row)) {
                low = probe + 1;
            } else {
                high = middle;
            }
        }
        const int place = low;
        if (old < 0) {
            insertAt(place, std::move(*row), key);
            return;
        }
        if (place != old) {
            moveTo(old, place);
        }
        replaceAt(place, std::move(*row));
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
                removeAt(at);
                continue;
            }
            ++at;
        }
        for (int at = 0; at < rows.size(); ++at) {
            const Key key = m_keyOf(rows[at]);
            if (at >= m_rows.size() || m_keys[at] != key) {
                const int from = int(m_keys.indexOf(key, at + 1));
                if (from < 0) {
                    insertAt(at, rows[at], key);
                    continue;
                }
                moveTo(from, at);
            }
            if (!(m_rows[at] == rows[at])) {
                replaceAt(at, rows[at]);
            }
        }
    }

public:
    // Shows those rows of `pool` that `wanted` accepts, where the rows shown now are such a part of
    // `pool`, in the same order (a search over rows already in order): rows no longer wanted are
    // removed and newly wanted ones inserted, in runs; nothing is sorted. Many runs are one change of
    // the layout instead, which keeps the selection of the rows that stay.
    template <typename Part>
    void showPart(const QList<Part>& pool, const std::function<Key(const Part&)>& keyOf,
                  const std::function<bool(const Part&)>& wanted,
                  const std::function<Row(const Part&)>& rowOf) {
        std::vector<char> wants(size_t(pool.size()));
        int runs = 0;
        bool inRun = false;
        int at = 0;
        for (qsizetype i = 0; i < pool.size(); ++i) {
            wants[size_t(i)] = wanted(pool[i]);
            const bool present = at < m_keys.size() && m_keys[at] == keyOf(pool[i]);
            const bool differs = present != bool(wants[size_t(i)]);
            if (differs && !inRun) {
                ++runs;
            }
            if (present || wants[size_t(i)]) {
                inRun = differs;
            }
            at += present ? 1 : 0;
        }
        if (runs == 0) {
            return;
        }
        if (runs > kMostRuns) {
            QList<Row> rows;
            QList<Key> keys;
            for (qsizetype i = 0; i < pool.size(); ++i) {
                if (wants[size_t(i)]) {
                    rows.append(rowOf(pool[i]));
                    keys.append(keyOf(pool[i]));
                }
            }
            relayout(std::move(rows), std::move(keys));
            return;
        }
        at = 0;
        for (qsizetype i = 0; i < pool.size();) {
            const auto present = [&](int row) {
                return row < m_keys.size() && m_keys[row] == keyOf(pool[i]);
            };
            if (present(at) == bool(wants[size_t(i)])) {
                at += present(at) ? 1 : 0;
                ++i;
                continue;
            }
            if (present(at)) {
                int count = 0;
                for (; i < pool.size() && !wants[size_t(i)]; ++i) {
                    count += present(at + count) ? 1 : 0;
                }
                beginRemoveRows({}, at, at + count - 1);
                m_rows.remove(at, count);
                m_keys.remove(at, count);
                rowsGone(at, count);
                endRemoveRows();
                continue;
            }
            QList<Row> added;
            QList<Key> addedKeys;
            for (; i < pool.size() && !present(at); ++i) {
                if (wants[size_t(i)]) {
                    added.append(rowOf(pool[i]));
                    addedKeys.append(keyOf(pool[i]));
                }
            }
            const int count = int(added.size());
            beginInsertRows({}, at, at + count - 1);
            m_rows.insert(at, count, Row());
            m_keys.insert(at, count, Key());
            for (int k = 0; k < count; ++k) {
                m_rows[at + k] = std::move(added[k]);
                m_keys[at + k] = std::move(addedKeys[k]);
            }
            rowsAdded(at, count);
            endInsertRows();
            at += count;
        }
        reindex();
    }

protected:
    // What a model caches beside its rows follows them through these.
    virtual void rowsReset() {}
    virtual void rowsAdded(int /*first*/, int /*count*/) {}
    virtual void rowsGone(int /*first*/, int /*count*/) {}
    virtual void rowMoved(int /*from*/, int /*to*/) {}
    virtual void rowReplaced(int /*row*/) {}

private:
    static constexpr int kMostRuns = 16;

    // Every row anew as one change of the layout: rows that stay keep their persistent indexes.
    void relayout(QList<Row> rows, QList<Key> keys) {
        Q_EMIT layoutAboutToBeChanged();
        const QModelIndexList from = persistentIndexList();
        m_rows = std::move(rows);
        const QList<Key> oldKeys = std::exchange(m_keys, std::move(keys));
        reindex();
        // The new rows of the few keys that persistent indexes point at, found in one pass.
        QHash<Key, int> newRowOf;
        for (const QModelIndex& index : from) {
            if (index.row() < oldKeys.size()) {
                newRowOf.insert(oldKeys[index.row()], -1);
            }
        }
        qsizetype unfound = newRowOf.size();
        for (int row = 0; row < m_keys.size() && unfound > 0; ++row) {
            const auto found = newRowOf.find(m_keys[row]);
            if (found != newRowOf.end() && *found < 0) {
                *found = row;
                --unfound;
            }
        }
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from) {
            const int row = index.row() < oldKeys.size() ? newRowOf.value(oldKeys[index.row()], -1) : -1;
            to.append(row >= 0 ? this->index(row, index.column()) : QModelIndex());
        }
        rowsReset();
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged();
    }

    void insertAt(int at, Row row, const Key& key) {
        ensureIndex();
        beginInsertRows({}, at, at);
        m_rows.insert(at, std::move(row));
        m_keys.insert(at, key);
        if (m_repeats > 0 || m_rowOf.contains(key)) {
            reindex();
        } else {
            shiftIndex(at, int(m_rows.size()) - 2, +1);
            m_rowOf.insert(key, at);
        }
        rowsAdded(at, 1);
        endInsertRows();
    }

    void removeAt(int at) {
        ensureIndex();
        beginRemoveRows({}, at, at);
        m_rows.removeAt(at);
        const Key key = m_keys.takeAt(at);
        if (m_repeats > 0) {
            reindex();
        } else {
            m_rowOf.remove(key);
            shiftIndex(at + 1, int(m_rows.size()), -1);
        }
        rowsGone(at, 1);
        endRemoveRows();
    }

    void moveTo(int from, int to) {
        ensureIndex();
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        m_rows.move(from, to);
        m_keys.move(from, to);
        if (m_repeats > 0) {
            reindex();
        } else if (from < to) {
            shiftIndex(from + 1, to, -1);
            m_rowOf[m_keys[to]] = to;
        } else {
            shiftIndex(to, from - 1, +1);
            m_rowOf[m_keys[to]] = to;
        }
        rowMoved(from, to);
        endMoveRows();
    }

    void replaceAt(int at, Row row) {
        m_rows[at] = std::move(row);
        rowReplaced(at);
        Q_EMIT dataChanged(index(at, 0), index(at, columnCount() - 1));
    }

    // Rows first..last (as they were numbered before the operation) moved by `by`; with unique keys
    // the index of each is its own row.
    void shiftIndex(int first, int last, int by) {
        if (first > last) {
            return;
        }
        // Walking the index costs less than looking up every moved key once most rows moved.
        if (last - first + 1 > m_rowOf.size() / 4) {
            for (auto it = m_rowOf.begin(); it != m_rowOf.end(); ++it) {
                if (*it >= first && *it <= last) {
                    *it += by;
                }
            }
            return;
        }
        for (int row = first; row <= last; ++row) {
            m_rowOf[m_keys[row + by]] = row + by;
        }
    }

    // The index anew, when it is next needed: a search that shows thousands of rows may never need it.
    void reindex() {
        m_indexStale = true;
        m_rowOf.clear();
    }

    // The first row of each key.
    void ensureIndex() const {
        if (!m_indexStale) {
            return;
        }
        m_indexStale = false;
        m_rowOf.reserve(m_keys.size());
        for (int row = 0; row < m_keys.size(); ++row) {
            if (!m_rowOf.contains(m_keys[row])) {
                m_rowOf.insert(m_keys[row], row);
            }
        }
        m_repeats = int(m_keys.size() - m_rowOf.size());
    }

    KeyOf m_keyOf;
    QList<Row> m_rows;
    QList<Key> m_keys;
    mutable QHash<Key, int> m_rowOf;
    mutable bool m_indexStale = false;
    mutable int m_repeats = 0; // rows whose key an earlier row already has
    QSet<Key> m_unsettled;     // while placing several rows: the keys still to be placed
};
