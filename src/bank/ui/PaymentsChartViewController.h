#pragma once

#include <QWidget>

class ChangeFollower;
class Navigation;
class PaymentsChartView;
class QLabel;

// "Динамика продаж": the chart of issued invoices under a heading with its legend and an info line
// that sums them up or describes the hovered one. Reloads, while shown, on every change of invoices,
// counterparties or settings, and once when shown again after such changes.
class PaymentsChartViewController : public QWidget {
    Q_OBJECT
public:
    explicit PaymentsChartViewController(Navigation& navigation, QWidget* parent = nullptr);

    void refresh();

    PaymentsChartView* chart() const { return m_chart; }
    QLabel* infoLabel() const { return m_infoLabel; }

private:
    Navigation& m_navigation;
    PaymentsChartView* m_chart = nullptr;
    QLabel* m_infoLabel = nullptr;
    ChangeFollower* m_follower = nullptr;
};
