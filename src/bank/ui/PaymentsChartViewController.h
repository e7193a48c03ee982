#pragma once

#include "kit/RefreshedOnSwitch.h"

#include <QWidget>

class ChangeFollower;
class Navigation;
class PaymentsChartView;
class QLabel;

// "Динамика продаж": the chart of issued invoices under a heading with its legend and an info line
// that sums them up or describes the hovered one. Reloads on every switch to it and, while shown, on
// every change of invoices, counterparties or settings.
class PaymentsChartViewController : public QWidget, public RefreshedOnSwitch {
    Q_OBJECT
public:
    explicit PaymentsChartViewController(Navigation& navigation, QWidget* parent = nullptr);

    void refresh() override;

    PaymentsChartView* chart() const { return m_chart; }
    QLabel* infoLabel() const { return m_infoLabel; }

private:
    Navigation& m_navigation;
    PaymentsChartView* m_chart = nullptr;
    QLabel* m_infoLabel = nullptr;
    ChangeFollower* m_follower = nullptr;
};
