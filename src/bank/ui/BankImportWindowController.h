#pragma once

#include "bank/ui/BankImportPlan.h"
#include "bank/ui/BankImportTab.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

class BankImportTableModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTabBar;
class QTableView;

// The bank-import window: reads and plans the chosen statement files once, when it is created, shows
// the incoming payments, the outgoing payments as expenses and the recorded payments the statement
// does not confirm, and writes the ticked rows of a tab through the statement import when the user
// presses "Записать". Nothing reaches the store before that, apart from an order-number repair.
class BankImportWindowController : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet over `over`'s window, or a free window when it is null; deleted when closed.
    static BankImportWindowController* present(const QStringList& paths, QWidget* over);

    explicit BankImportWindowController(const QStringList& paths, QWidget* parent = nullptr);

    const BankImportPlan& plan() const { return m_plan; }
    BankImportTab tab() const { return m_tab; }
    QTabBar* tabBar() const { return m_tabs; }
    QTableView* table() const { return m_table; }
    QLabel* summaryLabel() const { return m_summaryLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QPushButton* allButton() const { return m_allBtn; }
    QComboBox* categoryPopup() const { return m_categoryPopup; }
    QPushButton* fixButton() const { return m_fixBtn; }
    QPushButton* applyButton() const { return m_applyBtn; }

    void toggleAll();
    void reassignCategory();
    void fixOrderNumber();
    void applyTapped();

private:
    // The status line of a write the store could not save.
    static QString saveFailure();
    QWidget* buildBottomRow();
    void tabChanged(int index);
    void stepTab(int step);
    void checkRequested(const QUuid& rowId, bool on);
    void rebuildColumns();
    void refreshSummary();
    // Reloads every row; the selected payment and expense rows stay selected.
    void reloadTable();
    // The plan rows (by id) selected in the table, whatever its sort.
    QList<QUuid> selectedRowIds() const;
    // The recon issue the table reports as selected.
    std::optional<qsizetype> selectedIssue() const;
    int rowsToApply() const;

    BankImportPlan m_plan;
    BankImportTab m_tab = BankImportTab::Payments;
    BankImportTableModel* m_model = nullptr;
    QTabBar* m_tabs = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_allBtn = nullptr;
    QComboBox* m_categoryPopup = nullptr;
    QPushButton* m_fixBtn = nullptr;
    QPushButton* m_applyBtn = nullptr;
};
