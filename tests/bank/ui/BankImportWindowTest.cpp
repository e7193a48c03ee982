/*
 * Drives the bank statement import window through its real widgets, against a store kept in a
 * temporary data file. A test opens statement fixtures, clicks or calls the window's actions, and
 * then compares up to three states: the plan the window holds, the data in the shared store and
 * the text of data.json. The fixture's start() replaces the store and drops any window, so it has
 * to run before open(), which builds the window together with a checker for its table model. The
 * last tests also reach the window from the sidebar and the expenses screen, or steer it by
 * keyboard alone.
 */
#include "AccessibleEvents.h"
#include "TestSupport.h"
#include "app/SidebarRowButton.h"
#include "app/SidebarViewController.h"
#include "bank/BankTestData.h"
#include "bank/StatementImports.h"
#include "bank/ui/BankImportTableModel.h"
#include "bank/ui/BankImportWindowController.h"
#include "bank/ui/SystemColors.h"
#include "kit/IdleNavigation.h"
#include "model/RecordCoding.h"
#include "references/ui/ExpensesViewController.h"
#include "model/Store.h"

#include "KeyProbes.h"
#include "ScriptedDialogs.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace BankTestData;
using namespace BankStatementImport;
using Column = BankImportTableModel::Column;

namespace {

// The data file's text with every id replaced by its order of first appearance, so two stores that
// made the same records with other random ids compare equal.
QString withOrdinalIds(const AppData& data) {
    // Static, so the pattern is compiled once and reused by each call. It matches ids as
    // 8-4-4-4-12 groups of hex digits, with or without braces around them.
    static const QRegularExpression uuid(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}"));
    const QString text = QString::fromUtf8(encodeAppData(data));
    QHash<QString, int> ordinals;
    QString out;
    qsizetype from = 0;
    // Matches come left to right, so the numbering follows the text: ids A, B, A turn into id-0,
    // id-1, id-0. Two stores therefore compare equal only if equal ids also stand in the same
    // places.
    for (const QRegularExpressionMatch& match : uuid.globalMatch(text)) {
        out += text.mid(from, match.capturedStart() - from);
        const auto found = ordinals.constFind(match.captured());
        // The size is read before the insert below, so a new id gets the next free number,
        // starting from 0. A known id keeps its number, and inserting it again changes nothing.
        const int ordinal = found != ordinals.constEnd() ? *found : int(ordinals.size());
        ordinals.insert(match.captured(), ordinal);
        out += QStringLiteral("id-%1").arg(ordinal);
        from = match.capturedEnd();
    }
    // The text after the last id. With no match at all, `from` is still 0 and the whole text is
    // returned unchanged.
    return out + text.mid(from);
}

// Each test begins with the two-client store already on disk and loaded, but with no window. The
// helpers that read the table or the plan dereference `window`, so they work only after open().
class BankImportWindowTest : public TempDataDirTest {
protected:
    // Owns the store that the tests and the window reach through Store::shared().
    SharedStore shared;
    void SetUp() override {
        TempDataDirTest::SetUp();
        AppData data = twoClientsStore();
        start(data);
    }
    // Goes from the dependent to what it depends on: the tester watches the window's model, the
    // window works on the store, and the base fixture is torn down last.
    void TearDown() override {
        tester.reset();
        window.reset();
        shared.reset();
        TempDataDirTest::TearDown();
    }

    // Makes `data` the stored state, as if the program had just been started on it. The file is
    // written before the Store is built on the same folder, and a window left from the former
    // store is dropped first.
    void start(const AppData& data) {
        tester.reset();
        window.reset();
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
        shared.reset(std::make_unique<Store>(dataDir(), Store::Password::Unread));
    }
    // Opens the window on the given files. The list may be empty, name a file twice or name one
    // that doesn't exist; the tests use all three. The old tester goes first because assigning a
    // new window destroys the model it watches.
    void open(const QStringList& paths) {
        tester.reset();
        window = std::make_unique<BankImportWindowController>(paths);
        // In Fatal mode a breach of the item model contract, such as a wrong row count around an
        // insert or a reset, aborts the run instead of only being logged.
        tester = std::make_unique<QAbstractItemModelTester>(
            rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        window->show();
    }
    // Uses the enum's value as the tab index, so the order of BankImportTab has to stay the order
    // of the tabs on screen.
    void showTab(BankImportTab tab) { window->tabBar()->setCurrentIndex(int(tab)); }
    QAbstractItemModel* rows() const { return window->table()->model(); }
    // The view's column showing `column` on the current tab.
    int section(Column column) const {
        // The tabs have different columns, so a column's position is looked up by id for the tab
        // shown now and must not be kept across showTab(). A column the tab lacks records a
        // failure and yields 0, which lets the test go on to its other checks.
        const auto columns = BankImportTableModel::columns(window->tab());
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).id == column) {
                return i;
            }
        }
        ADD_FAILURE() << "no such column";
        return 0;
    }
    // The text shown in a cell of the current tab; a column has to exist on that tab for the
    // answer to mean anything.
    QString cell(int row, Column column) const {
        return rows()->index(row, section(column)).data().toString();
    }
    // The view row that shows the order number.
    int rowOfOrder(const QString& number) const {
        // Searches by the displayed text, so "103" finds the row showing "№ 103". A miss records a
        // failure and returns -1, which makes an invalid index in later calls.
        for (int row = 0; row < rows()->rowCount(); ++row) {
            if (cell(row, Column::Order) == QStringLiteral("№ ") + number) {
                return row;
            }
        }
        ADD_FAILURE() << "no row for order " << number.toStdString();
        return -1;
    }
    // A real click on the row's check box.
    void clickCheck(int row) {
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the table itself. The row has to be laid out on screen, so the
        // window must be shown.
        QTableView* table = window->table();
        const QRect rect = table->visualRect(rows()->index(row, section(Column::Check)));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // Reads the plan and not the table, so a test can tell the stored choice from what the cell
    // displays. The reference points into the window's plan: use it at once and don't keep it over
    // a click or a write. Having no row to refer to, a miss throws, which ends the test as failed.
    const PayRow& payRowOf(const QString& number) const {
        for (const PayRow& row : window->plan().payRows) {
            if (row.doc.docNumber == number) {
                return row;
            }
        }
        throw std::runtime_error("no pay row");
    }
    // The counterpart of payRowOf for outgoing payments, with the same limits on the returned
    // reference.
    const ExpenseRow& expRowOf(const QString& number) const {
        for (const ExpenseRow& row : window->plan().expRows) {
            if (row.doc.docNumber == number) {
                return row;
            }
        }
        throw std::runtime_error("no expense row");
    }
    // Asks for the role the label itself draws its text with, so the check holds whichever palette
    // role that is.
    QColor summaryColour() const {
        return window->summaryLabel()->palette().color(window->summaryLabel()->foregroundRole());
    }
    // Decodes what is on disk now, bypassing the store. Comparing it with Store::shared()->data()
    // shows whether a change was saved or is only held in memory.
    AppData fromFile() const { return decodeAppData(readFile(QStringLiteral("data.json"))); }

    // Stands in for the message boxes and file dialogs: it records what was shown or asked, and
    // answers a file request from filesAnswers. With no answer queued, the request counts as
    // cancelled.
    ScriptedDialogs dialogs;
    // Declared before the tester on purpose: members are destroyed in reverse order, so the tester
    // goes before the window whose model it watches.
    std::unique_ptr<BankImportWindowController> window;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(BankImportWindowTest, PaymentRowsNameTheirDocumentsInvoicesAndReasons) {
    open({fixture("statement-utf8.txt")});
    // Only the incoming payments are rows of the first tab; the two outgoing ones are on the
    // Expenses tab further down. An ASSERT, since the cells read next need these rows.
    ASSERT_EQ(rows()->rowCount(), 3);
    struct Expected {
        int row;
        Column column;
        QString text;
    };
    const Expected cells[] = {
        {0, Column::Date, QStringLiteral("03.03.2025")},
        {0, Column::Order, QStringLiteral("№ 101")},
        {0, Column::Payer, QStringLiteral("ООО \"Ромашка\"")},
        {0, Column::Sum, QStringLiteral("1 500,00")},
        {0, Column::Tag, QStringLiteral("#15")},
        {0, Column::Purpose, QStringLiteral("Оплата по СЧЁТУ № 15 от 01.03.2025, без НДС")},
        {1, Column::Order, QStringLiteral("№ 102")},
        {1, Column::Tag, QStringLiteral("—")},
        {2, Column::Tag, QStringLiteral("#30")},
    };
    // The trace names the expected text, because a failure inside the loop would otherwise point
    // at the same line for each cell.
    for (const Expected& e : cells) {
        SCOPED_TRACE(e.text.toStdString());
        EXPECT_EQ(cell(e.row, e.column), e.text);
    }
    // Just the opening is fixed here, so the wording of the reason that follows may change without
    // breaking the test.
    EXPECT_TRUE(cell(1, Column::Why).startsWith(QStringLiteral("не привязано: ")));
    // A payment matched to an invoice starts ticked, while one without an invoice starts unticked.
    EXPECT_EQ(rows()->index(0, section(Column::Check)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(rows()->index(1, section(Column::Check)).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(rows()->headerData(section(Column::Why), Qt::Horizontal).toString(),
              QStringLiteral("Почему так"));

    EXPECT_EQ(
        window->summaryLabel()->text(),
        QStringLiteral(
            "Файлы: statement-utf8.txt. Входящих: 3 на 4 200,00 ₽, исходящих: 2 "
            "на "
            "450,00 "
            "₽, "
            "расхождений с банком: 0. Появятся новые контрагенты: 2 (1 — с пометкой «не клиент»)."));
    // The total covers the ticked rows alone: 1500 for order 101 plus 700 for order 103 is 2200.
    // Of the 4200 received, the 2000 of order 102 stay out.
    EXPECT_EQ(window->statusLabel()->text(),
              QStringLiteral("К записи: 2 из 3 на 2 200,00 ₽. Серые — уже "
                             "учтены, шум банка или не опознаны."));
    EXPECT_TRUE(window->applyButton()->isEnabled());
    EXPECT_NE(summaryColour(), SystemColors::red());

    // The same Tag column holds the invoice on the first tab and the category here, so both its
    // title and the buttons around the table must follow the tab.
    showTab(BankImportTab::Expenses);
    ASSERT_EQ(rows()->rowCount(), 2);
    EXPECT_EQ(cell(0, Column::Payer), QStringLiteral("ООО ПЭК"));
    EXPECT_EQ(rows()->headerData(section(Column::Tag), Qt::Horizontal).toString(),
              QStringLiteral("Категория"));
    EXPECT_TRUE(window->categoryPopup()->isVisible());
    EXPECT_FALSE(window->fixButton()->isVisible());

    // An empty reconciliation leaves nothing to write, so the apply button is disabled although
    // the button for fixing numbers stays in view.
    showTab(BankImportTab::Recon);
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_FALSE(window->allButton()->isVisible());
    EXPECT_TRUE(window->fixButton()->isVisible());
    EXPECT_FALSE(window->applyButton()->isEnabled());
    EXPECT_EQ(window->statusLabel()->text(),
              QStringLiteral("Все оплаты в программе подтверждены поручениями из выписки."));
}

TEST_F(BankImportWindowTest, RepeatedStatementsArePlannedOnce) {
    // The first path is given twice, and the file in the other encoding adds no rows either: the
    // counts are those of a single statement.
    open({fixture("statement-utf8.txt"), fixture("statement-cp1251.txt"), fixture("statement-utf8.txt")});
    EXPECT_EQ(window->plan().payRows.size(), 3);
    EXPECT_EQ(window->plan().expRows.size(), 2);
    EXPECT_EQ(window->plan().days.size(), 2);
    // The names are listed as they were given, the repeated one included, while the payments are
    // counted once.
    EXPECT_TRUE(window->summaryLabel()->text().startsWith(
        QStringLiteral("Файлы: statement-utf8.txt, statement-cp1251.txt, statement-utf8.txt. Входящих: 3 ")));
    // A summary without errors is a status line.
    EXPECT_EQ(accessibleRole(window->summaryLabel()), QAccessible::StatusBar);
    EXPECT_EQ(accessibleDescription(window->summaryLabel()), QStringLiteral("Сводка"));
    EXPECT_EQ(accessibleRole(window->statusLabel()), QAccessible::StatusBar);
    // The check column has no title on screen: its marks and its header say what they do.
    const QModelIndex mark = rows()->index(0, section(Column::Check));
    EXPECT_EQ(mark.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Записать"));
    EXPECT_TRUE(mark.data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(accessibleCellName(window->table(), 0, section(Column::Check)), QStringLiteral("Записать"));
    EXPECT_EQ(accessibleColumnHeader(window->table(), section(Column::Check)), QStringLiteral("Записать"));
    EXPECT_TRUE(rows()->headerData(section(Column::Check), Qt::Horizontal).toString().isEmpty());
}

TEST_F(BankImportWindowTest, AWindowWithAnErrorWritesNothing) {
    const QString missing = filePath(QStringLiteral("нет-такой.txt"));
    const QString noOwnAccount = QStringLiteral(
        "В выписке не найдено ни одного расчётного счёта, совпадающего с реквизитами организаций");
    // In the first case one file is missing and the other readable: its 3 payments are still
    // shown, yet writing is blocked for the whole window. An empty list of files ends in the same
    // error as a statement with no account of ours.
    const struct {
        QStringList paths;
        QString summary;
        int payRows;
    } cases[] = {
        {{missing, fixture("statement-utf8.txt")},
         QStringLiteral("ОШИБКИ: Не удалось прочитать файл: нет-такой.txt"),
         3},
        {{fixture("foreign.txt")}, QStringLiteral("ОШИБКИ: ") + noOwnAccount, 0},
        {{}, QStringLiteral("ОШИБКИ: ") + noOwnAccount, 0},
    };
    // Taken once, before the first window, so a write in any of the cases would show up in the
    // byte comparison of that case.
    const QByteArray before = readFile(QStringLiteral("data.json"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        open(c.paths);
        EXPECT_EQ(window->summaryLabel()->text(), c.summary);
        EXPECT_EQ(accessibleName(window->summaryLabel()), c.summary) << "what a screen reader reads";
        // An error changes the role from status bar to alert, so a screen reader can tell it from
        // an ordinary summary.
        EXPECT_EQ(accessibleRole(window->summaryLabel()), QAccessible::AlertMessage);
        EXPECT_EQ(accessibleDescription(window->summaryLabel()), QStringLiteral("Сводка, ошибка"));
        EXPECT_EQ(accessibleName(window->statusLabel()), window->statusLabel()->text());
        EXPECT_FALSE(window->statusLabel()->text().isEmpty());
        EXPECT_EQ(summaryColour(), SystemColors::red());
        EXPECT_EQ(rows()->rowCount(), c.payRows);
        EXPECT_FALSE(window->applyButton()->isEnabled());
        // Called directly because the disabled button would swallow a click. This checks that the
        // handler itself refuses to write, without a message box.
        window->applyTapped();
        EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
}

TEST_F(BankImportWindowTest, NothingIsStoredBeforeWriting) {
    const QByteArray before = readFile(QStringLiteral("data.json"));
    // A copy, not a reference, so it keeps the state from before the window was opened.
    const AppData held = Store::shared()->data();
    open({fixture("statement-utf8.txt")});
    // From here on every kind of choice is made: a tick, the switch for all rows on two tabs, and
    // a category. They may change the plan but not the store.
    clickCheck(rowOfOrder(QStringLiteral("101")));
    window->toggleAll();
    showTab(BankImportTab::Expenses);
    window->toggleAll();
    window->table()->selectRow(0);
    window->categoryPopup()->setCurrentIndex(0);
    window->reassignCategory();
    // The window is dismissed and then destroyed while the store is still alive, so a write made
    // on closing or in the destructor would be caught too.
    window->reject();
    window.reset();
    EXPECT_EQ(Store::shared()->data(), held);
    // Whatever save may still be due writes what is held, which is the file as it was.
    ASSERT_TRUE(Store::shared()->writeNow());
    EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
}

TEST_F(BankImportWindowTest, AChoiceAppliesToItsOwnRowsDocument) {
    // The store holds 30 before 15; the statement pays 15 (order 101) before 30 (order 103).
    AppData reversed = twoClientsStore();
    // Makes the positions disagree: row 0 of the table belongs to invoice 15, which is now second
    // in the store. Code that used a row number as an index into the invoices would hit the wrong
    // one.
    std::reverse(reversed.invoices.begin(), reversed.invoices.end());
    start(reversed);
    open({fixture("statement-utf8.txt")});
    ASSERT_EQ(cell(0, Column::Order), QStringLiteral("№ 101"));
    const int row103 = rowOfOrder(QStringLiteral("103"));
    // Order 103 starts ticked, so a single click clears it. Both the plan and the displayed marks
    // are then checked, as either could change without the other.
    clickCheck(row103);
    EXPECT_FALSE(payRowOf(QStringLiteral("103")).checked);
    EXPECT_TRUE(payRowOf(QStringLiteral("101")).checked);
    EXPECT_EQ(rows()->index(row103, section(Column::Check)).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(rows()->index(0, section(Column::Check)).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // An unmatched payment cannot be ticked; the reason shows in the status line.
    const int unmatched = rowOfOrder(QStringLiteral("102"));
    clickCheck(unmatched);
    EXPECT_FALSE(payRowOf(QStringLiteral("102")).checked);
    EXPECT_TRUE(
        window->statusLabel()->text().startsWith(QStringLiteral("Это не оплата счёта: не привязано: ")));

    // Only order 101 is still ticked at this point, so one payment has to be written and one
    // reported as left out.
    window->applyTapped();
    // Finds the invoice by its number, as the list is reversed here. It returns a copy, which
    // stays valid if the store changes later; an unknown number records a failure and gives an
    // empty invoice.
    const auto invoiceNumbered = [](const QString& number) {
        for (const Invoice& invoice : Store::shared()->data().invoices) {
            if (invoice.number == number)
                return invoice;
        }
        ADD_FAILURE() << "no invoice " << number.toStdString();
        return Invoice{};
    };
    const Invoice paid = invoiceNumbered(QStringLiteral("15"));
    // Has to be an ASSERT: the next line takes the first element, which an empty list doesn't
    // have.
    ASSERT_EQ(paid.paymentList().size(), 1);
    EXPECT_EQ(paid.paymentList().first().orderNumber, QStringLiteral("101"));
    EXPECT_TRUE(invoiceNumbered(QStringLiteral("30")).paymentList().isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Поступления записаны"));
    EXPECT_TRUE(dialogs.messages[0].informativeText.startsWith(
        QStringLiteral("Записано оплат: 1.\nОплачены полностью: счета 15.")));
    EXPECT_TRUE(dialogs.messages[0].informativeText.contains(QStringLiteral(
        "\n\nСНЯТО С ЗАПИСИ 1 на 700,00 ₽:\n  05.03.2025 №103 700,00 ₽ — ")));
    // The written row left the tab; the unticked ones stay.
    EXPECT_EQ(rows()->rowCount(), 2);

    // A category chosen for the second expense goes to that row's document, not the first's.
    showTab(BankImportTab::Expenses);
    ASSERT_EQ(cell(0, Column::Order), QStringLiteral("№ 55"));
    // Remembered before the change, to prove that the category of the first expense is untouched
    // afterwards.
    const QString before55 = expRowOf(QStringLiteral("55")).category;
    window->table()->selectRow(rowOfOrder(QStringLiteral("56")));
    // Selects the entry by its text, so the test doesn't depend on the order of the categories in
    // the list.
    window->categoryPopup()->setCurrentText(QStringLiteral("Прочее"));
    window->reassignCategory();
    EXPECT_EQ(expRowOf(QStringLiteral("56")).category, QStringLiteral("Прочее"));
    EXPECT_TRUE(expRowOf(QStringLiteral("56")).checked);
    EXPECT_EQ(expRowOf(QStringLiteral("55")).category, before55);
}

TEST_F(BankImportWindowTest, AHeaderClickLeavesTheStatementsOrder) {
    open({fixture("statement-utf8.txt")});
    for (BankImportTab tab : {BankImportTab::Payments, BankImportTab::Expenses}) {
        SCOPED_TRACE(int(tab));
        showTab(tab);
        QStringList before;
        for (int row = 0; row < rows()->rowCount(); ++row)
            before.append(cell(row, Column::Order));
        // With fewer than two rows a reordering could not be seen and the test would pass without
        // checking anything.
        ASSERT_GE(before.size(), 2);
        QHeaderView* header = window->table()->horizontalHeader();
        // Sum comes up twice with another column between, so both a first click and a return to a
        // column used before are tried.
        for (Column column : {Column::Sum, Column::Order, Column::Sum}) {
            // The middle of the header section, in the header viewport's coordinates: a section
            // starting at 200 and 80 wide is clicked at 240. Clicking near an edge could grab the
            // resize handle instead.
            const int x =
                header->sectionViewportPosition(section(column)) + header->sectionSize(section(column)) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(x, header->height() / 2));
        }
        QStringList after;
        for (int row = 0; row < rows()->rowCount(); ++row)
            after.append(cell(row, Column::Order));
        EXPECT_EQ(after, before);
        EXPECT_FALSE(header->isSortIndicatorShown());
    }
}

TEST_F(BankImportWindowTest, WritingStoresWhatTheImportCommandsWould) {
    const QStringList paths{fixture("statement-utf8.txt")};
    // A separate copy of the starting data. The import commands change this copy alone, and it
    // becomes the expected result for the window's two writings.
    AppData command = Store::shared()->data();
    // Payments before expenses, the order in which the window's tabs are applied below. The ids
    // are numbered by first appearance, so both sides should add their records in the same order.
    importPayments(command, paths);
    importExpenses(command, paths, false);

    open(paths);
    window->applyTapped();
    // Saved at once, not after the store's delay.
    EXPECT_EQ(withOrdinalIds(fromFile()), withOrdinalIds(Store::shared()->data()));
    showTab(BankImportTab::Expenses);
    // applyTapped() writes the tab that is showing, so it takes a second call on the Expenses tab
    // to store everything the commands did.
    window->applyTapped();
    EXPECT_EQ(withOrdinalIds(Store::shared()->data()), withOrdinalIds(command));
    EXPECT_EQ(withOrdinalIds(fromFile()), withOrdinalIds(command));
    // One message for each writing; the ASSERT guards the access to the second one.
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("Расходы записаны"));
    // The days were stored at both writings, once each.
    EXPECT_EQ(Store::shared()->data().bankDays.value_or(QList<BankDay>{}).size(), 2);
}

TEST_F(BankImportWindowTest, AWriteThatCannotBeSavedIsNotAnnouncedAsWritten) {
    open({fixture("statement-utf8.txt")});
    // Read before the folder is locked, as the state the file must still have at the end.
    const AppData before = fromFile();
    UnwritableFolder locked(dataDir());
    // Some accounts and file systems ignore folder permissions. The save would then succeed and
    // the checks below would fail for no fault of the window, so the test is skipped.
    if (!locked.holds()) {
        GTEST_SKIP() << "this file system lets the test write into any folder";
    }

    // Each tab is written by its own call and has to report the failed save on its own.
    for (const BankImportTab tab : {BankImportTab::Payments, BankImportTab::Expenses}) {
        SCOPED_TRACE(int(tab));
        showTab(tab);
        window->applyTapped();
        EXPECT_TRUE(window->statusLabel()->text().startsWith(QStringLiteral("Не удалось сохранить данные: ")))
            << window->statusLabel()->text().toStdString();
    }
    // The failure is told in the status line alone; a message box here would be the one announcing
    // success.
    EXPECT_EQ(dialogs.messages.size(), 0);
    // What was written stays in memory (and is gone from the tables); the file is as it was.
    EXPECT_EQ(Store::shared()->data().invoices[0].paymentList().size(), 1);
    EXPECT_FALSE(Store::shared()->data().expenses.value_or(QList<Expense>{}).isEmpty());
    EXPECT_EQ(withOrdinalIds(fromFile()), withOrdinalIds(before));
}

TEST_F(BankImportWindowTest, RepairingAnOrderNumberStoresItAtOnce) {
    AppData data = Store::shared()->data();
    // The stored payment agrees with order 101 of the statement in sum (1500) and date (3 March
    // 2025) but carries the number 999. That makes it exactly one row of the reconciliation.
    data.invoices[0].payments = QList<Payment>{payment(1500, localDay(2025, 3, 3), QStringLiteral("999"))};
    data.invoices[0].status = InvoiceStatus::Paid;
    start(data);
    open({fixture("statement-utf8.txt")});
    showTab(BankImportTab::Recon);
    ASSERT_EQ(rows()->rowCount(), 1);
    EXPECT_EQ(cell(0, Column::Tag), QStringLiteral("№ 999"));

    // With no row selected the call only asks for a selection, and the discrepancy stays for the
    // next step.
    window->fixOrderNumber();
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Сначала выбери строку расхождения."));

    window->table()->selectRow(0);
    window->fixOrderNumber();
    EXPECT_EQ(window->statusLabel()->text(),
              QStringLiteral("Счёт 15: № 999 → поручение № 101 от 03.03.2025."));
    EXPECT_EQ(rows()->rowCount(), 0);
    // The same checks run on the data in memory and on the file. Nothing forces a save in between,
    // so the second pass shows that the repair was saved by the window itself.
    for (const AppData& stored : {Store::shared()->data(), fromFile()}) {
        const Payment repaired = stored.invoices[0].paymentList().first();
        EXPECT_EQ(repaired.orderNumber, QStringLiteral("101"));
        EXPECT_EQ(repaired.note, QStringLiteral("банк-выписка (номер исправлен по выписке)"));
        // The repair replaces the number and the note; the amount has to stay as it was.
        EXPECT_EQ(repaired.amount, 1500);
    }
}

TEST_F(BankImportWindowTest, TheSidebarButtonOpensTheChosenFilesOverItsWindow) {
    // In this test the sidebar creates the window, so the fixture's own `window` stays null and
    // helpers such as rows() and cell() can't be used.
    IdleNavigation navigation;
    SidebarViewController sidebar([](SidebarSection) {}, navigation);
    sidebar.show();
    SidebarRowButton* button = nullptr;
    // Found by its caption, so the test doesn't depend on the button's position in the sidebar.
    for (SidebarRowButton* candidate : sidebar.buttons()) {
        if (candidate->text() == QStringLiteral("Импорт оплат")) {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);

    QTest::mousePress(button, Qt::LeftButton); // cancelled
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(sidebar.findChildren<BankImportWindowController*>().size(), 0);

    // One answer to one request, holding two files: both have to end up in the same window.
    dialogs.filesAnswers = {{fixture("statement-utf8.txt"), fixture("statement-cp1251.txt")}};
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    // The cancelled request counts as well, hence two.
    ASSERT_EQ(dialogs.openRequests.size(), 2);
    EXPECT_EQ(dialogs.openRequests.last().folder,
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // The window is looked up among the sidebar's children, so this also checks that it was given
    // the sidebar as an ancestor.
    const QList<BankImportWindowController*> opened = sidebar.findChildren<BankImportWindowController*>();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first()->isVisible());
    EXPECT_EQ(opened.first()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(opened.first()->windowTitle(), QStringLiteral("Импорт из банковской выписки"));
    EXPECT_EQ(opened.first()->plan().fileNames,
              (QStringList{QStringLiteral("statement-utf8.txt"), QStringLiteral("statement-cp1251.txt")}));
    opened.first()->close();
}

TEST_F(BankImportWindowTest, TheExpensesScreensImportOpensTheWindowWhoseWritingReachesTheScreen) {
    ExpensesViewController screen;
    screen.show();
    // Must be fetched before the import window exists: findChild() searches all descendants, and
    // that window brings a table of its own.
    QTableView* list = screen.findChild<QTableView*>();
    ASSERT_NE(list, nullptr);
    QPushButton* button = nullptr;
    for (QPushButton* candidate : screen.findChildren<QPushButton*>()) {
        if (candidate->text() == QStringLiteral("Импорт из выписки…")) {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton); // cancelled
    EXPECT_EQ(screen.findChildren<BankImportWindowController*>().size(), 0);

    dialogs.filesAnswers = {{fixture("statement-utf8.txt")}};
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(dialogs.openRequests.size(), 2);
    EXPECT_EQ(
        dialogs.openRequests.last().caption,
        QStringLiteral("Файл банковской выписки (1CClientBankExchange). На вкладке «Расходы» окна импорта "
                       "отмечаются исходящие платежи."));
    EXPECT_EQ(dialogs.openRequests.last().folder,
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    const QList<BankImportWindowController*> opened = screen.findChildren<BankImportWindowController*>();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first()->isVisible());
    EXPECT_EQ(opened.first()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(opened.first()->plan().fileNames, QStringList{QStringLiteral("statement-utf8.txt")});
    // Choosing files only opens the window; no expense is stored until the apply call below.
    EXPECT_EQ(Store::shared()->data().expenses.value_or(QList<Expense>{}).size(), 0);

    // The tab has to be switched first, as applying on the first tab would write payments and
    // leave the expenses screen empty.
    opened.first()->tabBar()->setCurrentIndex(int(BankImportTab::Expenses));
    opened.first()->applyTapped();
    const qsizetype written = Store::shared()->data().expenses.value_or(QList<Expense>{}).size();
    EXPECT_GT(written, 0);
    // The list was not reloaded by the test, so equal counts mean that the screen followed the
    // store's change by itself.
    EXPECT_EQ(list->model()->rowCount(), written);
    opened.first()->close();
}

// From inside the table: Ctrl+Tab and Ctrl+Shift+Tab walk the tabs round, Tab leaves the table.
TEST_F(BankImportWindowTest, TheKeyboardReachesEveryTabFromTheTable) {
    open({fixture("statement-utf8.txt")});
    // Window activation is asynchronous, and a widget has keyboard focus only in an active window,
    // so both are waited for before any key is sent.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTableView* table = window->table();
    table->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    ASSERT_GT(rows()->rowCount(), 0);
    table->setCurrentIndex(rows()->index(0, 0));

    // The steps build on each other from the Payments tab: three forward steps come back round to
    // Payments, and a step back from there wraps to Recon. Backwards is tried as Backtab and as
    // Tab with Shift, since either form can arrive for Ctrl+Shift+Tab.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        BankImportTab tab;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, BankImportTab::Expenses},
        {Qt::Key_Tab, Qt::ControlModifier, BankImportTab::Recon},
        {Qt::Key_Tab, Qt::ControlModifier, BankImportTab::Payments},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, BankImportTab::Recon},
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, BankImportTab::Expenses},
    };
    for (const auto& step : steps) {
        // Sent to whichever widget has the focus, not to the table, so a tab change that moved the
        // focus would affect the following steps as it would for a user.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(window->tab(), step.tab);
        EXPECT_EQ(window->tabBar()->currentIndex(), int(step.tab));
    }
    EXPECT_EQ(QApplication::focusWidget(), table);

    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table);
}

// Ctrl+Tab from inside the table tells readers the page switched to, by its name, each time.
TEST_F(BankImportWindowTest, APageSwitchedByTheKeysIsToldByItsName) {
    open({fixture("statement-utf8.txt")});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTableView* table = window->table();
    table->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }));
    // Created once the focus has settled, so the events of opening and focusing the window are not
    // among those recorded.
    AccessibleEvents events;
    for (BankImportTab tab : {BankImportTab::Expenses, BankImportTab::Recon, BankImportTab::Payments}) {
        const QString title = bankImportTabTitle(tab);
        SCOPED_TRACE(title.toStdString());
        // Clears the record before each key, so that a title told in an earlier round can't
        // satisfy this one.
        events.forget();
        QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(window->tab(), tab);
        EXPECT_TRUE(events.told(QAccessible::NameChanged, title, QAccessible::StatusBar));
    }
    EXPECT_EQ(QApplication::focusWidget(), table);
}
