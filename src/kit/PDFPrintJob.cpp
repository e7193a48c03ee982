/*
 * Loads a PDF from memory, works out which of its pages the printer's settings ask for, and sends
 * them one of three ways. A file gets PDF bytes, a queue known to CUPS gets the same bytes as a
 * job, and what remains is painted page by page as images. Failures come back as text for the
 * user, while a job that was accepted but waits leaves a notice. The static entry point runs the
 * dialog, then one job, then shows whichever message resulted.
 */
#include "kit/PDFPrintJob.h"

#include "documents/PdfPages.h"
#include "kit/CupsJob.h"
#include "kit/Dialogs.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// A printer CUPS does not know gets each page as an image at its own resolution, up to this:
// finer than any office printer's dots, and a page still fits in memory.
constexpr int kMaxDotsPerInch = 600;

// QSaveFile replaces the target only on commit, so a failed or short write leaves an earlier file
// of that name as it was.
bool writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// QPageSize is given upright and the orientation carries the turn: 842 × 595 becomes 595 × 842
// with Landscape. A square page counts as portrait. The fuzzy match lets sizes slightly off a
// standard paper still count as that paper.
QPageLayout layoutFor(const QSizeF& points) {
    const bool landscape = points.width() > points.height();
    const QSizeF portrait = landscape ? points.transposed() : points;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// The paper a job asks for: the document's own, unless the user chose another in the print dialog.
// The dialog starts from the queue's default paper, so a paper that is neither was chosen.
QPageSize paperFor(const QPrinter& printer, const QPageSize& document) {
    // For an A4 document and a queue defaulting to Letter, A5 in the dialog gives A5, but Letter
    // gives A4, since it may simply have been left there.
    const QPageSize chosen = printer.pageLayout().pageSize();
    const QPageSize queueDefault = QPrinterInfo(printer).defaultPageSize();
    if (chosen.isValid() && !chosen.isEquivalentTo(document) &&
        !(queueDefault.isValid() && chosen.isEquivalentTo(queueDefault))) {
        return chosen;
    }
    return document;
}

QString pagesText(const QList<QPageRanges::Range>& ranges) {
    QStringList parts;
    for (const QPageRanges::Range& range : ranges) {
        parts << (range.from == range.to ? QString::number(range.from)
                                         : QStringLiteral("%1–%2").arg(range.from).arg(range.to));
    }
    return parts.join(QStringLiteral(", "));
}

// An empty result means no restriction, which chosenPages reads as the whole document. Ranges are
// 1-based. A printer with only from and to set gives one range, and a `to` below `from` is raised
// to it: 3 and 0 become 3–3.
QList<QPageRanges::Range> chosenRanges(const QPrinter& printer) {
    if (printer.printRange() != QPrinter::PageRange) {
        return {};
    }
    QList<QPageRanges::Range> ranges = printer.pageRanges().toRangeList();
    if (ranges.isEmpty() && printer.fromPage() > 0) {
        ranges.append({printer.fromPage(), std::max(printer.fromPage(), printer.toPage())});
    }
    return ranges;
}

} // namespace

// The buffer points into m_data and the document reads from the buffer, so m_data must stay
// unchanged while the job lives. The members' declaration order matters too: the document is
// destroyed before the buffer, and the buffer before the data.
PDFPrintJob::PDFPrintJob(const QByteArray& data, const QString& title)
    : m_data(data)
    , m_title(title)
    , m_buffer(&m_data) {
    // Only PDF data goes to the reader: it loses memory on anything else.
    if (!m_data.startsWith("%PDF-")) {
        return;
    }
    m_buffer.open(QIODevice::ReadOnly);
    m_document.load(&m_buffer);
}

// Data refused by the constructor was never loaded, so the status is not Ready and print() stops
// with a message.
bool PDFPrintJob::readable() const {
    return m_document.status() == QPdfDocument::Status::Ready && m_document.pageCount() > 0;
}

int PDFPrintJob::pageCount() const {
    return readable() ? m_document.pageCount() : 0;
}

QSizeF PDFPrintJob::pageSize(int index) const {
    if (readable() && index >= 0 && index < m_document.pageCount()) {
        return m_document.pagePointSize(index);
    }
    return {595.0, 842.0};
}

QList<int> PDFPrintJob::chosenPages(const QPrinter& printer) const {
    const int count = pageCount();
    const QList<QPageRanges::Range> ranges = chosenRanges(printer);
    QList<int> pages;
    if (ranges.isEmpty()) {
        for (int page = 0; page < count; ++page) {
            pages << page;
        }
        return pages;
    }
    // The ranges come merged and in order; a page of two ranges is still taken once.
    for (const QPageRanges::Range& range : ranges) {
        // In a document of 5 pages, ranges 2–3 and 5–9 give indices 1, 2 and 4. Comparing with the
        // last index taken is enough to drop repeats because the pages ascend.
        for (int page = std::max(range.from, 1); page <= std::min(range.to, count); ++page) {
            if (pages.isEmpty() || pages.last() < page - 1) {
                pages << page - 1;
            }
        }
    }
    return pages;
}

std::optional<QString> PDFPrintJob::print(QPrinter& printer) {
    // A job can be printed again, and the notice of an earlier print must not be shown for this
    // one.
    m_notice.reset();
    if (!readable()) {
        return QStringLiteral("Документ не удалось подготовить к печати.");
    }
    const QList<int> pages = chosenPages(printer);
    // A readable document has at least one page, so this happens only when the chosen ranges lie
    // wholly outside it. Past this point pages.first() is valid.
    if (pages.isEmpty()) {
        return QStringLiteral("В документе %1 стр., страниц %2 в нём нет.")
            .arg(pageCount())
            .arg(pagesText(chosenRanges(printer)));
    }
    // The whole document goes out as its original bytes. If selecting pages yields nothing, a file
    // or a known queue falls through to printImages instead.
    const std::optional<QByteArray> chosen =
        pages.size() == pageCount() ? std::optional<QByteArray>(m_data) : PdfPages::select(m_data, pages);
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    if (toFile && chosen) {
        // The copies are written into the file itself, as no printer will repeat its pages later.
        const int copies = std::max(printer.copyCount(), 1);
        const std::optional<QByteArray> copied =
            copies == 1 ? chosen : PdfPages::copies(*chosen, copies, printer.collateCopies());
        if (!copied || !writeFile(printer.outputFileName(), *copied)) {
            return QStringLiteral("Не удалось записать файл «%1».").arg(printer.outputFileName());
        }
        return std::nullopt;
    }
    const QString printerName = printer.printerName();
    if (!toFile && printer.outputFormat() == QPrinter::NativeFormat && !printerName.isEmpty()) {
        // A name CUPS does not list is an error only when its server answers; otherwise the images
        // at the end are the remaining way to print.
        if (!CupsJob::isDestination(printerName)) {
            // A printer the running CUPS does not know gets nothing, not even pictures of the pages.
            if (CupsJob::serverAnswers()) {
                return CupsJob::notFound(printerName);
            }
        } else if (chosen) {
            const QPageLayout layout = printer.pageLayout();
            // One paper serves the whole job, taken from the first chosen page, while the
            // orientation comes from the printer's settings.
            const QPageSize paper = paperFor(printer, layoutFor(pageSize(pages.first())).pageSize());
            const std::optional<QString> failure =
                CupsJob::submit(printerName, m_title, *chosen,
                                {printer.copyCount(), printer.collateCopies(), printer.duplex(), paper,
                                 layout.orientation() == QPageLayout::Landscape});
            // A stopped printer is no failure: the job was accepted and waits in the queue, so
            // only a notice is set.
            if (!failure && CupsJob::isStopped(printerName)) {
                m_notice = CupsJob::heldInQueue(printerName);
            }
            return failure;
        }
    }
    return printImages(printer, pages);
}

QSize PDFPrintJob::imageSize(const QSizeF& points, int resolution) {
    const int dpi = std::min(resolution, kMaxDotsPerInch);
    // Points are 1/72 inch: 595 × 842 at 600 dpi gives 4958 × 7017 pixels, and a 1200 dpi printer
    // gets the same size.
    return (points * dpi / 72.0).toSize();
}

std::optional<QString> PDFPrintJob::printImages(QPrinter& printer, const QList<int>& pages) {
    QString failed = QStringLiteral("Принтер не принял документ.");
    if (!printer.outputFileName().isEmpty()) {
        failed = QStringLiteral("Не удалось записать файл «%1».").arg(printer.outputFileName());
    } else if (!printer.printerName().isEmpty()) {
        failed = QStringLiteral("Принтер «%1» не принял документ.").arg(printer.printerName());
    }
    // Only the chosen pages are drawn: the printer must not pick a range from them again.
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPageRanges(QPageRanges());
    printer.setDocName(m_title);
    // Full page puts the origin at the paper's corner instead of the printable area's, matching
    // the full rectangle the images are drawn into.
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(pageSize(pages.first())));
    QPainter painter;
    if (!painter.begin(&printer)) {
        return failed;
    }
    for (int page : pages) {
        // begin() has already started the first page. For later ones the layout is set before
        // newPage(), since it takes effect on the page that follows.
        if (page != pages.first()) {
            printer.setPageLayout(layoutFor(pageSize(page)));
            printer.newPage();
        }
        const QImage image = m_document.render(page, imageSize(pageSize(page), printer.resolution()));
        // The target is measured at the printer's real resolution, so an image capped at 600 dpi
        // is stretched to fill the page.
        painter.drawImage(QRectF(QPointF(), printer.pageLayout().fullRectPixels(printer.resolution()).size()),
                          image);
    }
    if (!painter.end()) {
        return failed;
    }
    // Qt's engine hands the pages to CUPS in this thread and says nothing of how it went: the
    // request's own status tells.
    if (printer.outputFormat() == QPrinter::NativeFormat && !CupsJob::lastRequestDone()) {
        return failed;
    }
    return std::nullopt;
}

bool PDFPrintJob::present(QWidget* parent, const QByteArray& data, const QString& title,
                          const std::optional<QPageLayout>& layout) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    if (layout) {
        printer.setPageLayout(*layout);
    }
    if (!Dialogs::current().choosePrinter(parent, printer)) {
        return false;
    }
    // The PDF is read only after the dialog was accepted. A cancelled dialog returns false without
    // a message, so the caller cannot tell it from a failure.
    PDFPrintJob job(data, title);
    const std::optional<QString> failure = job.print(printer);
    if (!failure) {
        if (job.notice()) {
            const QString heading = QStringLiteral("Печать");
            Dialogs::current().showMessage(parent,
                                           {QMessageBox::Information, heading, *job.notice(), QString()});
        }
        return true;
    }
    const QString heading = QStringLiteral("Не удалось напечатать");
    Dialogs::current().showMessage(parent, {QMessageBox::Warning, heading, heading, *failure});
    return false;
}
