/*
 * Spells whole numbers and money amounts in Russian words. An amount is scaled to one integer
 * count of its smallest units and split into a whole and a fractional part. The whole part is cut
 * into groups of three digits, each group is worded in the gender of its class name, and the noun
 * form follows from the number's last two digits. The word tables are static lists, built on first
 * use and indexed directly by digit.
 */
#include "documents/NumberWords.h"

#include <cmath>

namespace NumberWords {
namespace {

const QStringList& onesMasc() {
    static const QStringList words{"ноль", "один",  "два",  "три",    "четыре",
                                   "пять", "шесть", "семь", "восемь", "девять"};
    return words;
}

const QStringList& onesFem() {
    static const QStringList words{"ноль", "одна",  "две",  "три",    "четыре",
                                   "пять", "шесть", "семь", "восемь", "девять"};
    return words;
}

const QStringList& teens() {
    static const QStringList words{"десять",     "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
                                   "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
    return words;
}

// The first two entries are empty because 0 has no word here and 10 to 19 come from teens();
// words0to999() reads this list only from index 2 up.
const QStringList& tens() {
    static const QStringList words{"",          "",           "двадцать",  "тридцать",    "сорок",
                                   "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
    return words;
}

const QStringList& hundreds() {
    static const QStringList words{"",        "сто",      "двести",  "триста",    "четыреста",
                                   "пятьсот", "шестьсот", "семьсот", "восемьсот", "девятьсот"};
    return words;
}

struct NumberClass {
    Forms forms;
    bool feminine;
};

// Groups of three digits from the thousands up; the quintillions reach past 2^63.
const std::array<NumberClass, 6>& classNames() {
    static const std::array<NumberClass, 6> classes{{
        {{"тысяча", "тысячи", "тысяч"}, true},
        {{"миллион", "миллиона", "миллионов"}, false},
        {{"миллиард", "миллиарда", "миллиардов"}, false},
        {{"триллион", "триллиона", "триллионов"}, false},
        {{"квадриллион", "квадриллиона", "квадриллионов"}, false},
        {{"квинтиллион", "квинтиллиона", "квинтиллионов"}, false},
    }};
    return classes;
}

QString capitalized(const QString& text) {
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// The result fits a signed 64-bit number up to 18 digits, the limit amount() checks before it
// calls this.
qint64 powerOfTen(int digits) {
    qint64 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    return scale;
}

} // namespace

QString plural(qint64 number, const Forms& forms) {
    if (number < 0)
        return forms[2];
    const qint64 lastTwo = number % 100;
    const qint64 last = number % 10;
    // 11 to 14 take the many-form in spite of their last digit, so this test must come before
    // those on `last`: 112 gives lastTwo 12 and forms[2], while 22 gives forms[1].
    if (lastTwo >= 11 && lastTwo <= 14)
        return forms[2];
    if (last >= 2 && last <= 4)
        return forms[1];
    if (last == 1)
        return forms[0];
    return forms[2];
}

QStringList words0to999(int number, bool feminine) {
    QStringList words;
    if (number >= 100)
        words << hundreds()[number / 100];
    const int rest = number % 100;
    // 10 to 19 are single words, so nothing may follow them: 215 gives "двести" and teens()[5],
    // then returns before a word for the 5 is added.
    if (rest >= 10 && rest <= 19) {
        words << teens()[number % 10];
        return words;
    }
    if (rest >= 20)
        words << tens()[rest / 10];
    if (number % 10 >= 1)
        words << (feminine ? onesFem() : onesMasc())[number % 10];
    return words;
}

QString intWords(qint64 number) {
    if (number == 0)
        return onesMasc()[0];
    if (number < 0)
        return {};
    QList<int> groups; // units first
    for (qint64 rest = number; rest > 0; rest /= 1000)
        groups << int(rest % 1000);
    QStringList words;
    for (qsizetype position = groups.size() - 1; position >= 0; --position) {
        const int group = groups[position];
        // An empty group drops its class name too: 2001000 splits into 0, 1, 2 and reads "два
        // миллиона одна тысяча".
        if (group == 0)
            continue;
        if (position == 0) {
            words << words0to999(group, false);
            continue;
        }
        // Position 1 is the thousands, hence the shift by one. The largest qint64 makes seven
        // groups and so reaches index 5, the last entry.
        const NumberClass& numberClass = classNames()[size_t(position - 1)];
        words << words0to999(group, numberClass.feminine) << plural(group, numberClass.forms);
    }
    return words.join(QLatin1Char(' '));
}

QString amount(double value, const Forms& intForms, const Forms& fracForms, int fracDigits) {
    if (!std::isfinite(value) || fracDigits < 0 || fracDigits > 18)
        return {};
    const qint64 scale = powerOfTen(fracDigits);
    // Rounding is done once, on the count of small units, so a carry reaches the whole part: 1.999
    // with two digits becomes 200, which gives whole 2 and fraction 0.
    const double scaled = std::round(std::fabs(value) * double(scale));
    // 2^63: the first value a signed 64-bit count cannot hold.
    if (scaled >= 9223372036854775808.0)
        return {};
    const qint64 m = qint64(scaled);
    const qint64 whole = m / scale;
    const qint64 fraction = m % scale;
    QString text = capitalized(intWords(whole)) + QLatin1Char(' ') + plural(whole, intForms);
    if (fracDigits > 0) {
        text += QLatin1Char(' ') + QStringLiteral("%1").arg(fraction, fracDigits, 10, QLatin1Char('0')) +
                QLatin1Char(' ') + plural(fraction, fracForms);
    }
    // toLower() undoes the capital given above and lowers the noun forms as well.
    if (value < 0)
        return QStringLiteral("минус ") + text.toLower();
    return text;
}

} // namespace NumberWords
