#include "documents/PdfPages.h"

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <algorithm>
#include <limits>

namespace PdfPages {
namespace {

constexpr qint64 kMaxObjectNumber = 8'000'000;

struct Ref {
    int number = 0;
    int generation = 0;
};

struct Entry {
    qint64 offset = 0;
    int generation = 0;
    qint64 end = 0; // where the next object or the cross-reference table begins
};

struct Layout {
    QMap<int, Entry> objects; // the objects in use, by number
    qint64 xrefOffset = 0;
    QString trailer;
};

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

void skipSpace(QByteArrayView data, qsizetype& pos) {
    while (pos < data.size() && isSpace(data[pos]))
        ++pos;
}

bool startsAt(QByteArrayView data, qsizetype pos, QByteArrayView word) {
    return pos >= 0 && pos <= data.size() && data.sliced(pos).startsWith(word);
}

std::optional<qint64> readNumber(QByteArrayView data, qsizetype& pos) {
    skipSpace(data, pos);
    const qsizetype start = pos;
    qint64 value = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (data[pos] - '0');
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return value;
}

// The dictionary "<< … >>" that starts at `pos`, nested ones included.
std::optional<QByteArrayView> readDictionary(QByteArrayView data, qsizetype pos) {
    skipSpace(data, pos);
    if (!startsAt(data, pos, "<<"))
        return std::nullopt;
    int depth = 0;
    for (qsizetype i = pos; i + 1 < data.size(); ++i) {
        if (data[i] == '<' && data[i + 1] == '<') {
            ++depth;
            ++i;
        } else if (data[i] == '>' && data[i + 1] == '>') {
            ++i;
            if (--depth == 0)
                return data.sliced(pos, i + 1 - pos);
        }
    }
    return std::nullopt;
}

bool readTable(QByteArrayView pdf, qsizetype& pos, Layout& layout) {
    for (;;) {
        skipSpace(pdf, pos);
        if (startsAt(pdf, pos, "trailer")) {
            pos += 7;
            return true;
        }
        const std::optional<qint64> start = readNumber(pdf, pos);
        const std::optional<qint64> count = readNumber(pdf, pos);
        // Every entry takes 20 bytes, so the count is bounded by the file.
        if (!start || !count || *start + *count > kMaxObjectNumber || *count > pdf.size() / 18)
            return false;
        for (qint64 i = 0; i < *count; ++i) {
            const std::optional<qint64> offset = readNumber(pdf, pos);
            const std::optional<qint64> generation = readNumber(pdf, pos);
            skipSpace(pdf, pos);
            if (!offset || !generation || *generation > 65535 || pos >= pdf.size())
                return false;
            const char kind = pdf[pos++];
            if (kind == 'n') {
                if (*offset >= layout.xrefOffset)
                    return false;
                layout.objects.insert(int(*start + i), Entry{*offset, int(*generation), 0});
            } else if (kind != 'f') {
                return false;
            }
        }
    }
}

std::optional<Layout> readLayout(QByteArrayView pdf) {
    const qsizetype at = pdf.lastIndexOf(QByteArrayView("startxref"));
    if (at < 0 || at < pdf.size() - 1024)
        return std::nullopt;
    qsizetype pos = at + 9;
    const std::optional<qint64> xref = readNumber(pdf, pos);
    // A cross-reference stream (or anything else) is not the plain layout.
    if (!xref || *xref >= pdf.size() || !startsAt(pdf, *xref, "xref"))
        return std::nullopt;
    Layout layout;
    layout.xrefOffset = *xref;
    pos = *xref + 4;
    if (!readTable(pdf, pos, layout))
        return std::nullopt;
    const std::optional<QByteArrayView> trailer = readDictionary(pdf, pos);
    if (!trailer || layout.objects.isEmpty())
        return std::nullopt;
    layout.trailer = QString::fromLatin1(*trailer);

    QList<qint64> starts;
    for (const Entry& entry : std::as_const(layout.objects))
        starts.append(entry.offset);
    std::sort(starts.begin(), starts.end());
    for (auto it = layout.objects.begin(); it != layout.objects.end(); ++it) {
        const auto next = std::upper_bound(starts.cbegin(), starts.cend(), it->offset);
        it->end = next == starts.cend() ? layout.xrefOffset : *next;
        qsizetype p = it->offset;
        const std::optional<qint64> number = readNumber(pdf, p);
        const std::optional<qint64> generation = readNumber(pdf, p);
        skipSpace(pdf, p);
        if (number != it.key() || generation != it->generation || !startsAt(pdf, p, "obj"))
            return std::nullopt;
    }
    return layout;
}

// The object's text before its stream data (or up to "endobj"): where its references are.
QString headOf(QByteArrayView pdf, const Entry& entry) {
    const QByteArrayView object = pdf.sliced(entry.offset, entry.end - entry.offset);
    qsizetype from = object.indexOf(QByteArrayView("obj")) + 3;
    qsizetype end = object.indexOf(QByteArrayView("endobj"), from);
    if (end < 0)
        end = object.size();
    for (qsizetype s = object.indexOf(QByteArrayView("stream"), from); s >= 0 && s < end;
         s = object.indexOf(QByteArrayView("stream"), s + 6)) {
        qsizetype before = s;
        while (before > from && isSpace(object[before - 1]))
            --before;
        if (before >= from + 2 && object.sliced(before - 2, 2) == QByteArrayView(">>")) {
            end = s;
            break;
        }
    }
    return QString::fromLatin1(object.sliced(from, end - from));
}

QList<Ref> refsIn(const QString& text) {
    static const QRegularExpression ref(QStringLiteral("(\\d{1,7})\\s+(\\d{1,5})\\s+R(?![A-Za-z0-9])"));
    QList<Ref> refs;
    for (const QRegularExpressionMatch& match : ref.globalMatch(text))
        refs.append({match.captured(1).toInt(), match.captured(2).toInt()});
    return refs;
}

std::optional<Ref> namedRef(const QString& dictionary, const QString& key) {
    const QRegularExpression pattern(QLatin1Char('/') + key +
                                     QStringLiteral("\\s+(\\d{1,7})\\s+(\\d{1,5})\\s+R"));
    const QRegularExpressionMatch match = pattern.match(dictionary);
    if (!match.hasMatch())
        return std::nullopt;
    return Ref{match.captured(1).toInt(), match.captured(2).toInt()};
}

QByteArray entryLine(qint64 offset, int generation, char kind) {
    return QByteArray::number(offset).rightJustified(10, '0') + ' ' +
           QByteArray::number(generation).rightJustified(5, '0') + ' ' + kind + " \n";
}

} // namespace

std::optional<QByteArray> extract(const QByteArray& data, int first, int last) {
    const QByteArrayView pdf(data);
    const std::optional<Layout> layout = readLayout(pdf);
    if (!layout || first < 0 || last < first)
        return std::nullopt;
    static const QRegularExpression unplain(QStringLiteral("/(Prev|Encrypt|XRefStm)(?![A-Za-z])"));
    if (unplain.match(layout->trailer).hasMatch())
        return std::nullopt;
    const std::optional<Ref> root = namedRef(layout->trailer, QStringLiteral("Root"));
    if (!root || !layout->objects.contains(root->number))
        return std::nullopt;
    const std::optional<Ref> pages =
        namedRef(headOf(pdf, layout->objects[root->number]), QStringLiteral("Pages"));
    if (!pages || !layout->objects.contains(pages->number))
        return std::nullopt;

    // The page tree's root, with only the chosen kids.
    const QString tree = headOf(pdf, layout->objects[pages->number]).trimmed();
    static const QRegularExpression kidsPattern(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]"));
    static const QRegularExpression countPattern(QStringLiteral("/Count\\s+\\d+"));
    static const QRegularExpression leafPattern(QStringLiteral("/Type\\s*/Page(?![A-Za-z])"));
    const QRegularExpressionMatch kidsMatch = kidsPattern.match(tree);
    if (!kidsMatch.hasMatch() || !countPattern.match(tree).hasMatch())
        return std::nullopt;
    const QList<Ref> kids = refsIn(kidsMatch.captured(1));
    if (last >= kids.size())
        return std::nullopt;
    QString chosen;
    for (const Ref& kid : kids) {
        if (!layout->objects.contains(kid.number) ||
            !leafPattern.match(headOf(pdf, layout->objects[kid.number])).hasMatch())
            return std::nullopt;
    }
    for (int i = first; i <= last; ++i)
        chosen += QStringLiteral(" %1 %2 R").arg(kids[i].number).arg(kids[i].generation);
    QString newTree = tree;
    newTree.replace(kidsMatch.capturedStart(), kidsMatch.capturedLength(),
                    QStringLiteral("/Kids [") + chosen + QStringLiteral(" ]"));
    newTree.replace(countPattern, QStringLiteral("/Count %1").arg(last - first + 1));

    // Every object the catalogue, the document information and the chosen pages reach.
    const std::optional<Ref> info = namedRef(layout->trailer, QStringLiteral("Info"));
    QList<int> queue{root->number};
    if (info && layout->objects.contains(info->number))
        queue.append(info->number);
    QSet<int> kept(queue.cbegin(), queue.cend());
    while (!queue.isEmpty()) {
        const int number = queue.takeLast();
        const QString head = number == pages->number ? newTree : headOf(pdf, layout->objects[number]);
        for (const Ref& ref : refsIn(head)) {
            if (layout->objects.contains(ref.number) && !kept.contains(ref.number)) {
                kept.insert(ref.number);
                queue.append(ref.number);
            }
        }
    }

    QList<int> numbers(kept.cbegin(), kept.cend());
    std::sort(numbers.begin(), numbers.end());
    qint64 firstObject = layout->xrefOffset;
    for (const Entry& entry : std::as_const(layout->objects))
        firstObject = std::min(firstObject, entry.offset);
    QByteArray out = data.left(firstObject);
    QMap<int, qint64> offsets;
    for (int number : numbers) {
        const Entry& entry = layout->objects[number];
        offsets.insert(number, out.size());
        if (number == pages->number) {
            out += QByteArray::number(number) + ' ' + QByteArray::number(entry.generation) + " obj\n" +
                   newTree.toLatin1() + "\nendobj\n";
        } else {
            out += data.mid(entry.offset, entry.end - entry.offset);
            if (!out.endsWith('\n'))
                out += '\n';
        }
    }
    const int size = layout->objects.lastKey() + 1;
    const qint64 xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + '\n';
    out += entryLine(0, 65535, 'f');
    for (int number = 1; number < size; ++number) {
        out += offsets.contains(number) ? entryLine(offsets[number], layout->objects[number].generation, 'n')
                                        : entryLine(0, 65535, 'f');
    }
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root->number) +
           ' ' + QByteArray::number(root->generation) + " R";
    if (info && kept.contains(info->number))
        out +=
            " /Info " + QByteArray::number(info->number) + ' ' + QByteArray::number(info->generation) + " R";
    static const QRegularExpression idPattern(QStringLiteral("/ID\\s*\\[[^\\]]*\\]"));
    const QRegularExpressionMatch id = idPattern.match(layout->trailer);
    if (id.hasMatch())
        out += ' ' + id.captured().toLatin1();
    out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace PdfPages
