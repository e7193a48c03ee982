#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

// Where each id of one stored collection stands, built when first asked after it was dropped.
// The first record of an id is the one found, as a scan in stored order finds it.
class IdIndex {
public:
    // The position of the record with that id in `records`, or -1.
    template <typename Record> qsizetype find(const QList<Record>& records, const QUuid& id) const {
        if (!m_built) {
            rebuild(records);
        }
        const auto found = m_at.constFind(id);
        if (found == m_at.cend()) {
            return -1;
        }
        if (*found < records.size() && records[*found].id == id) {
            return *found;
        }
        // Records moved without the index being dropped: found anew.
        rebuild(records);
        const auto again = m_at.constFind(id);
        return again == m_at.cend() ? -1 : *again;
    }
    // Records were added, removed or moved.
    void drop() {
        m_built = false;
        m_at.clear();
    }

private:
    template <typename Record> void rebuild(const QList<Record>& records) const {
        m_at.clear();
        m_at.reserve(records.size());
        for (qsizetype at = records.size() - 1; at >= 0; --at) {
            m_at.insert(records[at].id, at); // backwards: the first of an id wins
        }
        m_built = true;
    }

    mutable QHash<QUuid, qsizetype> m_at;
    mutable bool m_built = false;
};
