// The waybill list: its rows and texts, search, order, remembered widths and its commands.

#include "InvoiceEditorFixture.h"
#include "TestCupsd.h"
#include "ModelSignals.h"
#include "documents/PdfReadBack.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/waybills/Torg12SheetController.h"
#include "app/waybills/WaybillListModel.h"
#include "app/waybills/WaybillListTexts.h"
#include "app/waybills/WaybillsViewController.h"
#include "documents/DocumentData.h"
#include "documents/Torg12PDF.h"
#include "model/UserDefaults.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageRanges>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>

namespace {

// Lines enough for a note of six pages.
constexpr int kSixPagesOfLines = 70;

// Noon keeps the calendar day the same after conversion to UTC for offsets under twelve hours:
// 12:00 at UTC+3 is 09:00 UTC on the same date. Midnight would slip to the day before.
QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0)).toUTC();
}

// An empty order gives a payment without a number, which the list shows as «оплата» with its date.
Payment paymentOf(const QString& order, const QDateTime& date, double amount = 100) {
    Payment payment;
    payment.orderNumber = order;
    payment.date = date;
    payment.amount = amount;
    return payment;
}

} // namespace

TEST(WaybillListTextsTest, PaymentOrdersInDateOrder) {
    struct Case {
        const char* name;
        QList<Payment> payments;
        std::optional<QString> legacyNumber;
        std::optional<QDateTime> legacyDate;
        QString text;
        QString toolTip;
    };
    // In the first case the payment of 1 February is stored second but is shown first, in the text
    // as in the tip. The text trims the order number while the tip keeps its blanks and adds the
    // amount. The legacy order counts only when there are no payments, and it has no tip.
    const Case cases[] = {
        {"date order, not stored order",
         {paymentOf(QStringLiteral("5"), day(2026, 2, 3), 1000), paymentOf(QString(), day(2026, 2, 1), 20.5)},
         std::nullopt,
         std::nullopt,
         QStringLiteral("оплата 1.02.2026, № 5 от 3.02.2026"),
         QStringLiteral(
             "без номера от 1.02.2026 — 20,50 ₽\n№ 5 от 3.02.2026 — 1 000,00 ₽")},
        {"blanks around the order number",
         {paymentOf(QStringLiteral(" 12 "), day(2026, 3, 9))},
         std::nullopt,
         std::nullopt,
         QStringLiteral("№ 12 от 9.03.2026"),
         QStringLiteral("№  12  от 9.03.2026 — 100,00 ₽")},
        {"legacy order with date",
         {},
         QStringLiteral(" 77 "),
         day(2025, 11, 30),
         QStringLiteral("№ 77 от 30.11.2025"),
         QString()},
        {"legacy order without date",
         {},
         QStringLiteral("77"),
         std::nullopt,
         QStringLiteral("№ 77"),
         QString()},
        {"legacy order beside payments",
         {paymentOf(QString(), day(2026, 1, 5))},
         QStringLiteral("77"),
         std::nullopt,
         QStringLiteral("оплата 5.01.2026"),
         QStringLiteral("без номера от 5.01.2026 — 100,00 ₽")},
        {"nothing", {}, std::nullopt, std::nullopt, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice;
        // Without payments the member keeps its initial state, as in an invoice that has just the
        // legacy order fields.
        if (!c.payments.isEmpty()) {
            invoice.payments = c.payments;
        }
        invoice.paidOrderNumber = c.legacyNumber;
        invoice.paidOrderDate = c.legacyDate;
        EXPECT_EQ(WaybillListTexts::payText(invoice), c.text);
        EXPECT_EQ(WaybillListTexts::payToolTip(invoice, QStringLiteral("₽")), c.toolTip);
    }
}

// Works on the list inside the main window, so a change to the store reaches it the way it does in
// the application. Rows are given by their position in the current order, which starts with the
// newest waybill first.
class WaybillsViewTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        // The section is selected before its screen is fetched, so the list under test is the one
        // on show and its labels can be visible.
        window().split()->select(SidebarSection::Waybills);
        list = qobject_cast<WaybillsViewController*>(window().split()->screen(SidebarSection::Waybills));
        // A fatal failure in SetUp keeps the test body from running, so the tests use the pointer
        // without checking it.
        ASSERT_NE(list, nullptr);
    }

    // An invoice with a note; `price` makes its total.
    QUuid addWaybill(const QString& number, const QString& noteNumber, const QDateTime& date, double price,
                     const QList<Payment>& payments = {}) {
        Invoice invoice;
        invoice.number = number;
        invoice.date = date;
        invoice.status = InvoiceStatus::Sent;
        invoice.counterpartyId = customerId;
        // One piece at the given price, so the invoice's total equals the price.
        invoice.lines = {makeInvoiceLine(QStringLiteral("Товар"), QStringLiteral("шт"), 1, price)};
        if (!payments.isEmpty()) {
            invoice.payments = payments;
        }
        Torg12Data note;
        // An empty number makes the list show the invoice's number instead; a number of blanks is
        // not empty and is shown as it stands.
        note.number = noteNumber;
        invoice.torg12 = note;
        // The store announces the change and the list picks it up, so a refresh() after this is
        // not needed for the row to appear.
        Store::shared()->change([&](AppData& data) { data.invoices.append(invoice); });
        return invoice.id;
    }
    QStringList column(int col) const {
        QStringList texts;
        // Reads the model in its own row order. The model sorts and filters itself, so this is
        // what the user sees from top to bottom.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            texts.append(list->model()->index(row, col).data().toString());
        }
        return texts;
    }
    void selectRows(const QList<int>& rows) {
        list->table()->clearSelection();
        for (int row : rows) {
            // Select adds to the selection, so several rows can be gathered, and Rows extends it
            // from the first column to the whole row.
            list->table()->selectionModel()->select(list->model()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (!rows.isEmpty()) {
            // NoUpdate moves the current row without touching the selection just made; any other
            // flag could select or deselect rows here.
            list->table()->selectionModel()->setCurrentIndex(list->model()->index(rows.first(), 0),
                                                             QItemSelectionModel::NoUpdate);
        }
    }

    // Belongs to the main window, so the tests must not delete it.
    WaybillsViewController* list = nullptr;
};

TEST_F(WaybillsViewTest, ListsOnlyInvoicesWithANoteAndSaysWhyItIsEmpty) {
    addInvoice(QStringLiteral("1"));
    list->refresh();
    // The invoice has no note, so it is not a waybill and must not appear.
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_TRUE(list->emptyLabel()->isVisible());
    EXPECT_TRUE(list->emptyLabel()->text().startsWith(QStringLiteral("Накладных пока нет")));

    addWaybill(QStringLiteral("17"), QString(), day(2026, 2, 1), 1234.5);
    // No refresh in between: the label has to go as soon as the store changes.
    EXPECT_FALSE(list->emptyLabel()->isVisible());
    EXPECT_EQ(list->model()->index(0, WaybillListModel::Date).data().toString(),
              QStringLiteral("01.02.2026"));
    // The note has no number of its own, so the column shows the invoice's.
    EXPECT_EQ(column(WaybillListModel::Number), QStringList{"17"});
    EXPECT_EQ(column(WaybillListModel::Cp), QStringList{"ООО Ромашка"});
    EXPECT_EQ(column(WaybillListModel::Sum), QStringList{"1 234,50 ₽"});
    EXPECT_EQ(column(WaybillListModel::Inv), QStringList{"№ 17"});

    list->searchField()->setText(QStringLiteral("нет такого"));
    EXPECT_TRUE(list->emptyLabel()->isVisible());
    // A search without a match has a different text from a list without waybills, though both
    // leave the table empty.
    EXPECT_EQ(list->emptyLabel()->text(), QStringLiteral("Ничего не найдено"));
}

TEST_F(WaybillsViewTest, SearchFindsWaybillAndInvoiceNumbersNamesAndPaymentOrders) {
    addWaybill(QStringLiteral("305"), QStringLiteral("Н-1"), day(2026, 2, 1), 10);
    addWaybill(QStringLiteral("40"), QStringLiteral(" "), day(2026, 2, 2), 10,
               {paymentOf(QStringLiteral("9981"), day(2026, 3, 14))});
    struct Case {
        QString query;
        QStringList invoices;
    };
    // Invoice 305 is found by the note's number and by its own. "14.03" hits the payment dated
    // 14.03.2026, and "РОМАШ" matches both rows whatever the letter case. The query is not
    // trimmed, so " 305" with a leading blank finds nothing.
    const Case cases[] = {
        {QStringLiteral("н-1"), {"№ 305"}},           {QStringLiteral("305"), {"№ 305"}},
        {QStringLiteral("9981"), {"№ 40"}},           {QStringLiteral("14.03"), {"№ 40"}},
        {QStringLiteral("РОМАШ"), {"№ 40", "№ 305"}}, {QStringLiteral(" 305"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        list->searchField()->setText(c.query);
        EXPECT_EQ(column(WaybillListModel::Inv), c.invoices);
    }
    list->searchField()->clear();
    EXPECT_EQ(column(WaybillListModel::Number), (QStringList{" ", "Н-1"}))
        << "a blank number is shown as it is";
}

TEST_F(WaybillsViewTest, HeaderClicksOrderTheRows) {
    addWaybill(QStringLiteral("10"), QString(), day(2026, 1, 5), 200,
               {paymentOf(QString(), day(2026, 3, 1))});
    addWaybill(QStringLiteral("2"), QString(), day(2026, 1, 7), 200);
    addWaybill(QStringLiteral("3"), QString(), day(2026, 1, 6), 100, {paymentOf(QString(), day(2026, 2, 1))});
    list->refresh();
    EXPECT_EQ(column(WaybillListModel::Number), (QStringList{"2", "3", "10"})) << "newest first";
    struct Step {
        int column;
        QStringList numbers;
    };
    // The steps build on each other. The first click on Date keeps the newest first and the second
    // reverses it. By sum, 3 comes first with 100, and the tie at 200 puts the newer 2 before 10;
    // the second click reverses the tie too. By payment, February precedes March and the unpaid 2
    // is last. Spacer changes nothing, and by invoice 10 follows 3, which a plain text order would
    // not give.
    const Step steps[] = {
        {WaybillListModel::Date, {"2", "3", "10"}},   {WaybillListModel::Date, {"10", "3", "2"}},
        {WaybillListModel::Sum, {"3", "2", "10"}},    {WaybillListModel::Sum, {"10", "2", "3"}},
        {WaybillListModel::Pay, {"3", "10", "2"}},    {WaybillListModel::Pay, {"2", "10", "3"}},
        {WaybillListModel::Spacer, {"2", "10", "3"}}, {WaybillListModel::Inv, {"2", "3", "10"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.column);
        list->headerClicked(step.column);
        EXPECT_EQ(column(WaybillListModel::Number), step.numbers);
    }
}

TEST_F(WaybillsViewTest, WidthsAreRememberedExceptSmallOnesAndTheFiller) {
    // Both widths are stored before the list is made, because it reads them when it is built. 35
    // is too small and gives way to the default 280, while 250 is taken.
    UserDefaults::open()->setValue(WaybillsViewController::kWidthKeyPrefix + QStringLiteral("cp"), 35.0);
    UserDefaults::open()->setValue(WaybillsViewController::kWidthKeyPrefix + QStringLiteral("pay"), 250.0);
    WaybillsViewController fresh(*delegate);
    EXPECT_EQ(fresh.table()->columnWidth(WaybillListModel::Cp), 280);
    EXPECT_EQ(fresh.table()->columnWidth(WaybillListModel::Pay), 250);
    // Resizing a section as a user would is stored at once, without closing the list.
    fresh.table()->horizontalHeader()->resizeSection(WaybillListModel::Sum, 133);
    EXPECT_EQ(UserDefaults::open()
                  ->value(WaybillsViewController::kWidthKeyPrefix + QStringLiteral("sum"))
                  .toDouble(),
              133.0);
    fresh.table()->horizontalHeader()->resizeSection(WaybillListModel::Spacer, 77);
    EXPECT_FALSE(
        UserDefaults::open()->contains(WaybillsViewController::kWidthKeyPrefix + QStringLiteral("spacer")));
}

TEST_F(WaybillsViewTest, TheSumColumnWidensToTheLargestSumWithoutRememberingIt) {
    QTableView* table = list->table();
    addWaybill(QStringLiteral("1"), QString(), day(2026, 2, 1), 1234.5);
    EXPECT_EQ(table->columnWidth(WaybillListModel::Sum), 120) << "ordinary sums keep the default";
    // Qt's own measure of what the cells need, the delegate's size hint (public on the base view).
    const auto needed = [](const QAbstractItemView* shown) {
        return shown->sizeHintForColumn(WaybillListModel::Sum);
    };
    // Fitting means at least as wide as needed; the exact width is left open, so fonts of another
    // machine do not break the test.
    const auto fits = [&](const QTableView* shown) {
        return shown->columnWidth(WaybillListModel::Sum) >= needed(shown);
    };
    addWaybill(QStringLiteral("2"), QString(), day(2026, 2, 2), 1e9);
    // Makes sure the large sum really is on show in the first row before the column is measured.
    ASSERT_EQ(column(WaybillListModel::Sum).first(), QStringLiteral("1 000 000 000,00 ₽"));
    // If the sum fitted into 120 anyway, the next check would prove nothing.
    EXPECT_GT(needed(table), 120) << "the case needs a wider sum";
    EXPECT_TRUE(fits(table)) << "a changed waybill widens the column";
    addWaybill(QStringLiteral("3"), QString(), day(2026, 2, 3), 999999999999.99);
    EXPECT_TRUE(fits(table));
    // A width set by the program also resizes the section, so it must be told apart from a user's
    // resize, which is stored. Otherwise one large sum would fix the width for good.
    EXPECT_FALSE(
        UserDefaults::open()->contains(WaybillsViewController::kWidthKeyPrefix + QStringLiteral("sum")))
        << "the width is the data's, not the user's";

    WaybillsViewController fresh(*delegate);
    // Qt takes the size hint from rows about the viewport, so the view is given a size and shown
    // before it is filled.
    fresh.resize(900, 400);
    fresh.show();
    fresh.refresh();
    EXPECT_TRUE(fits(fresh.table())) << "a list made anew fits its sums";
}

TEST_F(WaybillsViewTest, TheMenuFollowsTheSelection) {
    for (int i = 1; i <= 3; ++i) {
        addWaybill(QString::number(i), QString(), day(2026, 1, i), 10);
    }
    struct Case {
        QList<int> rows;
        QStringList visible;
        bool enabled;
    };
    const QStringList single{"Изменить…",      "Печать…",       "Сохранить PDF…",
                             "Сохранить XLS…", "Открыть счёт…", "Удалить накладную"};
    // Without a selection the menu keeps the commands for one waybill but greys them out. With
    // three rows the commands that work on one are hidden, and the remaining two carry the count.
    const Case cases[] = {
        {{}, single, false},
        {{1}, single, true},
        {{0, 1, 2}, {"Сохранить XLS (3)…", "Удалить накладные (3)"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        selectRows(c.rows);
        // Called by hand after the selection, as no menu is actually opened here.
        list->updateMenu();
        QStringList visible;
        for (QAction* action : list->contextMenu()->actions()) {
            if (action->isVisible()) {
                visible.append(action->text());
                EXPECT_EQ(action->isEnabled(), c.enabled);
            }
        }
        EXPECT_EQ(visible, c.visible);
    }
}

TEST_F(WaybillsViewTest, DeleteRemovesOnlyTheNoteAfterTheQuestion) {
    const QUuid first = addWaybill(QStringLiteral("17"), QStringLiteral("Н-9"), day(2026, 1, 2), 10,
                                   {paymentOf(QString(), day(2026, 1, 3))});
    addWaybill(QStringLiteral("18"), QString(), day(2026, 1, 1), 10);
    // Row 0 is invoice 17: its date, 2 January, is newer than that of 18.
    selectRows({0});
    // Answer 1 is «Отмена» and answer 0 deletes, as the row counts after the two calls show.
    dialogs.answers = {1};
    list->deleteSelected();
    ASSERT_EQ(dialogs.questions.size(), 1);
    // The question names the invoice's number, 17, and not the note's own Н-9.
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Удалить накладную к счёту 17?"));
    EXPECT_EQ(dialogs.questions[0].buttons.value(dialogs.questions[0].defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";
    EXPECT_EQ(list->model()->rowCount(), 2) << "Отмена keeps every waybill";

    selectRows({0, 1});
    dialogs.answers = {0};
    list->deleteSelected();
    // The earlier question is still recorded, so this one has index 1.
    EXPECT_EQ(dialogs.questions[1].text, QStringLiteral("Удалить накладные (2)?"));
    EXPECT_EQ(list->model()->rowCount(), 0);
    // Deleting a waybill takes just the note out of the invoice; the invoice stays with its
    // payment and its total of 1 × 10.
    const Invoice kept = *stored(first);
    EXPECT_FALSE(kept.torg12.has_value());
    EXPECT_EQ(kept.paymentList().size(), 1);
    EXPECT_EQ(kept.total(), 10);
}

TEST_F(WaybillsViewTest, SavingSuggestsTheInvoiceNumberAsOneSafeName) {
    addWaybill(QStringLiteral("12/А"), QStringLiteral("Н-1"), day(2026, 1, 2), 10);
    list->refresh();
    selectRows({0});
    const QString path = filePath(QStringLiteral("w.pdf"));
    dialogs.fileAnswers = {path};
    list->savePDFSelected();
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    // The slash in 12/А would read as a folder, so it becomes an underscore; the note's number Н-1
    // plays no part in the name.
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName, QStringLiteral("ТОРГ-12_счёт_12_А.pdf"));
    EXPECT_EQ(dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(path)});
    EXPECT_TRUE(readFile(QStringLiteral("w.pdf")).startsWith("%PDF"));
}

TEST_F(WaybillsViewTest, OpenInvoiceOpensTheEditorOfTheSelectedWaybillsInvoice) {
    const QUuid id = addWaybill(QStringLiteral("5"), QString(), day(2026, 1, 2), 10);
    list->refresh();
    // The row exists but is not selected, so the command has nothing to act on and must not fall
    // back to the first row.
    list->openInvoiceSelected();
    EXPECT_EQ(delegate->editorWindow(id), nullptr) << "no selection, no editor";
    selectRows({0});
    list->openInvoiceSelected();
    ASSERT_NE(delegate->editorWindow(id), nullptr);
    EXPECT_TRUE(delegate->editorWindow(id)->isVisible());
}

TEST_F(WaybillsViewTest, PrintingToAFileKeepsTheNotesText) {
    addWaybill(QStringLiteral("12"), QStringLiteral("Н-1"), day(2026, 1, 2), 10);
    list->refresh();
    selectRows({0});
    const QString path = filePath(QStringLiteral("printed.pdf"));
    dialogs.printAnswers = {path};
    list->printSelected();
    ASSERT_EQ(dialogs.printResolutions.size(), 1);
    EXPECT_GE(dialogs.printResolutions[0], 600);
    const QByteArray printed = readFile(QStringLiteral("printed.pdf"));
    // No images means that the text was printed as text; together with the resolution check this
    // guards against the page being painted as a picture.
    EXPECT_TRUE(pdfImages(printed).isEmpty());
    const PdfReadBack back = readPdf(printed);
    ASSERT_EQ(back.pageCount(), 1);
    // 841.89 points are 297 mm, the long side of A4 lying across.
    EXPECT_NEAR(back.pageSizes[0].width(), 841.89, 0.5);
    EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ")))
        << back.pageText(0).toStdString();
    EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("Н-1")));
}

TEST_F(WaybillsViewTest, ACupsPrinterGetsTheChosenPagesOfTheNoteInLandscape) {
    TestCupsd cups;
    const std::optional<QString> failure = cups.start({QStringLiteral("Store")});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    const QUuid id = addWaybill(QStringLiteral("12"), QStringLiteral("7"), day(2026, 1, 2), 10);
    Store::shared()->change([&](AppData& data) {
        for (Invoice& invoice : data.invoices)
            if (invoice.id == id)
                for (int i = 2; i <= kSixPagesOfLines; ++i)
                    invoice.lines << makeInvoiceLine(QStringLiteral("Товар %1").arg(i), QStringLiteral("шт"),
                                                     1, i);
    });
    const AppData& data = Store::shared()->data();
    // Fetched after the lines were added; an earlier copy would render a single line.
    const Invoice invoice = *Store::shared()->invoice(id);
    // Rendered from the stored data without going through the printer, as the reference for the
    // text of the printed pages.
    const QByteArray note =
        Torg12PDF::render(invoice, data.organizationFor(invoice.organizationId),
                          DocumentData::buyerOf(data, invoice), data.settings, invoice.torg12)
            .pdf;
    const PdfReadBack whole = readPdf(note);
    // The page ranges below count on six pages. If the note's layout changes, kSixPagesOfLines has
    // to be adjusted until this holds again.
    ASSERT_EQ(whole.pageCount(), 6);
    list->refresh();
    selectRows({0});
    // Pages 2 to 4 and 6 to 9 of six: 2, 3, 4 and 6, each once.
    dialogs.printerChoices = {[](QPrinter& printer) {
        printer.setPrinterName(QStringLiteral("Store"));
        printer.setCopyCount(2);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setPageRanges(QPageRanges::fromString(QStringLiteral("2-4,3,6-9")));
    }};
    list->printSelected();
    // value(0) gives an empty message when there is none, so the streamed text is safe to build.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).informativeText.toStdString();

    ASSERT_TRUE(cups.waitForEndedJobs(QStringLiteral("Store"), 1)) << cups.log().toStdString();
    const QList<TestCupsd::Job> jobs = cups.jobs(QStringLiteral("Store"));
    ASSERT_EQ(jobs.size(), 1);
    const TestCupsd::Job& job = jobs[0];
    EXPECT_EQ(job.value("job-state"), QStringLiteral("completed")) << cups.log().toStdString();
    EXPECT_EQ(job.value("job-name"), QStringLiteral("ТОРГ-12 № 7"));
    // The copies are left to the server: the job asks for two, while the document holds the four
    // chosen pages once and not eight.
    EXPECT_EQ(job.value("copies"), QStringLiteral("2"));
    EXPECT_EQ(job.value("multiple-document-handling"), QStringLiteral("separate-documents-collated-copies"));
    EXPECT_EQ(job.value("orientation-requested"), QStringLiteral("landscape"));
    // The sheet is named by its upright size, 210 × 297 mm; that it is printed across is said by
    // orientation-requested alone.
    EXPECT_EQ(job.value("media"), QStringLiteral("iso_a4_210x297mm"));
    EXPECT_EQ(job.value("sides"), QStringLiteral("one-sided"));
    EXPECT_EQ(job.value("document-format"), QStringLiteral("application/pdf"));
    // The document already consists of the chosen pages. A range sent along would be applied to
    // those four again, and "2-4" would then lose the first of them.
    EXPECT_FALSE(job.contains("page-ranges"));

    const QByteArray printed = cups.arrived(QStringLiteral("Store"));
    // The queue passes files through unchanged, so this is the PDF as the application sent it.
    ASSERT_TRUE(printed.startsWith("%PDF-")) << cups.log().toStdString();
    EXPECT_TRUE(pdfImages(printed).isEmpty());
    EXPECT_FALSE(printed.contains("/S /Transparency"));
    const PdfReadBack back = readPdf(printed);
    // Page numbers as the user counts them, from one; hence the minus one when the text of the
    // whole note is looked up.
    const QList<int> pages = {2, 3, 4, 6};
    ASSERT_EQ(back.pageCount(), pages.size());
    for (int page = 0; page < back.pageCount(); ++page) {
        SCOPED_TRACE(page);
        // A4 lying across: 297 mm is 841.89 points wide and 210 mm is 595.28 points high.
        EXPECT_NEAR(back.pageSizes[page].width(), 841.89, 0.5);
        EXPECT_NEAR(back.pageSizes[page].height(), 595.28, 0.5);
        EXPECT_EQ(back.pageText(page), whole.pageText(pages[page] - 1));
    }
}

// The print dialog starts from the queue's default paper, Letter for CUPS's generic PostScript
// driver; the note is A4 landscape whatever the queue's default. A queue gone since the dialog gets
// nothing.
TEST_F(WaybillsViewTest, TheNoteAsksForA4LandscapeAndAPrinterGoneIsSaid) {
    TestCupsd cups;
    // The second queue leaves its driver out and so passes the PDF through. It is removed later,
    // while the first stays to show that no job strays to it.
    const std::optional<QString> failure =
        cups.start({{QStringLiteral("Laser"), TestCupsd::Driver::PostScript}, {QStringLiteral("Gone")}});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    addWaybill(QStringLiteral("12"), QStringLiteral("7"), day(2026, 1, 2), 10);
    list->refresh();
    selectRows({0});
    dialogs.printerChoices = {[](QPrinter& printer) {
        printer.setPrinterName(QStringLiteral("Laser"));
        // Puts the printer into the state the dialog would hand over. The name has to be set
        // first, because QPrinterInfo looks the queue up by it.
        printer.setPageSize(QPrinterInfo(printer).defaultPageSize());
    }};
    list->printSelected();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).informativeText.toStdString();
    ASSERT_TRUE(cups.waitForEndedJobs(QStringLiteral("Laser"), 1)) << cups.log().toStdString();
    const QList<TestCupsd::Job> jobs = cups.jobs(QStringLiteral("Laser"));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].value("job-state"), QStringLiteral("completed")) << cups.log().toStdString();
    EXPECT_EQ(jobs[0].value("media"), QStringLiteral("iso_a4_210x297mm"));
    EXPECT_EQ(jobs[0].value("orientation-requested"), QStringLiteral("landscape"));
    // The driver's PostScript bounds the page on A4, not on Letter (612 × 792).
    const QByteArray postScript = cups.arrived(QStringLiteral("Laser"));
    // A4 in whole points and upright: the driver describes the sheet as it is fed, and the
    // landscape page is turned onto it.
    EXPECT_TRUE(postScript.contains("%%HiResBoundingBox: 0 0 595.00 842.00"))
        << postScript.left(400).toStdString();

    dialogs.printerChoices = {[&](QPrinter& printer) {
        // The name is set while the queue still exists, since Qt ignores the name of a printer it
        // does not know. The removal then falls between the choice and the printing.
        printer.setPrinterName(QStringLiteral("Gone"));
        // Inside the lambda the assertion leaves just the lambda; the test itself goes on and
        // would fail at the message below.
        ASSERT_TRUE(cups.remove(QStringLiteral("Gone"))) << cups.log().toStdString();
    }};
    list->printSelected();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].informativeText, QStringLiteral("Принтер «Gone» не найден."));
    // Still the one job from before: the failed print was not sent to the remaining queue instead.
    EXPECT_EQ(cups.jobs(QStringLiteral("Laser")).size(), 1);
}

TEST_F(WaybillsViewTest, EditOpensTheSheetOfTheSelectedWaybill) {
    addWaybill(QStringLiteral("5"), QString(), day(2026, 1, 2), 10);
    list->refresh();
    list->editSelected();
    // The sheet is looked for among the main window's children, so this also relies on the list
    // opening it there.
    EXPECT_EQ(window().findChild<Torg12SheetController*>(), nullptr) << "no selection, no sheet";
    selectRows({0});
    list->editSelected();
    auto* sheet = window().findChild<Torg12SheetController*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Товарная накладная ТОРГ-12 — счёт 5"));
    // Removed at once so that it does not outlive the test's own data.
    delete sheet;
}

TEST_F(WaybillsViewTest, AChangeReachesOnlyTheRowsOfItsWaybills) {
    addWaybill(QStringLiteral("1"), QStringLiteral("Н-1"), day(2025, 3, 1), 100);
    addWaybill(QStringLiteral("2"), QStringLiteral("Н-2"), day(2025, 3, 2), 200);
    // Has no note, so it is not listed at first; later cases give it one or edit it unseen.
    addInvoice(QStringLiteral("3"));
    const AppData initial = Store::shared()->data();
    const auto numbered = [](AppData& data, const char* number) -> Invoice& {
        // The number must exist in the data, as the result of the search is dereferenced without a
        // check.
        return *std::find_if(data.invoices.begin(), data.invoices.end(),
                             [&](const Invoice& invoice) { return invoice.number == QLatin1String(number); });
    };
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        QStringList shown; // invoice numbers, newest waybill first
        QList<int> changedRows;
        int inserted;
        int removed;
    };
    // Rows are counted as shown: № 2 is newer and sits in row 0, so a payment on № 1 changes row
    // 1. A note made for № 3 puts it on top as one insertion, and the rows it pushes down are not
    // reported as changed. An edit to an invoice without a note reports nothing.
    const Case cases[] = {
        {"a payment",
         [&](AppData& d) { numbered(d, "1").payments = QList<Payment>{paymentOf("7", day(2025, 3, 5))}; },
         {"№ 2", "№ 1"},
         {1},
         0,
         0},
        {"a note made",
         [&](AppData& d) { numbered(d, "3").torg12 = Torg12Data{}; },
         {"№ 3", "№ 2", "№ 1"},
         {},
         1,
         0},
        {"a note removed", [&](AppData& d) { numbered(d, "2").torg12.reset(); }, {"№ 1"}, {}, 0, 1},
        {"an invoice without a note edited",
         [&](AppData& d) { numbered(d, "3").note = QStringLiteral("—"); },
         {"№ 2", "№ 1"},
         {},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Goes back to the same start for each case, and before the counters are attached, so that
        // the signals of this replacement are not counted.
        Store::shared()->replaceData(initial);
        ModelSignals seen(list->model());
        Store::shared()->change(c.change);
        EXPECT_EQ(column(WaybillListModel::Inv), c.shown);
        // A reset would make the view drop its selection and current row on each change of the
        // store.
        EXPECT_EQ(seen.resets, 0);
        EXPECT_EQ(seen.changedRows, c.changedRows);
        EXPECT_EQ(seen.inserted, c.inserted);
        EXPECT_EQ(seen.removed, c.removed);
    }
}

// After each change the rows read as those of a list made anew: sums and payment tips in the
// currency of the settings, names as the counterparties have them now.
TEST_F(WaybillsViewTest, RowsFollowTheCurrencyAndNamesAsAFreshListShowsThem) {
    addWaybill(QStringLiteral("1"), QStringLiteral("Н-1"), day(2025, 3, 1), 1500,
               {paymentOf(QStringLiteral("7"), day(2025, 3, 5), 500)});
    addWaybill(QStringLiteral("2"), QStringLiteral("Н-2"), day(2025, 3, 2), 200);
    // Each row's texts and tips.
    const auto cells = [](const QAbstractItemModel* model) {
        QList<QStringList> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList texts;
            // Stops before Spacer, the filler behind the real columns.
            for (int col = 0; col < WaybillListModel::Spacer; ++col) {
                const QModelIndex index = model->index(row, col);
                // Display text and tip are compared together, because the payment tip contains
                // amounts in the currency and can change while the cell's text does not.
                texts.append(index.data().toString() + QStringLiteral(" | ") +
                             index.data(Qt::ToolTipRole).toString());
            }
            rows.append(texts);
        }
        return rows;
    };
    // The steps add up: the new name stays through the later ones, and the last changes currency
    // and payment in one go, so a row may have two reasons to be updated.
    const QList<std::pair<const char*, std::function<void(AppData&)>>> steps{
        {"tenge", [](AppData& d) { d.settings.currency = Currency::Kzt; }},
        {"a name", [&](AppData& d) { d.counterparties.first().name = QStringLiteral("ООО Лютик"); }},
        {"roubles", [](AppData& d) { d.settings.currency = Currency::Rub; }},
        {"tenge and a payment",
         [](AppData& d) {
             d.settings.currency = Currency::Kzt;
             d.invoices.last().payments = QList<Payment>{paymentOf(QStringLiteral("8"), day(2025, 3, 6), 50)};
         }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        // Both the old texts and the signal counter are taken before the change, so differences
        // can be matched with what the model reported.
        const QList<QStringList> before = cells(list->model());
        ModelSignals seen(list->model());
        Store::shared()->change(step);
        // Made after the change, so nothing it shows can be left over from before; any cell the
        // old list failed to update differs from it.
        WaybillsViewController fresh(*delegate);
        fresh.refresh();
        const QList<QStringList> after = cells(list->model());
        EXPECT_EQ(after, cells(fresh.model()));
        // The view repaints a row only when the model tells it the row changed (rows moved, inserted or
        // removed are shown anew).
        const bool rowsStayed =
            seen.resets == 0 && seen.inserted == 0 && seen.removed == 0 && seen.moved == 0;
        for (int row = 0; rowsStayed && row < after.size(); ++row) {
            // value() gives an empty list for a row that did not exist before, so the comparison
            // cannot run past the end.
            if (after[row] != before.value(row)) {
                EXPECT_TRUE(seen.changedRows.contains(row)) << "row " << row << " changed untold";
            }
        }
    }
    // The settings end in tenge, with № 2 before № 1 as the newer one. The payment of the last
    // step leaves the sums untouched, since they are invoice totals.
    EXPECT_EQ(column(WaybillListModel::Sum), (QStringList{"200,00 ₸", "1 500,00 ₸"}));
}

// A note that cut a text says so once it is saved or printed, and only then: not after a save that
// failed, nor after a print that was cancelled.
TEST_F(WaybillsViewTest, ACutIsSaidOnlyOnceTheNoteIsSavedOrPrinted) {
    addWaybill(QStringLiteral("12"), QStringLiteral("ТН-2025/12/25-0001-СКЛАД-СЕВЕР-17"), day(2026, 1, 2),
               10);
    list->refresh();
    selectRows({0});
    const QString notice =
        QStringLiteral("Текст поля «Номер документа» не поместился: на бумаге он сокращён («…»).");
    const struct Case {
        const char* name;
        bool print;
        QString file; // empty: the dialog is cancelled
        bool done;
    } cases[] = {
        {"saved", false, QStringLiteral("saved.pdf"), true},
        {"printed", true, QStringLiteral("printed.pdf"), true},
        {"not saved", false, QStringLiteral("нет такой папки/saved.pdf"), false},
        {"print cancelled", true, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // An answer left from an earlier case would confirm the dialog that is meant to be
        // cancelled.
        dialogs.printAnswers.clear();
        dialogs.fileAnswers.clear();
        if (c.print) {
            if (!c.file.isEmpty())
                dialogs.printAnswers.append(filePath(c.file));
            list->printSelected();
        } else {
            if (!c.file.isEmpty())
                dialogs.fileAnswers.append(filePath(c.file));
            list->savePDFSelected();
        }
        // Other messages are left out by title, because a failed save may raise one of its own
        // that is not about a cut text.
        QStringList said;
        for (const auto& message : dialogs.messages) {
            if (message.title == QStringLiteral("Текст сокращён"))
                said << message.informativeText;
        }
        EXPECT_EQ(said, c.done ? QStringList{notice} : QStringList());
        if (c.done) {
            // Read only for the finished cases; the others have no file to look at.
            EXPECT_TRUE(readFile(c.file).startsWith("%PDF"));
        }
    }
}
