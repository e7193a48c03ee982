#include "bank/StatementReader.h"

#include "bank/StatementDates.h"
#include "model/Money.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>

#include <array>

namespace BankStatementImport {

namespace {

// Windows-1251 bytes 0x80..0xFF; 0x98 is unassigned and makes the text undecodable.
constexpr char16_t kUnassigned = 0xFFFF;
constexpr std::array<char16_t, 128> kCp1251High{
    0x0402,      0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A,      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    kUnassigned, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4,      0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0,      0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458,      0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418,      0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424,      0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430,      0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C,      0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448,      0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

std::optional<QString> decodeCp1251(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        const char16_t unit = value < 0x80 ? char16_t(value) : kCp1251High[value - 0x80];
        if (unit == kUnassigned) {
            return std::nullopt;
        }
        *out++ = QChar(unit);
    }
    return text;
}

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

bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QList<QStringView> splitLines(const QString& text) {
    QList<QStringView> lines;
    qsizetype start = 0;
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

QStringView trimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

using Section = QHash<QString, QString>;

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
    const QString value = trimmedView(line.mid(equals + 1)).toString();
    if (open.balance) {
        open.balance->insert(key, value);
    } else if (open.document) {
        open.document->insert(key, value);
    } else if (key == u"РасчСчет" && !value.isEmpty()) {
        out.accounts.insert(value);
    }
}

void readLine(QStringView line, OpenSections& open, Statement& out) {
    if (line.startsWith(u"СекцияДокумент")) {
        open.document = Section();
        open.balance.reset();
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            open.document->insert(QStringLiteral("type"), trimmedView(line.mid(equals + 1)).toString());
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
    QString text = QString::number(amount, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.')) {
        text += QStringLiteral(".0");
    }
    return text;
}

} // namespace

std::optional<QString> decodeStatement(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return decodeCp1251(bytes);
}

std::optional<Statement> loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    const std::optional<QString> text = decodeStatement(bytes);
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

Statement parse(const QString& text) {
    Statement out;
    OpenSections open;
    for (QStringView rawLine : splitLines(text)) {
        readLine(trimmedView(rawLine), open, out);
    }
    return out;
}

double parseAmount(const QString& text) {
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    return ok ? finiteOr(value) : 0.0;
}

QString trimBlanks(const QString& text) {
    return trimmedView(text).toString();
}

QList<BankDoc> markIncoming(const QList<BankDoc>& docs, const QSet<QString>& ourAccounts) {
    QList<BankDoc> marked = docs;
    for (BankDoc& doc : marked) {
        doc.incoming = ourAccounts.contains(doc.payeeAccount);
    }
    return marked;
}

QString documentKey(const BankDoc& doc) {
    return QStringList{doc.kind,
                       doc.docNumber,
                       doc.dateStr,
                       amountKey(doc.amount),
                       doc.payerInn + u'/' + doc.payerAccount,
                       doc.payeeInn + u'/' + doc.payeeAccount}
        .join(u'|');
}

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
