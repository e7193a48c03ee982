/*
 * Hosts one invoice editor in its own window and decides when that window may go. A plain close
 * reaches closeEvent, which asks the editor first; closeWithoutAsking approves the close in the
 * editor beforehand, so the same path runs without a question. The frame is restored during
 * construction and saved once a close has been agreed. Escape and Return are handled here only
 * when they arrive as unclaimed key presses.
 */
#include "app/invoices/InvoiceEditorWindowController.h"

#include "app/invoices/InvoiceEditorViewController.h"
#include "model/Store.h"
#include "kit/Accessibility.h"
#include "kit/WindowFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>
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
    m_editor->focusFirstField();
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
    // Escapes at 0 and 700 ms close the window. At 0 and 1200 ms the second counts as a new first
    // one and restarts the timer, so another at 1900 ms closes.
    const bool second = m_lastEscape.isValid() && m_lastEscape.elapsed() < kDoubleEscapeMs;
    if (focusWidget()) {
        Accessibility::clearFocus(window());
    }
    if (second) {
        // The editor may refuse the close; with the timer invalid, the next Escape then counts as
        // a first one.
        m_lastEscape.invalidate();
        close();
        return;
    }
    m_lastEscape.start();
}

// Only keys that no control and no pop-up took reach the window: the Escape that closes a list, a
// dropdown or the calendar does not count, nor does the Return a list or a cell editor takes.
void InvoiceEditorWindowController::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        escapePressed();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_editor->pressDefaultButton()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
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
    // Set before the signal goes out, so a close() called from a slot is accepted at once, with no
    // second question and no second signal.
    m_closing = true;
    saveFrame();
    event->accept();
    Q_EMIT windowWillClose();
}
