#pragma once

#include "model/Invoice.h"

#include <bitset>

// What one editor changed in its invoice, field by field (the lines count as one field), and the
// value each of those fields had before the editor's first change. A field the editor changed
// stops being its own once another writer stores a different value there.
class InvoiceEditorEdits {
public:
    // Records an edit of this editor: `before` and `after` are the stored invoice around its write.
    void record(const Invoice& before, const Invoice& after);
    // The stored invoice as it is now, after any writer: a field of this editor that holds something
    // else than the editor wrote was set elsewhere and is no longer this editor's.
    void follow(const Invoice& stored);
    // True when a field of this editor differs from what it was before the editor changed it.
    bool changes(const Invoice& stored) const;
    // `stored` with every field of this editor put back as it was before the editor changed it.
    Invoice reverted(const Invoice& stored) const;

private:
    std::bitset<32> m_owned;
    Invoice m_before;
    Invoice m_written;
};
