// The editor's preview and its output commands.

#include "app/invoices/InvoiceEditorViewController.h"

#include "app/invoices/InvoiceEditorTexts.h"
#include "app/invoices/InvoiceFileNames.h"
#include "kit/CutTextsNotice.h"
#include "kit/PDFPrintJob.h"
#include "kit/DesktopOpen.h"
#include "kit/Dialogs.h"
#include "kit/Navigation.h"
#include "kit/UI.h"
#include "documents/DocXlsx.h"
#include "documents/StoreDocuments.h"
#include "model/Store.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

// Files handed to the PDF viewer: a folder of this process that only its user can read.
const QTemporaryDir& viewerFolder() {
    // The folder is made on the first call and lives until the process exits, when QTemporaryDir
    // deletes it with its files. Copies already handed to the viewer therefore stay in place while
    // the program runs.
    static const QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("zarnik-XXXXXX")));
    return folder;
}

// The reason on failure.
std::optional<QString> writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit(), so a
    // failure at one of these three steps leaves an existing file at the path as it was. A short
    // write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

void sayNotWritten(QWidget* parent, const QString& path, const QString& reason) {
    QApplication::beep();
    const QString title = QStringLiteral("Не удалось сохранить PDF");
    Dialogs::current().showMessage(
        parent, {QMessageBox::Warning, title, title,
                 QStringLiteral("Файл «%1» не записан: %2").arg(QFileInfo(path).fileName(), reason)});
}

} // namespace

void InvoiceEditorViewController::schedulePreview() {
    // Starting a running timer begins its wait afresh, so a burst of edits ends in one rendering
    // after the last of them.
    m_previewTimer.start();
}

void InvoiceEditorViewController::showPreview() {
    // The order matters: the document reads from the buffer and the buffer points at
    // m_previewBytes, so both are closed before the bytes are replaced. An empty result, as for an
    // invoice no longer stored, leaves the preview closed.
    m_previewDocument->close();
    m_previewBuffer.close();
    m_previewBytes = currentPDFData();
    if (m_previewBytes.isEmpty()) {
        return;
    }
    // QBuffer keeps a pointer to the array, not a copy. The bytes are a member for that reason and
    // must not change while the document is loaded.
    m_previewBuffer.setBuffer(&m_previewBytes);
    m_previewBuffer.open(QIODevice::ReadOnly);
    m_previewDocument->load(&m_previewBuffer);
}

InvoicePDF::RenderedInvoice InvoiceEditorViewController::currentRender() const {
    const std::optional<Invoice> stored = invoice();
    return stored ? StoreDocuments::renderInvoicePDF(*Store::shared(), *stored)
                  : InvoicePDF::RenderedInvoice();
}

QByteArray InvoiceEditorViewController::currentPDFData() const {
    return currentRender().pdf;
}

void InvoiceEditorViewController::promoteToSent() {
    std::optional<Invoice> stored = invoice();
    // Only a draft moves on. An invoice with another status keeps it, so saving or printing again
    // changes nothing here.
    if (!stored || stored->status != InvoiceStatus::Draft) {
        return;
    }
    // Not an edit of this editor: closing never asks about it and "Нет" keeps it.
    stored->status = InvoiceStatus::Sent;
    Store::shared()->updateInvoice(*stored);
}

void InvoiceEditorViewController::savePDF() {
    const std::optional<Invoice> stored = invoice();
    const std::optional<QString> path =
        UI::savePanelPDF(window(), InvoiceFileNames::pdfName(*Store::shared(), stored ? &*stored : nullptr));
    if (!path) {
        return;
    }
    // Rendered once, after the panel closes, so the file and the notice about cut texts come from
    // the same rendering.
    const InvoicePDF::RenderedInvoice rendered = currentRender();
    if (const std::optional<QString> failure = writeFile(*path, rendered.pdf)) {
        sayNotWritten(window(), *path, *failure);
        return;
    }
    // Reached only when the file is written: a cancelled panel or a failed write leaves a draft a
    // draft.
    DesktopOpen::openPDF(window(), *path);
    promoteToSent();
    CutTextsNotice::tell(window(), InvoicePDF::cutNotice(rendered.cut));
}

void InvoiceEditorViewController::saveXLS() {
    const std::optional<Invoice> stored = invoice();
    if (!stored) {
        return;
    }
    const QList<Invoice> invoices{*stored};
    const std::optional<QString> path = UI::savePanelXLS(
        window(), InvoiceFileNames::safeComponent(DocXlsx::suggestedFileName(invoices, DocKind::Invoice)));
    if (!path) {
        return;
    }
    const auto written = DocXlsx::exportTo(invoices, DocKind::Invoice, Store::shared()->data(), *path);
    if (!written) {
        const QString title = QStringLiteral("Не удалось сохранить XLSX");
        Dialogs::current().showMessage(window(),
                                       {QMessageBox::Warning, title, title, written.error().message});
        return;
    }
    // Opens the folder that holds the workbook, not the workbook. Unlike savePDF, this export
    // leaves the status alone.
    Dialogs::current().openUrl(QUrl::fromLocalFile(QFileInfo(*path).absolutePath()));
}

void InvoiceEditorViewController::openInViewer() {
    const QTemporaryDir& folder = viewerFolder();
    if (!folder.isValid()) {
        QApplication::beep();
        return;
    }
    const std::optional<Invoice> stored = invoice();
    const QString path =
        folder.filePath(InvoiceFileNames::pdfName(*Store::shared(), stored ? &*stored : nullptr));
    // A failed write would leave the viewer an older copy of the file.
    if (const std::optional<QString> failure = writeFile(path, currentPDFData())) {
        sayNotWritten(window(), path, *failure);
        return;
    }
    // Viewing does not count as sending, so a draft stays a draft here.
    DesktopOpen::openPDF(window(), path);
}

void InvoiceEditorViewController::printPDF() {
    const std::optional<Invoice> stored = invoice();
    const QString title = InvoiceFileNames::jobTitle(*Store::shared(), stored ? &*stored : nullptr);
    const InvoicePDF::RenderedInvoice rendered = currentRender();
    // The status and the notice wait for a true result; on false the invoice stays as it was and
    // nothing is said.
    if (PDFPrintJob::present(window(), rendered.pdf, title)) {
        promoteToSent();
        CutTextsNotice::tell(window(), InvoicePDF::cutNotice(rendered.cut));
    }
}

void InvoiceEditorViewController::duplicateInvoice() {
    if (!invoice()) {
        return;
    }
    const std::optional<Invoice> copy = Store::shared()->duplicateInvoice(m_invoiceID);
    if (!copy) {
        const QString title = QStringLiteral("Не удалось дублировать счёт");
        Dialogs::current().showMessage(
            window(), {QMessageBox::Warning, title, title, InvoiceEditorTexts::numberingExhausted()});
        return;
    }
    m_navigation.openEditor(copy->id, false);
}

void InvoiceEditorViewController::deleteInvoice() {
    const std::optional<Invoice> stored = invoice();
    const QuestionRequest question{QMessageBox::Question,
                                   QString(),
                                   QStringLiteral("Удалить счёт ") + (stored ? stored->number : QString()) +
                                       QStringLiteral("?"),
                                   QString(),
                                   {QStringLiteral("Удалить"), QStringLiteral("Отмена")},
                                   1,
                                   1,
                                   {0}}; // the editor goes
    // The answer is the index of the button in the list above: 0 is "Удалить", and any other
    // answer leaves the invoice in place.
    if (Dialogs::current().ask(window(), question) != 0) {
        return;
    }
    // The invoice goes first. With m_closeApproved set before close(), confirmCloseIfNeeded()
    // returns true at its first test and asks nothing about an invoice that is already gone.
    removeFromStore();
    m_closeApproved = true;
    window()->close();
}
