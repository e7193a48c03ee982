#pragma once

// The page view of a rendered document; it keeps the bytes its document reads from.

#include <QBuffer>
#include <QByteArray>
#include <QWidget>

class QPdfDocument;
class PdfPagesView;

class PdfPreview : public QWidget {
    Q_OBJECT
public:
    explicit PdfPreview(QWidget* parent = nullptr);

    // Shows the pages fitted to the view's width; empty bytes leave the last document on screen.
    void show(const QByteArray& pdf);
    int pageCount() const;

private:
    PdfPagesView* m_view = nullptr;
    QPdfDocument* m_document = nullptr;
    QByteArray m_bytes;
    QBuffer m_buffer;
};
