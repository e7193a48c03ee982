/*
 * Shows PDF bytes held in memory: the bytes go into a member, a buffer reads that member, and the
 * document loads from the buffer.
 */
#include "app/waybills/PdfPreview.h"

#include "kit/PdfPagesView.h"

#include <QPdfDocument>
#include <QVBoxLayout>

PdfPreview::PdfPreview(QWidget* parent)
    : QWidget(parent) {
    m_document = new QPdfDocument(this);
    m_view = new PdfPagesView;
    m_view->setDocument(m_document);
    m_view->setAccessibleName(QStringLiteral("Предпросмотр"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void PdfPreview::show(const QByteArray& pdf) {
    if (pdf.isEmpty()) {
        return;
    }
    // The document lets go of the buffer before its bytes change, and QBuffer ignores setBuffer
    // while it is open.
    m_document->close();
    m_buffer.close();
    m_bytes = pdf;
    m_buffer.setBuffer(&m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_document->load(&m_buffer);
}

int PdfPreview::pageCount() const {
    return m_document->pageCount();
}
