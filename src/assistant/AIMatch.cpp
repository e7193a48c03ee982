#include "assistant/AIMatch.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// The first request word that fits each name word: one that begins with it or that it begins
// with. The name words form a trie that each request word walks once, so a long request costs its
// length, not its length times the names.
class FirstFits {
public:
    FirstFits(const QList<QueryWord>& query, const QStringList& nameWords) {
        for (const QString& word : nameWords) {
            add(word);
        }
        for (const QueryWord& q : query) {
            walk(q);
        }
    }

    // The length in letters of the first request word that fits; none when no word fits.
    std::optional<qsizetype> lengthFor(const QString& nameWord) const {
        const auto it = m_index.constFind(nameWord);
        return it == m_index.cend() ? std::nullopt : m_fits[*it];
    }

private:
    struct Node {
        QHash<char16_t, qsizetype> children;
        qsizetype word = -1;  // the name word that ends here
        bool claimed = false; // every name word from here on has its fit
    };

    void add(const QString& word) {
        if (m_index.contains(word)) {
            return;
        }
        qsizetype n = 0;
        for (const QChar c : word) {
            const auto it = m_nodes[n].children.constFind(c.unicode());
            if (it != m_nodes[n].children.cend()) {
                n = *it;
                continue;
            }
            m_nodes.push_back({});
            m_nodes[n].children.insert(c.unicode(), qsizetype(m_nodes.size()) - 1);
            n = qsizetype(m_nodes.size()) - 1;
        }
        m_nodes[n].word = qsizetype(m_fits.size());
        m_index.insert(word, qsizetype(m_fits.size()));
        m_fits.push_back(std::nullopt);
    }

    void fit(qsizetype n, qsizetype length) {
        if (const qsizetype word = m_nodes[n].word; word >= 0 && !m_fits[word]) {
            m_fits[word] = length;
        }
    }

    // Name words the request word begins with, and, when the whole word is in the trie, every
    // name word that begins with it.
    void walk(const QueryWord& q) {
        qsizetype n = 0;
        for (const QChar c : q.text) {
            const auto it = m_nodes[n].children.constFind(c.unicode());
            if (it == m_nodes[n].children.cend()) {
                return;
            }
            n = *it;
            if (m_nodes[n].claimed) {
                return;
            }
            fit(n, q.length);
        }
        std::vector<qsizetype> below{n};
        while (!below.empty()) {
            const qsizetype m = below.back();
            below.pop_back();
            if (m_nodes[m].claimed) {
                continue;
            }
            m_nodes[m].claimed = true;
            fit(m, q.length);
            for (const qsizetype child : std::as_const(m_nodes[m].children)) {
                below.push_back(child);
            }
        }
    }

    std::vector<Node> m_nodes = std::vector<Node>(1);
    QHash<QString, qsizetype> m_index;
    std::vector<std::optional<qsizetype>> m_fits;
};

Score scoreName(const QStringList& significant, const FirstFits& fits) {
    Score score;
    for (const QString& w : significant) {
        if (const std::optional<qsizetype> length = fits.lengthFor(w)) {
            ++score.matched;
            score.distance += std::abs(AIMatch::wordLength(w) - *length);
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
    QList<std::pair<Counterparty, QStringList>> candidates;
    QStringList nameWords;
    for (const Counterparty& candidate : customers(counterparties)) {
        QStringList significant;
        for (const QString& w : words(candidate.name)) {
            if (wordLength(w) >= 4 && !isLegalForm(w)) {
                significant.append(w);
            }
        }
        if (!significant.isEmpty()) {
            nameWords += significant;
            candidates.append({candidate, significant});
        }
    }
    const FirstFits fits(queryWords(words(request)), nameWords);
    std::optional<Counterparty> best;
    Score bestScore;
    for (const auto& [candidate, significant] : candidates) {
        const Score score = scoreName(significant, fits);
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
