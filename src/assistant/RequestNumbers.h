#pragma once

// The number readers of the request parser.

#include <QBitArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace RequestNumbers {

// Whole ASCII decimal digits only: digits of other scripts, signs and overflow do not read.
std::optional<int> asciiInteger(QStringView digits);

// The digits that end the text, as written, when they stand alone ("32 счёт"); none after "-",
// "—", ".", "/" or a letter, and for more than 5 digits.
std::optional<QString> trailingNumber(QStringView t);
// The chain of numbers that starts the text ("5, 6 или 8", "5-7"), with ranges of up to 300
// expanded; decimal text without leading zeros, repeats kept.
QStringList numberChain(const QString& t);
// A count written in digits (the first one to three) or in words.
std::optional<int> numeral(const QString& t);

// Numbers in order of first mention, each once.
class DistinctNumbers {
public:
    // A chain's number, 0 … 99999.
    void add(int number);
    // A number as written, leading zeros kept.
    void add(const QString& number);
    const QStringList& list() const { return m_list; }

private:
    std::vector<bool> m_values = std::vector<bool>(100000);
    QSet<QString> m_texts;
    QStringList m_list;
};

// The number chains of one text, each part read once: a chain that reaches a number or range
// where an earlier chain of the same text stood ends there, as all that follows is already added.
// A text that is not valid UTF-16 holds no chains.
class Chains {
public:
    // `text` must outlive this object.
    explicit Chains(QStringView text);
    // Adds the numbers of the chain that starts at `from`.
    void readInto(qsizetype from, DistinctNumbers& numbers);

private:
    QStringView m_text;
    bool m_valid = false;
    QBitArray m_read; // positions where a number or range was read
};

} // namespace RequestNumbers
