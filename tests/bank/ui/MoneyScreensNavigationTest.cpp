// The money screens in the running application: the settlements open a counterparty's invoices
// and its reconciliation act; a click on a point of the sales chart selects that invoice in "Счета".

#include "LaunchedAppTest.h"
#include "app/ContentContainerViewController.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/invoices/InvoicesViewController.h"
#include "app/waybills/ActSheetController.h"
#include "bank/ui/BalancesTableModel.h"
#include "bank/ui/BalancesViewController.h"
#include "bank/ui/PaymentsChartView.h"
#include "bank/ui/PaymentsChartViewController.h"
#include "model/Store.h"

#include <QComboBox>
#include <QMenu>
#include <QTableView>
#include <QTest>

namespace {

// The running application with two counterparties and four invoices: ООО Альфа has numbers 1 and
// 3, ООО Бета has number 2, and number 4 belongs to nobody. The tests look for these numbers to
// tell whose invoices are on screen.
class MoneyScreensNavigationTest : public LaunchedAppTest {
protected:
    void SetUp() override {
        LaunchedAppTest::SetUp();
        launch();
        Store::shared()->change([&](AppData& data) {
            for (const char* name : {"ООО Альфа", "ООО Бета"}) {
                Counterparty counterparty;
                counterparty.name = QString::fromUtf8(name);
                data.counterparties.append(counterparty);
            }
            // Positions 0 and 1 are the two counterparties just added only because the launched
            // application starts with none; a test start with data of its own would break this.
            alpha = data.counterparties[0].id;
            beta = data.counterparties[1].id;
            // Owners by position, matching invoices 1 to 4. The last has none, which gives the
            // settlements a row without a counterparty.
            const std::optional<QUuid> owners[] = {alpha, beta, alpha, std::nullopt};
            for (int i = 0; i < 4; ++i) {
                Invoice invoice;
                invoice.number = QString::number(i + 1);
                invoice.status = InvoiceStatus::Sent;
                // One invoice a week, on 1, 8, 15 and 22 March, so their points on the chart stand
                // apart and can be clicked separately.
                invoice.date = QDateTime(QDate(2025, 3, 1 + 7 * i), QTime(12, 0));
                invoice.counterpartyId = owners[i];
                invoice.lines = {
                    makeInvoiceLine(QStringLiteral("x"), QStringLiteral("шт"), 1, 1000 * (i + 1))};
                data.invoices.append(invoice);
                // Runs parallel to the numbers: ids[0] is invoice 1 and ids[2] is invoice 3, both
                // of ООО Альфа.
                ids.append(invoice.id);
            }
        });
    }

    MainSplitViewController& split() { return *window().split(); }
    // Unlike balances(), this doesn't switch the section, so a test can still see whether the
    // application went to the invoices by itself.
    InvoicesViewController* invoices() {
        return qobject_cast<InvoicesViewController*>(split().screen(SidebarSection::Invoices));
    }
    BalancesViewController* balances() {
        split().select(SidebarSection::Balances);
        return qobject_cast<BalancesViewController*>(split().screen(SidebarSection::Balances));
    }
    // Passing nullopt finds the row of invoices without a counterparty, as two empty optionals
    // compare equal. Returns -1 if there is no such row.
    int rowOf(const BalancesViewController& screen, const std::optional<QUuid>& cpId) {
        const QList<Balances::Row>& rows = screen.model()->rows();
        for (int row = 0; row < rows.size(); ++row) {
            if (rows[row].cpId == cpId) {
                return row;
            }
        }
        return -1;
    }
    // A point in the table viewport's coordinates, inside the first column, fit for sending mouse
    // events to the viewport.
    QPoint centreOf(const BalancesViewController& screen, int row) {
        return screen.table()->visualRect(screen.table()->model()->index(row, 0)).center();
    }
    QStringList listedNumbers() {
        QStringList numbers;
        for (const InvoiceListRow& row : invoices()->rows()) {
            numbers.append(Store::shared()->findInvoice(row.id)->number);
        }
        // Sorted so that the tests compare which invoices are listed, whatever order the screen
        // shows them in. The order is textual, which suits the single-digit numbers used here.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // Turns selected table rows into invoice ids, relying on row n of the table being element n of
    // rows().
    QList<QUuid> selectedInvoices() {
        QList<QUuid> selected;
        for (const QModelIndex& index : invoices()->table()->selectionModel()->selectedRows()) {
            selected.append(invoices()->rows()[index.row()].id);
        }
        return selected;
    }
    // A press, then the double click, as a user's.
    void doubleClick(BalancesViewController& screen, int row) {
        QTest::mouseClick(screen.table()->viewport(), Qt::LeftButton, {}, centreOf(screen, row));
        QTest::mouseDClick(screen.table()->viewport(), Qt::LeftButton, {}, centreOf(screen, row));
    }
    // Opens the context menu on the row and runs its entry.
    void runMenuEntry(BalancesViewController& screen, int row, const QString& title) {
        // Emits the table's signal directly in place of a right click; the handler gets the same
        // kind of position and has to find the row from it.
        screen.table()->customContextMenuRequested(centreOf(screen, row));
        QMenu* menu = screen.contextMenu();
        // A failure here or at the end leaves only this helper: the calling test runs on, and its
        // own checks then fail as well.
        ASSERT_TRUE(menu->isVisible());
        for (QAction* action : menu->actions()) {
            // Removes the mnemonic marks, so the entry is found by the title a user reads.
            if (QString(action->text()).remove(u'&') == title) {
                menu->close();
                action->trigger();
                return;
            }
        }
        FAIL() << title.toStdString();
    }

    QUuid alpha;
    QUuid beta;
    QList<QUuid> ids;
};

TEST_F(MoneyScreensNavigationTest, ADoubleClickOnASettlementShowsThatCounterpartysInvoices) {
    BalancesViewController* screen = balances();
    ASSERT_NE(screen, nullptr);
    doubleClick(*screen, rowOf(*screen, alpha));
    EXPECT_EQ(split().container()->current(), invoices());
    EXPECT_EQ(invoices()->cpFilter()->currentText(), QStringLiteral("ООО Альфа"));
    EXPECT_EQ(listedNumbers(), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

    // The row of invoices without a counterparty opens nothing.
    split().select(SidebarSection::Balances);
    doubleClick(*screen, rowOf(*screen, std::nullopt));
    EXPECT_EQ(split().container()->current(), screen);

    // Below the rows the selected row counts.
    screen->table()->selectRow(rowOf(*screen, beta));
    // 60 pixels under the middle of the last row, meant to be empty space; the ASSERT that follows
    // makes sure no row is there.
    const QPoint below = centreOf(*screen, screen->model()->rowCount() - 1) + QPoint(0, 60);
    ASSERT_FALSE(screen->table()->indexAt(below).isValid());
    QTest::mouseDClick(screen->table()->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(split().container()->current(), invoices());
    EXPECT_EQ(listedNumbers(), QStringList{QStringLiteral("2")});
}

TEST_F(MoneyScreensNavigationTest, TheContextMenuActsOnTheClickedRow) {
    BalancesViewController* screen = balances();
    QStringList titles;
    for (const QAction* action : screen->contextMenu()->actions()) {
        titles.append(action->text());
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Акт сверки…"), QStringLiteral("Открыть счета контрагента")}));

    // The selected row and the clicked one differ on purpose: acting on the selection would list
    // invoices 1 and 3 instead of 2.
    screen->table()->selectRow(rowOf(*screen, alpha));
    runMenuEntry(*screen, rowOf(*screen, beta), QStringLiteral("Открыть счета контрагента"));
    EXPECT_EQ(split().container()->current(), invoices());
    EXPECT_EQ(listedNumbers(), QStringList{QStringLiteral("2")});
}

TEST_F(MoneyScreensNavigationTest, TheActOfASettlementOpensOverTheMainWindow) {
    BalancesViewController* screen = balances();
    runMenuEntry(*screen, rowOf(*screen, beta), QStringLiteral("Акт сверки…"));
    QList<ActSheetController*> sheets = window().findChildren<ActSheetController*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets[0]->isVisible());
    EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(sheets[0]->selectedCP().has_value());
    EXPECT_EQ(sheets[0]->selectedCP()->id, beta);
    sheets[0]->close();
    // Closing only schedules the sheet's deletion, and no event loop runs here to carry it out.
    // Without this call the first sheet could still be among the children when the next one is
    // counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without a counterparty the sheet opens with none chosen.
    runMenuEntry(*screen, rowOf(*screen, std::nullopt), QStringLiteral("Акт сверки…"));
    sheets = window().findChildren<ActSheetController*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_FALSE(sheets[0]->selectedCP().has_value());
    sheets[0]->close();
}

TEST_F(MoneyScreensNavigationTest, AClickOnAChartPointSelectsThatInvoiceInTheList) {
    split().select(SidebarSection::Payments);
    auto* chart = qobject_cast<PaymentsChartViewController*>(split().screen(SidebarSection::Payments));
    ASSERT_NE(chart, nullptr);
    PaymentsChartView* view = chart->chart();
    // Clicks the chart point of one invoice. FAIL() inside leaves the lambda alone, so the checks
    // after the call still run.
    const auto click = [&](const QUuid& id) {
        // A former click has led away to the invoices, so the chart has to be brought back before
        // each one.
        split().select(SidebarSection::Payments);
        view->pointAt(QPointF(0, 0)); // lays out
        for (const SalesChart::Point& p : view->points()) {
            if (p.invId == id) {
                // The point's height is counted from the bottom of the chart while mouse positions
                // count from the top: with a height of 300 and yTotal of 120, the click lands at y
                // = 180.
                QTest::mouseClick(view, Qt::LeftButton, {},
                                  QPoint(qRound(p.x), qRound(view->height() - p.yTotal)));
                return;
            }
        }
        FAIL();
    };
    click(ids[2]);
    EXPECT_EQ(split().container()->current(), invoices());
    EXPECT_EQ(selectedInvoices(), QList<QUuid>{ids[2]});
    // All four are still listed: the click selects one invoice and doesn't filter the others out.
    EXPECT_EQ(invoices()->rows().size(), 4);

    // An invoice the filters hide: the filters stay and nothing is selected.
    invoices()->showCounterparty(beta);
    // Invoice 1 belongs to ООО Альфа, so the filter set to ООО Бета hides it.
    click(ids[0]);
    EXPECT_EQ(split().container()->current(), invoices());
    EXPECT_EQ(invoices()->cpFilter()->currentText(), QStringLiteral("ООО Бета"));
    EXPECT_TRUE(selectedInvoices().isEmpty());
}

} // namespace

TEST_F(MoneyScreensNavigationTest, BalancesShowTheLargestAmountsWhole) {
    BalancesViewController* screen = balances();
    ASSERT_NE(screen, nullptr);
    // Qt's own measure of what the cells need, the delegate's size hint (public on the base view).
    const QAbstractItemView& view = *screen->table();
    // Compares the column's actual width with what its cells ask for; less than that would cut an
    // amount short.
    const auto fits = [&](int column) {
        return screen->table()->columnWidth(column) >= view.sizeHintForColumn(column);
    };
    // Changed while the screen is already open, so the column has to fit the new amount after an
    // update and not just when first shown.
    Store::shared()->change([&](AppData& data) { data.invoices[0].lines[0].price = 999999999999.99; });
    for (int column : {BalancesTableModel::Invoiced}) {
        SCOPED_TRACE(column);
        // Keeps the test meaningful: if the amount fitted into 110 pixels, the next check could
        // pass without the column having grown.
        EXPECT_GT(view.sizeHintForColumn(column), 110) << "the case needs a wider column";
        EXPECT_TRUE(fits(column));
    }
}
