/*
 * Keeps the searchable texts of invoices in one lower-cased string and answers which invoices hold
 * a search. add() turns an invoice into a list of text ids; find() marks the ids whose text
 * matches, and the Found it returns tests an invoice by those marks, joining the texts again only
 * for a search that spans lines. Found points back to this object, so it must not outlive it or be
 * used after clear().
 */
#include "app/invoices/InvoiceSearchTexts.h"

#include <algorithm>

bool InvoiceSearchTexts::Found::operator()(const Ids& ids) const {
    if (m_everything) {
        return true;
    }
    if (m_acrossLines) {
        return m_texts->joined(ids).contains(*m_acrossLines);
    }
    return std::any_of(ids.cbegin(), ids.cend(), [this](qint32 id) { return m_holds[size_t(id)] != 0; });
}

InvoiceSearchTexts::Ids InvoiceSearchTexts::add(const Invoice& invoice, const QString& name) {
    Ids ids;
    ids.reserve(3 + invoice.lines.size());
    ids.append(append(invoice.number)); // an invoice's own: not looked for among the others
    ids.append(idOf(invoice.comment.value_or(QString())));
    ids.append(idOf(name));
    for (const InvoiceLine& line : invoice.lines) {
        ids.append(idOf(line.name));
    }
    return ids;
}

InvoiceSearchTexts::Found InvoiceSearchTexts::find(const QString& search) const {
    Found found;
    found.m_texts = this;
    if (search.isEmpty()) {
        found.m_everything = true;
        return found;
    }
    if (search.contains(QLatin1Char('\n'))) {
        found.m_acrossLines = search;
        return found;
    }
    // Without a line break a match lies within one text: each text is looked through once, and the
    // look goes on at the text after a match.
    found.m_holds.assign(size_t(m_starts.size() - 1), 0);
    const QStringView all(m_all);
    qsizetype id = 0;
    for (qsizetype at = all.indexOf(search); at >= 0; at = all.indexOf(search, m_starts[id])) {
        // The text before the first start beyond the match holds it. With "ab" and "cd" stored,
        // m_starts is 0, 3, 6: "d" is found at 4, so the id is 1.
        id = std::upper_bound(m_starts.cbegin() + id, m_starts.cend(), at) - m_starts.cbegin() - 1;
        found.m_holds[size_t(id)] = 1;
        ++id;
    }
    return found;
}

QString InvoiceSearchTexts::joined(const Ids& ids) const {
    QString joined;
    for (qsizetype at = 0; at < ids.size(); ++at) {
        if (at > 0) {
            joined += QLatin1Char('\n');
        }
        joined += text(ids[at]);
    }
    return joined;
}

void InvoiceSearchTexts::clear() {
    m_ids.clear();
    m_all.clear();
    // The 0 is where the first text will start; append() and find() count on m_starts never being
    // empty.
    m_starts = {0};
}

qint32 InvoiceSearchTexts::idOf(const QString& text) {
    // The key keeps its case, so "Foo" and "foo" get two ids although their lower-cased texts are
    // equal.
    const auto found = m_ids.constFind(text);
    if (found != m_ids.constEnd()) {
        return *found;
    }
    const qint32 id = append(text);
    m_ids.insert(text, id);
    return id;
}

qint32 InvoiceSearchTexts::append(const QString& text) {
    m_all += text.toLower();
    m_all += QLatin1Char('\n');
    m_starts.append(m_all.size());
    // m_starts has one entry more than there are texts: after the first append it holds two, and
    // the id is 0.
    return qint32(m_starts.size() - 2);
}

QStringView InvoiceSearchTexts::text(qint32 id) const {
    // The final -1 leaves out the line break; the view holds only until m_all changes.
    return QStringView(m_all).sliced(m_starts[id], m_starts[id + 1] - m_starts[id] - 1);
}
