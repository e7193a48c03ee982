/*
 * Drives the invoice editor through its real widgets and checks what reaches the shared Store. A
 * typical test adds an invoice to the Store, opens its window through the fixture, edits controls
 * with helpers or key clicks, and compares the stored copy with a snapshot taken earlier. Dialogs
 * are scripted: answers are queued before the action that asks, and messages, questions and save
 * requests are recorded for checking afterwards. Many tests run a table of cases in one loop, so
 * the state a case leaves behind matters to the next, and focus tests must wait until the window
 * is active before sending keys.
 */
#include "InvoiceEditorFixture.h"

#include "kit/PdfPagesView.h"
#include "kit/PopoverDatePicker.h"
#include "kit/SearchDropdown.h"
#include "model/Notifications.h"
#include "KeyProbes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLayout>
#include <QScrollArea>
#include <QTableView>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <limits>

namespace {

using InvoiceEditorTest = InvoiceEditorFixture;
using Controls = InvoiceEditorViewController::Controls;

// The reference points into the window's editor, so it must not be used once that window has been
// closed and deleted.
const Controls& controlsOf(InvoiceEditorWindowController* window) {
    return window->editor()->controls();
}

// Imitates a user's pick. QComboBox emits activated for user interaction but not for
// setCurrentIndex, so the helper emits it by hand; without that, code listening for activated
// would never run. The title must match an entry exactly, and a failed ASSERT leaves just this
// helper, not the calling test.
void choose(QComboBox* box, const QString& title) {
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

TEST_F(InvoiceEditorTest, NewInvoiceTakesTheNextNumberAndTheDefaultsAndOpensItsEditor) {
    struct Case {
        const char* name;
        QStringList numbers;
        QString expected;
        qint64 nextNumber;
    };
    // The next number follows the largest trailing number among stored invoices, not the last one
    // or their count: with 7 and 41 stored, the new invoice gets 42 and the counter moves on to
    // 43. A number without trailing digits counts for nothing, so numbering starts at 1 and the
    // counter becomes 2.
    const Case cases[] = {
        {"no numbered invoices", {QStringLiteral("без номера")}, QStringLiteral("С-1"), 2},
        {"largest trailing number 41",
         {QStringLiteral("С-7"), QStringLiteral("С-41")},
         QStringLiteral("С-42"),
         43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case launches anew, because the size check below expects this case's invoices plus
        // the one just made and nothing left from the case before.
        launch();
        Organization org;
        org.name = QStringLiteral("ООО Продавец");
        org.defaultVatRate = VatRate::R20;
        Store::shared()->change([&](AppData& data) {
            data.settings.numberPrefix = QStringLiteral("С-");
            data.settings.defaultPaymentDays = 7;
            data.organizations = {org};
            data.defaultOrganizationId = org.id;
            for (const QString& number : c.numbers) {
                Invoice invoice;
                invoice.number = number;
                data.invoices.append(invoice);
            }
        });

        delegate->newInvoice();

        const AppData& data = Store::shared()->data();
        ASSERT_EQ(data.invoices.size(), c.numbers.size() + 1);
        // New invoices are appended, so the last entry is the one just made. This is a reference
        // into the Store's own list, so nothing may change the Store while it is in use.
        const Invoice& made = data.invoices.last();
        EXPECT_EQ(made.number, c.expected);
        EXPECT_EQ(data.settings.nextNumber, c.nextNumber);
        EXPECT_EQ(made.status, InvoiceStatus::Draft);
        EXPECT_EQ(made.organizationId, std::optional<QUuid>(org.id));
        EXPECT_EQ(made.vatRate, VatRate::R20);
        EXPECT_EQ(made.paymentTermsDays, std::optional<qint64>(7));
        // No setting in this test mentions validity: 3 days is what a new invoice gets by itself,
        // unlike the 7 payment days, which come from the settings above.
        EXPECT_EQ(made.validDays, std::optional<qint64>(3));
        EXPECT_FALSE(made.counterpartyId.has_value());
        EXPECT_TRUE(made.lines.isEmpty());
        // The creation time cannot be compared for equality because the clock moves on between the
        // two calls, so an age below 60 seconds is accepted.
        EXPECT_LT(made.date.secsTo(QDateTime::currentDateTimeUtc()), 60);
        InvoiceEditorWindowController* window = delegate->editorWindow(made.id);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->editor()->isNew());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Счёт ") + c.expected);
    }
}

TEST_F(InvoiceEditorTest, NewInvoiceAtTheEndOfTheNumberRangeRefusesWithAMessage) {
    // This is 9223372036854775806. The new invoice would take 9223372036854775807, the largest
    // qint64, and the counter, which is kept one ahead, would then have to hold a value that no
    // longer fits.
    const QString largest = QString::number(std::numeric_limits<qint64>::max() - 1);
    addInvoice(largest);

    delegate->newInvoice();

    // The refusal must leave the Store as it was: the one invoice added above, with no half-made
    // draft beside it.
    EXPECT_EQ(Store::shared()->data().invoices.size(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось создать счёт"));
    EXPECT_TRUE(dialogs.messages[0].informativeText.contains(QStringLiteral("64-битное")));
}

TEST_F(InvoiceEditorTest, RegistryKeepsOneWindowPerInvoice) {
    const QUuid id = addInvoice(QStringLiteral("5"));
    InvoiceEditorWindowController* first = open(id, true);
    ASSERT_NE(first, nullptr);

    // A second open returns the existing window and ignores the flag passed with it: the window
    // was created as new and stays new, which matters because closing treats new drafts
    // differently.
    EXPECT_EQ(open(id, false), first);
    EXPECT_TRUE(first->editor()->isNew());

    // QPointer turns null when the object is destroyed, so it can prove the deletion where the raw
    // pointer would be left dangling.
    const QPointer<InvoiceEditorWindowController> closed(first);
    first->close();
    // A deferred delete waits for the event loop, which does not run by itself here, so the
    // pending deletion is delivered explicitly before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(delegate->editorWindow(id), nullptr);

    // With the old window gone from the registry, the same id gets a new window, and this time the
    // flag passed to open counts.
    InvoiceEditorWindowController* fresh = open(id, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->editor()->isNew());
}

// «+ Строка» by the keyboard: the keys go on in the new line, its first cell current.
TEST_F(InvoiceEditorTest, ANewLineTakesTheFocusAtItsFirstCell) {
    const QUuid id = addInvoice(QStringLiteral("6"));
    InvoiceEditorWindowController* window = open(id);
    // A widget has keyboard focus only while its window is active, so without this wait the
    // hasFocus checks below could fail for reasons unrelated to the editor.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPushButton* add = nullptr;
    // The button is looked up by its caption, so renaming it in the form means changing the text
    // here too.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("+ Строка")) {
            add = button;
        }
    }
    ASSERT_NE(add, nullptr);
    add->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->hasFocus(); }));

    QTest::keyClick(add, Qt::Key_Space);

    QTableView* lines = window->editor()->controls().lines;
    // The fixture's invoice already has one line, so the added one is the second, at row 1; column
    // 0 is its first cell.
    ASSERT_EQ(stored(id)->lines.size(), 2);
    EXPECT_TRUE(lines->hasFocus());
    EXPECT_EQ(lines->currentIndex(), lines->model()->index(1, 0));
}

TEST_F(InvoiceEditorTest, CloseAllEditorsClosesChangedEditorsWithoutAQuestion) {
    // Called with no editor open, this must simply do nothing.
    delegate->closeAllEditors();
    const QUuid a = addInvoice(QStringLiteral("1"));
    const QUuid b = addInvoice(QStringLiteral("2"));
    retype(controlsOf(open(a)).number, QStringLiteral("1-и"));
    // Opened as new and left untouched: an ordinary close would remove such a draft, while
    // closeAllEditors must leave it in the Store, as the last check of this test shows.
    open(b, true);

    delegate->closeAllEditors();

    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(delegate->editorWindow(a), nullptr);
    EXPECT_EQ(delegate->editorWindow(b), nullptr);
    EXPECT_EQ(stored(a)->number, QStringLiteral("1-и"));
    EXPECT_TRUE(stored(b).has_value());
}

TEST_F(InvoiceEditorTest, EachFieldIsStoredAsItIsEdited) {
    Organization org;
    org.name = QStringLiteral("ООО Второе");
    Store::shared()->change([&](AppData& data) { data.organizations = {org}; });
    const QUuid id = addInvoice(QStringLiteral("10"));
    // The organisation is set before the editor opens, so that choosing the default entry later is
    // a real change from a set id to an absent one.
    Store::shared()->change([&](AppData& data) { data.invoices.last().organizationId = org.id; });
    const Controls& c = controlsOf(open(id));

    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool(const Invoice&)> holds;
    };
    // The cases share one invoice and one editor and run in order, so some build on earlier ones:
    // the empty comment has to erase the single space stored just before, and the validity of 10
    // replaces the absent one. Zero means different things in the two steppers: a payment term of
    // 0 is stored as 0, while a validity of 0 is stored as no value.
    const Case cases[] = {
        {"number at each keystroke", [&] { retype(c.number, QStringLiteral("10/А")); },
         [](const Invoice& i) { return i.number == QStringLiteral("10/А"); }},
        {"basis", [&] { retype(c.note, QStringLiteral("Договор 5")); },
         [](const Invoice& i) { return i.note == QStringLiteral("Договор 5"); }},
        {"comment of one space kept", [&] { retype(c.comment, QStringLiteral(" ")); },
         [](const Invoice& i) { return i.comment == std::optional<QString>(QStringLiteral(" ")); }},
        {"empty comment absent", [&] { retype(c.comment, QString()); },
         [](const Invoice& i) { return !i.comment.has_value(); }},
        {"status", [&] { choose(c.status, QStringLiteral("Частично оплачен")); },
         [](const Invoice& i) { return i.status == InvoiceStatus::PartiallyPaid; }},
        {"VAT", [&] { choose(c.vat, QStringLiteral("в т.ч. 20%")); },
         [](const Invoice& i) { return i.vatRate == VatRate::Inside20; }},
        {"term 0 stored as 0", [&] { c.terms->setValue(0); },
         [](const Invoice& i) { return i.paymentTermsDays == std::optional<qint64>(0); }},
        {"validity 0 absent", [&] { c.valid->setValue(0); },
         [](const Invoice& i) { return !i.validDays.has_value(); }},
        {"validity 10", [&] { c.valid->setValue(10); },
         [](const Invoice& i) { return i.validDays == std::optional<qint64>(10); }},
        {"default organisation", [&] { choose(c.organization, QStringLiteral("по умолчанию")); },
         [](const Invoice& i) { return !i.organizationId.has_value(); }},
        {"one switch writes both", [&] { c.stamp->click(); },
         [](const Invoice& i) { return i.applyStampOverride == false && i.applySignatureOverride == true; }},
        {"fine print of blanks absent", [&] { c.finePrint->setPlainText(QStringLiteral("  \n ")); },
         [](const Invoice& i) { return !i.finePrint.has_value(); }},
        {"fine print kept with its spaces", [&] { c.finePrint->setPlainText(QStringLiteral(" Оферта ")); },
         [](const Invoice& i) { return i.finePrint == std::optional<QString>(QStringLiteral(" Оферта ")); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.edit();
        // The invoice is read back right after the edit, with no Return, focus change or close in
        // between, so each control has to write to the Store by itself.
        EXPECT_TRUE(k.holds(*stored(id)));
    }
    // The labels show what the last term and validity cases left behind, 0 and 10 days, so these
    // two checks depend on the table above.
    EXPECT_EQ(c.termsLabel->text(), QStringLiteral("Срок оплаты: 0 дн."));
    EXPECT_EQ(c.validLabel->text(), QStringLiteral("Действителен: 10 дн."));
    EXPECT_EQ(stored(id)->vatRate, VatRate::Inside20); // the organisation change left it
}

TEST_F(InvoiceEditorTest, CounterpartyIsStoredOnlyWhenTheFieldNamesOneOnReturn) {
    const QUuid id = addInvoice(QStringLiteral("11"));
    const Controls& c = controlsOf(open(id));
    EXPECT_EQ(c.counterparty->text(), QStringLiteral("ООО Ромашка"));

    struct Case {
        QString typed;
        std::optional<QUuid> expected;
    };
    // The order matters: the lower-case name expects the id stored by the case before it.
    // Surrounding spaces are ignored when the name is looked up, and a field of nothing but blanks
    // removes the counterparty.
    const Case cases[] = {
        {QStringLiteral("  ИП Сидоров  "), otherCustomerId},
        {QStringLiteral("ип сидоров"), otherCustomerId}, // another letter case names nobody
        {QStringLiteral("ООО Ромашка"), customerId},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        // Read anew for each case, because the Return of the previous case may have changed the
        // stored counterparty.
        const std::optional<QUuid> before = stored(id)->counterpartyId;
        retype(c.counterparty, k.typed);
        EXPECT_EQ(stored(id)->counterpartyId, before) << "typing alone writes nothing";
        QTest::keyClick(c.counterparty, Qt::Key_Return);
        EXPECT_EQ(stored(id)->counterpartyId, k.expected);
    }
}

// At the first window size, and at what a 1024×700 screen leaves a window, every label of the form
// shows its whole text, beside its stepper; at the first size the form fits the width of its column.
TEST_F(InvoiceEditorTest, TheFormsLabelsAreNotClippedAtTheFirstSize) {
    const QUuid id = addInvoice(QStringLiteral("13"));
    Invoice invoice = *stored(id);
    // Chosen to make the texts long: no validity gives the wordy form of its label, the price puts
    // seven digits before the comma in the totals, and the term set below has three digits.
    invoice.validDays.reset();
    invoice.vatRate = VatRate::R20;
    invoice.lines[0].price = 1234567.89;
    Store::shared()->updateInvoice(invoice);
    InvoiceEditorWindowController* window = open(id);
    const Controls& c = controlsOf(window);
    EXPECT_EQ(c.validLabel->text(), QStringLiteral("Действителен: без срока"));
    c.terms->setValue(365);
    // The second size is the 1024×700 screen less 10 pixels of width and 34 of height.
    for (const QSize size : {InvoiceEditorWindowController::kFirstSize, QSize(1014, 666)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        // Lets the layout settle after the resize; without it the widths read below could still
        // belong to the previous size.
        QCoreApplication::processEvents();
        for (QLabel* label : {c.validLabel, c.termsLabel, c.totals, c.pay}) {
            SCOPED_TRACE(label->text().toStdString());
            // A label narrower than its size hint would cut its text, and the next check catches
            // one pushed out past the window's left edge.
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_GE(label->mapTo(window, QPoint(0, 0)).x(), 0);
        }
        for (const auto& [label, stepper] : {std::pair<QLabel*, QWidget*>{c.termsLabel, c.terms},
                                             std::pair<QLabel*, QWidget*>{c.validLabel, c.valid}}) {
            SCOPED_TRACE(label->text().toStdString());
            // Both edges are mapped to window coordinates, so the comparison holds whatever parent
            // widgets the label and the stepper have.
            EXPECT_LT(label->mapTo(window, QPoint(label->width(), 0)).x(),
                      stepper->mapTo(window, QPoint(0, 0)).x())
                << "the stepper beside its text, not over it";
        }
        EXPECT_LE(c.items->geometry().right(), c.itemList->geometry().left())
            << "the chevron beside its field";
        // Climbs from a field of the form to the scroll area that holds it. The loop stops at a
        // scroll area or at null, and the ASSERT rules out null, which is what makes the
        // static_cast below valid.
        QWidget* up = c.number->parentWidget();
        while (up && !qobject_cast<QScrollArea*>(up)) {
            up = up->parentWidget();
        }
        ASSERT_NE(up, nullptr);
        // A smaller window scrolls sideways for the lines' columns.
        if (size == InvoiceEditorWindowController::kFirstSize) {
            EXPECT_LE(static_cast<QScrollArea*>(up)->widget()->width(),
                      static_cast<QScrollArea*>(up)->viewport()->width())
                << "the form fits without sideways scrolling";
        }
    }
}

TEST_F(InvoiceEditorTest, StatusAndPaymentLineFollowTheStore) {
    const QUuid id = addInvoice(QStringLiteral("12"));
    const Controls& c = controlsOf(open(id));
    // The fixture's invoice comes to 100 with nothing paid, which is the base for the sums in this
    // test.
    EXPECT_EQ(c.pay->text(), QStringLiteral("Оплат нет — ожидается 100,00 ₽"));
    EXPECT_EQ(c.totals->text(), QStringLiteral("Итого: 100,00 ₽   К оплате: 100,00 ₽"));

    Invoice paid = *stored(id);
    Payment payment;
    payment.amount = 40;
    paid.payments = QList<Payment>{payment};
    paid.status = InvoiceStatus::PartiallyPaid;
    // Written straight to the Store while the editor is open, so the controls have to refresh
    // without being reopened: 40 paid out of 100 leaves 60.
    Store::shared()->updateInvoice(paid);

    EXPECT_EQ(c.status->currentText(), QStringLiteral("Частично оплачен"));
    EXPECT_EQ(c.pay->text(),
              QStringLiteral("Оплачено 40,00 из 100,00 ₽ — осталось 60,00 ₽"));
}

// What closing the window does to the stored invoice, for every branch of the rules.
TEST_F(InvoiceEditorTest, ClosingKeepsRevertsOrRemovesTheInvoice) {
    // StaysOpen covers a cancelled close: the window remains and so do the edits in the Store.
    // AsEdited compares with the invoice just before closing, AsOpened with the one before the
    // editor was opened.
    enum class Outcome { Removed, AsOpened, AsEdited, StaysOpen };
    struct Case {
        const char* name;
        bool isNew;
        std::function<void(InvoiceEditorWindowController*, const QUuid&)> before;
        // Each answer is the index of the button pressed: 0 for «Да», 1 for «Нет», 2 for «Отмена»,
        // and -1 when the question is dismissed without a button.
        QList<int> answers;
        bool asks;
        Outcome outcome;
    };
    auto edit = [](InvoiceEditorWindowController* w, const QUuid&) {
        retype(w->editor()->controls().note, QStringLiteral("правка"));
    };
    // Stands for a payment made outside the editor: it writes to the Store and sends the
    // notification without touching any control. The editor must not take it for its own edit, yet
    // a paid draft no longer counts as unused and has to be kept.
    auto pay = [](InvoiceEditorWindowController*, const QUuid& id) {
        Invoice invoice = *Store::shared()->invoice(id);
        Payment payment;
        payment.amount = 10;
        invoice.payments = QList<Payment>{payment};
        invoice.status = InvoiceStatus::PartiallyPaid;
        Store::shared()->updateInvoice(invoice);
        Q_EMIT Notifications::instance().paymentsChanged(id);
    };
    const Case cases[] = {
        {"untouched new draft", true, {}, {}, false, Outcome::Removed},
        {"untouched existing", false, {}, {}, false, Outcome::AsOpened},
        {"edit undone by hand",
         true,
         [](InvoiceEditorWindowController* w, const QUuid&) {
             // One letter typed and erased leaves the note as it was. The close goes by whether
             // values differ from the opened ones, not by whether keys were pressed, so the draft
             // still counts as untouched.
             QLineEdit* note = w->editor()->controls().note;
             QTest::keyClick(note, Qt::Key_X);
             QTest::keyClick(note, Qt::Key_Backspace);
         },
         {},
         false,
         Outcome::Removed},
        {"new draft edited, Да", true, edit, {0}, true, Outcome::AsEdited},
        {"new draft edited, Нет", true, edit, {1}, true, Outcome::Removed},
        {"existing edited, Нет", false, edit, {1}, true, Outcome::AsOpened},
        {"edited, Отмена", false, edit, {2}, true, Outcome::StaysOpen},
        {"question closed without a button", false, edit, {-1}, true, Outcome::StaysOpen},
        {"new draft paid, untouched", true, pay, {}, false, Outcome::AsEdited},
        // The status is this editor's edit: "Нет" makes it a draft again, and an unused draft goes.
        {"new draft issued in its editor, Нет",
         true,
         [](InvoiceEditorWindowController* w, const QUuid&) {
             choose(w->editor()->controls().status, QStringLiteral("Выставлен"));
         },
         {1},
         true,
         Outcome::Removed},
        {"existing draft issued in its editor, Нет",
         false,
         [](InvoiceEditorWindowController* w, const QUuid&) {
             choose(w->editor()->controls().status, QStringLiteral("Оплачен"));
         },
         {1},
         true,
         Outcome::AsOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.questions.clear();
        const QUuid id = addInvoice(QStringLiteral("20"));
        const Invoice opened = *stored(id);
        InvoiceEditorWindowController* window = open(id, c.isNew);
        if (c.before) {
            c.before(window, id);
        }
        // Edits are stored as they are made, so this snapshot already contains them; it is what
        // the invoice must equal when the close keeps the changes.
        const std::optional<Invoice> beforeClose = stored(id);
        // The answers must be queued before close(), because the question is asked and answered
        // inside that call.
        dialogs.answers = c.answers;

        window->close();

        EXPECT_EQ(dialogs.questions.size(), c.asks ? 1 : 0);
        // A missing question has already been reported by the size check, so this guard merely
        // avoids indexing an empty list.
        if (c.asks && !dialogs.questions.isEmpty()) {
            EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Сохранить изменения?"));
            EXPECT_EQ(dialogs.questions[0].informativeText, QStringLiteral("Счёт «20» изменён."));
            EXPECT_EQ(dialogs.questions[0].buttons,
                      (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
            // Escape maps to index 2, «Отмена», so dismissing the question from the keyboard keeps
            // the window open and loses nothing.
            EXPECT_EQ(dialogs.questions[0].escapeButton, 2);
        }
        switch (c.outcome) {
        case Outcome::Removed:
            EXPECT_FALSE(stored(id).has_value());
            break;
        case Outcome::AsOpened:
            EXPECT_EQ(stored(id), std::optional<Invoice>(opened));
            break;
        case Outcome::AsEdited:
            EXPECT_EQ(stored(id), beforeClose);
            break;
        case Outcome::StaysOpen:
            EXPECT_EQ(stored(id), beforeClose);
            EXPECT_EQ(delegate->editorWindow(id), window);
            EXPECT_TRUE(window->isVisible());
            // closeAllEditors does not ask, so it can shut the window that the user's answer kept
            // open; the check after the switch then holds for every outcome.
            delegate->closeAllEditors();
            break;
        }
        EXPECT_EQ(delegate->editorWindow(id), nullptr);
        Store::shared()->change([&](AppData& data) { data.invoices.clear(); });
    }
}

// An editor owns only its own edits: what another window stores meanwhile is never asked about
// and survives "Нет", while the fields typed in the editor are still put back.
TEST_F(InvoiceEditorTest, WhatOtherWindowsChangeSurvivesTheEditorsClose) {
    // These helpers change a copy of the invoice; the loop below stores it as another window
    // would.
    auto pay = [](Invoice& i) {
        Payment payment;
        payment.amount = 100;
        i.payments = QList<Payment>{payment};
        i.status = InvoiceStatus::Paid;
    };
    auto waybill = [](Invoice& i) {
        Torg12Data note;
        note.number = QStringLiteral("Н-7");
        i.torg12 = note;
    };
    struct Case {
        const char* name;
        bool isNew;
        std::function<void(Invoice&)> elsewhere;
        bool editNote;     // the user also types into «Основание»
        bool chooseStatus; // the user also picks «Выставлен» before the other window writes
        bool asks;
        // Says whether the invoice must still be in the Store after the close. Even an untouched
        // new draft is kept here, because something other than its editor has given it a status or
        // a waybill.
        bool kept;
        InvoiceStatus status;
    };
    // When a status is chosen in the editor and then replaced by a payment elsewhere, the stored
    // status is no longer the editor's, so nothing of its own remains and no question is asked.
    const Case cases[] = {
        {"status elsewhere, untouched", false, [](Invoice& i) { i.status = InvoiceStatus::Sent; }, false,
         false, false, true, InvoiceStatus::Sent},
        {"status elsewhere, edited, Нет", false, [](Invoice& i) { i.status = InvoiceStatus::Sent; }, true,
         false, true, true, InvoiceStatus::Sent},
        {"payment elsewhere, edited, Нет", false, pay, true, false, true, true, InvoiceStatus::Paid},
        {"TORG-12 elsewhere, untouched", false, waybill, false, false, false, true, InvoiceStatus::Draft},
        {"TORG-12 elsewhere, edited, Нет", false, waybill, true, false, true, true, InvoiceStatus::Draft},
        {"status chosen here, then paid elsewhere", false, pay, false, true, false, true,
         InvoiceStatus::Paid},
        {"new draft issued elsewhere, edited, Нет", true, [](Invoice& i) { i.status = InvoiceStatus::Sent; },
         true, false, true, true, InvoiceStatus::Sent},
        {"new draft given a TORG-12 elsewhere, untouched", true, waybill, false, false, false, true,
         InvoiceStatus::Draft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.questions.clear();
        const QUuid id = addInvoice(QStringLiteral("30"));
        const Invoice opened = *stored(id);
        InvoiceEditorWindowController* window = open(id, c.isNew);
        const Controls& controls = controlsOf(window);
        if (c.editNote) {
            retype(controls.note, QStringLiteral("правка"));
        }
        if (c.chooseStatus) {
            choose(controls.status, QStringLiteral("Выставлен"));
        }
        // Copied after the edits in the editor, so it already holds the typed note and the chosen
        // status, and the other window's change goes on top of them.
        Invoice other = *stored(id);
        c.elsewhere(other);
        Store::shared()->updateInvoice(other);
        // The open editor must show the other window's status at once; a stale pop-up could lead
        // the user to overwrite it.
        EXPECT_EQ(controls.status->currentText(), toText(other.status));
        // Always «Нет», the answer that reverts most; cases that do not ask leave it unused.
        dialogs.answers = {1};

        window->close();

        EXPECT_EQ(dialogs.questions.size(), c.asks ? 1 : 0);
        EXPECT_EQ(delegate->editorWindow(id), nullptr);
        // An ASSERT, because the checks below dereference the stored invoice.
        ASSERT_EQ(stored(id).has_value(), c.kept);
        // Only the note typed here is put back; everything the other window stored stays.
        Invoice expected = other;
        // Where the note was typed, this turns «правка» back into the opening text; where it was
        // not, both sides are already equal and the line changes nothing.
        expected.note = opened.note;
        EXPECT_EQ(stored(id), std::optional<Invoice>(expected));
        EXPECT_EQ(stored(id)->status, c.status);
        Store::shared()->change([&](AppData& data) { data.invoices.clear(); });
    }
}

// At the smallest window the form is not cut: every control can be scrolled into full view, no
// button is narrower than its text, and the lines show all their columns.
TEST_F(InvoiceEditorTest, AtTheMinimumSizeTheFormScrollsInsteadOfBeingCut) {
    const QUuid id = addInvoice(QStringLiteral("14"));
    Invoice invoice = *stored(id);
    invoice.vatRate = VatRate::R20;
    invoice.lines[0].price = 1234567.89;
    Store::shared()->updateInvoice(invoice);
    InvoiceEditorWindowController* window = open(id);
    window->resize(InvoiceEditorWindowController::kMinimumSize);
    QCoreApplication::processEvents();
    // Checked first, because a window that did not take the requested size would make the
    // measurements below meaningless.
    ASSERT_EQ(window->size(), InvoiceEditorWindowController::kMinimumSize);
    // If the layout needed more room than the minimum window offers, its contents would be
    // squeezed or cut, whatever the scroll area does.
    const QSize needed = window->layout()->minimumSize();
    EXPECT_LE(needed.width(), window->width());
    EXPECT_LE(needed.height(), window->height());

    const Controls& c = controlsOf(window);
    QPushButton* viewer = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        viewer = button->text() == QStringLiteral("Открыть в просмотрщике PDF") ? button : viewer;
    }
    ASSERT_NE(viewer, nullptr);
    const QList<QWidget*> controls{c.date, c.vat, c.totals, c.finePrint, c.savePDF, viewer};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        // Both edges (a wide control's one after the other) can be brought into view.
        for (const int x : {0, control->width() - 1}) {
            // Goes through all enclosing scroll areas from the inside out, since a control inside
            // nested areas is in view only when each of them has been scrolled.
            for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    const QPoint at = control->mapTo(area->widget(), QPoint(x, control->height() / 2));
                    // The point is at half the control's height and the vertical margin is that
                    // half plus one, so the full height is brought in: for a control 30 high, 15
                    // with a margin of 16 covers -1 to 31.
                    area->ensureVisible(at.x(), at.y(), 1, control->height() / 2 + 1);
                }
            }
            QCoreApplication::processEvents();
            // visibleRegion is clipped by the parent widgets, so finding both the top and the
            // bottom pixel at x proves that the whole edge shows.
            const QRegion shown = control->visibleRegion();
            EXPECT_TRUE(shown.contains(QPoint(x, 0)) && shown.contains(QPoint(x, control->height() - 1)))
                << x;
        }
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        // Hidden buttons are skipped, as their width need not have been laid out.
        if (button->isVisibleTo(window)) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->text().toStdString() << " is cut";
        }
    }
    int columns = 0;
    for (int column = 0; column < c.lines->model()->columnCount(); ++column) {
        columns += c.lines->columnWidth(column);
    }
    // When the columns together are no wider than the viewport, the table needs no sideways
    // scrolling of its own.
    EXPECT_LE(columns, c.lines->viewport()->width());
}

TEST_F(InvoiceEditorTest, TheTitleKeepsTheNumberTheInvoiceOpenedWith) {
    const QUuid id = addInvoice(QStringLiteral("40"));
    InvoiceEditorWindowController* window = open(id);
    retype(controlsOf(window).number, QStringLiteral("41"));
    // The number is stored at each keystroke, but the title is not rebuilt from it: after 41 is
    // typed it still says 40.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Счёт 40"));
}

TEST_F(InvoiceEditorTest, AnEditorOfAMissingInvoiceHasNoFormAndClosesWithoutAsking) {
    const QUuid missing = QUuid::createUuid();
    // A random id matches no stored invoice, yet a window still comes back. Its control pointers
    // are null, so code reaching for controls must allow for that, and the title ends after the
    // prefix because there is no number to show.
    InvoiceEditorWindowController* window = open(missing);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Счёт "));
    EXPECT_EQ(controlsOf(window).number, nullptr);
    window->close();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(delegate->editorWindow(missing), nullptr);
}

TEST_F(InvoiceEditorTest, TwoEscapesWithinASecondClose) {
    const QUuid id = addInvoice(QStringLiteral("50"));
    InvoiceEditorWindowController* window = open(id);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QLineEdit* note = controlsOf(window).note;
    note->setFocus();
    // The first Escape ends editing: the note loses focus and the window stays. The second is
    // therefore sent to the window itself, soon enough after the first to count as its pair.
    QTest::keyClick(note, Qt::Key_Escape);
    EXPECT_FALSE(note->hasFocus());
    EXPECT_EQ(delegate->editorWindow(id), window);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(delegate->editorWindow(id), nullptr);
}

// Return presses «Сохранить PDF» wherever no text field or picker list takes it.
TEST_F(InvoiceEditorTest, ReturnSavesThePdfUnlessATextFieldOrAListTakesIt) {
    const QUuid id = addInvoice(QStringLiteral("51"));
    InvoiceEditorWindowController* window = open(id);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const Controls& c = controlsOf(window);
    struct Case {
        const char* name;
        // A function rather than a widget, because some cases must prepare the state first, by
        // clearing the focus or opening the counterparty list, and that has to happen when their
        // turn comes.
        std::function<QWidget*()> focus; // where the key goes
        bool saves;
    };
    const Case cases[] = {
        {"status pop-up", [&] { return c.status; }, true},
        {"preview", [&] { return c.preview; }, true},
        {"stamp switch", [&] { return c.stamp; }, true},
        {"no focus",
         [&]() -> QWidget* {
             if (QWidget* focus = window->focusWidget()) {
                 focus->clearFocus();
             }
             return window;
         },
         true},
        {"number field", [&] { return c.number; }, false},
        {"term stepper", [&] { return c.terms; }, false},
        {"fine print", [&] { return c.finePrint; }, false},
        {"counterparty list shown",
         [&] {
             c.counterparty->setFocus();
             retype(c.counterparty, QStringLiteral("ООО"));
             EXPECT_TRUE(window->editor()->counterpartyDropdown()->isShown());
             return c.counterparty;
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cleared for each case so that the count after the key is 0 or 1 for this case alone.
        dialogs.saveRequests.clear();
        QWidget* target = k.focus();
        // The no-focus case returns the window itself, and giving it the focus would undo what
        // that case sets up.
        if (target != window) {
            target->setFocus();
        }
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(dialogs.saveRequests.size(), k.saves ? 1 : 0);
        // Leaves no open list behind that could take a later Return.
        window->editor()->counterpartyDropdown()->close();
    }
    // The fine print started empty, so the one Return it received is its whole text.
    EXPECT_EQ(c.finePrint->toPlainText(), QStringLiteral("\n")) << "the fine print took its Return";
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft) << "every save panel was cancelled";
}

// The Escape that closes a pop-up stays with it: only the next two close the editor.
TEST_F(InvoiceEditorTest, TheEscapeThatClosesAPopUpDoesNotCountTowardsClosing) {
    const QUuid id = addInvoice(QStringLiteral("52"));
    InvoiceEditorWindowController* window = nullptr;
    // Looks the controls up at each call, because the window is opened anew for every case; a
    // reference taken once would point into a window already closed.
    auto c = [&]() -> const Controls& { return controlsOf(window); };
    struct Case {
        const char* name;
        std::function<void()> show;
        // Each pop-up takes its keys elsewhere: the status list in its own view, the counterparty
        // list through the text field that keeps the focus, and the calendar in whatever widget
        // has the focus once it is shown.
        std::function<QWidget*()> keys; // where the pop-up's keys go
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"status list", [&] { c().status->showPopup(); }, [&] { return c().status->view(); },
         [&] { return c().status->view()->isVisible(); }},
        {"counterparty list",
         [&] {
             c().counterparty->setFocus();
             retype(c().counterparty, QStringLiteral("ООО"));
         },
         [&] { return c().counterparty; },
         [&] { return window->editor()->counterpartyDropdown()->isShown(); }},
        {"calendar", [&] { c().date->showCalendar(); }, [&] { return QApplication::focusWidget(); },
         [&] { return c().date->isCalendarShown(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        window = open(id);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        k.show();
        ASSERT_TRUE(QTest::qWaitFor(k.shown));
        QTest::keyClick(k.keys(), Qt::Key_Escape);
        // Waits rather than checks at once, since a pop-up may need the event loop to disappear.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !k.shown(); }));

        // Had the pop-up's Escape been counted, this one would be the second of a pair and close
        // the window too early.
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(delegate->editorWindow(id), window) << "the window's first Escape only ends editing";
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(delegate->editorWindow(id), nullptr) << "its second one closes";
        // Does nothing when the case passed; after a failed check it closes the leftover window,
        // so that the next open does not return the same one.
        delegate->closeAllEditors();
    }
}

TEST_F(InvoiceEditorTest, TheEditorOpensInTheNumberField) {
    const QUuid id = addInvoice(QStringLiteral("53"));
    InvoiceEditorWindowController* window = open(id);
    window->activateWindow();
    // QApplication::focusWidget() returns null while no window of the application is active, so
    // activation comes before the check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), controlsOf(window).number);
}

} // namespace

// QPlainTextEdit inserts a tab character by default, which would trap keyboard users in this
// field; the form has to let Tab move the focus on instead.
TEST_F(InvoiceEditorTest, TabInTheFinePrintMovesOn) {
    expectTabMovesOn(controlsOf(open(addInvoice(QStringLiteral("10")))).finePrint);
}
