/*
 * Renders every invoice and its TORG-12 note, reads the words back with their boxes and reports
 * what landed in the wrong place. run() orders the invoices and adds up the findings of
 * checkInvoice() and checkNote(), which both turn their PDF into a TextLayer first. Cell texts are
 * located with search() and compared with column edges built from InvoicePDF's own widths, while
 * overprints() compares the word boxes with each other and with the stroked lines from PdfPages.
 * Findings go out through the print callback, and their number decides the return value.
 */
#include "documents/PDFAudit.h"

#include "documents/DocumentData.h"
#include "documents/PdfPages.h"
#include "documents/Torg12PDF.h"
#include "model/DisplayText.h"

#include <algorithm>
#include <array>
#include <memory>

#include <poppler-document.h>
#include <poppler-page.h>

namespace PDFAudit {
namespace {

constexpr double kTolerance = 1.5;

using Edges = std::array<double, 7>;

// A running sum of the widths from the left margin: column c lies between edges[c] and edges[c +
// 1]. The seven edges have room for six columns, so Edges must grow together with InvoicePDF's
// table, or the loop would write past its end.
Edges columnEdges(const Invoice& invoice) {
    const InvoicePDF::TableColumns widths = InvoicePDF::tableColumns(invoice, InvoicePDF::kTextWidth);
    Edges edges{};
    edges[0] = InvoicePDF::kMarginLeft;
    for (size_t c = 0; c < widths.size(); ++c)
        edges[c + 1] = edges[c] + widths[c];
    return edges;
}

QString span(double left, double right) {
    return QString::asprintf("%.1f-%.1f", left, right);
}

QString matchList(const QList<Match>& matches) {
    QStringList texts;
    for (const Match& match : matches) {
        QStringList pages;
        for (const auto& [page, box] : match.pages)
            pages << QStringLiteral("x:") + span(box.left(), box.right());
        texts << pages.join(QLatin1Char(','));
    }
    return texts.join(QStringLiteral(" | "));
}

// The longest space-separated word of a name, the first among equally long ones.
QString longestWord(const QString& name) {
    QString longest;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.size() > longest.size())
            longest = word;
    }
    return longest;
}

// Checks the lines of one invoice against one text layer. It holds references only, so the layer,
// number, edges and callback must outlive it.
struct InvoiceCheck {
    const TextLayer& layer;
    const QString& number;
    const Edges& edges;
    const std::function<void(const QString&)>& print;
    // A text met again (a unit, a quantity of 1) is looked up once.
    QHash<QString, QList<Match>> found = {};
    int problems = 0;

    // The returned reference points into the hash, and a later insertion can move the entries, so
    // use it up before the next call. An empty result is cached as well.
    const QList<Match>& matchesOf(const QString& text) {
        auto at = found.constFind(text);
        if (at == found.constEnd())
            at = found.insert(text, search(layer, text));
        return *at;
    }

    void cell(const QString& text, size_t column) {
        const QList<Match>& matches = matchesOf(text);
        // False for an empty list too, so a text that is not found at all counts as a problem.
        if (insideColumn(matches, edges[column], edges[column + 1]))
            return;
        const QString place = matches.isEmpty() ? QStringLiteral("(не найдено)")
                                                : QStringLiteral("найден: ") + matchList(matches);
        print(QStringLiteral("№") + number + QStringLiteral(": «") + text +
              QStringLiteral("» вне колонки [") + span(edges[column], edges[column + 1]) +
              QStringLiteral("] ") + place);
        ++problems;
    }

    void nameWord(const QString& name) {
        const QString word = longestWord(name);
        if (word.isEmpty())
            return;
        const QList<Match>& matches = matchesOf(word);
        // Unlike in cell(), a word that is not found passes silently. It is reported only when it
        // was found and no occurrence fits the name column, between edges[1] and edges[2].
        if (matches.isEmpty() || insideColumn(matches, edges[1], edges[2]))
            return;
        print(QStringLiteral("№") + number + QStringLiteral(": слово «") + word +
              QStringLiteral("» за границами колонки имени [") + span(edges[1], edges[2]) +
              QStringLiteral("] ") + matchList(matches) + QStringLiteral(")"));
        ++problems;
    }
};

constexpr double kOverlapShare = 0.25;
constexpr double kRuleMargin = 0.15;

// The length two intervals share, negative when they lie apart: 0 to 10 and 8 to 20 give 2, while
// 0 to 5 and 8 to 20 give -3.
double overlap(double from1, double to1, double from2, double to2) {
    return std::min(to1, to2) - std::max(from1, from2);
}

bool crosses(const QLineF& line, const QRectF& box) {
    const double margin = kRuleMargin * box.height();
    if (std::abs(line.dy()) < 0.01) {
        return line.y1() > box.top() + margin && line.y1() < box.bottom() - margin &&
               overlap(std::min(line.x1(), line.x2()), std::max(line.x1(), line.x2()), box.left(),
                       box.right()) > 0.5;
    }
    if (std::abs(line.dx()) < 0.01) {
        // A vertical line must stand more than half a point inside both sides, so a border along
        // the edge of a word does not count.
        return line.x1() > box.left() + 0.5 && line.x1() < box.right() - 0.5 &&
               overlap(std::min(line.y1(), line.y2()), std::max(line.y1(), line.y2()), box.top() + margin,
                       box.bottom() - margin) > 0;
    }
    return false;
}

QString quoted(const QString& text) {
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// What the PDF shows over its own text, each finding prefixed with `what`.
int checkOverprint(const QByteArray& pdf, const TextLayer& layer, const QString& what,
                   const std::function<void(const QString&)>& print) {
    // If strokedLines() gives no result, the list is empty and only words printed over words can
    // be found.
    const QStringList found = overprints(layer, PdfPages::strokedLines(pdf).value_or(QList<QList<QLineF>>{}));
    for (const QString& line : found)
        print(what + QStringLiteral(": ") + line);
    return int(found.size());
}

// The texts the render cut at their boxes, each prefixed with `what`.
int checkCut(const QList<InvoicePDF::CutText>& cut, const QString& what,
             const std::function<void(const QString&)>& print) {
    for (const InvoicePDF::CutText& text : cut) {
        print(what + QStringLiteral(": текст поля ") + quoted(text.field) +
              QStringLiteral(" не поместился и обрезан: ") + quoted(text.text));
    }
    return int(cut.size());
}

int checkNote(const AppData& data, const Invoice& invoice, const std::function<void(const QString&)>& print) {
    const QString what = QStringLiteral("№") + invoice.number + QStringLiteral(" ТОРГ-12");
    const InvoicePDF::DrawnDocument note =
        Torg12PDF::render(invoice, data.organizationFor(invoice.organizationId),
                          DocumentData::buyerOf(data, invoice), data.settings, invoice.torg12);
    const TextLayer layer = readText(note.pdf);
    // An unreadable PDF counts as one problem and ends the check of this document, as there are no
    // boxes to compare.
    if (!layer.readable) {
        print(what + QStringLiteral(": PDF не открылся"));
        return 1;
    }
    return checkCut(note.cut, what, print) + checkOverprint(note.pdf, layer, what, print);
}

int checkInvoice(const AppData& data, const Invoice& invoice, const InvoicePDF::OverlayImages& images,
                 const std::function<void(const QString&)>& print) {
    const Edges edges = columnEdges(invoice);
    const InvoicePDF::RenderedInvoice rendered =
        InvoicePDF::render(invoice, data.organizationFor(invoice.organizationId), data.settings,
                           DocumentData::buyerOf(data, invoice), images);
    const QByteArray& pdf = rendered.pdf;
    const TextLayer layer = readText(pdf);
    if (!layer.readable) {
        print(QStringLiteral("№") + invoice.number + QStringLiteral(": PDF не открылся"));
        return 1;
    }
    InvoiceCheck check{layer, invoice.number, edges, print};
    for (const InvoiceLine& line : invoice.lines) {
        // An empty unit prints nothing, so there is nothing to look for.
        if (!line.unit.isEmpty())
            check.cell(line.unit, 3);
        // search() compares whole words exactly, so these formatters must give the same characters
        // as the rendered cells. A format changed on one side alone shows up as texts not found.
        check.cell(DisplayText::fmtNum(line.qty), 2);
        check.cell(DisplayText::fmtPrice(line.price), 4);
        check.cell(DisplayText::fmtMoney(line.amount()), 5);
        check.nameWord(line.name);
    }
    const QString what = QStringLiteral("№") + invoice.number;
    return check.problems + checkCut(rendered.cut, what, print) + checkOverprint(pdf, layer, what, print);
}

} // namespace

TextLayer readText(const QByteArray& pdf) {
    TextLayer layer;
    // poppler reads from the caller's bytes without copying them, so `pdf` must stay unchanged
    // while the document exists. The raw pointers poppler returns belong to the caller, hence the
    // unique_ptr here and for the pages.
    const std::unique_ptr<poppler::document> document(
        pdf.isEmpty() ? nullptr : poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    if (!document || document->is_locked() || document->pages() == 0) {
        return layer;
    }
    layer.readable = true;
    for (int page = 0; page < document->pages(); ++page) {
        const std::unique_ptr<poppler::page> read(document->create_page(page));
        // A page that cannot be created adds no words, but later pages keep their own index, which
        // overprints() also uses to pick the page's stroked lines.
        if (!read) {
            continue;
        }
        for (const poppler::text_box& box : read->text_list()) {
            const poppler::byte_array utf8 = box.text().to_utf8();
            const QString word = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            const poppler::rectf r = box.bbox();
            // Recorded before the append, while size() is still the index the new word is about to
            // get.
            layer.places[word].append(layer.words.size());
            layer.words.append(Word{page, word, QRectF(r.left(), r.top(), r.width(), r.height())});
        }
    }
    return layer;
}

namespace {

// The occurrences of the needle's words, consecutive on one page.
QList<Match> searchWhole(const TextLayer& layer, const QStringList& needle) {
    // The candidates are the places of the needle's rarest word.
    const QList<qsizetype>* fewest = nullptr;
    // The position of the rarest word within the needle. For "10 шт" with "шт" the rarer word, the
    // anchor is 1, and a "шт" at place 57 is tested from word 56 on.
    qsizetype anchor = 0;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const auto places = layer.places.constFind(needle[i]);
        // One word missing from the layer rules out the whole text.
        if (places == layer.places.constEnd())
            return {};
        if (!fewest || places->size() < fewest->size()) {
            fewest = &*places;
            anchor = i;
        }
    }
    QList<Match> matches;
    if (!fewest)
        return matches;
    for (const qsizetype place : *fewest) {
        const qsizetype first = place - anchor;
        // Near either end of the word list the needle could reach past it, so such candidates are
        // dropped before any indexing.
        if (first < 0 || first + needle.size() > layer.words.size())
            continue;
        const int page = layer.words[first].page;
        QRectF united;
        qsizetype k = 0;
        for (; k < needle.size(); ++k) {
            const Word& word = layer.words[first + k];
            // The words of all pages stand in one list, so the page test keeps a match from
            // running over a page break.
            if (word.page != page || word.text != needle[k])
                break;
            united = united.isNull() ? word.box : united.united(word.box);
        }
        if (k == needle.size())
            matches.append(Match{{{page, united}}});
    }
    return matches;
}

// Where a word may wrap: after each hyphen that has a character before it and one after it.
QList<qsizetype> hyphenBreaks(const QString& word) {
    QList<qsizetype> breaks;
    // A break is the index just after the hyphen: in "Северо-Западный" the hyphen is at 6 and the
    // break at 7. The loop bounds leave out a hyphen at either end, and of several in a row only
    // the first gives a break.
    for (qsizetype i = 1; i + 1 < word.size(); ++i) {
        if (word[i] == QLatin1Char('-') && word[i - 1] != QLatin1Char('-'))
            breaks << i + 1;
    }
    return breaks;
}

// Whether `next` begins the line after `word`'s: below it by about a line, and starting left of
// where `word` ends.
bool onNextLine(const Word& word, const Word& next) {
    // For a word with its top at 100 and a height of 10, the next piece's top must lie between 105
    // and 115.
    const double height = word.box.height();
    return next.page == word.page && next.box.top() > word.box.top() + 0.5 * height &&
           next.box.top() < word.box.bottom() + 0.5 * height && next.box.left() < word.box.right();
}

// The wrapped word so far: up to `from`, its last piece `last`, all its pieces within `united`.
struct WrappedSoFar {
    qsizetype from = 0;
    // Null until the first piece is placed, which is how searchWrapped() knows its starting call.
    // It points into the layer's word list.
    const Word* last = nullptr;
    QRectF united;
};

// Adds the occurrences of `word` wrapped at some of its `breaks`, its pieces on consecutive lines,
// that go on from `soFar`.
void searchWrapped(const TextLayer& layer, const QString& word, const QList<qsizetype>& breaks,
                   const WrappedSoFar& soFar, QList<Match>& matches) {
    // Only breaks past `from` are used, so each piece is non-empty and the recursion ends. "а-б-в"
    // has breaks 2 and 4: the first piece may end at either, and after one ending at 2 the next
    // ends at 4 or at 5, the word's size. Leaving the word's end out for the first piece keeps an
    // unwrapped word, already matched by searchWhole(), from being found twice.
    QList<qsizetype> ends;
    for (const qsizetype at : breaks) {
        if (at > soFar.from)
            ends << at;
    }
    // The first piece ends at a break; a later one may end the word.
    if (soFar.last)
        ends << word.size();
    for (const qsizetype end : ends) {
        for (const qsizetype place : layer.places.value(word.mid(soFar.from, end - soFar.from))) {
            // A reference into the layer, which does not change during the search, so its address
            // can be handed down the recursion.
            const Word& piece = layer.words[place];
            if (soFar.last && !onNextLine(*soFar.last, piece))
                continue;
            const QRectF united = soFar.last ? soFar.united.united(piece.box) : piece.box;
            if (end == word.size())
                matches.append(Match{{{piece.page, united}}});
            else
                searchWrapped(layer, word, breaks, {end, &piece, united}, matches);
        }
    }
}

} // namespace

QList<Match> search(const TextLayer& layer, const QString& text) {
    // "1 234,50" becomes the two words "1" and "234,50", whichever kind of space it holds. A blank
    // text gives an empty needle and so no matches.
    const QStringList needle =
        QString(text).replace(QChar(0x00A0), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<Match> matches = searchWhole(layer, needle);
    // A word may also stand wrapped at a hyphen, its pieces on consecutive lines.
    if (needle.size() == 1)
        searchWrapped(layer, needle.first(), hyphenBreaks(needle.first()), {}, matches);
    return matches;
}

QStringList overprints(const TextLayer& layer, const QList<QList<QLineF>>& lines) {
    QStringList found;
    for (qsizetype i = 0; i < layer.words.size(); ++i) {
        const Word& word = layer.words[i];
        const QString page = QStringLiteral("стр. ") + QString::number(word.page + 1) + QStringLiteral(": ");
        // Starting at i + 1 reports each pair once. Stopping at the first word of another page
        // relies on the words being stored page by page.
        for (qsizetype j = i + 1; j < layer.words.size() && layer.words[j].page == word.page; ++j) {
            const QRectF& other = layer.words[j].box;
            // Boxes 10 and 6 high must share more than 1.5 points of height, so tightly set lines
            // whose boxes barely touch are not reported.
            if (overlap(word.box.left(), word.box.right(), other.left(), other.right()) > 0.5 &&
                overlap(word.box.top(), word.box.bottom(), other.top(), other.bottom()) >
                    kOverlapShare * std::min(word.box.height(), other.height())) {
                found << page + quoted(word.text) + QStringLiteral(" напечатано поверх ") +
                             quoted(layer.words[j].text);
            }
        }
        // value() gives an empty list for a page without an entry. A word gets at most one finding
        // here, however many lines cross it.
        const QList<QLineF> pageLines = lines.value(word.page);
        if (std::any_of(pageLines.begin(), pageLines.end(),
                        [&](const QLineF& line) { return crosses(line, word.box); }))
            found << page + QStringLiteral("линия проходит через ") + quoted(word.text);
    }
    return found;
}

// One occurrence in place is enough, even when the same text also stands elsewhere on the invoice,
// as a quantity of 1 easily may. An empty list gives false.
bool insideColumn(const QList<Match>& matches, double left, double right) {
    for (const Match& match : matches) {
        for (const auto& page : match.pages) {
            if (page.second.left() >= left - kTolerance && page.second.right() <= right + kTolerance)
                return true;
        }
    }
    return false;
}

int run(const AppData& data, const InvoicePDF::OverlayImages& images,
        const std::function<void(const QString&)>& print) {
    // Sorting a copy leaves the caller's data as it is. Comparing lengths first puts "9" before
    // "10", which a plain string comparison would reverse; equal numbers keep their order from the
    // data.
    QList<Invoice> invoices = data.invoices;
    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) {
        if (a.number.size() != b.number.size())
            return a.number.size() < b.number.size();
        return a.number < b.number;
    });
    const InvoicePDF::OverlayImages withoutLogo{images.stamp, images.signature, {}};
    int problems = 0;
    for (const Invoice& invoice : invoices)
        problems += checkInvoice(data, invoice, withoutLogo, print) + checkNote(data, invoice, print);
    if (problems > 0) {
        print(QStringLiteral("Проблем: ") + QString::number(problems));
        return 1;
    }
    print(QStringLiteral("OK: все ячейки в границах колонок (") + QString::number(data.invoices.size()) +
          QStringLiteral(" счетов)"));
    return 0;
}

} // namespace PDFAudit
