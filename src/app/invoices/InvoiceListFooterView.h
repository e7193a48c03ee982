#pragma once

#include "model/Invoice.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QTableView;

// The strip under the invoice table: the number of invoices centred under the second column and
// their sum under the fourth, following the columns as they are resized or scrolled; a text wider
// than its column is shown whole, centred on it.
class InvoiceListFooterView : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceListFooterView(QTableView* table, QWidget* parent = nullptr);

    static constexpr int kCountColumn = 1;
    static constexpr int kSumColumn = 3;
    static constexpr int kMinLabelWidth = 40;

    // Shows the count of invoices and the sum of their totals (no sum for none).
    void update(qsizetype count, double sum, const QString& currencySign);
    QLabel* countLabel() const { return m_countLabel; }
    QLabel* sumLabel() const { return m_sumLabel; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void realign();
    void place(QLabel* label, int columnIndex);

    QPointer<QTableView> m_table;
    QLabel* m_countLabel;
    QLabel* m_sumLabel;
};
