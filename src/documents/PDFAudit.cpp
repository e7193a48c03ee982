#include "documents/PDFAudit.h"

#include "documents/DocumentData.h"
#include "model/DisplayText.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>

#include <algorithm>
#include <array>

namespace PDFAudit {
namespace {

constexpr double kTolerance = 1.5;

using Edges = std::array<double, 7>;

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

struct InvoiceCheck {
    QPdfDocument& document;
    const QString& number;
    const Edges& edges;
    const std::function<void(const QString&)>& print;
    int problems = 0;

    void cell(const QString& text, size_t column) {
        const QList<Match> matches = search(document, text);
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
        const QList<Match> matches = search(document, word);
        if (matches.isEmpty() || insideColumn(matches, edges[1], edges[2]))
            return;
        print(QStringLiteral("№") + number + QStringLiteral(": слово «") + word +
              QStringLiteral("» за границами колонки имени [") + span(edges[1], edges[2]) +
              QStringLiteral("] ") + matchList(matches) + QStringLiteral(")"));
        ++problems;
    }
};

int checkInvoice(const AppData& data, const Invoice& invoice, const InvoicePDF::OverlayImages& images,
                 const std::function<void(const QString&)>& print) {
    const Edges edges = columnEdges(invoice);
    QBuffer buffer;
    buffer.setData(InvoicePDF::render(invoice, data.organizationFor(invoice.organizationId), data.settings,
                                      DocumentData::buyerOf(data, invoice), images)
                       .pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (buffer.data().isEmpty() || document.status() != QPdfDocument::Status::Ready ||
        document.pageCount() == 0) {
        print(QStringLiteral("№") + invoice.number + QStringLiteral(": PDF не открылся"));
        return 1;
    }
    InvoiceCheck check{document, invoice.number, edges, print};
    for (const InvoiceLine& line : invoice.lines) {
        // An empty unit prints nothing, so there is nothing to look for.
        if (!line.unit.isEmpty())
            check.cell(line.unit, 3);
        check.cell(DisplayText::fmtNum(line.qty), 2);
        check.cell(DisplayText::fmtPrice(line.price), 4);
        check.cell(DisplayText::fmtMoney(line.amount()), 5);
        check.nameWord(line.name);
    }
    return check.problems;
}

} // namespace

QList<Match> search(QPdfDocument& document, const QString& text) {
    QPdfSearchModel model;
    model.setDocument(&document);
    // The reader's text layer gives a no-break space as a plain space (grouped quantities).
    model.setSearchString(QString(text).replace(QChar(0x00A0), QLatin1Char(' ')));
    QList<Match> matches;
    for (int page = 0; page < document.pageCount(); ++page) {
        for (const QPdfLink& link : model.resultsOnPage(page)) {
            QRectF united;
            for (const QRectF& rect : link.rectangles())
                united = united.isNull() ? rect : united.united(rect);
            matches.append(Match{{{link.page(), united}}});
        }
    }
    return matches;
}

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
    QList<Invoice> invoices = data.invoices;
    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) {
        if (a.number.size() != b.number.size())
            return a.number.size() < b.number.size();
        return a.number < b.number;
    });
    const InvoicePDF::OverlayImages withoutLogo{images.stamp, images.signature, {}};
    int problems = 0;
    for (const Invoice& invoice : invoices)
        problems += checkInvoice(data, invoice, withoutLogo, print);
    if (problems > 0) {
        print(QStringLiteral("Проблем: ") + QString::number(problems));
        return 1;
    }
    print(QStringLiteral("OK: все ячейки в границах колонок (") + QString::number(data.invoices.size()) +
          QStringLiteral(" счетов)"));
    return 0;
}

} // namespace PDFAudit
