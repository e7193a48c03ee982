#pragma once

#include <QDialog>
#include <QUuid>

struct Invoice;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Отправка счёта по почте": the invoice's letter from the account's templates, editable, sent with
// its PDF off the window thread; a draft becomes issued once the mail is out.
class EmailSheetController : public QDialog {
    Q_OBJECT
public:
    // Only the invoice's id and number are used; the sheet reads the rest from the store. A sheet on
    // the parent, or without one a centred window of its own; one sheet per invoice: the invoice's open
    // sheet is brought to the front instead.
    static EmailSheetController* present(const Invoice& invoice, QWidget* parent);

    QLineEdit* toField() const { return m_toField; }
    QLineEdit* subjectField() const { return m_subjectField; }
    QPlainTextEdit* bodyView() const { return m_bodyView; }
    QLabel* attachLabel() const { return m_attachLabel; }
    QLabel* hintLabel() const { return m_hintLabel; }
    QLabel* copyLabel() const { return m_copyLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QPushButton* sendButton() const { return m_sendBtn; }
    QPushButton* cancelButton() const { return m_cancelBtn; }
    bool isSending() const { return m_sending; }

    void sendMail();
    void cancel();
    // Escape: as cancel().
    void reject() override;

protected:
    // The title bar's close button is never refused, not even while sending.
    void closeEvent(QCloseEvent* event) override;

private:
    EmailSheetController(const QUuid& invoiceID, const QString& number, QWidget* parent);
    void buildView();
    void setSending(bool sending);
    void sendFailed(const QString& description);

    QUuid m_invoiceID;
    QLineEdit* m_toField = nullptr;
    QLineEdit* m_subjectField = nullptr;
    QPlainTextEdit* m_bodyView = nullptr;
    QLabel* m_attachLabel = nullptr;
    QLabel* m_hintLabel = nullptr;
    QLabel* m_copyLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_sendBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    bool m_sending = false;
};
