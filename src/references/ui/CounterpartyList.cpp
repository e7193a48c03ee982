/*
 * Holds the logic of a counterparty list apart from any widget: which records are shown, what the
 * menu items and the delete question say, and how the store's data changes. The functions keep no
 * state and work on the lists they are given; remove() and setMark() alone modify their argument.
 * allMarked() decides both the mark that toggledMark() returns and the wording of markTitle(), so
 * for one selection the title and the action agree. The result of toggledMark() is in the form
 * setMark() takes.
 */
#include "references/ui/CounterpartyList.h"

#include "references/ui/TypedNumbers.h"
#include "model/TextDecoding.h"

#include <QStringList>

namespace CounterpartyList {

namespace {

QString withoutWhitespace(const QString& text) {
    QString compact;
    for (QChar c : text) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    return compact;
}

// All has no test of its own and leaves the switch for the final true.
bool passes(const Counterparty& c, Filter filter) {
    switch (filter) {
    case Filter::Clients:
        return c.isClient();
    case Filter::NotClients:
        return !c.isClient();
    case Filter::All:
        break;
    }
    return true;
}

// `query` must already be in lower case, as only the text is converted here. An absent field
// matches nothing.
bool lowerContains(const std::optional<QString>& text, const QString& query) {
    return text && text->toLower().contains(query);
}

bool contains(const std::optional<QString>& text, const QString& query) {
    return text && text->contains(query);
}

// `compactQuery` must come without whitespace, since the text is stripped before the comparison
// and a blank in the query could never match.
bool compactContains(const std::optional<QString>& text, const QString& compactQuery) {
    return text && withoutWhitespace(*text).contains(compactQuery);
}

} // namespace

Filter filterFromIndex(int index) {
    if (index == 2) {
        return Filter::NotClients;
    }
    return index == 1 ? Filter::All : Filter::Clients;
}

bool matchesSearch(const Counterparty& c, const QString& searchText) {
    const QString trimmed = TextDecoding::trimSpacesAndTabs(searchText);
    const QString query = trimmed.toLower();
    // A search of nothing but spaces and tabs counts as no search and lets the record through.
    if (query.isEmpty()) {
        return true;
    }
    // Account numbers are compared without blanks on both sides: "4070 28" becomes "407028" and is
    // found in "40702 810", which becomes "40702810". The other fields are searched with the inner
    // spaces kept.
    const QString compact = withoutWhitespace(trimmed);
    return c.name.toLower().contains(query) || c.inn.contains(query) || c.kpp.contains(query) ||
           c.address.toLower().contains(query) || lowerContains(c.comment, query) ||
           compactContains(c.bankAccount, compact) || lowerContains(c.bankName, query) ||
           contains(c.bik, query) || compactContains(c.corrAccount, compact) || contains(c.ogrn, query);
}

QList<Counterparty> rows(const QList<Counterparty>& all, Filter filter, const QString& searchText) {
    QList<Counterparty> shown;
    for (const Counterparty& c : all) {
        if (passes(c, filter) && matchesSearch(c, searchText)) {
            shown.append(c);
        }
    }
    return shown;
}

int notClientCount(const QList<Counterparty>& all) {
    int count = 0;
    for (const Counterparty& c : all) {
        count += c.isClient() ? 0 : 1;
    }
    return count;
}

// With 3 hidden the title is "Клиенты (скрыто 3)"; with none the bracket is dropped, whereas
// notClientsTitle() shows its number even at 0.
QString clientsTitle(int notClients) {
    return notClients > 0
               ? QStringLiteral("Клиенты (скрыто ") + QString::number(notClients) + QLatin1Char(')')
               : QStringLiteral("Клиенты");
}

QString notClientsTitle(int notClients) {
    return QStringLiteral("Только «не клиенты» (") + QString::number(notClients) + QLatin1Char(')');
}

QString shareText(const QList<Counterparty>& selected) {
    QStringList blocks;
    for (const Counterparty& c : selected) {
        // The name opens the block without a label, and lines with no value are left out, so
        // blocks differ in length.
        QStringList lines{c.name};
        const auto required = [&lines](const char* label, const QString& value) {
            if (!value.isEmpty()) {
                lines.append(QString::fromUtf8(label) + QStringLiteral(": ") + value);
            }
        };
        // Tests presence, not emptiness: the editor stores a blank optional field as absent, while
        // the plain strings above can only be empty.
        const auto optional = [&lines](const char* label, const std::optional<QString>& value) {
            if (value) {
                lines.append(QString::fromUtf8(label) + QStringLiteral(": ") + *value);
            }
        };
        required("ИНН", c.inn);
        required("КПП", c.kpp);
        optional("ОГРН", c.ogrn);
        required("Адрес", c.address);
        required("Телефон", c.phone);
        required("E-mail", c.email);
        optional("Банк", c.bankName);
        optional("БИК", c.bik);
        optional("Расчётный счёт", c.bankAccount);
        optional("Корр. счёт", c.corrAccount);
        blocks.append(lines.join(QLatin1Char('\n')));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

bool allMarked(const QList<Counterparty>& selected) {
    // Without this an empty selection would pass the loop and count as marked, and the menu would
    // offer to remove a mark.
    if (selected.isEmpty()) {
        return false;
    }
    for (const Counterparty& c : selected) {
        if (c.isClient()) {
            return false;
        }
    }
    return true;
}

// A mixed selection is first brought to one state: with two of three marked, all three get true,
// and the next toggle clears them.
std::optional<bool> toggledMark(const QList<Counterparty>& selected) {
    return allMarked(selected) ? std::nullopt : std::optional<bool>(true);
}

QString markTitle(const QList<Counterparty>& selected) {
    const qsizetype n = selected.size();
    const QString count = QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (allMarked(selected)) {
        return n < 2 ? QStringLiteral("Снять пометку «не клиент»")
                     : QStringLiteral("Снять «не клиент»") + count;
    }
    return n < 2 ? QStringLiteral("Пометить «не клиент»") : QStringLiteral("Пометить «не клиент»") + count;
}

QString deleteTitle(int count) {
    return count < 2 ? QStringLiteral("Удалить контрагента")
                     : QStringLiteral("Удалить контрагентов (") + QString::number(count) + QLatin1Char(')');
}

DeleteQuestion deleteQuestion(const QList<Counterparty>& doomed) {
    if (doomed.size() == 1) {
        return {QStringLiteral("Удалить контрагента «") + doomed.first().name + QStringLiteral("»?"),
                QStringLiteral("Связанные с ним счета останутся, но останутся без контрагента.")};
    }
    // With 10 records the text lists 8 names followed by " …" and the question gives the full 10;
    // with exactly 8 there is no ellipsis.
    constexpr qsizetype kNamesShown = 8;
    QStringList names;
    for (qsizetype i = 0; i < doomed.size() && i < kNamesShown; ++i) {
        names.append(doomed.at(i).name);
    }
    QString informative = names.join(QStringLiteral(", "));
    if (doomed.size() > kNamesShown) {
        informative += QStringLiteral(" …");
    }
    informative += QStringLiteral("\nСвязанные с ними счета останутся, но останутся без контрагента.");
    return {QStringLiteral("Удалить контрагентов (") + QString::number(doomed.size()) + QStringLiteral(")?"),
            informative};
}

void remove(AppData& data, const QSet<QUuid>& ids) {
    data.counterparties.removeIf([&ids](const Counterparty& c) { return ids.contains(c.id); });
    // Invoices are released together with the removal, as an id left behind would point to a
    // record no longer in the list.
    for (Invoice& invoice : data.invoices) {
        if (invoice.counterpartyId && ids.contains(*invoice.counterpartyId)) {
            invoice.counterpartyId.reset();
        }
    }
}

// `notClient` is written as given, so absent clears the mark; ids without a record in the list
// have no effect.
void setMark(AppData& data, const QSet<QUuid>& ids, std::optional<bool> notClient) {
    for (Counterparty& c : data.counterparties) {
        if (ids.contains(c.id)) {
            c.notClient = notClient;
        }
    }
}

} // namespace CounterpartyList
