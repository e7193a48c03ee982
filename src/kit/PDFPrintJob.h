#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPageLayout>
#include <QSizeF>

#include <optional>

class QPrinter;
class QWidget;

// Prints PDF data held in memory, page by page, each page at its own size.
class PDFPrintJob {
public:
    explicit PDFPrintJob(const QByteArray& data);
    PDFPrintJob(const PDFPrintJob&) = delete;
    PDFPrintJob& operator=(const PDFPrintJob&) = delete;

    // 1 when the data is not a readable PDF, or does not begin as one (one blank page is printed).
    int pageCount() const;
    // In points; 595 × 842 for a page the document does not have.
    QSizeF pageSize(int index) const;
    // The pages the printer's range selects (all when it sets none). False when the printer could
    // not start or the range holds no page of the document.
    bool print(QPrinter& printer);

    // Asks for a printer through the print dialog, set up at its full resolution and with `layout`
    // when given, and prints the data. False when the dialog was cancelled or printing failed; a
    // failure is said in an alert.
    static bool present(QWidget* parent, const QByteArray& data,
                        const std::optional<QPageLayout>& layout = std::nullopt);

private:
    bool readable() const;

    QByteArray m_data;
    QBuffer m_buffer;
    QPdfDocument m_document;
};
