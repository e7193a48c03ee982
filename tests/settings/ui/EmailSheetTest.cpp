/*
 * Tests sending an invoice by mail: the template and address helpers, the sheet that shows and
 * sends the letter, the ways to open it, and the program's command line option. The sheet tests
 * share a fixture that prepares a buyer, a seller, templates and invoice 12, then open the sheet
 * over the invoice's editor. The sending tests start a Python SMTP peer, put its port into the
 * store, press send and run the event loop until the sheet is idle or gone. They then look at the
 * received mail, the invoice's status and the recorded dialogs.
 */
#include "InvoiceEditorFixture.h"
#include "SmtpPeers.h"

#include "settings/SmtpError.h"
#include "settings/ui/EmailSheetController.h"
#include "settings/ui/MailDraft.h"
#include "model/TextDecoding.h"
#include "KeyProbes.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>

namespace {

const QString kLogin = QStringLiteral("seller@example.ru");
const QString kPassword = QStringLiteral("пароль-1");

TEST(MailDraftTest, TemplatesAreFilledPlaceholderByPlaceholder) {
    // 10:00 in Moscow is 07:00 UTC, so the day is 5 March in both zones.
    const QDateTime date(QDate(2025, 3, 5), QTime(10, 0), QTimeZone("Europe/Moscow"));
    struct Case {
        const char* text;
        const char* counterparty;
        const char* expected;
    };
    // Braces that hold no known name stay as they are, a placeholder used twice is filled twice,
    // and an empty buyer leaves nothing between the brackets.
    const Case cases[] = {
        {"{cp} — счёт № {number} от {date}, {org}", "ООО Ромашка",
         "ООО Ромашка — счёт № 12 от 5 марта 2025, ИП Зарин"},
        // The name goes in first, so placeholders inside it are filled too.
        {"{cp}", "Фирма {number} {date}", "Фирма 12 5 марта 2025"},
        {"Без подстановок {}", "ООО Ромашка", "Без подстановок {}"},
        {"[{cp}] {number}{number}", "", "[] 1212"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MailDraft::fillTemplate(QString::fromUtf8(c.text), QString::fromUtf8(c.counterparty),
                                          QStringLiteral("12"), date, QStringLiteral("ИП Зарин")),
                  QString::fromUtf8(c.expected));
    }
}

TEST(MailDraftTest, RecipientIsOneWholeAddressWithoutControlCharacters) {
    struct Case {
        QString typed;
        bool accepted;
    };
    // A domain in Cyrillic can be sent in its ASCII form, which the part before the @ does not
    // have; hence the third address passes and the fourth does not. The last six hold a line
    // break, a line separator or another control character, which could split or corrupt a mail
    // header.
    const Case cases[] = {
        {QStringLiteral("buyer@romashka.ru"), true},
        {QStringLiteral(" \tbuyer@romashka.ru\t "), true},
        {QStringLiteral("buyer@ромашка.рф"), true},
        {QStringLiteral("покупатель@ромашка.рф"), false}, // the server would need SMTPUTF8
        {QStringLiteral("buyer@ромашка..рф"), false},
        {QStringLiteral("buyer@romashka"), false},
        {QStringLiteral("buyer@@romashka.ru"), false},
        {QStringLiteral("bu@yer@romashka.ru"), false},
        {QStringLiteral("buy er@romashka.ru"), false},
        {QStringLiteral("buyer@romashka."), false},
        {QStringLiteral("@romashka.ru"), false},
        {QString(), false},
        {QStringLiteral("a@b.ru\n"), false},
        {QStringLiteral("a@b.ru\r\nBcc: x@y.ru"), false},
        {QStringLiteral("a@b.ru\u2028"), false},
        {QStringLiteral("a\u0001b@c.ru"), false},
        {QStringLiteral("a@b.ru\u007f"), false},
        {QStringLiteral("a@b.ru\u0085"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Trimmed first, as with what is typed in the sheet. The trimming takes spaces and tabs
        // alone, so a line break at the end survives it and the address is refused.
        EXPECT_EQ(MailDraft::isAddress(TextDecoding::trimSpacesAndTabs(c.typed)), c.accepted);
    }
    EXPECT_EQ(TextDecoding::trimSpacesAndTabs(QStringLiteral(" \ta@b.ru \t")), QStringLiteral("a@b.ru"));
}

// Holds invoice 12 and the sheet opened for it. The sheet is kept in a QPointer, which turns null
// when the sheet is deleted, so a test can still ask about it after a successful send.
class EmailSheetTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        Store::shared()->change([this](AppData& data) {
            data.counterparties[0].email = QStringLiteral("buyer@romashka.ru");
            Organization org;
            org.name = QStringLiteral("ИП Зарин");
            data.organizations = {org};
            // The default refers to the organization by its id, so it is taken from the very
            // object put into the list.
            data.defaultOrganizationId = org.id;
            data.settings.email.subjectTemplate = QStringLiteral("{cp}: счёт № {number} от {date}");
            data.settings.email.bodyTemplate = QStringLiteral("Добрый день!\n{org} прилагает счёт {number}.");
        });
        invoiceID = addInvoice(QStringLiteral("12"));
        // A second change is needed because the invoice exists only now. It links the invoice to
        // the seller, whose name fills {org}, and sets a fixed date.
        Store::shared()->change([this](AppData& data) {
            for (Invoice& invoice : data.invoices) {
                invoice.organizationId = data.defaultOrganizationId;
                // Noon UTC is still 5 March in zones from UTC-12 to UTC+11, so the expected date
                // text does not hang on the machine's zone.
                invoice.date = QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
            }
        });
    }
    void TearDown() override {
        // The sheet goes before the base fixture takes down what it was opened on. If it has
        // already deleted itself, the pointer is null and delete does nothing.
        delete sheet.data();
        InvoiceEditorFixture::TearDown();
    }

    // Opens the invoice's editor and puts the sheet on it, as its parent. If the invoice already
    // has an open sheet, that one comes back instead of a new one.
    EmailSheetController* present() {
        sheet = EmailSheetController::present(*stored(invoiceID), open(invoiceID));
        return sheet;
    }
    // Points the stored mail settings at a local port. They go straight into the store, without
    // the settings tab, and the user name is not set here.
    void configure(quint16 port, bool copyToSelf) {
        Store::shared()->change([&](AppData& data) {
            EmailSettings& email = data.settings.email;
            email.smtpHost = QStringLiteral("127.0.0.1");
            email.smtpPort = port;
            email.security = SmtpSecurity::Plain;
            email.fromEmail = kLogin;
            email.password = kPassword;
            email.copyToSelf = copyToSelf;
        });
    }
    bool sendFinished() {
        // A successful send may delete the sheet, so a null pointer counts as finished and is
        // tested first. The wait runs the event loop and gives up after 30 seconds.
        return QTest::qWaitFor([this] { return sheet.isNull() || !sheet->isSending(); }, 30000);
    }

    QUuid invoiceID;
    QPointer<EmailSheetController> sheet;
};

TEST_F(EmailSheetTest, FieldsComeFromTheCounterpartyAndTheTemplates) {
    Store::shared()->change([](AppData& data) { data.settings.email.copyToSelf = true; });
    Store::shared()->change([](AppData& data) { data.settings.email.fromEmail = kLogin; });
    present();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Отправка счёта по почте — 12"));
    // The sheet has the editor as its parent and blocks that window only.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->toField()->text(), QStringLiteral("buyer@romashka.ru"));
    // The stored subject is "{cp}: счёт № {number} от {date}", filled with the buyer's name, 12
    // and 5 March 2025.
    EXPECT_EQ(sheet->subjectField()->text(), QStringLiteral("ООО Ромашка: счёт № 12 от 5 марта 2025"));
    EXPECT_EQ(sheet->bodyView()->toPlainText(), QStringLiteral("Добрый день!\nИП Зарин прилагает счёт 12."));
    EXPECT_EQ(sheet->attachLabel()->text(), QStringLiteral("📎 ") +
                                                Store::shared()->invoicePDFName(*stored(invoiceID)) +
                                                QStringLiteral(" — PDF, вложим при отправке"));
    EXPECT_EQ(sheet->hintLabel()->text(),
              QStringLiteral("Получатель взят из карточки контрагента. Тему и тело можно править."));
    EXPECT_EQ(sheet->copyLabel()->text(),
              QStringLiteral("Копия уйдёт вам: ") + kLogin +
                  QStringLiteral(" (галочка «Копия себе» в Настройках → Email)."));
    EXPECT_TRUE(sheet->statusLabel()->text().isEmpty());
}

TEST_F(EmailSheetTest, CopyLineOnlyWhenACopyGoesToTheSender) {
    struct Case {
        const char* name;
        bool copyToSelf;
        QString fromEmail;
        QString shown;
    };
    // The line needs both the setting and a sender's address: without the address there is nobody
    // to send the copy to.
    const Case cases[] = {
        {"copy on", true, kLogin,
         QStringLiteral("Копия уйдёт вам: ") + kLogin +
             QStringLiteral(" (галочка «Копия себе» в Настройках → Email).")},
        {"copy off", false, kLogin, QString()},
        {"copy on without a sender", true, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store::shared()->change([&c](AppData& data) {
            data.settings.email.copyToSelf = c.copyToSelf;
            data.settings.email.fromEmail = c.fromEmail;
        });
        present();
        EXPECT_EQ(sheet->copyLabel()->text(), c.shown);
        // The open sheet has to go, or the next present() would bring back this one with the line
        // worked out from the old settings.
        delete sheet.data();
    }
}

// A long buyer's name: the attachment line is shortened in the middle and keeps its end in view, the
// subject shows its beginning.
TEST_F(EmailSheetTest, LongNamesKeepTheAttachmentsEndAndTheSubjectsBeginningInView) {
    Store::shared()->change([](AppData& data) {
        data.counterparties[0].name = QStringLiteral("Общество с ограниченной ответственностью ") +
                                      QStringLiteral("«Очень длинное название покупателя» ").repeated(3);
    });
    present();
    // Lets the layout settle, since the shortening depends on the width the label really gets.
    QCoreApplication::processEvents();
    const QLabel* attach = sheet->attachLabel();
    EXPECT_TRUE(attach->text().startsWith(QStringLiteral("📎 Счёт 12 — Общество")));
    EXPECT_TRUE(attach->text().endsWith(QStringLiteral(".pdf — PDF, вложим при отправке")));
    EXPECT_TRUE(attach->text().contains(u'…'));
    // The shortened text must fit the label as laid out; an ellipsis alone would not prove that.
    EXPECT_LE(attach->fontMetrics().horizontalAdvance(attach->text()), attach->width());
    // The full file name stays within reach in the tooltip.
    EXPECT_EQ(attach->toolTip(), Store::shared()->invoicePDFName(*stored(invoiceID)));
    // QLineEdit scrolls to its cursor, and setText leaves the cursor at the end, so a long subject
    // would otherwise show its tail.
    EXPECT_EQ(sheet->subjectField()->cursorPosition(), 0);
    EXPECT_TRUE(sheet->subjectField()->text().startsWith(QStringLiteral("Общество с ограниченной")));
}

TEST_F(EmailSheetTest, ChecksBeforeSendingShowInTheStatusLine) {
    Store::shared()->change([](AppData& data) { data.counterparties[0].email.clear(); });
    present();
    EXPECT_TRUE(sheet->toField()->text().isEmpty());
    EXPECT_EQ(sheet->hintLabel()->text(),
              QStringLiteral(
                  "В карточке контрагента нет E-mail — впишите адрес вручную (или заполните карточку)."));
    // The recipient is empty too, yet the message is about the settings: they are checked before
    // the address.
    sheet->sendMail();
    EXPECT_EQ(
        sheet->statusLabel()->text(),
        QStringLiteral("Почта не настроена: заполните сервер и адрес отправителя (Настройки → Email)."));

    // Any port will do to get past the settings check, because each address below is refused
    // before a connection is made.
    configure(1, false);
    // Shown on one line: a line break, or any control character, as "?".
    const QList<std::pair<QString, QString>> refused{
        {QString(), QString()},
        {QStringLiteral("a@b.ru\n"), QStringLiteral("a@b.ru?")},
        {QStringLiteral("a b@c.ru"), QStringLiteral("a b@c.ru")},
        {QStringLiteral("иван@почта.рф"), QStringLiteral("иван@почта.рф")},
        {QStringLiteral("zakaz@romashka.test\r\nRCPT TO:<evil@x.test>"),
         QStringLiteral("zakaz@romashka.test??RCPT TO:<evil@x.test>")},
        {QStringLiteral("zakaz@romashka.test\u2028Bcc: evil@x.test"),
         QStringLiteral("zakaz@romashka.test?Bcc: evil@x.test")},
    };
    for (const auto& [typed, shown] : refused) {
        SCOPED_TRACE(typed.toStdString());
        sheet->toField()->setText(typed);
        sheet->sendMail();
        EXPECT_EQ(sheet->statusLabel()->text(),
                  QStringLiteral("Некорректный адрес получателя: «") + shown + QStringLiteral("»"));
        // A refusal leaves the sheet idle with its button enabled, so the address can be corrected
        // and sent again.
        EXPECT_FALSE(sheet->isSending());
        EXPECT_TRUE(sheet->sendButton()->isEnabled());
    }
    // None of the refused attempts may mark the invoice as sent.
    EXPECT_EQ(stored(invoiceID)->status, InvoiceStatus::Draft);
}

TEST_F(EmailSheetTest, SendsThroughARealServerAndTheDraftBecomesIssued) {
    QTemporaryDir mailDir;
    ASSERT_TRUE(mailDir.isValid());
    const QString received = mailDir.filePath(QStringLiteral("received.json"));
    PythonPeer peer;
    ASSERT_TRUE(peer.start(QStringLiteral("smtp_peer.py"), {received, kLogin, kPassword}));
    configure(peer.port(), true);
    present();
    // The spaces and tabs around the address must be gone both from the letter's envelope and from
    // the closing message.
    sheet->toField()->setText(QStringLiteral("  \tbuyer@romashka.ru \t"));
    sheet->subjectField()->setText(QStringLiteral("Счёт 12 "));
    sheet->bodyView()->setPlainText(QStringLiteral("Текст письма\nвторая строка"));
    // Taken before sending, to be compared with the name the peer receives.
    const QString attachmentName = Store::shared()->invoicePDFName(*stored(invoiceID));

    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    // Sending goes on after the click has returned, which is why the sheet has to lock its buttons
    // and turn down further requests.
    EXPECT_TRUE(sheet->isSending());
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Отправляем…"));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    sheet->sendMail(); // refused while the first runs
    sheet->cancel();   // so is cancelling
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_TRUE(sendFinished());
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible()) << "a successful send closes the sheet";

    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
    // The copy to the sender travels as a second envelope recipient of the same letter.
    EXPECT_EQ(mail[QStringLiteral("rcpt_tos")].toArray(),
              (QJsonArray{QStringLiteral("buyer@romashka.ru"), kLogin}));
    // Unlike the address, the subject keeps the space at its end.
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), QStringLiteral("Счёт 12 "));
    // Trimmed because line breaks at the end of the body are not what is tested here.
    EXPECT_EQ(mail[QStringLiteral("body")].toString().trimmed(),
              QStringLiteral("Текст письма\nвторая строка"));
    EXPECT_EQ(mail[QStringLiteral("attachment_type")].toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(mail[QStringLiteral("attachment_name")].toString(), attachmentName);
    // A PDF file begins with these four characters, so the attachment is a real document and not
    // just a name.
    EXPECT_TRUE(
        QByteArray::fromBase64(mail[QStringLiteral("attachment")].toString().toLatin1()).startsWith("%PDF"));

    EXPECT_EQ(stored(invoiceID)->status, InvoiceStatus::Sent);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Счёт 12 отправлен"));
    EXPECT_EQ(dialogs.messages[0].informativeText,
              QStringLiteral("Письмо с PDF ушло на buyer@romashka.ru. Копия — вам (") + kLogin +
                  QStringLiteral(")."));
}

// Mailed from its editor, the invoice stays issued: the editor does not ask about what the sheet
// did, and its "Нет" puts back only what was typed in the editor.
TEST_F(EmailSheetTest, AnInvoiceMailedFromItsEditorStaysIssuedWhenTheEditorCloses) {
    QTemporaryDir mailDir;
    ASSERT_TRUE(mailDir.isValid());
    PythonPeer peer;
    ASSERT_TRUE(peer.start(QStringLiteral("smtp_peer.py"),
                           {mailDir.filePath(QStringLiteral("received.json")), kLogin, kPassword}));
    configure(peer.port(), false);
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited editor, Нет" : "untouched editor");
        // The second round starts afresh: questions of the first are forgotten and the invoice, by
        // then sent, is a draft again.
        dialogs.questions.clear();
        Store::shared()->change([this](AppData& data) {
            for (Invoice& invoice : data.invoices) {
                invoice.status = InvoiceStatus::Draft;
            }
        });
        // A copy from before any typing, to be compared with the note once the editor has closed.
        const Invoice opened = *stored(invoiceID);
        InvoiceEditorWindowController* editor = open(invoiceID);
        if (edited) {
            retype(editor->editor()->controls().note, QStringLiteral("правка"));
        }
        // Goes through the editor's own button, so that the sheet is opened in the way a user
        // would open it.
        for (QPushButton* button : editor->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Отправить по почте…")) {
                button->click();
            }
        }
        // The sheet can be found here because it is a child of the editor.
        sheet = editor->findChild<EmailSheetController*>();
        ASSERT_FALSE(sheet.isNull());
        QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(sendFinished());
        ASSERT_EQ(stored(invoiceID)->status, InvoiceStatus::Sent);
        // The answer is laid out before the closing, since the question comes up inside close().
        dialogs.answers = {1};

        editor->close();

        // The change of status made by the sheet does not count as an edit: the untouched editor
        // asks nothing, and the edited one asks once, about the note.
        EXPECT_EQ(dialogs.questions.size(), edited ? 1 : 0);
        EXPECT_EQ(delegate->editorWindow(invoiceID), nullptr);
        // Dropping the edit must restore the note without taking the status back to draft along
        // with it.
        EXPECT_EQ(stored(invoiceID)->status, InvoiceStatus::Sent);
        EXPECT_EQ(stored(invoiceID)->note, opened.note);
    }
}

TEST_F(EmailSheetTest, AnIssuedOrPaidInvoiceKeepsItsStatusAndACopyToTheRecipientIsDropped) {
    QTemporaryDir mailDir;
    const QString received = mailDir.filePath(QStringLiteral("received.json"));
    PythonPeer peer;
    ASSERT_TRUE(peer.start(QStringLiteral("smtp_peer.py"), {received, kLogin, kPassword}));
    // The copy is switched on, so its absence from the closing message is due to the recipient
    // alone.
    configure(peer.port(), true);
    Store::shared()->change([this](AppData& data) {
        for (Invoice& invoice : data.invoices) {
            if (invoice.id == invoiceID) {
                invoice.status = InvoiceStatus::Paid;
            }
        }
    });
    present();
    // The sender's own address in capitals: the comparison ignores case, so recipient and copy
    // count as the same mailbox.
    sheet->toField()->setText(kLogin.toUpper());
    sheet->sendMail();
    ASSERT_TRUE(sendFinished());
    // Sending moves a draft forward, but must not set a paid invoice back to sent.
    EXPECT_EQ(stored(invoiceID)->status, InvoiceStatus::Paid);
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The full stop follows the address directly; a copy would have added a sentence about it.
    EXPECT_EQ(dialogs.messages[0].informativeText,
              QStringLiteral("Письмо с PDF ушло на ") + kLogin.toUpper() + u'.');
}

TEST_F(EmailSheetTest, AFailedSendShowsTheTransportsTextAndKeepsWhatWasTyped) {
    QTemporaryDir mailDir;
    PythonPeer peer;
    // The peer expects another password than the one configure() stores, so the connection works
    // and the login is refused.
    ASSERT_TRUE(peer.start(QStringLiteral("smtp_peer.py"), {mailDir.filePath(QStringLiteral("received.json")),
                                                            kLogin, QStringLiteral("другой")}));
    configure(peer.port(), false);
    present();
    sheet->subjectField()->setText(QStringLiteral("Моя тема"));
    sheet->bodyView()->setPlainText(QStringLiteral("Мой текст"));

    sheet->sendMail();
    ASSERT_TRUE(sendFinished());

    // The sheet must outlive the failure, because it holds the user's text for another attempt.
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    // The part before the first colon is fixed text; the server's own words come after it and are
    // not compared.
    const QString expectedStart = SmtpError::authFailed(QString()).description().section(u':', 0, 0);
    EXPECT_TRUE(sheet->statusLabel()->text().startsWith(expectedStart))
        << qPrintable(sheet->statusLabel()->text());
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Отправить"));
    EXPECT_TRUE(sheet->sendButton()->isEnabled());
    EXPECT_EQ(sheet->subjectField()->text(), QStringLiteral("Моя тема"));
    EXPECT_EQ(sheet->bodyView()->toPlainText(), QStringLiteral("Мой текст"));
    EXPECT_EQ(sheet->toField()->text(), QStringLiteral("buyer@romashka.ru"));
    EXPECT_EQ(stored(invoiceID)->status, InvoiceStatus::Draft);
    // The peer was given this path for the mail it receives, so a missing file shows that no
    // letter got through.
    EXPECT_FALSE(QFile::exists(mailDir.filePath(QStringLiteral("received.json"))));
    // The failure is told in the sheet's status line, without a separate dialog.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

} // namespace

namespace {

TEST_F(EmailSheetTest, TheDelegateOpensTheSheetAsAWindowOfItsOwn) {
    delegate->presentEmailSheet(invoiceID);
    // This sheet has no parent, so findChild cannot reach it and the search goes through the
    // top-level windows. Keeping it in the fixture's pointer lets TearDown delete it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<EmailSheetController*>(window)) {
            sheet = found;
        }
    }
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet->parentWidget(), nullptr);
    // With no editor beneath it there is no window to block.
    EXPECT_EQ(sheet->windowModality(), Qt::NonModal);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->toField()->text(), QStringLiteral("buyer@romashka.ru"));
}

// Requests for an invoice whose sheet is open bring that sheet to the front, wherever it was opened;
// another invoice gets a sheet of its own.
TEST_F(EmailSheetTest, EachInvoiceHasOneSheetAtMost) {
    // Finds the visible sheets by the end of their title, which is the dash and the invoice
    // number: " — 12" for the first invoice.
    const auto sheetsOf = [](const QString& number) {
        QList<EmailSheetController*> found;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* one = qobject_cast<EmailSheetController*>(window);
            if (one && one->isVisible() && one->windowTitle().endsWith(QStringLiteral(" — ") + number)) {
                found.append(one);
            }
        }
        return found;
    };
    present();
    for (int i = 0; i < 3; ++i) {
        delegate->presentEmailSheet(invoiceID);
    }
    // A null parent does not matter here: the sheet opened on the editor is returned, not a second
    // one without a parent.
    EXPECT_EQ(EmailSheetController::present(*stored(invoiceID), nullptr), sheet.data());
    EXPECT_EQ(sheetsOf(QStringLiteral("12")), QList<EmailSheetController*>{sheet.data()});
    // The repeated requests must also have made the existing sheet the active window.
    EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.data()));

    const QUuid other = addInvoice(QStringLiteral("13"));
    delegate->presentEmailSheet(other);
    // Asked for twice, so that the rule is checked for a sheet without an editor as well.
    delegate->presentEmailSheet(other);
    const QList<EmailSheetController*> others = sheetsOf(QStringLiteral("13"));
    ASSERT_EQ(others.size(), 1);
    EXPECT_NE(others.first(), sheet.data());
    // TearDown deletes only the sheet in the fixture's pointer, so this one is deleted here.
    delete others.first();
}

TEST_F(EmailSheetTest, TheEditorsMailButtonOpensTheSheetOnTheEditor) {
    // The same sheet reached by the button instead of by present(): it must again be the editor's
    // child and block that window.
    InvoiceEditorWindowController* editor = open(invoiceID);
    for (QPushButton* button : editor->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Отправить по почте…")) {
            button->click();
        }
    }
    sheet = editor->findChild<EmailSheetController*>();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Отправка счёта по почте — 12"));
}

TEST(EmailSheetOption, AnUnknownNumberIsReportedAndNoWindowOpens) {
    QTemporaryDir dir;
    // The program runs as a process of its own with an empty temporary data directory, so invoice
    // 404 cannot exist. Its preferences and runtime directory are separate from the user's too,
    // and the offscreen platform lets it run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARNIK_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"), QStringLiteral("zarnik-test-email-sheet-option"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    QProcess zarnik;
    zarnik.setProcessEnvironment(env);
    zarnik.start(QStringLiteral(ZARNIK_BINARY), {QStringLiteral("--email-sheet"), QStringLiteral("404")});
    ASSERT_TRUE(zarnik.waitForFinished(30000));
    // exitCode means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(zarnik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zarnik.exitCode(), 1);
    // The whole error output is compared, so any further warning printed there would fail the test
    // too.
    EXPECT_EQ(QString::fromUtf8(zarnik.readAllStandardError()), QStringLiteral("Счёт 404 не найден\n"));
}

} // namespace

TEST_F(EmailSheetTest, TabInTheBodyMovesOn) {
    // The body is a text editor, where Tab would insert a character by default; it must move the
    // focus on instead. present() also keeps the sheet in the fixture, which deletes it
    // afterwards.
    expectTabMovesOn(present()->bodyView());
}
