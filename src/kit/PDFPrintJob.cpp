#include "kit/PDFPrintJob.h"

#include "documents/PdfPages.h"
#include "kit/Dialogs.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace {

// A printer that is not a PDF file gets each page as an image at its own resolution, up to this:
// finer than any office printer's dots, and a page still fits in memory.
constexpr int kMaxDotsPerInch = 600;

bool writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

QPageLayout layoutFor(const QSizeF& points) {
    const bool landscape = points.width() > points.height();
    const QSizeF portrait = landscape ? points.transposed() : points;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

} // namespace

PDFPrintJob::PDFPrintJob(const QByteArray& data)
    : m_data(data)
    , m_buffer(&m_data) {
    // Only PDF data goes to the reader: it loses memory on anything else.
    if (!m_data.startsWith("%PDF-")) {
        return;
    }
    m_buffer.open(QIODevice::ReadOnly);
    m_document.load(&m_buffer);
}

bool PDFPrintJob::readable() const {
    return m_document.status() == QPdfDocument::Status::Ready && m_document.pageCount() > 0;
}

int PDFPrintJob::pageCount() const {
    return readable() ? m_document.pageCount() : 1;
}

QSizeF PDFPrintJob::pageSize(int index) const {
    if (readable() && index >= 0 && index < m_document.pageCount()) {
        return m_document.pagePointSize(index);
    }
    return {595.0, 842.0};
}

bool PDFPrintJob::print(QPrinter& printer) {
    const int first = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int last = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount()) - 1 : pageCount() - 1;
    if (first > last) {
        return false;
    }
    // Printing to a PDF file keeps the pages themselves: their text, lines and fonts.
    if (readable() && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const std::optional<QByteArray> pages = first == 0 && last == pageCount() - 1
                                                    ? std::optional<QByteArray>(m_data)
                                                    : PdfPages::extract(m_data, first, last);
        if (pages) {
            return writeFile(printer.outputFileName(), *pages);
        }
    }
    printer.setFullPage(true);
    printer.setPageLayout(layoutFor(pageSize(first)));
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    for (int page = first; page <= last; ++page) {
        if (page > first) {
            printer.setPageLayout(layoutFor(pageSize(page)));
            printer.newPage();
        }
        if (!readable()) {
            continue;
        }
        const QSizeF points = pageSize(page);
        const double dpi = std::min(printer.resolution(), kMaxDotsPerInch);
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = m_document.render(page, pixels);
        painter.drawImage(QRectF(QPointF(), printer.pageLayout().fullRectPixels(printer.resolution()).size()),
                          image);
    }
    return painter.end();
}

bool PDFPrintJob::present(QWidget* parent, const QByteArray& data, const std::optional<QPageLayout>& layout) {
    QPrinter printer(QPrinter::HighResolution);
    if (layout) {
        printer.setPageLayout(*layout);
    }
    if (!Dialogs::current().choosePrinter(parent, printer)) {
        return false;
    }
    PDFPrintJob job(data);
    if (job.print(printer)) {
        return true;
    }
    const QString title = QStringLiteral("Не удалось напечатать");
    QString detail;
    if (!printer.outputFileName().isEmpty()) {
        detail = QStringLiteral("Не удалось записать файл «%1».").arg(printer.outputFileName());
    } else if (!printer.printerName().isEmpty()) {
        detail = QStringLiteral("Принтер «%1» не принял документ.").arg(printer.printerName());
    } else {
        detail = QStringLiteral("Принтер не принял документ.");
    }
    Dialogs::current().showMessage(parent, {QMessageBox::Warning, title, title, detail});
    return false;
}
