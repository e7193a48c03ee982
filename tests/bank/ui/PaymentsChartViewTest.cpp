/*
 * Drives the sales chart widget with synthetic mouse, key and accessibility calls, and checks what
 * it reports and paints. The fixture puts two invoices in the shared store, then records the
 * chart's callbacks in two lists, hovers by invoice number and picks by id. After changing the
 * store a test calls reload() before it reads points. Point coordinates depend on the widget's
 * size, so they are read through markerOf, which forces a layout first.
 */
#include "TestSupport.h"
#include "bank/ui/PaymentsChartView.h"
#include "bank/ui/SystemColors.h"
#include "model/Store.h"

#include <QAccessible>
#include <QImage>

#include <QTest>

#include <memory>

namespace {

class PaymentsChartViewTest : public SharedStoreTest {
protected:
    void SetUp() override {
        SharedStoreTest::SetUp();
        // Two sent invoices of 1000 each: i = 0 gives number 1 on 1 March, i = 1 gives number 2 on
        // 1 + 14 = 15 March. Later checks spell out these numbers, dates and totals.
        Store::shared()->change([&](AppData& data) {
            for (int i = 0; i < 2; ++i) {
                Invoice invoice;
                invoice.number = QString::number(i + 1);
                invoice.status = InvoiceStatus::Sent;
                invoice.date = QDateTime(QDate(2025, 3, 1 + 14 * i), QTime(12, 0));
                invoice.lines = {makeInvoiceLine(QStringLiteral("x"), QStringLiteral("шт"), 1, 1000)};
                data.invoices.append(invoice);
            }
        });
        view.resize(800, 400);
        // Leaving all points is recorded as a null string, so the list shows the end of a hover as
        // well as its start.
        view.onHover = [this](const std::optional<SalesChart::Point>& p) {
            hovers.append(p ? p->number : QString());
        };
        view.onPick = [this](const QUuid& id) { picked.append(id); };
        view.reload();
        view.show();
    }
    // The widget position of a point's total marker.
    QPoint markerOf(qsizetype index) {
        view.pointAt(QPointF(0, 0)); // lays out
        // yTotal counts up from the bottom edge while widget coordinates count down from the top,
        // hence the subtraction: at height 400 a yTotal of 300 lies at y = 100.
        const SalesChart::Point& p = view.points().at(index);
        return QPoint(qRound(p.x), qRound(view.height() - p.yTotal));
    }

    PaymentsChartView view;
    QStringList hovers;
    QList<QUuid> picked;
};

TEST_F(PaymentsChartViewTest, PointerHoversAndPicksTheNearestInvoice) {
    const QPoint first = markerOf(0);
    QTest::mouseMove(&view, first);
    // A move of 5 across and 40 up still belongs to the first point, so being over a point does
    // not require touching its marker. A second "1" in the list would mean the callback fires on
    // each move, not on each change.
    QTest::mouseMove(&view, first + QPoint(5, -40)); // same invoice: reported once
    EXPECT_EQ(hovers, QStringList{QStringLiteral("1")});
    EXPECT_EQ(view.hoverId(), view.points().at(0).invId);

    QTest::mouseMove(&view, first + QPoint(30, 0)); // away from every point
    EXPECT_EQ(hovers, (QStringList{QStringLiteral("1"), QString()}));

    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, markerOf(1));
    EXPECT_EQ(picked, QList<QUuid>{view.points().at(1).invId});
    // The same 30 pixel offset that ended the hover above: a click there picks nothing, so the
    // list keeps its one entry.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(first.x() + 30, first.y()));
    EXPECT_EQ(picked.size(), 1);
}

TEST_F(PaymentsChartViewTest, AStoreChangeDropsTheHover) {
    QTest::mouseMove(&view, markerOf(0));
    ASSERT_TRUE(view.hoverId().has_value());
    view.reload();
    // The invoices are unchanged and both points are still there, yet the hover goes: reload()
    // clears it without looking for the same invoice again.
    EXPECT_FALSE(view.hoverId().has_value());
    EXPECT_EQ(view.points().size(), 2);
}

TEST_F(PaymentsChartViewTest, BandIsLaidOverAtItsAlphaAndLinesAreOpaqueAtEverySize) {
    // Both invoices unpaid at one total: the band fills from the axis to the flat total line.
    Store::shared()->change([](AppData& data) {
        for (Invoice& invoice : data.invoices) {
            invoice.lines.first().price = 40000;
        }
    });
    view.reload();
    // The second size is smaller in both directions, so colours that hold only for one scale of
    // the drawing would fail here.
    for (const QSize size : {QSize(800, 400), QSize(500, 260)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        markerOf(0);
        const SalesChart::Point& first = view.points().at(0);
        const SalesChart::Point& last = view.points().at(1);
        // A quarter of the way from the first point to the last: with x at 100 and 500 this is
        // (300 + 500) / 4 = 200. As both totals are equal, the line has the same height here as at
        // the points.
        const int x = qRound((3 * first.x + last.x) / 4); // away from the average's label
        const int lineY = view.height() - qRound(first.yTotal);
        // Halfway between the total and the paid height, so the sample lies inside the band and
        // touches neither edge.
        const int bandY = view.height() - qRound((first.yTotal + first.yPaid) / 2);
        const QImage shot = view.grab().toImage();
        // Twelve pixels above the total line there is only background, which serves as the base
        // for the blend expected below.
        const QColor outside = shot.pixelColor(x, lineY - 12);
        const QColor band = shot.pixelColor(x, bandY);
        const QColor red = SystemColors::red();
        // A red laid over at alpha 0.1 leaves nine tenths of the background in each channel: a
        // background of 250 and a red of 50 give 225 + 5 = 230. The margin of 2 absorbs rounding
        // to whole channel values. A band painted twice would come out nearer the red.
        EXPECT_NEAR(band.red(), 0.9 * outside.red() + 0.1 * red.red(), 2);
        EXPECT_NEAR(band.green(), 0.9 * outside.green() + 0.1 * red.green(), 2);
        EXPECT_NEAR(band.blue(), 0.9 * outside.blue() + 0.1 * red.blue(), 2);
        int bluest = 0;
        // Rounding may put the line's centre a pixel off, so the bluest of three rows counts. Blue
        // minus red is about zero on a neutral background, so a translucent or smeared line would
        // lose much of the difference.
        for (int dy = -1; dy <= 1; ++dy) {
            bluest = std::max(bluest,
                              shot.pixelColor(x, lineY + dy).blue() - shot.pixelColor(x, lineY + dy).red());
        }
        EXPECT_GE(bluest, 180);
    }
}

} // namespace

// By keyboard the ring moves from point to point and Return picks the ringed invoice; a reader finds
// the points as the chart's children, the ringed one focused.
TEST_F(PaymentsChartViewTest, ArrowKeysRingPointsAndReturnPicksOne) {
    view.activateWindow();
    view.setFocus();
    // Window activation arrives through the event loop, so focus has to be waited for. The focused
    // states checked further down are asked of a view that holds it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);

    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.hoverId(), view.points().at(0).invId);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right); // stays on the last
    EXPECT_EQ(view.hoverId(), view.points().at(1).invId);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.hoverId(), view.points().at(0).invId);
    // Four key presses, three entries: the Right pressed on the last point changed nothing and was
    // not reported.
    EXPECT_EQ(hovers, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1")}));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(picked, QList<QUuid>{view.points().at(0).invId});

    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), QStringLiteral("Динамика продаж"));
    ASSERT_EQ(chart->childCount(), 2);
    QAccessibleInterface* second = chart->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(chart->indexOfChild(second), 1);
    EXPECT_EQ(second->parent(), chart);
    EXPECT_EQ(second->text(QAccessible::Name),
              QStringLiteral("№2, 15.03.2025, 1 000,00 ₽, не оплачен"));
    // Home left the ring on the first point, so that child is the focused one and the second is
    // not.
    EXPECT_FALSE(second->state().focused);
    EXPECT_TRUE(chart->child(0)->state().focused);
    EXPECT_EQ(chart->focusChild(), chart->child(0));
    // An accessible rectangle is in screen coordinates, so the marker's position is mapped to
    // global before the comparison.
    const QRect marker = second->rect();
    EXPECT_TRUE(marker.contains(view.mapToGlobal(markerOf(1))));

    // The reader's press action does what a click does.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(picked.size(), 2);
    EXPECT_EQ(picked.last(), view.points().at(1).invId);
}

// With no point ringed, the keys start from the end they point away from: Right and Down ring the
// first point, Left and Up the last; Home and End their own.
TEST_F(PaymentsChartViewTest, KeysWithNoPointRingedStartFromAnEnd) {
    // Three points tell the far end from a mere neighbour: index 2 is the last and not next to
    // index 0. No reload is needed here, as each case below starts with one.
    Store::shared()->change([](AppData& data) {
        Invoice invoice;
        invoice.number = QStringLiteral("3");
        invoice.status = InvoiceStatus::Sent;
        invoice.date = QDateTime(QDate(2025, 4, 2), QTime(12, 0));
        invoice.lines = {makeInvoiceLine(QStringLiteral("x"), QStringLiteral("шт"), 1, 2000)};
        data.invoices.append(invoice);
    });
    view.activateWindow();
    view.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasFocus(); }));
    const struct {
        const char* name;
        Qt::Key key;
        qsizetype ringed;
    } cases[] = {
        {"Right", Qt::Key_Right, 0}, {"Down", Qt::Key_Down, 0}, {"Left", Qt::Key_Left, 2},
        {"Up", Qt::Key_Up, 2},       {"Home", Qt::Key_Home, 0}, {"End", Qt::Key_End, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the ring left by the case before, so each key starts with no point ringed.
        view.reload();
        ASSERT_EQ(view.points().size(), 3);
        ASSERT_FALSE(view.hoverId().has_value());
        // The list is compared whole below, so the entry of the previous case must go first.
        hovers.clear();
        QTest::keyClick(&view, c.key);
        EXPECT_EQ(view.hoverId(), view.points().at(c.ringed).invId);
        EXPECT_EQ(hovers, QStringList{view.points().at(c.ringed).number});
        QTest::keyClick(&view, Qt::Key_Return);
        ASSERT_FALSE(picked.isEmpty());
        EXPECT_EQ(picked.last(), view.points().at(c.ringed).invId) << "Return picks the ringed point";
    }
}

// The chart keeps a reader's interface for each invoice it has shown: after reloads that drop
// invoices and bring many new ones, its points read as those of a chart made anew, and an interface
// kept from a point that went is no point any more.
TEST_F(PaymentsChartViewTest, PointsAReaderFindsAfterManyReloadsAreThoseOfAFreshChart) {
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(chart, nullptr);
    QAccessibleInterface* firstSeen = chart->child(0);
    ASSERT_NE(firstSeen, nullptr);
    int made = 2;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        Store::shared()->change([&](AppData& data) {
            // Each round drops the oldest invoice and adds 3, 5, 7 and so on up to 13, so the
            // store grows from 2 to 4, 8, 14, 22, 32 and at last 44 invoices.
            data.invoices.removeFirst();
            for (int i = 0; i < 3 + 2 * round; ++i) {
                Invoice invoice;
                invoice.number = QString::number(++made);
                // Runs through the enum values 0, 1 and 2. The child count is compared with the
                // fresh chart's, so the test need not know which statuses are drawn.
                invoice.status = InvoiceStatus(made % 3);
                invoice.date = QDateTime(QDate(2025, 3, 1).addDays(made), QTime(12, 0));
                invoice.lines = {makeInvoiceLine(QStringLiteral("x"), QStringLiteral("шт"), 1, 100 * made)};
                data.invoices.append(invoice);
            }
            // Alters an invoice that was already there: in the first round number 2 goes from 1000
            // to 1001. A point still reading its old total would then differ from the fresh
            // chart's.
            data.invoices.first().lines[0].price += 1;
        });
        view.reload();
        PaymentsChartView fresh;
        // Same size as the long-lived view, so both charts are laid out alike.
        fresh.resize(view.size());
        fresh.reload();
        fresh.show();
        QAccessibleInterface* freshChart = QAccessible::queryAccessibleInterface(&fresh);
        ASSERT_NE(freshChart, nullptr);
        ASSERT_GT(freshChart->childCount(), 0);
        ASSERT_EQ(chart->childCount(), freshChart->childCount());
        for (int i = 0; i < chart->childCount(); ++i) {
            QAccessibleInterface* point = chart->child(i);
            ASSERT_NE(point, nullptr);
            EXPECT_EQ(point->text(QAccessible::Name), freshChart->child(i)->text(QAccessible::Name));
            EXPECT_EQ(point->text(QAccessible::Description),
                      freshChart->child(i)->text(QAccessible::Description));
            EXPECT_FALSE(point->state().invalid);
            EXPECT_EQ(chart->indexOfChild(point), i);
        }
        EXPECT_TRUE(firstSeen->state().invalid) << "the first invoice went in the first round";
        EXPECT_EQ(chart->indexOfChild(firstSeen), -1);
    }
}
