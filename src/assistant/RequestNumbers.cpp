#include "assistant/RequestNumbers.h"

#include "assistant/RequestPatterns.h"

#include <QList>

#include <utility>

namespace {

struct Link {
    int number = 0;
    bool range = false; // its separator is a range separator
    qsizetype end = 0;
};

// A link of a chain is blanks, an optional "№" or "#", blanks, one to five digits, blanks and an
// optional separator with its blanks and "№" or "#". It is read by hand, as the regular expression
// "\s*(?:№|#)?\s*(\d{1,5})\s*(?:(,|;|или|и|&|-|—|–|по|до)\s*(?:№\s*|#\s*)?)?" with Unicode
// properties would read it: a match per link costs more than the link itself.
class LinkReader {
public:
    explicit LinkReader(QStringView t)
        : m_t(t) {}

    // The link that begins exactly at `pos`.
    std::optional<Link> at(qsizetype pos) const {
        if (pos >= m_t.size()) {
            return std::nullopt;
        }
        qsizetype i = skipBlanks(pos);
        if (isNumberSign(i)) {
            i = skipBlanks(i + 1);
        }
        int count = 0;
        int value = 0;
        bool ascii = true;
        while (count < 5) {
            const qsizetype width = digitWidth(i);
            if (width == 0) {
                break;
            }
            const char16_t c = m_t[i].unicode();
            ascii = ascii && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
            i += width;
            ++count;
        }
        // Digits of another script match the pattern but read as no number.
        if (count == 0 || !ascii) {
            return std::nullopt;
        }
        i = skipBlanks(i);
        bool range = false;
        if (const qsizetype width = separatorWidth(i, range); width > 0) {
            i = skipBlanks(i + width);
            if (isNumberSign(i)) {
                i = skipBlanks(i + 1);
            }
        }
        return Link{value, range, i};
    }

private:
    // \s with Unicode properties: the separators (Z) and the horizontal and vertical blanks.
    static bool isBlank(char16_t c) {
        switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
        }
    }

    qsizetype skipBlanks(qsizetype i) const {
        while (i < m_t.size() && isBlank(m_t[i].unicode())) {
            ++i;
        }
        return i;
    }

    bool isNumberSign(qsizetype i) const { return i < m_t.size() && (m_t[i] == u'№' || m_t[i] == u'#'); }

    // The code units of the decimal digit (\d: any script's) at `i`; 0 when none is there.
    qsizetype digitWidth(qsizetype i) const {
        if (i >= m_t.size()) {
            return 0;
        }
        const QChar c = m_t[i];
        if (c.isHighSurrogate() && i + 1 < m_t.size() && m_t[i + 1].isLowSurrogate()) {
            const char32_t ucs4 = QChar::surrogateToUcs4(c, m_t[i + 1]);
            return QChar::category(ucs4) == QChar::Number_DecimalDigit ? 2 : 0;
        }
        return c.category() == QChar::Number_DecimalDigit ? 1 : 0;
    }

    // The length of the separator at `i` (the longer "или" before "и"); 0 when none is there.
    qsizetype separatorWidth(qsizetype i, bool& range) const {
        static constexpr struct {
            char16_t text[4];
            bool range;
        } separators[] = {{u",", false}, {u";", false}, {u"или", false}, {u"и", false}, {u"&", false},
                          {u"-", true},  {u"—", true},  {u"–", true},    {u"по", true}, {u"до", true}};
        const QStringView rest = m_t.sliced(i);
        for (const auto& separator : separators) {
            if (rest.startsWith(QStringView(separator.text))) {
                range = separator.range;
                return QStringView(separator.text).size();
            }
        }
        return 0;
    }

    QStringView m_t;
};

// Walks the chain that starts at `from`: `enter(pos)` is asked before each number or range and
// ends the walk when false; `take(a, b)` gets each, a == b for a single number.
template <typename Enter, typename Take>
void walkChain(QStringView t, qsizetype from, Enter enter, Take take) {
    const LinkReader links(t);
    qsizetype pos = from;
    while (pos < t.size() && enter(pos)) {
        const std::optional<Link> first = links.at(pos);
        if (!first) {
            return;
        }
        const std::optional<Link> second = first->range ? links.at(first->end) : std::nullopt;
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
    if (!m_values[number]) {
        m_values[number] = true;
        m_list.append(QString::number(number));
    }
}

void DistinctNumbers::add(const QString& number) {
    const std::optional<int> value = asciiInteger(number);
    const bool plain =
        value && std::cmp_less(*value, m_values.size()) && (number.size() == 1 || number[0] != u'0');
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
