#include "TestSupport.h"
#include "bank/ui/PaymentsChartView.h"
#include "model/Store.h"

#include <QTest>

#include <memory>

namespace {

class PaymentsChartViewTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        Store::setShared(std::make_unique<Store>(dataDir(), Store::Password::Unread));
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
        view.onHover = [this](const std::optional<SalesChart::Point>& p) {
            hovers.append(p ? p->number : QString());
        };
        view.onPick = [this](const QUuid& id) { picked.append(id); };
        view.reload();
        view.show();
    }
    void TearDown() override {
        Store::setShared(nullptr);
        TempDataDirTest::TearDown();
    }
    // The widget position of a point's total marker.
    QPoint markerOf(qsizetype index) {
        view.pointAt(QPointF(0, 0)); // lays out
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
    QTest::mouseMove(&view, first + QPoint(5, -40)); // same invoice: reported once
    EXPECT_EQ(hovers, QStringList{QStringLiteral("1")});
    EXPECT_EQ(view.hoverId(), view.points().at(0).invId);

    QTest::mouseMove(&view, first + QPoint(30, 0)); // away from every point
    EXPECT_EQ(hovers, (QStringList{QStringLiteral("1"), QString()}));

    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, markerOf(1));
    EXPECT_EQ(picked, QList<QUuid>{view.points().at(1).invId});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(first.x() + 30, first.y()));
    EXPECT_EQ(picked.size(), 1);
}

TEST_F(PaymentsChartViewTest, AStoreChangeDropsTheHover) {
    QTest::mouseMove(&view, markerOf(0));
    ASSERT_TRUE(view.hoverId().has_value());
    view.reload();
    EXPECT_FALSE(view.hoverId().has_value());
    EXPECT_EQ(view.points().size(), 2);
}

} // namespace
