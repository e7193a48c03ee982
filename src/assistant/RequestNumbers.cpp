#include "assistant/RequestNumbers.h"

#include "assistant/RequestPatterns.h"

#include <QList>

#include <utility>

namespace {

bool isRangeSeparator(QStringView separator) {
    return separator == u"-" || separator == u"—" || separator == u"–" || separator == u"по" ||
           separator == u"до";
}

struct Link {
    int number = 0;
    bool range = false; // its separator is a range separator
    qsizetype end = 0;
};

// The link that begins exactly at `pos` of a valid UTF-16 text. Matched on the view at an
// anchored offset, so each link costs its own length, not the text's.
std::optional<Link> linkAt(QStringView t, qsizetype pos) {
    static const QRegularExpression link = RequestPatterns::compile(
        QStringLiteral("\\s*(?:№|#)?\\s*(\\d{1,5})\\s*(?:(,|;|или|и|&|-|—|–|по|до)\\s*(?:№\\s*|#\\s*)?)?"));
    if (pos >= t.size()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match =
        link.match(t, pos, QRegularExpression::NormalMatch,
                   QRegularExpression::AnchorAtOffsetMatchOption |
                       QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const std::optional<int> number = RequestNumbers::asciiInteger(match.capturedView(1));
    if (!number) {
        return std::nullopt;
    }
    return Link{*number, isRangeSeparator(match.capturedView(2)), match.capturedEnd()};
}

// Walks the chain that starts at `from`: `enter(pos)` is asked before each number or range and
// ends the walk when false; `take(a, b)` gets each, a == b for a single number.
template <typename Enter, typename Take>
void walkChain(QStringView t, qsizetype from, Enter enter, Take take) {
    qsizetype pos = from;
    while (pos < t.size() && enter(pos)) {
        const std::optional<Link> first = linkAt(t, pos);
        if (!first) {
            return;
        }
        const std::optional<Link> second = first->range ? linkAt(t, first->end) : std::nullopt;
        if (!second) {
            take(first->number, first->number);
            pos = first->end;
            continue;
        }
        const int a = first->number;
        const int b = second->number;
        if (a < b && b - a <= 300) {
            take(a, b);
        } else {
            take(a, a);
        }
        pos = second->end;
    }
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

std::optional<int> asciiInteger(QStringView digits) {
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

std::optional<QString> trailingNumber(QStringView t) {
    qsizetype end = t.size();
    while (end > 0 && (t[end - 1] == u' ' || t[end - 1] == u'\t')) {
        --end;
    }
    qsizetype start = end;
    // One digit past the longest number is enough to refuse it.
    while (start > 0 && end - start <= 5 && t[start - 1].isNumber()) {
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
    return t.mid(start, length).toString();
}

QStringList numberChain(const QString& t) {
    QStringList numbers;
    if (!QStringView(t).isValidUtf16()) {
        return numbers;
    }
    walkChain(
        t, 0, [](qsizetype) { return true; },
        [&numbers](int a, int b) {
            for (int n = a; n <= b; ++n) {
                numbers.append(QString::number(n));
            }
        });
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
            if (word.startsWith(QStringView(stem.stem))) {
                return stem.value;
            }
        }
    }
    return std::nullopt;
}

void DistinctNumbers::add(int number) {
    if (!m_values.testBit(number)) {
        m_values.setBit(number);
        m_list.append(QString::number(number));
    }
}

void DistinctNumbers::add(const QString& number) {
    const std::optional<int> value = asciiInteger(number);
    const bool plain = value && *value < m_values.size() && (number.size() == 1 || number[0] != u'0');
    if (plain) {
        add(*value);
    } else if (!m_texts.contains(number)) {
        m_texts.insert(number);
        m_list.append(number);
    }
}

Chains::Chains(QStringView text)
    : m_text(text)
    , m_valid(text.isValidUtf16())
    , m_read(text.size() + 1) {}

void Chains::readInto(qsizetype from, DistinctNumbers& numbers) {
    if (!m_valid) {
        return;
    }
    walkChain(
        m_text, from,
        [this](qsizetype pos) {
            if (m_read.testBit(pos)) {
                return false;
            }
            m_read.setBit(pos);
            return true;
        },
        [&numbers](int a, int b) {
            for (int n = a; n <= b; ++n) {
                numbers.add(n);
            }
        });
}

} // namespace RequestNumbers
