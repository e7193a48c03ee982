/*
 * Turns the text of a bank exchange file into documents, account numbers and daily balances.
 * loadFile reads and decodes the bytes, parse cuts the text into trimmed lines, and readLine feeds
 * them one by one into OpenSections, where key=value pairs gather until the closing line turns
 * them into a BankDoc or a BankDay. A section that the text leaves without its closing line adds
 * nothing. markIncoming and withoutRepeats work on the finished documents, the latter through the
 * key that documentKey builds.
 */
#include "bank/StatementReader.h"

#include "bank/StatementDates.h"
#include "model/Money.h"
#include "model/RegularFile.h"
#include "model/TextDecoding.h"

#include <QFile>
#include <QHash>
#include <QLocale>

namespace BankStatementImport {

namespace {

// Carriage return and line feed each count as a break, so a CRLF pair makes an empty piece between
// them, which splitLines drops.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// The views point into `text`, so it must outlive the list.
QList<QStringView> splitLines(const QString& text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a break is still taken;
    // the size test comes first and keeps text[i] in range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start) {
                lines.append(QStringView(text).mid(start, i - start));
            }
            start = i + 1;
        }
    }
    return lines;
}

using Section = QHash<QString, QString>;

// An absent key reads as an empty string, the same as a key with an empty value.
QString valueOf(const Section& section, const QString& key) {
    return section.value(key);
}

// The first key present wins, even with an empty value.
QString firstPresent(const Section& section, const QString& key, const QString& fallbackKey) {
    return section.contains(key) ? section.value(key) : section.value(fallbackKey);
}

BankDoc makeDoc(const Section& s) {
    BankDoc doc;
    doc.kind = valueOf(s, QStringLiteral("type"));
    doc.docNumber = valueOf(s, QStringLiteral("Номер"));
    doc.dateStr = firstPresent(s, QStringLiteral("Дата"), QStringLiteral("ДатаДокумента"));
    doc.receivedStr = valueOf(s, QStringLiteral("ДатаПоступило"));
    // A missing or unreadable sum becomes 0 and the document is still kept.
    doc.amount = parseAmount(valueOf(s, QStringLiteral("Сумма")));
    doc.payerName = valueOf(s, QStringLiteral("Плательщик"));
    doc.payerInn = valueOf(s, QStringLiteral("ПлательщикИНН"));
    doc.payerKpp = valueOf(s, QStringLiteral("ПлательщикКПП"));
    doc.payerAccount =
        firstPresent(s, QStringLiteral("ПлательщикРасчСчет"), QStringLiteral("ПлательщикСчет"));
    doc.payeeName = valueOf(s, QStringLiteral("Получатель"));
    doc.payeeInn = valueOf(s, QStringLiteral("ПолучательИНН"));
    doc.payeeKpp = valueOf(s, QStringLiteral("ПолучательКПП"));
    doc.payeeAccount = valueOf(s, QStringLiteral("ПолучательСчет"));
    doc.purpose = valueOf(s, QStringLiteral("НазначениеПлатежа"));
    return doc;
}

std::optional<BankDay> dayBalance(const Section& s) {
    // The end date stands in only when the start date's key is absent. A start date that is
    // present but does not parse drops the whole section.
    const QString dateKey =
        s.contains(QStringLiteral("ДатаНачала")) ? QStringLiteral("ДатаНачала") : QStringLiteral("ДатаКонца");
    if (!s.contains(dateKey)) {
        return std::nullopt;
    }
    const std::optional<QDateTime> date = parseDate(s.value(dateKey));
    if (!date) {
        return std::nullopt;
    }
    BankDay day;
    day.date = *date;
    day.start = parseAmount(valueOf(s, QStringLiteral("НачальныйОстаток")));
    day.income = parseAmount(valueOf(s, QStringLiteral("ВсегоПоступило")));
    day.expense = parseAmount(valueOf(s, QStringLiteral("ВсегоСписано")));
    day.end = parseAmount(valueOf(s, QStringLiteral("КонечныйОстаток")));
    return day;
}

// The two sections a line can belong to; at most one is open.
struct OpenSections {
    std::optional<Section> document;
    std::optional<Section> balance;
};

void readPair(QStringView line, qsizetype equals, OpenSections& open, Statement& out) {
    const QString key = line.left(equals).toString();
    // The split is at the first equals sign, so a value may hold more of them: a purpose written
    // as "a=b" stays whole.
    const QString value = TextDecoding::trimSpacesAndTabs(line.mid(equals + 1)).toString();
    if (open.balance) {
        // A key repeated within one section replaces its earlier value.
        open.balance->insert(key, value);
    } else if (open.document) {
        open.document->insert(key, value);
    } else if (key == u"РасчСчет" && !value.isEmpty()) {
        // Accounts are collected only outside both sections; the same key inside a section stays
        // with that section's pairs.
        out.accounts.insert(value);
    }
}

// Opening either section drops the other if it was never closed, so a pair has one place to go.
// The section markers are tested before the search for an equals sign because a document's opening
// line may hold one itself: its right side is stored under "type".
void readLine(QStringView line, OpenSections& open, Statement& out) {
    if (line.startsWith(u"СекцияДокумент")) {
        open.document = Section();
        open.balance.reset();
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            open.document->insert(QStringLiteral("type"),
                                  TextDecoding::trimSpacesAndTabs(line.mid(equals + 1)).toString());
        }
    } else if (line == u"КонецДокумента") {
        if (open.document) {
            out.docs.append(makeDoc(*open.document));
            open.document.reset();
        }
    } else if (line == u"СекцияРасчСчет") {
        open.balance = Section();
        open.document.reset();
    } else if (line == u"КонецРасчСчет") {
        if (open.balance) {
            if (std::optional<BankDay> day = dayBalance(*open.balance)) {
                out.days.append(*day);
            }
            open.balance.reset();
        }
    } else if (const qsizetype equals = line.indexOf(u'='); equals >= 0) {
        readPair(line, equals, open, out);
    }
}

// The shortest text that reads back to the same number, a whole number keeping one decimal (1500.0).
QString amountKey(double amount) {
    // 1500 prints without a point and gets ".0", while 1500.5 already has one and stays as it is.
    QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.')) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

std::optional<QString> decodeStatement(const QByteArray& bytes) {
    return TextDecoding::utf8OrWindows1251(bytes);
}

Result<Statement, BankError> loadFile(const QString& path) {
    QFile file(path);
    if (!openRegularFile(file, path)) {
        return BankError::unreadable(path);
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when reading broke off, so the error is checked
    // separately; otherwise a cut file would pass for a whole one.
    if (file.error() != QFileDevice::NoError) {
        return BankError::unreadable(path);
    }
    const std::optional<QString> text = decodeStatement(bytes);
    if (!text) {
        return BankError::unreadable(path);
    }
    return parse(*text);
}

Statement parse(const QString& text) {
    Statement out;
    OpenSections open;
    for (QStringView rawLine : splitLines(text)) {
        readLine(TextDecoding::trimSpacesAndTabs(rawLine), open, out);
    }
    return out;
}

double parseAmount(const QString& text) {
    bool ok = false;
    // "1500,50" gives 1500.5, but "1,234.56" becomes "1.234.56", which is no number, and so gives
    // 0.
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    return ok ? finiteOr(value) : 0.0;
}

QList<BankDoc> markIncoming(const QList<BankDoc>& docs, const QSet<QString>& ourAccounts) {
    QList<BankDoc> marked = docs;
    for (BankDoc& doc : marked) {
        // Set both ways, so a mark left on the document earlier does not survive.
        doc.incoming = ourAccounts.contains(doc.payeeAccount);
    }
    return marked;
}

// Names, purpose, KPP and the date received are left out, so documents that differ only in those
// count as one.
QString documentKey(const BankDoc& doc) {
    return QStringList{doc.kind,
                       doc.docNumber,
                       doc.dateStr,
                       amountKey(doc.amount),
                       doc.payerInn + u'/' + doc.payerAccount,
                       doc.payeeInn + u'/' + doc.payeeAccount}
        .join(u'|');
}

// Passing the same set to successive calls drops repeats across files as well as within one list.
QList<BankDoc> withoutRepeats(const QList<BankDoc>& docs, QSet<QString>& seen) {
    QList<BankDoc> kept;
    for (const BankDoc& doc : docs) {
        const QString key = documentKey(doc);
        if (!seen.contains(key)) {
            seen.insert(key);
            kept.append(doc);
        }
    }
    return kept;
}

} // namespace BankStatementImport
