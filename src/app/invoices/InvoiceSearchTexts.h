#pragma once

#include "model/AppData.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The texts the invoice list's search looks in, each distinct text kept once, lower-cased: a search
// looks through each name, comment and line name once instead of through every invoice's copy.
// Texts are only added; the list starts anew when it makes every row anew.
class InvoiceSearchTexts {
public:
    // One invoice's texts: its number, comment, counterparty's name and line names, in that order.
    using Ids = QList<qint32>;

    // Which invoices hold a search, looked up once per distinct text; valid while no text is added.
    class Found {
    public:
        // Whether the search is part of these texts joined one to a line.
        bool operator()(const Ids& ids) const;

    private:
        friend class InvoiceSearchTexts;
        const InvoiceSearchTexts* m_texts = nullptr;
        bool m_everything = false;
        // A search holding a line break, matched against the joined texts of each invoice.
        std::optional<QString> m_acrossLines;
        std::vector<char> m_holds; // per text
    };

    // Takes in the texts of the invoice, whose counterparty's name as the list shows it is `name`.
    Ids add(const Invoice& invoice, const QString& name);
    // Where the lower-cased `search` is.
    Found find(const QString& search) const;
    // The texts lower-cased and joined one to a line.
    QString joined(const Ids& ids) const;
    void clear();

private:
    // The id of the text, taken in when new.
    qint32 idOf(const QString& text);
    // The text taken in as a new one.
    qint32 append(const QString& text);
    QStringView text(qint32 id) const;

    QHash<QString, qint32> m_ids; // by the text as stored; numbers are not kept here
    QString m_all;                // every text lower-cased, each followed by a line break
    QList<qsizetype> m_starts{0}; // where each text starts in m_all; the last entry is its end
};
