#include "app/invoices/InvoiceEditorWindowController.h"

#include "app/invoices/InvoiceEditorViewController.h"
#include "model/Store.h"
#include "kit/WindowFrame.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr qint64 kDoubleEscapeMs = 1000;

} // namespace

InvoiceEditorWindowController::InvoiceEditorWindowController(Navigation& navigation, const QUuid& invoiceID,
                                                             bool isNew)
    : m_editor(new InvoiceEditorViewController(navigation, invoiceID, isNew)) {
    setAttribute(Qt::WA_DeleteOnClose);
    const std::optional<Invoice> invoice = Store::shared()->invoice(invoiceID);
    setWindowTitle(QStringLiteral("Счёт ") + (invoice ? invoice->number : QString()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    setMinimumSize(kMinimumSize);
    restoreFrame();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &InvoiceEditorWindowController::escapePressed);
}

void InvoiceEditorWindowController::restoreFrame() {
    if (!WindowFrame::restore(*this, kFrameKey)) {
        WindowFrame::centre(*this, kFirstSize);
    }
}

void InvoiceEditorWindowController::saveFrame() const {
    WindowFrame::save(*this, kFrameKey);
}

void InvoiceEditorWindowController::escapePressed() {
    const bool second = m_lastEscape.isValid() && m_lastEscape.elapsed() < kDoubleEscapeMs;
    if (QWidget* focus = focusWidget()) {
        focus->clearFocus();
    }
    if (second) {
        m_lastEscape.invalidate();
        close();
        return;
    }
    m_lastEscape.start();
}

void InvoiceEditorWindowController::closeWithoutAsking() {
    m_editor->approveClose();
    close();
}

void InvoiceEditorWindowController::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    if (!m_editor->confirmCloseIfNeeded()) {
        event->ignore();
        return;
    }
    m_closing = true;
    saveFrame();
    event->accept();
    Q_EMIT windowWillClose();
}
