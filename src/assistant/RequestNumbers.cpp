#include "assistant/RequestNumbers.h"

#include "assistant/RequestPatterns.h"

#include <QList>

#include <utility>

namespace {

bool isRangeSeparator(const QString& separator) {
    return separator == u"-" || separator == u"—" || separator == u"–" || separator == u"по" ||
           separator == u"до";
}

struct Link {
    int number = 0;
    QString separator; // empty when none
};

QList<Link> chainLinks(const QString& t) {
    static const QRegularExpression link = RequestPatterns::compile(
        QStringLiteral("\\s*(?:№|#)?\\s*(\\d{1,5})\\s*(?:(,|;|или|и|&|-|—|–|по|до)\\s*(?:№\\s*|#\\s*)?)?"));
    QList<Link> links;
    qsizetype pos = 0;
    while (pos < t.size()) {
        const QRegularExpressionMatch match = link.match(t, pos);
        if (!match.hasMatch() || match.capturedStart() != pos) {
            break;
        }
        const std::optional<int> number = RequestNumbers::asciiInteger(match.captured(1));
        if (!number) {
            break;
        }
        links.append({*number, match.captured(2)});
        pos += match.capturedLength();
    }
    return links;
}

struct NumeralStem {
    const char16_t* stem;
    int value;
};

// The first stem in this order that begins a word wins, so a longer number word is never read
// as a shorter one.
constexpr NumeralStem numeralStems[] = {
    {u"девяност", 90},  {u"восемьдесят", 80}, {u"семьдесят", 70}, {u"шестьдесят", 60}, {u"пятидесят", 50},
    {u"сорок", 40},     {u"тридц", 30},       {u"двадц", 20},     {u"одинн", 11},      {u"двенадц", 12},
    {u"тринадц", 13},   {u"четырнадц", 14},   {u"пятнадц", 15},   {u"шестнадц", 16},   {u"семнадц", 17},
    {u"восемнадц", 18}, {u"девятнадц", 19},   {u"одн", 1},        {u"единиц", 1},      {u"двумя", 2},
    {u"двух", 2},       {u"двум", 2},         {u"две", 2},        {u"два", 2},         {u"тремя", 3},
    {u"трём", 3},       {u"трем", 3},         {u"трёх", 3},       {u"трех", 3},        {u"три", 3},
    {u"четырьмя", 4},   {u"четырёх", 4},      {u"четырех", 4},    {u"четыре", 4},      {u"четверым", 4},
    {u"четверых", 4},   {u"четверо", 4},      {u"пятью", 5},      {u"пяти", 5},        {u"пять", 5},
    {u"шестью", 6},     {u"шести", 6},        {u"шесть", 6},      {u"семью", 7},       {u"семи", 7},
    {u"семь", 7},       {u"восемью", 8},      {u"восеми", 8},     {u"восемь", 8},      {u"девятью", 9},
    {u"девяти", 9},     {u"девять", 9},       {u"десятью", 10},   {u"десяти", 10},     {u"десять", 10},
};

QStringList numeralWords(const QString& t) {
    QStringList words;
    QString word;
    for (const QChar c : t.toLower()) {
        if (c.isLetter() || c.isDigit()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(std::exchange(word, QString()));
        }
    }
    if (!word.isEmpty()) {
        words.append(word);
    }
    return words;
}

} // namespace

namespace RequestNumbers {

std::optional<int> asciiInteger(const QString& digits) {
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<QString> trailingNumber(const QString& t) {
    qsizetype end = t.size();
    while (end > 0 && (t[end - 1] == u' ' || t[end - 1] == u'\t')) {
        --end;
    }
    qsizetype start = end;
    while (start > 0 && t[start - 1].isNumber()) {
        --start;
    }
    const qsizetype length = end - start;
    if (length == 0 || length > 5) {
        return std::nullopt;
    }
    if (start > 0) {
        const QChar before = t[start - 1];
        if (before == u'-' || before == u'—' || before == u'.' || before == u'/' || before.isLetter()) {
            return std::nullopt;
        }
    }
    return t.mid(start, length);
}

QStringList numberChain(const QString& t) {
    const QList<Link> links = chainLinks(t);
    QStringList numbers;
    for (qsizetype i = 0; i < links.size();) {
        if (isRangeSeparator(links[i].separator) && i + 1 < links.size()) {
            const int a = links[i].number;
            const int b = links[i + 1].number;
            if (a < b && b - a <= 300) {
                for (int n = a; n <= b; ++n) {
                    numbers.append(QString::number(n));
                }
            } else {
                numbers.append(QString::number(a));
            }
            i += 2;
        } else {
            numbers.append(QString::number(links[i].number));
            i += 1;
        }
    }
    return numbers;
}

std::optional<int> numeral(const QString& t) {
    static const QRegularExpression digits = RequestPatterns::compile(QStringLiteral("(\\d{1,3})"));
    if (const std::optional<int> value = RequestNumbers::asciiInteger(digits.match(t).captured(1))) {
        return value;
    }
    const QStringList words = numeralWords(t);
    static const QStringList hundreds{QStringLiteral("сто"), QStringLiteral("ста"), QStringLiteral("сот"),
                                      QStringLiteral("сотни"), QStringLiteral("сотен")};
    for (const QString& word : words) {
        if (hundreds.contains(word)) {
            return 100;
        }
    }
    for (const QString& word : words) {
        if (word.size() < 2) {
            continue;
        }
        for (const NumeralStem& stem : numeralStems) {
            if (word.startsWith(QString::fromUtf16(stem.stem))) {
                return stem.value;
            }
        }
    }
    return std::nullopt;
}

} // namespace RequestNumbers
