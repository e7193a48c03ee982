#pragma once

// Page ranges of finished PDF data, with the pages' content kept as it is (text, vectors, fonts).

#include <QByteArray>

#include <optional>

namespace PdfPages {

// A document of pages first…last (0-based, both included) of `pdf`, in order and unchanged: the
// objects those pages reach, a page tree of them and a new cross-reference table. None when the
// range lies outside the document or the file is not laid out plainly (one cross-reference table
// without later updates or encryption, every page directly under the root of the page tree).
std::optional<QByteArray> extract(const QByteArray& pdf, int first, int last);

} // namespace PdfPages
