/*
 * Opens a sheet with a ready letter for one invoice, and sends it with the invoice's PDF from a
 * pool thread. The sheet keeps only the invoice's id and reads the invoice and the account again
 * when sending, so changes made while it is open count. sendMail checks the input and renders the
 * PDF on the window thread, then gives the worker copies. The result returns through the event
 * queue: a failure reopens the sheet for another try, while a success closes it and runs
 * applySuccess, which does not need the sheet. m_sending guards this whole stretch.
 */
#include "settings/ui/EmailSheetController.h"

#include "kit/CutTextsNotice.h"
#include "kit/Dialogs.h"
#include "kit/UI.h"
#include "documents/StoreDocuments.h"
#include "model/DisplayText.h"
#include "model/Store.h"
#include "settings/Smtp.h"
#include "settings/ui/MailDraft.h"
#include "settings/ui/SettingsPage.h"
#include "model/TextDecoding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <exception>

namespace {

// Shared by buildView and setSending, so the button gets its first caption back after a failed
// send.
const QString kSendTitle = QStringLiteral("Отправить");

// With these sizes a row leaves its control 640 - 2 * 16 - 90 - 8 = 510 pixels, the width to which
// the attachment's name is shortened.
constexpr int kSheetWidth = 640;
constexpr int kSheetHeight = 430;
constexpr int kInset = 16;
constexpr int kRowLabelWidth = 90;
constexpr int kRowSpacing = 8;
// What a form row leaves for its control in the fixed-size sheet.
constexpr int kRowControlWidth = kSheetWidth - 2 * kInset - kRowLabelWidth - kRowSpacing;

// What the outcome of a send needs once it is back on the window thread, the sheet gone or not.
struct Sent {
    QUuid invoiceID;
    QString number;
    QString recipient;
    // Empty when no copy is sent; the alert then leaves out its second sentence.
    std::optional<QString> copy;
    // Turns null if the parent window is destroyed during the send, so the alert never gets a
    // dangling parent.
    QPointer<QWidget> alertParent;
};

QLabel* smallLabel(const QString& text, QPalette::ColorRole role) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(SettingsPage::relativeFontSize(11));
    label->setFont(font);
    label->setForegroundRole(role);
    label->setWordWrap(true);
    // With its width ignored, a long text wraps inside the fixed sheet instead of asking for more
    // room.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QString copyLine(const EmailSettings& account) {
    // Without a sender address there is nowhere to send a copy, so the line stays empty even with
    // the option on.
    if (!account.copyToSelf || account.fromEmail.isEmpty()) {
        return {};
    }
    return QStringLiteral("Копия уйдёт вам: ") + account.fromEmail +
           QStringLiteral(" (галочка «Копия себе» в Настройках → Email).");
}

// A draft becomes issued; any other status stays. Then the alert, whether or not the sheet is still open.
void applySuccess(const Sent& sent) {
    // The invoice is read again rather than carried through the send: it may have been edited or
    // deleted meanwhile, and writing back an old copy would undo that. The store is checked as
    // well, since this runs later, from the event queue.
    Store* store = Store::shared();
    if (std::optional<Invoice> invoice = store ? store->invoice(sent.invoiceID) : std::nullopt;
        invoice && invoice->status == InvoiceStatus::Draft) {
        invoice->status = InvoiceStatus::Sent;
        store->updateInvoice(*invoice);
    }
    QString text = QStringLiteral("Письмо с PDF ушло на ") + sent.recipient + u'.';
    if (sent.copy) {
        text += QStringLiteral(" Копия — вам (") + *sent.copy + QStringLiteral(").");
    }
    const QString message = QStringLiteral("Счёт ") + sent.number + QStringLiteral(" отправлен");
    Dialogs::current().showMessage(sent.alertParent, {QMessageBox::Information, message, message, text});
}

} // namespace

EmailSheetController* EmailSheetController::present(const Invoice& invoice, QWidget* parent) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* open = qobject_cast<EmailSheetController*>(window);
        // A closed sheet can stay among the top-level widgets until its deferred deletion runs, so
        // only a visible one is reused. Reusing it keeps what the user has typed and avoids two
        // sheets for one invoice.
        if (open && open->m_invoiceID == invoice.id && open->isVisible()) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* sheet = new EmailSheetController(invoice.id, invoice.number, parent);
    UI::presentSheet(sheet, parent);
    return sheet;
}

EmailSheetController::EmailSheetController(const QUuid& invoiceID, const QString& number, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_invoiceID(invoiceID) {
    // Nothing else deletes the sheet: closing it frees it, so a pointer kept beyond that has to be
    // a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Отправка счёта по почте — ") + number);
    setFixedSize(kSheetWidth, kSheetHeight);
    buildView();
}

void EmailSheetController::buildView() {
    const Store& store = *Store::shared();
    const std::optional<Invoice> invoice = store.invoice(m_invoiceID);
    // Without its invoice the sheet stays empty and has no buttons, which is why sendMail also
    // tests m_sendBtn.
    if (!invoice) {
        return;
    }
    const std::optional<Counterparty> counterparty = store.counterparty(invoice->counterpartyId);
    const QString organization = store.data().organizationFor(invoice->organizationId).name;
    const EmailSettings& account = store.data().settings.email;
    const QString cpName = counterparty ? counterparty->name : QString();
    // Captures the locals by reference, so it may be used only within this function.
    const auto fill = [&](const QString& text) {
        return MailDraft::fillTemplate(text, cpName, invoice->number, invoice->date, organization);
    };
    const QString email = counterparty ? counterparty->email : QString();

    m_toField = UI::field(QStringLiteral("E-mail получателя"), email);
    m_toField->setMinimumWidth(380);
    m_subjectField = UI::field(QStringLiteral("Тема"), fill(account.subjectTemplate));
    // A long subject shows its beginning, not its end.
    m_subjectField->setCursorPosition(0);
    m_bodyView = new QPlainTextEdit(fill(account.bodyTemplate));
    // Tab moves on to the next control instead of typing a tab character.
    m_bodyView->setTabChangesFocus(true);
    QFont bodyFont = m_bodyView->font();
    bodyFont.setPointSizeF(SettingsPage::relativeFontSize(12));
    m_bodyView->setFont(bodyFont);
    m_bodyView->setMinimumHeight(130);
    m_bodyView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bodyView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    const QString attachment = store.invoicePDFName(*invoice);
    m_attachLabel = smallLabel(QString(), QPalette::PlaceholderText);
    m_attachLabel->setWordWrap(false);
    // A long name is shortened in the middle, so the file's end and the note stay in view.
    m_attachLabel->setText(m_attachLabel->fontMetrics().elidedText(
        QStringLiteral("📎 ") + attachment + QStringLiteral(" — PDF, вложим при отправке"), Qt::ElideMiddle,
        kRowControlWidth));
    m_attachLabel->setToolTip(attachment);
    m_hintLabel = smallLabel(
        email.isEmpty()
            ? QStringLiteral(
                  "В карточке контрагента нет E-mail — впишите адрес вручную (или заполните карточку).")
            : QStringLiteral("Получатель взят из карточки контрагента. Тему и тело можно править."),
        QPalette::PlaceholderText);
    // Describes the settings as they are when the sheet opens; sendMail works out the real copy
    // address from the settings at that moment.
    m_copyLabel = smallLabel(copyLine(account), QPalette::PlaceholderText);
    m_statusLabel = smallLabel(QString(), QPalette::WindowText);
    QPalette red = m_statusLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x00, 0x15));
    m_statusLabel->setPalette(red);

    m_sendBtn = new QPushButton(kSendTitle);
    m_sendBtn->setDefault(true);
    connect(m_sendBtn, &QPushButton::clicked, this, &EmailSheetController::sendMail);
    m_cancelBtn = new QPushButton(QStringLiteral("Отмена"));
    // Otherwise Cancel would become the default button on getting the focus, and Enter would press
    // it instead of sending.
    m_cancelBtn->setAutoDefault(false);
    connect(m_cancelBtn, &QPushButton::clicked, this, &EmailSheetController::cancel);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(m_cancelBtn);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_sendBtn);

    const auto row = [](const QString& label, QWidget* control) {
        return UI::formRow({{label, control, std::nullopt, std::nullopt}}, kRowLabelWidth, kRowSpacing, 0);
    };
    QWidget* bodyRow = row(QStringLiteral("Тело"), m_bodyView);
    // The label stands by the first line of the text, not in the middle of the box.
    if (auto* label = bodyRow->findChild<QLabel*>()) {
        bodyRow->layout()->setAlignment(label, Qt::AlignTop);
    }
    auto* column = UI::vstack(
        {row(QStringLiteral("Кому"), m_toField), row(QStringLiteral("Тема"), m_subjectField), bodyRow,
         row(QStringLiteral("Вложение"), m_attachLabel), m_hintLabel, m_copyLabel, m_statusLabel, buttons},
        12, QMargins(kInset, kInset, kInset, kInset));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);
}

// Does nothing during a send, in step with the disabled button.
void EmailSheetController::cancel() {
    if (!m_sending) {
        close();
    }
}

// Escape arrives here, so it follows the same rule as the Cancel button and is ignored during a
// send.
void EmailSheetController::reject() {
    cancel();
}

// QDialog's own handler goes through reject(), which does nothing during a send, so the window
// would refuse to close. Accepting here lets the title bar button close it at any time; the letter
// is still sent and a success is still reported.
void EmailSheetController::closeEvent(QCloseEvent* event) {
    event->accept();
}

void EmailSheetController::setSending(bool sending) {
    m_sending = sending;
    m_sendBtn->setEnabled(!sending);
    m_cancelBtn->setEnabled(!sending);
    m_sendBtn->setText(sending ? QStringLiteral("Отправляем…") : kSendTitle);
}

// Leaves the sheet open with its text untouched, so the user can correct it and send again.
void EmailSheetController::sendFailed(const QString& description) {
    setSending(false);
    m_statusLabel->setText(description);
}

void EmailSheetController::sendMail() {
    if (m_sending || !m_sendBtn) {
        return;
    }
    Store& store = *Store::shared();
    const std::optional<Invoice> invoice = store.invoice(m_invoiceID);
    // The invoice may have been deleted while the sheet was open, and then there is nothing to
    // send.
    if (!invoice) {
        close();
        return;
    }
    // A copy, because the worker uses it while the stored settings may change.
    const EmailSettings account = store.data().settings.email;
    // Clears the message of the last attempt before the checks, each of which may put its own in
    // place.
    m_statusLabel->clear();
    if (!account.isConfigured()) {
        m_statusLabel->setText(
            QStringLiteral("Почта не настроена: заполните сервер и адрес отправителя (Настройки → Email)."));
        return;
    }
    const QString recipient = TextDecoding::trimSpacesAndTabs(m_toField->text());
    if (!MailDraft::isAddress(recipient)) {
        m_statusLabel->setText(QStringLiteral("Некорректный адрес получателя: «") +
                               DisplayText::printable(recipient) + QStringLiteral("»"));
        return;
    }
    // Comes after the checks, so their early returns have no sending state to undo. From here on
    // the queued result ends it.
    setSending(true);

    OutgoingMail mail;
    mail.to = recipient;
    mail.cc = MailDraft::copyRecipient(account, recipient);
    mail.subject = m_subjectField->text();
    mail.body = m_bodyView->toPlainText();
    mail.attachmentName = store.invoicePDFName(*invoice);
    // The PDF is rendered here, on the window thread, because it reads the store; the worker
    // receives only the finished bytes.
    const InvoicePDF::RenderedInvoice attachment = StoreDocuments::renderInvoicePDF(store, *invoice);
    mail.attachmentData = attachment.pdf;
    CutTextsNotice::tell(this, InvoicePDF::cutNotice(attachment.cut));

    // Everything applySuccess needs is copied now. The alert's parent is the sheet's parent, as
    // the sheet itself will be closed by then.
    const Sent sent{m_invoiceID, invoice->number, recipient, mail.cc, parentWidget()};
    const QPointer<EmailSheetController> sheet(this);
    QThreadPool::globalInstance()->start([account, mail, sent, sheet] {
        std::optional<QString> failure;
        // Exceptions must not leave the pool task, so they become text; an empty optional means
        // that the letter was sent.
        try {
            Smtp::send(account, mail);
        } catch (const SmtpError& error) {
            failure = error.description();
        } catch (const std::exception& error) {
            failure = QString::fromLocal8Bit(error.what());
        }
        QMetaObject::invokeMethod(
            qApp,
            [failure, sent, sheet] {
                if (failure) {
                    if (sheet) {
                        sheet->sendFailed(*failure);
                    }
                    return;
                }
                if (sheet) {
                    // The sheet is closed before the alert appears, and applySuccess works from
                    // the copied data alone, so it also runs when the user has already closed the
                    // sheet.
                    sheet->m_sending = false;
                    sheet->close();
                }
                applySuccess(sent);
            },
            Qt::QueuedConnection);
    });
}
