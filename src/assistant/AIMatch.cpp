#include "assistant/AIMatch.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// Whether the canonical decomposition may start anew at `c`: no reordering of combining marks
// crosses a character whose decomposition begins with a base character.
bool startsDecomposition(QChar c) {
    if (c.isSurrogate() || c.combiningClass() != 0) {
        return false;
    }
    return c.decompositionTag() != QChar::Canonical || QChar(c.decomposition().at(0)).combiningClass() == 0;
}

// The canonical decomposition piece by piece: Qt's moves the rest of the text for every character
// it decomposes, which on a long request costs the square of its length.
QString decomposedCanonically(const QString& text) {
    constexpr qsizetype kPiece = 256;
    QString decomposed;
    decomposed.reserve(text.size() + text.size() / 2);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(start + kPiece, text.size());
        while (end < text.size() && !startsDecomposition(text[end])) {
            ++end;
        }
        decomposed += text.mid(start, end - start).normalized(QString::NormalizationForm_D);
        start = end;
    }
    return decomposed;
}

// Each character reduced to its base: canonical decomposition with the combining marks dropped,
// and full-width and half-width forms made ordinary.
QString foldDiacriticsAndWidth(const QString& text) {
    const QString decomposed = decomposedCanonically(text);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        if (c.decompositionTag() == QChar::Wide || c.decompositionTag() == QChar::Narrow) {
            folded += c.decomposition();
        } else {
            folded += c;
        }
    }
    return folded.normalized(QString::NormalizationForm_C);
}

QStringList words(const QString& text) {
    const QString normal = AIMatch::norm(text);
    return normal.isEmpty() ? QStringList{} : normal.split(QChar(u' '));
}

bool isLegalForm(const QString& word) {
    static const QSet<QString> forms{
        QStringLiteral("ооо"),         QStringLiteral("оао"),        QStringLiteral("зао"),
        QStringLiteral("ао"),          QStringLiteral("ип"),         QStringLiteral("пбо"),
        QStringLiteral("нко"),         QStringLiteral("кооператив"), QStringLiteral("компания"),
        QStringLiteral("фирма"),       QStringLiteral("агентство"),  QStringLiteral("предприятие"),
        QStringLiteral("товарищество")};
    return forms.contains(word);
}

struct Score {
    int matched = 0;
    qsizetype distance = 0;
};

// A request word of at least four letters, with its length in letters.
struct QueryWord {
    QString text;
    qsizetype length = 0;
};

// The request's words of at least four letters, each once, in order of first mention: only the
// first word that fits a name word counts, so a repeat never changes the score.
QList<QueryWord> queryWords(const QStringList& words) {
    QSet<QString> seen;
    QList<QueryWord> result;
    for (const QString& word : words) {
        if (seen.contains(word)) {
            continue;
        }
        seen.insert(word);
        if (const qsizetype length = AIMatch::wordLength(word); length >= 4) {
            result.append({word, length});
        }
    }
    return result;
}

Score scoreName(const QStringList& significant, const QList<QueryWord>& query) {
    Score score;
    for (const QString& w : significant) {
        for (const QueryWord& q : query) {
            if (w.startsWith(q.text) || q.text.startsWith(w)) {
                ++score.matched;
                score.distance += std::abs(AIMatch::wordLength(w) - q.length);
                break;
            }
        }
    }
    return score;
}

QList<Counterparty> customers(const QList<Counterparty>& counterparties) {
    QList<Counterparty> clients;
    for (const Counterparty& cp : counterparties) {
        if (cp.isClient()) {
            clients.append(cp);
        }
    }
    return clients;
}

// Exact, then containment, then the largest word overlap above 0.59; the first record wins ties.
template <typename Record>
std::optional<Record> bestByName(const QList<Record>& records, const QString& name,
                                 const std::function<QString(const Record&)>& nameOf) {
    const QString q = AIMatch::norm(name);
    if (q.isEmpty()) {
        return std::nullopt;
    }
    for (const Record& record : records) {
        if (AIMatch::norm(nameOf(record)) == q) {
            return record;
        }
    }
    for (const Record& record : records) {
        const QString n = AIMatch::norm(nameOf(record));
        if (n.contains(q) || (!n.isEmpty() && q.contains(n))) {
            return record;
        }
    }
    const QSet<QString> queryWords = AIMatch::tokens(name);
    std::optional<Record> best;
    double bestScore = 0.0;
    for (const Record& record : records) {
        const QSet<QString> shared = AIMatch::tokens(nameOf(record)).intersect(queryWords);
        const double score = queryWords.isEmpty() ? 0.0 : double(shared.size()) / double(queryWords.size());
        if ((!best && score > 0.59) || (best && score > bestScore)) {
            best = record;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

namespace AIMatch {

QString norm(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N} ]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString folded = foldDiacriticsAndWidth(text.toLower());
    folded.replace(separators, QStringLiteral(" "));
    return folded.split(QChar(u' '), Qt::SkipEmptyParts).join(QChar(u' '));
}

QSet<QString> tokens(const QString& text) {
    const QStringList list = words(text);
    return QSet<QString>(list.cbegin(), list.cend());
}

qsizetype wordLength(const QString& word) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

std::optional<Counterparty> detectCounterparty(const QList<Counterparty>& counterparties,
                                               const QString& request) {
    const QList<QueryWord> query = queryWords(words(request));
    std::optional<Counterparty> best;
    Score bestScore;
    for (const Counterparty& candidate : customers(counterparties)) {
        QStringList significant;
        for (const QString& w : words(candidate.name)) {
            if (wordLength(w) >= 4 && !isLegalForm(w)) {
                significant.append(w);
            }
        }
        if (significant.isEmpty()) {
            continue;
        }
        const Score score = scoreName(significant, query);
        if (score.matched == 0) {
            continue;
        }
        if (!best || score.matched > bestScore.matched ||
            (score.matched == bestScore.matched && score.distance < bestScore.distance)) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

std::optional<Item> item(const QList<Item>& items, const QString& name) {
    return bestByName<Item>(items, name, [](const Item& i) { return i.name; });
}

std::optional<Counterparty> counterparty(const QList<Counterparty>& counterparties,
                                         const std::optional<QString>& name) {
    if (!name || name->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return bestByName<Counterparty>(customers(counterparties), *name,
                                    [](const Counterparty& cp) { return cp.name; });
}

} // namespace AIMatch
