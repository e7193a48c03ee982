// The rows model against the same rows built from scratch: placing one row, showing a whole list,
// the index from key to row and a cache kept beside the rows.

#include "kit/RowsModel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QMap>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Equality covers the text as well as the key and rank, so a row in the right place that still
// shows old text fails the comparison in expectShows.
struct Row {
    int key = 0;
    int rank = 0; // the order: by rank, then by key
    QString text;
    bool operator==(const Row&) const = default;
};

int keyOf(const Row& row) {
    return row.key;
}

bool before(const Row& a, const Row& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.key < b.key;
}

// Shows the protected operations and keeps, as models do, a cache of one value per row.
class Model : public RowsModel<Row, int> {
public:
    Model()
        : RowsModel(keyOf, nullptr) {}

    using RowsModel::placeRow;
    using RowsModel::resetRows;
    using RowsModel::showRows;

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        // Validity is tested first because an invalid index has row -1, which the size test alone
        // would let through to rows()[-1].
        if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rows().size()) {
            return {};
        }
        return index.column() == 0 ? QVariant(rows()[index.row()].key) : QVariant(rows()[index.row()].text);
    }

    // Only the five hooks below write it, never data() or the tests, so a hook call that is
    // missed, repeated or given a wrong position leaves it different from the list expectShows
    // rebuilds.
    QList<QString> cache; // the text of each row, upper-cased

private:
    void rowsReset() override {
        cache.clear();
        for (const Row& row : rows()) {
            cache.append(row.text.toUpper());
        }
    }
    void rowsAdded(int first, int count) override {
        // The new rows must already stand in rows() when this runs, since their text is read from
        // there. Going upwards keeps each insert position within the cache: two rows added at 3 go
        // in at 3, then at 4.
        for (int row = first; row < first + count; ++row) {
            cache.insert(row, rows()[row].text.toUpper());
        }
    }
    void rowsGone(int first, int count) override { cache.remove(first, count); }
    // `to` is the row's final position, as QList::move takes it, not the destination of
    // beginMoveRows, which is one higher for a move down. Moving 0 to 2 in a, b, c gives b, c, a.
    void rowMoved(int from, int to) override { cache.move(from, to); }
    void rowReplaced(int row) override { cache[row] = rows()[row].text.toUpper(); }
};

// What the model shows must equal `expected` in every respect, index and cache included.
void expectShows(const Model& model, const QList<Row>& expected, const QString& step) {
    // A failed ASSERT leaves only this function; the calling test goes on to its next step, so the
    // step text is what tells the failures apart.
    ASSERT_EQ(model.rows(), expected) << step.toStdString();
    ASSERT_EQ(model.rowCount(), expected.size()) << step.toStdString();
    QList<QString> cache;
    for (int row = 0; row < expected.size(); ++row) {
        cache.append(expected[row].text.toUpper());
        // Where a key is repeated, rowOf must give its first row: with keys 1, 1, 2, 3, 1 the
        // answer for key 1 is 0, whichever of the three rows is being checked.
        const auto first = std::find_if(expected.cbegin(), expected.cend(),
                                        [&](const Row& r) { return r.key == expected[row].key; });
        ASSERT_EQ(model.rowOf(expected[row].key), int(first - expected.cbegin())) << step.toStdString();
        ASSERT_EQ(model.data(model.index(row, 1), Qt::DisplayRole).toString(), expected[row].text);
    }
    ASSERT_EQ(model.cache, cache) << step.toStdString();
}

QList<Row> sorted(const QMap<int, Row>& records) {
    // The map holds one row per key and `before` settles equal ranks by key, so no two rows tie
    // and std::sort, which is not stable, can give only one order.
    QList<Row> rows = records.values();
    std::sort(rows.begin(), rows.end(), before);
    return rows;
}

TEST(RowsModelTest, PlacingOneRowAtATimeLeavesTheRowsOfAFreshSort) {
    struct Step {
        const char* what;
        int key;
        std::optional<int> rank; // absent: removed
        QList<int> keys;         // the keys top to bottom afterwards
    };
    // Starts from keys 1..5 of ranks 10, 20, 30, 40, 50.
    const Step steps[] = {
        {"moved down", 1, 35, {2, 3, 1, 4, 5}},
        {"moved up", 4, 5, {4, 2, 3, 1, 5}},
        {"moved to the end", 4, 99, {2, 3, 1, 5, 4}},
        {"moved to the top", 4, 0, {4, 2, 3, 1, 5}},
        {"kept in place", 3, 31, {4, 2, 3, 1, 5}},
        {"ties broken by key", 6, 20, {4, 2, 6, 3, 1, 5}},
        {"the last row removed", 5, std::nullopt, {4, 2, 6, 3, 1}},
        {"the first row removed", 4, std::nullopt, {2, 6, 3, 1}},
        {"inserted last", 7, 1000, {2, 6, 3, 1, 7}},
        {"an unknown key removed", 42, std::nullopt, {2, 6, 3, 1, 7}},
    };
    Model model;
    // Attached before the rows are first set, so that the model's signals are checked from the
    // start. In Fatal mode a broken model contract ends the whole process, not just this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QMap<int, Row> records;
    for (int key = 1; key <= 5; ++key) {
        records.insert(key, {key, key * 10, QStringLiteral("r%1").arg(key)});
    }
    model.resetRows(sorted(records));
    // The steps build on each other, so their order matters. Key 1 at rank 35 lands between 3
    // (rank 30) and 4 (rank 40); later key 6 at rank 20 ties with key 2 and stands after it
    // because 6 is the larger key.
    for (const Step& step : steps) {
        std::optional<Row> row;
        if (step.rank) {
            // The text carries the new rank, so the content changes even where the position does
            // not: key 3 goes from "r3" to "3 at 31" in the same place, and the cache has to
            // follow.
            row = Row{step.key, *step.rank, QStringLiteral("%1 at %2").arg(step.key).arg(*step.rank)};
            records.insert(step.key, *row);
        } else {
            records.remove(step.key);
        }
        model.placeRow(step.key, row, before);
        expectShows(model, sorted(records), QString::fromUtf8(step.what));
        QList<int> keys;
        for (const Row& shown : model.rows()) {
            keys.append(shown.key);
        }
        // The model and sorted() both use `before`, so a mistake in it would pass expectShows. The
        // key lists written out by hand would still catch it.
        EXPECT_EQ(keys, step.keys) << step.what;
    }
}

TEST(RowsModelTest, RandomPlacementsMatchAFreshSortAfterEveryStep) {
    for (const quint32 seed : {1u, 2u, 3u, 4u}) {
        QRandomGenerator random(seed);
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QMap<int, Row> records;
        for (int step = 0; step < 400; ++step) {
            QList<int> keys;
            // One to three keys go into a batch, and the same key may be drawn twice, even once to
            // insert it and once to remove it.
            const int touched = 1 + random.bounded(3);
            for (int i = 0; i < touched; ++i) {
                const int key = random.bounded(40);
                keys.append(key);
                // About one draw in four is a removal, and the key need not be present, so batches
                // also contain removals that change nothing.
                if (random.bounded(4) == 0) {
                    records.remove(key);
                } else {
                    // Few ranks: many ties, broken by key.
                    records.insert(key, {key, random.bounded(6), QString::number(random.bounded(1000))});
                }
            }
            model.placeRows(
                keys,
                [&](const int& key) -> std::optional<Row> {
                    // The records already hold the outcome of the whole batch when this is called,
                    // so a key listed twice gets the same answer both times: its last state.
                    return records.contains(key) ? std::optional<Row>(records.value(key)) : std::nullopt;
                },
                before);
            expectShows(model, sorted(records), QStringLiteral("seed %1 step %2").arg(seed).arg(step));
        }
    }
}

TEST(RowsModelTest, RowsOrderedByWhatLiesOutsideThemArePlacedTogether) {
    // As the invoices of a renamed counterparty: the order reads a name beside the row, so several
    // rows stand out of order at once until each is placed.
    for (const quint32 seed : {11u, 12u, 13u}) {
        QRandomGenerator random(seed);
        QHash<int, int> nameOf;
        QList<Row> rows;
        for (int key = 0; key < 30; ++key) {
            nameOf.insert(key, random.bounded(5));
            rows.append({key, 0, QString::number(key)});
        }
        // It captures nameOf by reference, so a change there alters the order of rows already in
        // the model without touching them. The rank plays no part; equal names fall back to the
        // key.
        const auto byName = [&](const Row& a, const Row& b) {
            return nameOf[a.key] != nameOf[b.key] ? nameOf[a.key] < nameOf[b.key] : a.key < b.key;
        };
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        std::sort(rows.begin(), rows.end(), byName);
        model.resetRows(rows);
        for (int step = 0; step < 200; ++step) {
            // The two draws may be equal, in which case the rows are placed again though nothing
            // moved, or no key may bear the name, which leaves the batch empty. Keys that once
            // share a name stay together, so later steps move ever larger groups.
            const int renamed = random.bounded(5);
            const int name = random.bounded(5);
            QList<int> touched;
            // The keys are gathered in the order of the hash, not of the rows, so placing must not
            // depend on the order in which they are listed. Only values are changed, which keeps
            // the iterator valid.
            for (auto it = nameOf.begin(); it != nameOf.end(); ++it) {
                if (it.value() == renamed) {
                    it.value() = name;
                    touched.append(it.key());
                }
            }
            model.placeRows(
                touched,
                [&](const int& key) -> std::optional<Row> {
                    // The row equals the one already shown; only its place can differ, so a model
                    // that skipped equal rows would leave them out of order.
                    return Row{key, 0, QString::number(key)};
                },
                byName);
            std::sort(rows.begin(), rows.end(), byName);
            expectShows(model, rows, QStringLiteral("seed %1 step %2").arg(seed).arg(step));
        }
    }
}

TEST(RowsModelTest, ShowingAWholeListMovesInsertsAndRemovesToIt) {
    // The version ends up in the text alone: key 3 gives "3a" or "3b". Two lists can thus have the
    // same keys in the same order and still differ in content.
    const auto rowsOf = [](const QList<int>& keys, const QString& version) {
        QList<Row> rows;
        for (const int key : keys) {
            rows.append({key, 0, QStringLiteral("%1%2").arg(key).arg(version)});
        }
        return rows;
    };
    struct Case {
        const char* what;
        QList<int> from;
        QList<int> to;
    };
    const Case cases[] = {
        {"moved up", {1, 2, 3, 4}, {4, 1, 2, 3}},
        {"moved down", {1, 2, 3, 4}, {2, 3, 4, 1}},
        {"repeated keys", {1, 2, 1, 3}, {1, 1, 2, 3, 1}},
        {"repeats dropped", {5, 5, 5, 2}, {2, 5}},
        {"the last row removed", {1, 2, 3}, {1, 2}},
        {"all removed", {1, 2, 3}, {}},
        {"from nothing", {}, {3, 1, 3}},
        {"reversed", {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.resetRows(rowsOf(c.from, QStringLiteral("a")));
        model.showRows(rowsOf(c.to, QStringLiteral("a")));
        expectShows(model, rowsOf(c.to, QStringLiteral("a")), QString::fromUtf8(c.what));
        // The same keys again with every text changed: nothing has to move, yet each row and its
        // cache entry must be renewed, repeated keys included.
        model.showRows(rowsOf(c.to, QStringLiteral("b")));
        expectShows(model, rowsOf(c.to, QStringLiteral("b")), QString::fromUtf8(c.what) + " anew");
    }
    QRandomGenerator random(7);
    Model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int step = 0; step < 300; ++step) {
        QList<int> keys;
        // From 0 to 11 rows are drawn from 8 keys, so empty lists occur and any list of 9 or more
        // must repeat a key.
        const int size = random.bounded(12);
        for (int i = 0; i < size; ++i) {
            keys.append(random.bounded(8));
        }
        const QList<Row> rows = rowsOf(keys, QString::number(random.bounded(2)));
        model.showRows(rows);
        expectShows(model, rows, QStringLiteral("random step %1").arg(step));
        if (random.bounded(5) == 0) {
            // One row placed between whole lists: the index must hold across both ways.
            const int key = random.bounded(8);
            // These rows follow no order, so `before` could not find a place among them; only a
            // removal makes sense here.
            model.placeRow(key, std::nullopt, before);
            QList<Row> left = rows;
            // Of a repeated key just the first row goes: 3, 1, 3 without 3 leaves 1, 3. A key that
            // is absent changes nothing, and the check for end() is needed because erasing end()
            // is undefined.
            const auto first =
                std::find_if(left.begin(), left.end(), [&](const Row& r) { return r.key == key; });
            if (first != left.end()) {
                left.erase(first);
            }
            expectShows(model, left, QStringLiteral("random removal %1").arg(step));
        }
    }
}

TEST(RowsModelTest, APartOfRowsInOrderIsShownWithoutSortingAndKeepsTheSelection) {
    // A pool of rows in order and ever other parts of it, as a search over a sorted list narrows and
    // widens: few changes go as runs of removed and inserted rows, many as one change of the layout.
    for (const quint32 seed : {21u, 22u}) {
        QRandomGenerator random(seed);
        QList<Row> pool;
        for (int key = 0; key < 300; ++key) {
            pool.append({key, key, QString::number(random.bounded(1000))});
        }
        Model model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QItemSelectionModel selection(&model);
        int relayouts = 0;
        int runs = 0;
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++relayouts; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++runs; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++runs; });
        // A reset would make the selection model drop its selection. FAIL returns from the lambda
        // only, so the test is marked failed but runs on.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [] { FAIL() << "no reset"; });
        for (int step = 0; step < 120; ++step) {
            // Every `every`-th row whose text holds the digit, or a narrow band of keys.
            const int digit = random.bounded(10);
            const int low = random.bounded(300);
            // A band is 20 neighbouring keys, fewer at the end of the pool: from 290 only 10
            // remain. The digit instead picks rows scattered over the pool, which makes for many
            // separate runs.
            const bool band = random.bounded(2) == 0;
            const auto wanted = [&](const Row& row) {
                return band ? row.key >= low && row.key < low + 20
                            : row.text.contains(QString::number(digit));
            };
            QList<Row> expected;
            for (const Row& row : pool) {
                if (wanted(row)) {
                    expected.append(row);
                }
            }
            // The selected rows that stay must stay selected.
            QList<int> selectedKeys;
            // The keys are noted before the rows change, because row numbers mean something else
            // afterwards.
            for (const QModelIndex& index : selection.selectedRows()) {
                selectedKeys.append(model.rows()[index.row()].key);
            }
            model.showPart<Row>(pool, keyOf, wanted, [](const Row& row) { return row; });
            expectShows(model, expected, QStringLiteral("seed %1 step %2").arg(seed).arg(step));
            for (const int key : selectedKeys) {
                const bool stays = std::any_of(expected.cbegin(), expected.cend(),
                                               [&](const Row& r) { return r.key == key; });
                // For a row that is gone both sides are false and rowOf is not asked, so only rows
                // that stay are really checked.
                EXPECT_EQ(stays && selection.isRowSelected(model.rowOf(key), {}), stays) << "key " << key;
            }
            selection.clearSelection();
            // Every third row is selected for the next step, so that both staying and leaving rows
            // may be among them. The Rows flag takes in both columns, which selectedRows()
            // requires of a row.
            for (int row = 0; row < model.rowCount(); row += 3) {
                selection.select(model.index(row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        // The comparisons above would hold even if one of the two ways were never taken; these
        // counts make sure each seed has gone through both.
        EXPECT_GT(relayouts, 0) << "many runs were one change of the layout";
        EXPECT_GT(runs, 0) << "few runs went as rows removed and inserted";
    }
}

} // namespace
