/*
 * Enters, corrects and removes an invoice's payments through the sheet's own fields and buttons,
 * then checks both the stored invoice and what the sheet shows. The fixture opens a sheet on a
 * fresh invoice of 100, and enter() submits the form. With no row selected that adds a payment,
 * with one selected it corrects that payment. The amounts in the tests build on each other, since
 * after a submission the amount field offers what is still owed.
 */
#include "InvoiceEditorFixture.h"
#include "KeyProbes.h"
#include "bank/ui/PaymentsSheet.h"
#include "model/Notifications.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

class PaymentsSheetTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        invoiceId = addInvoice(QStringLiteral("17"), InvoiceStatus::Sent); // total 100
        sheet.reset(new PaymentsSheet(invoiceId));
        // Checks the table's model on each change it signals. In Fatal mode an inconsistent row
        // insertion or removal aborts the run at once, whichever test caused it.
        tester = std::make_unique<QAbstractItemModelTester>(
            sheet->table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        sheet->show();
    }
    void TearDown() override {
        // The tester watches a model reached through the sheet, so it goes first, and the sheet
        // goes before the base fixture takes down what lies beneath it.
        tester.reset();
        sheet.reset();
        InvoiceEditorFixture::TearDown();
    }

    // Types the payment's fields and presses Return, as a user enters one.
    void enter(const QString& amount, const QString& order, const QString& date = QString(),
               const QString& note = QString()) {
        // All four fields are written on each call, so an omitted date or note goes in as an empty
        // string and does not keep what a selected payment had loaded.
        retype(sheet->amountField(), amount);
        retype(sheet->orderField(), order);
        retype(sheet->dateField(), date);
        retype(sheet->noteField(), note);
        QTest::keyClick(sheet->noteField(), Qt::Key_Return);
    }
    void selectRow(int row) { sheet->table()->selectRow(row); }
    // Looks the invoice up anew on each call, so a check sees the store as it is now. The invoice
    // must exist, as the result is dereferenced unchecked.
    Invoice invoice() const { return *stored(invoiceId); }

    QUuid invoiceId;
    std::unique_ptr<PaymentsSheet> sheet;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PaymentsSheetTest, TheTableShowsItsFourColumnsWholeWithOnlyAVerticalScroller) {
    // Column and viewport widths are final only once the window has been shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    enter(QStringLiteral("40"), QStringLiteral("5"), QString(), QStringLiteral("Комментарий к оплате"));
    QTableView* table = sheet->table();
    // Least widths in pixels, 466 together. The viewport must hold that sum with the vertical
    // scroller showing, which it does even for a single payment.
    const int widths[] = {88, 110, 118, 150};
    int sum = 0;
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_GE(table->columnWidth(column), widths[column]);
        sum += widths[column];
    }
    EXPECT_GE(table->viewport()->width(), sum);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(table->verticalScrollBar()->isVisible());
}

TEST_F(PaymentsSheetTest, RefusedInputNamesTheFaultAndStoresNothing) {
    // The member pointer names the field that must get the focus after the refusal, so that the
    // user can correct it at once.
    struct Case {
        QString amount;
        QString order;
        QString date;
        QString message;
        QLineEdit* (PaymentsSheet::*field)() const;
    };
    const QString amountFault = QStringLiteral("Укажите сумму больше нуля.");
    const Case cases[] = {
        {QStringLiteral("inf"), QStringLiteral("5"), QString(), amountFault, &PaymentsSheet::amountField},
        {QStringLiteral("nan"), QStringLiteral("5"), QString(), amountFault, &PaymentsSheet::amountField},
        {QStringLiteral("1e999"), QStringLiteral("5"), QString(), amountFault, &PaymentsSheet::amountField},
        {QStringLiteral("12.000,50"), QStringLiteral("5"), QString(), amountFault,
         &PaymentsSheet::amountField},
        {QStringLiteral("0"), QStringLiteral("5"), QString(), amountFault, &PaymentsSheet::amountField},
        {QStringLiteral("-5"), QStringLiteral("5"), QString(), amountFault, &PaymentsSheet::amountField},
        {QString(), QStringLiteral("5"), QString(), amountFault, &PaymentsSheet::amountField},
        // The amount is checked first.
        {QStringLiteral("abc"), QString(), QString(), amountFault, &PaymentsSheet::amountField},
        {QStringLiteral("10"), QStringLiteral(" \t "), QString(),
         QStringLiteral("Введите номер платёжного поручения."), &PaymentsSheet::orderField},
        {QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("31.02.2025"),
         QStringLiteral("Дата не распознана: введите её как дд.мм.гггг, например 05.03.2025."),
         &PaymentsSheet::dateField},
        {QStringLiteral("10"), QStringLiteral("5"), QStringLiteral("завтра"),
         QStringLiteral("Дата не распознана: введите её как дд.мм.гггг, например 05.03.2025."),
         &PaymentsSheet::dateField},
    };
    // A full copy of the data, so the comparison after each case catches a change anywhere in it
    // and not just in this invoice.
    const AppData before = Store::shared()->data();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.amount + QLatin1Char('|') + c.order + QLatin1Char('|') + c.date).toStdString());
        enter(c.amount, c.order, c.date);
        EXPECT_EQ(sheet->errorLabel()->text(), c.message);
        EXPECT_EQ(accessibleName(sheet->errorLabel()), c.message);
        EXPECT_EQ(accessibleRole(sheet->errorLabel()), QAccessible::AlertMessage);
        // Asks the sheet for its own focus widget, which is known even while the window is not the
        // active one.
        EXPECT_EQ(sheet->focusWidget(), (sheet.get()->*c.field)());
        EXPECT_TRUE(Store::shared()->data() == before);
    }
}

TEST_F(PaymentsSheetTest, StatusFollowsAddedAndRemovedPayments) {
    int announced = 0;
    // Counts signals for this invoice alone. With the sheet as context object the connection ends
    // when the sheet is destroyed.
    QObject::connect(&Notifications::instance(), &Notifications::paymentsChanged, sheet.get(),
                     [&](const QUuid& id) { announced += id == invoiceId ? 1 : 0; });
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("100,00"));

    // 60 of 100 leaves 40, which the sheet offers as the next amount, and the focus goes to the
    // order number, the first thing left to type.
    enter(QStringLiteral("60"), QStringLiteral("11"));
    EXPECT_EQ(invoice().status, InvoiceStatus::PartiallyPaid);
    EXPECT_EQ(sheet->totalLabel()->text(),
              QStringLiteral("Оплачено 60,00 ₽ из 100,00 ₽, осталось 40,00 ₽"));
    // A status line, whose every change a reader is told of.
    EXPECT_EQ(accessibleRole(sheet->totalLabel()), QAccessible::StatusBar);
    EXPECT_EQ(accessibleName(sheet->totalLabel()), sheet->totalLabel()->text());
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("40,00"));
    EXPECT_EQ(sheet->focusWidget(), sheet->orderField());

    // 60 + 39.995 = 99.995, half a kopeck short of the total, still counts as paid in full.
    enter(QStringLiteral("39,995"), QStringLiteral("12"));
    EXPECT_EQ(invoice().status, InvoiceStatus::Paid);
    EXPECT_EQ(sheet->table()->model()->rowCount(), 2);
    EXPECT_EQ(announced, 2);

    // Whichever of the two payments stands in the first row, the one left covers only part of the
    // total.
    selectRow(0);
    QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    EXPECT_EQ(invoice().status, InvoiceStatus::PartiallyPaid);
    selectRow(0);
    QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    EXPECT_EQ(invoice().status, InvoiceStatus::Sent);
    // With the last payment gone the optional itself is reset, not left holding an empty list.
    EXPECT_FALSE(invoice().payments.has_value());
    EXPECT_TRUE(sheet->totalLabel()->text().startsWith(QStringLiteral("Оплат нет — ожидается ")));
    // Two additions and two removals, one signal for each.
    EXPECT_EQ(announced, 4);

    EXPECT_FALSE(sheet->removeButton()->isEnabled());
    // The action can be triggered while the button is disabled, so it has to handle an empty
    // selection itself: it shows a message, and the count below stays at 4.
    sheet->table()->actions().value(0)->trigger(); // "Удалить оплату" of the context menu
    EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("Сначала выберите оплату в списке."));
    EXPECT_EQ(sheet->focusWidget(), sheet->amountField());
    EXPECT_EQ(announced, 4);
}

TEST_F(PaymentsSheetTest, PaidInvoiceStaysPaidWhenItsLastPaymentGoes) {
    enter(QStringLiteral("100"), QStringLiteral("1"));
    EXPECT_EQ(invoice().status, InvoiceStatus::Paid);
    selectRow(0);
    QTest::mouseClick(sheet->removeButton(), Qt::LeftButton);
    // Here a single payment covered the total and its removal leaves the status alone. In the test
    // above the status had already dropped to partially paid, and from there the last removal led
    // back to sent.
    EXPECT_EQ(invoice().status, InvoiceStatus::Paid);
}

TEST_F(PaymentsSheetTest, EnteredFieldsAreStoredAsRead) {
    // A no-break space groups the thousands and a comma marks the decimals, so the amount reads as
    // 1234.5. Blanks and tabs around a value are dropped, day and month may have one digit, and a
    // note of blanks is stored empty.
    enter(QStringLiteral("1\u00A0234,50"), QStringLiteral("  77 "), QStringLiteral(" 5.3.2025\t"),
          QStringLiteral("   "));
    const Payment payment = invoice().paymentList().value(0);
    EXPECT_EQ(payment.amount, 1234.5);
    EXPECT_EQ(payment.orderNumber, QStringLiteral("77"));
    // Compared in local time, as the typed day means local midnight however the moment is stored.
    EXPECT_EQ(payment.date.toLocalTime(), QDateTime(QDate(2025, 3, 5), QTime(0, 0)));
    EXPECT_EQ(payment.note, QString());
    EXPECT_FALSE(payment.orderDate || payment.purpose || payment.payerName);

    // An empty date means the moment of entry. The second taken off gives slack, should the stored
    // time be less precise than the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    enter(QStringLiteral("1"), QStringLiteral("78"), QString());
    EXPECT_GE(invoice().paymentList().value(1).date, before);
}

TEST_F(PaymentsSheetTest, CorrectionKeepsWhatTheStatementBrought) {
    Payment fromBank;
    fromBank.amount = 30;
    fromBank.orderNumber = QStringLiteral("9");
    fromBank.orderDate = QDateTime(QDate(2025, 1, 9), QTime(0, 0));
    fromBank.purpose = QStringLiteral("Оплата по счёту 17");
    fromBank.payerName = QStringLiteral("ООО Ромашка");
    Payment other;
    other.amount = 10;
    other.orderNumber = QStringLiteral("10");
    Store::shared()->change([&](AppData& data) {
        data.invoices.last().payments = QList<Payment>{fromBank, other};
    });
    // A new sheet, because the payments were written straight to the store and not through the one
    // already open.
    sheet.reset(new PaymentsSheet(invoiceId));
    sheet->show();

    selectRow(0);
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Сохранить"));
    EXPECT_TRUE(sheet->windowTitle().endsWith(QStringLiteral(": правка оплаты")));
    EXPECT_TRUE(sheet->newButton()->isEnabled());
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("30,00"));
    // The form has no fields for the order date, purpose and payer, so a correction has to edit
    // the stored payment in place. Building a new one from the form would lose them and the id.
    enter(QStringLiteral("35"), QStringLiteral("9а"), QStringLiteral("10.01.2025"),
          QStringLiteral("поправка"));

    const QList<Payment> payments = invoice().paymentList();
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments.at(0).id, fromBank.id);
    EXPECT_EQ(payments.at(0).amount, 35.0);
    EXPECT_EQ(payments.at(0).orderNumber, QStringLiteral("9а"));
    EXPECT_EQ(payments.at(0).orderDate, fromBank.orderDate);
    EXPECT_EQ(payments.at(0).purpose, fromBank.purpose);
    EXPECT_EQ(payments.at(0).payerName, fromBank.payerName);
    EXPECT_EQ(payments.at(1), other);
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Добавить"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Оплаты — счёт 17"));
    EXPECT_FALSE(sheet->newButton()->isEnabled());
    // 35 + 10 = 45 is paid after the correction, so 55 is offered. The sheet is back to adding,
    // with its first title and button text.
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("55,00"));
}

TEST_F(PaymentsSheetTest, ClearedSelectionReturnsToANewEntry) {
    enter(QStringLiteral("25"), QStringLiteral("1"));
    selectRow(0);
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("25,00"));
    // Selecting the row had loaded its 25. Without a selection the form offers the rest, 100 - 25
    // = 75, with an empty order number, so the next Return adds a payment.
    sheet->table()->clearSelection();
    EXPECT_EQ(sheet->amountField()->text(), QStringLiteral("75,00"));
    EXPECT_EQ(sheet->orderField()->text(), QString());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Оплаты — счёт 17"));
    EXPECT_FALSE(sheet->removeButton()->isEnabled());
}

TEST_F(PaymentsSheetTest, TheEditorsButtonOpensTheSheetOverItsWindow) {
    InvoiceEditorWindowController* editor = open(invoiceId);
    ASSERT_NE(editor, nullptr);
    QPushButton* button = nullptr;
    for (QPushButton* candidate : editor->findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Отметить оплату…")) {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    button->click();
    QList<PaymentsSheet*> sheets;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The fixture's own sheet is a top-level widget too and must not be counted.
        if (auto* found = qobject_cast<PaymentsSheet*>(top); found && found != sheet.get()) {
            sheets.append(found);
        }
    }
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.first()->parentWidget(), editor->window());
    EXPECT_EQ(sheets.first()->windowTitle(), QStringLiteral("Оплаты — счёт 17"));
    // Modal to the editor's window alone. Opening must not block either: click() has to return for
    // these checks to run while the sheet is up.
    EXPECT_EQ(sheets.first()->windowModality(), Qt::WindowModal);
    sheets.first()->reject();
}

} // namespace
