// The byte scan of a backup file. Every position is a signed qsizetype checked against the length
// before the byte is read: the file is untrusted.

#include "references/Kv7Import.h"

#include <algorithm>

#include <QList>
#include <QRegularExpression>

#include "model/TextDecoding.h"

namespace Kv7Import {

namespace {

const QByteArray kMarker = QByteArrayLiteral("01lPrCl");
// A marker counts only when this many ASCII letters or digits follow it; the name field is looked
// for after them, from marker + 7 + 4 on.
constexpr qsizetype kMarkerTail = 4;
constexpr qsizetype kInnWindow = 160;
constexpr qsizetype kNumbersWindow = 80;
constexpr int kNameAttempts = 6;
constexpr int kMaxFieldLength = 200;

struct Run {
    qsizetype start;
    qsizetype length;
};

struct Field {
    QString text;
    qsizetype end;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAsciiAlnum(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A position outside the data counts as no digit, which lets isFree ask about the neighbours of a
// run at either edge.
bool digitAt(const QByteArray& bytes, qsizetype at) {
    return at >= 0 && at < bytes.size() && isDigit(bytes[at]);
}

QList<Run> digitRuns(const QByteArray& bytes, qsizetype from, qsizetype to) {
    const qsizetype begin = std::max<qsizetype>(from, 0);
    const qsizetype end = std::min(to, bytes.size());
    QList<Run> runs;
    qsizetype i = begin;
    while (i < end) {
        if (!isDigit(bytes[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < end && isDigit(bytes[i])) {
            ++i;
        }
        runs.append(Run{start, i - start});
    }
    return runs;
}

// Looks at the whole data and not at the search window. If a window's edge cuts a 14-digit number
// down to its last 12, the digit just outside gives it away and the run is refused.
bool isFree(const QByteArray& bytes, const Run& run) {
    return !digitAt(bytes, run.start - 1) && !digitAt(bytes, run.start + run.length);
}

QString runText(const QByteArray& bytes, const Run& run) {
    return QString::fromLatin1(bytes.mid(run.start, run.length));
}

std::optional<QString> s1251(const QByteArray& bytes, qsizetype from, qsizetype to) {
    if (from < 0 || to > bytes.size() || from > to) {
        return std::nullopt;
    }
    const auto text = TextDecoding::windows1251(bytes.cbegin() + from, bytes.cbegin() + to);
    if (!text || text->contains(QChar::ReplacementCharacter)) {
        return std::nullopt;
    }
    return text;
}

// The text of the length-prefixed field starting at `at`.
std::optional<Field> fieldAt(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || at + 3 > bytes.size()) {
        return std::nullopt;
    }
    // The field is two bytes that are not examined, one length byte, then the text: at 100 with
    // length 12, the text is 103 to 114 and the end is 115. The cast keeps lengths above 127 from
    // turning negative where char is signed.
    const int length = static_cast<unsigned char>(bytes[at + 2]);
    if (length < 1 || length > kMaxFieldLength || at + 3 + length > bytes.size()) {
        return std::nullopt;
    }
    const auto text = s1251(bytes, at + 3, at + 3 + length);
    if (!text) {
        return std::nullopt;
    }
    return Field{*text, at + 3 + length};
}

bool isNameSign(QChar c) {
    static const QString signs = QStringLiteral(" «»\"()-.,&+'_/");
    return c.isLetter() || signs.contains(c);
}

QString cleanName(const QString& text) {
    QString name = text.trimmed();
    qsizetype first = 0;
    while (first < name.size() && !name[first].isLetter() && name[first] != u'"' && name[first] != u'«') {
        ++first;
    }
    name.remove(0, first);
    // A stray quote before a legal form that is followed by a quoted name.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"') &&
        name.mid(1, name.size() - 2).contains(u'"')) {
        // The text "ООО "Ромашка" loses its first quote, while "Ромашка" has no quote inside and
        // stays whole.
        name.remove(0, 1);
    }
    return name.trimmed();
}

// Feels its way to the name in at most six tries: where no field can be read it moves on by one
// byte, and a readable field that is no name is jumped over whole. The end returned is that of the
// raw field, unaffected by the cleaning, because the address is read from there.
std::optional<Field> nameAfter(const QByteArray& bytes, qsizetype at) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const auto field = fieldAt(bytes, at);
        if (!field) {
            ++at;
        } else if (okName(field->text)) {
            return Field{cleanName(field->text), field->end};
        } else {
            at = field->end;
        }
    }
    return std::nullopt;
}

// Reads a field backwards from the end of its text, so the length has to be found by trial: from 2
// to 199, until the byte in front of that many characters holds the same number. With end 200 and
// length 12, that byte is at 187 and the text fills 188 to 199. A chance match whose text is no
// name does not stop the search.
std::optional<QString> nameBefore(const QByteArray& bytes, qsizetype end) {
    for (qsizetype length = 2; length < 200; ++length) {
        if (end - 3 - length < 0) {
            return std::nullopt;
        }
        if (static_cast<unsigned char>(bytes[end - length - 1]) != length) {
            continue;
        }
        const auto text = s1251(bytes, end - length, end);
        if (text && okName(*text)) {
            return cleanName(*text);
        }
    }
    return std::nullopt;
}

QString trimmedWith(QString text, const QString& extra) {
    text = text.trimmed();
    while (!text.isEmpty() && extra.contains(text.back())) {
        text.chop(1);
    }
    while (!text.isEmpty() && extra.contains(text.front())) {
        text.remove(0, 1);
    }
    return text;
}

QString addressCandidate(QString text) {
    // The pair goes first so that one line break becomes one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    const QString nbsp(QChar(0x00A0));
    text = trimmedWith(text, nbsp);
    qsizetype first = 0;
    // Drops leading ASCII up to the first digit, as of a postcode, or the first non-ASCII
    // character, such as a Cyrillic letter.
    while (first < text.size() && text[first].unicode() < 0x80 && !isDigit(char(text[first].unicode()))) {
        ++first;
    }
    text = trimmedWith(text.mid(first), nbsp);
    for (const QString& prefix : {QStringLiteral("Юридический адрес:"), QStringLiteral("Фактический адрес:"),
                                  QStringLiteral("Адрес:")}) {
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size()).trimmed();
        }
    }
    while (!text.isEmpty() && (text.back() == u',' || text.back() == u' ' || text.back() == QChar(0x00A0))) {
        text.chop(1);
    }
    return text;
}

bool plausibleAddress(const QString& text) {
    static const QRegularExpression postcode(QStringLiteral("^\\d{6}"));
    return postcode.match(text).hasMatch() || text.contains(QStringLiteral("ул.")) ||
           text.contains(QStringLiteral("пер.")) || text.contains(QStringLiteral("д.")) ||
           text.toLower().contains(QStringLiteral("област")) || text.startsWith(QStringLiteral("г."));
}

std::optional<QString> addressAfter(const QByteArray& bytes, qsizetype at) {
    const auto field = fieldAt(bytes, at);
    if (!field) {
        return std::nullopt;
    }
    const QString address = addressCandidate(field->text);
    qsizetype first = 0;
    while (first < address.size() && !address[first].isLetter() && !address[first].isNumber()) {
        ++first;
    }
    // The checks run on the text without its leading signs, since the postcode and "г." are looked
    // for at the very start; the address returned keeps those signs.
    const QString body = address.mid(first);
    const bool hasCyrillic = std::any_of(address.cbegin(), address.cend(),
                                         [](QChar c) { return c.isLetter() && c.unicode() >= 0x80; });
    if (address.size() >= 8 && plausibleAddress(body) && okName(body) && hasCyrillic) {
        return address;
    }
    return std::nullopt;
}

// The run nearest the marker wins. The marker itself begins with a digit, so a number that touches
// it is not free and is passed over.
std::optional<Run> innBefore(const QByteArray& bytes, qsizetype marker) {
    const QList<Run> runs = digitRuns(bytes, marker - kInnWindow, marker);
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        if ((it->length == 12 || it->length == 10) && isFree(bytes, *it)) {
            return *it;
        }
    }
    return std::nullopt;
}

// The first two digits must agree, with one exception: an INN starting with 97 or 99 also takes a
// KPP starting with 77. One starting with 50 does not.
bool kppFits(const QString& inn, const QString& kpp) {
    if (kpp.startsWith(inn.left(2))) {
        return true;
    }
    const bool moscowRegion = inn.startsWith(QStringLiteral("77")) || inn.startsWith(QStringLiteral("97")) ||
                              inn.startsWith(QStringLiteral("99"));
    return moscowRegion && kpp.startsWith(QStringLiteral("77"));
}

void takeNumbers(const QByteArray& bytes, const Run& inn, Found& entry) {
    QList<Run> runs;
    for (const Run& run : digitRuns(bytes, inn.start + inn.length, inn.start + inn.length + kNumbersWindow)) {
        if (isFree(bytes, run)) {
            runs.append(run);
        }
    }
    if (!entry.kpp && entry.inn.size() == 10) {
        // Only the first nine-digit run is considered; if it does not fit the INN, no KPP is taken
        // from this record.
        const auto kpp = std::find_if(runs.cbegin(), runs.cend(), [](const Run& r) { return r.length == 9; });
        if (kpp != runs.cend() && kppFits(entry.inn, runText(bytes, *kpp))) {
            entry.kpp = runText(bytes, *kpp);
        }
    }
    if (!entry.ogrn) {
        // A 10-digit INN goes with a 13-digit number starting with 1, a 12-digit one with a
        // 15-digit number starting with 3.
        const qsizetype length = entry.inn.size() == 10 ? 13 : 15;
        const char lead = entry.inn.size() == 10 ? '1' : '3';
        for (const Run& run : runs) {
            if (run.length == length && bytes[run.start] == lead) {
                entry.ogrn = runText(bytes, run);
                break;
            }
        }
    }
}

void readRecord(const QByteArray& bytes, qsizetype marker, QMap<QString, Found>& found) {
    const auto innRun = innBefore(bytes, marker);
    if (!innRun) {
        return;
    }
    const QString inn = runText(bytes, *innRun);
    // Starts from what earlier records with this INN gave; the steps below fill only what is still
    // missing.
    Found entry = found.value(inn, Found{inn, {}, {}, {}, {}, {}});
    if (!entry.name) {
        if (const auto name = nameAfter(bytes, marker + kMarker.size() + kMarkerTail)) {
            entry.name = name->text;
            // The address is looked for only right behind a name just read, whose end gives its
            // position.
            if (!entry.address) {
                entry.address = addressAfter(bytes, name->end);
            }
        }
    }
    if (!entry.shortName && innRun->start >= 4) {
        // The short name's text has to end four or three bytes before the INN; three is exactly
        // the size of a field's header.
        entry.shortName = nameBefore(bytes, innRun->start - 4);
        if (!entry.shortName) {
            entry.shortName = nameBefore(bytes, innRun->start - 3);
        }
    }
    takeNumbers(bytes, *innRun, entry);
    found.insert(inn, entry);
}

} // namespace

bool okName(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 2 || t.contains(QString::fromLatin1(kMarker))) {
        return false;
    }
    if (std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.isNumber(); })) {
        return false;
    }
    // "ООО Ромашка 24" has 12 signs in 14 characters, about 0.857, and passes; with "245" it is 12
    // of 15, 0.8, and fails. At least two characters are left here, so the division is never by
    // zero.
    const auto signs = std::count_if(t.cbegin(), t.cend(), isNameSign);
    return double(signs) / double(t.size()) > 0.85;
}

QString norm(const QString& text) {
    QString result;
    for (const QChar c : text.toLower()) {
        if (!c.isSpace()) {
            result.append(c);
        }
    }
    return result;
}

QMap<QString, Found> parse(const QByteArray& bytes) {
    QMap<QString, Found> found;
    qsizetype marker = bytes.indexOf(kMarker, 0);
    while (marker >= 0) {
        qsizetype tail = 0;
        const qsizetype tailStart = marker + kMarker.size();
        while (tail < kMarkerTail && tailStart + tail < bytes.size() &&
               isAsciiAlnum(bytes[tailStart + tail])) {
            ++tail;
        }
        if (tail == kMarkerTail) {
            readRecord(bytes, marker, found);
        }
        // Resumes behind the marker and the tail bytes counted, so each turn moves forward even
        // when the record was refused.
        marker = bytes.indexOf(kMarker, tailStart + tail);
    }
    return found;
}

} // namespace Kv7Import
