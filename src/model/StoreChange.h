#pragma once

#include <QDateTime>
#include <QList>
#include <QUuid>

// What one change of the store did to one kind of record, by key (the record's id; a bank day's
// date). A key may be named in more than one list once changes are merged: what the store holds
// now decides.
template <typename Key> struct KeyedChanges {
    QList<Key> added;   // in stored order
    QList<Key> changed; // in stored order
    QList<Key> removed; // in their former stored order
    // The whole collection was replaced (a restored archive, an imported file) or put in another
    // order: the lists say nothing, and whoever shows the collection starts anew.
    bool replaced = false;

    bool isEmpty() const { return !replaced && added.isEmpty() && changed.isEmpty() && removed.isEmpty(); }
    // The keys of the three lists, added ones first.
    QList<Key> touched() const { return added + changed + removed; }
    bool touches(const Key& key) const {
        return replaced || added.contains(key) || changed.contains(key) || removed.contains(key);
    }
    // Takes in a change that came after this one.
    void merge(const KeyedChanges& later) {
        if (replaced || later.replaced) {
            *this = KeyedChanges{};
            replaced = true;
            return;
        }
        added += later.added;
        changed += later.changed;
        removed += later.removed;
    }
    // Everything is named as replaced: the lists are emptied.
    void markReplaced() {
        if (!isEmpty()) {
            *this = KeyedChanges{};
            replaced = true;
        }
    }

    bool operator==(const KeyedChanges&) const = default;
};

using RecordChanges = KeyedChanges<QUuid>;

// The records one call of Store::change touched.
struct StoreChange {
    RecordChanges invoices;
    RecordChanges counterparties;
    RecordChanges items;
    RecordChanges expenses;
    KeyedChanges<QDateTime> bankDays;
    // A change of the default organisation names the former and the new one as changed.
    RecordChanges organizations;
    bool settings = false;

    bool isEmpty() const;
    void merge(const StoreChange& later);
    // Every kind that changed at all is named as replaced.
    void markReplaced();
    // Every collection replaced, and the settings changed: a whole new database.
    static StoreChange everything();

    bool operator==(const StoreChange&) const = default;
};
