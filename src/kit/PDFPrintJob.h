#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPdfDocument>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QPrinter;
class QWidget;

// Prints PDF data held in memory, each page at its own size: a PDF file and a CUPS printer get the
// document's own pages (text, lines and fonts); a printer the running CUPS does not know gets
// nothing, and only where no CUPS answers does a printer get images of the pages.
class PDFPrintJob {
public:
    // `title` names the job in the printer's queue.
    explicit PDFPrintJob(const QByteArray& data, const QString& title = QString());
    PDFPrintJob(const PDFPrintJob&) = delete;
    PDFPrintJob& operator=(const PDFPrintJob&) = delete;

    // The pixels a page of that size in points is drawn as for a printer of that resolution, where
    // a printer gets images of the pages: never finer than 600 dpi.
    static QSize imageSize(const QSizeF& points, int resolution);

    // 0 when the data is not a readable PDF.
    int pageCount() const;
    // In points; 595 × 842 for a page the document does not have.
    QSizeF pageSize(int index) const;
    // The pages the printer's range selects (all when it sets none) that the document has: 0-based,
    // ascending, each once. A range past the last page keeps only the pages that exist.
    QList<int> chosenPages(const QPrinter& printer) const;
    // Prints the chosen pages with the printer's copies, collation, sides and orientation, on the
    // document's paper unless the user chose another; a file gets every copy. Returns what went
    // wrong, in words for the user; none once the pages were handed over.
    std::optional<QString> print(QPrinter& printer);
    // What the user should know of a print that worked: a stopped printer holds the job.
    const std::optional<QString>& notice() const { return m_notice; }

    // Asks for a printer through the print dialog, set up at its full resolution and with `layout`
    // when given, and prints the data. False when the dialog was cancelled or printing failed; a
    // failure is said in an alert, and so is the notice of a print that worked.
    static bool present(QWidget* parent, const QByteArray& data, const QString& title,
                        const std::optional<QPageLayout>& layout = std::nullopt);

private:
    bool readable() const;
    std::optional<QString> printImages(QPrinter& printer, const QList<int>& pages);

    QByteArray m_data;
    QString m_title;
    std::optional<QString> m_notice;
    QBuffer m_buffer;
    QPdfDocument m_document;
};
