#pragma once

#include "kit/RefreshedOnSwitch.h"

#include <QWidget>

class Navigation;
class PaymentsChartView;
class QLabel;

// "Динамика продаж": the chart of issued invoices under a heading with its legend and an info line
// that sums them up or describes the hovered one. Reloads on every data and payments change and on
// every switch to it.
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
};
