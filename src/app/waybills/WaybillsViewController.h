#pragma once

#include "documents/DrawingKit.h"
#include "model/Invoice.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ChangeFollower;
class Navigation;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class WaybillListModel;
struct StoreChange;

// The "Накладные" section: every invoice that carries TORG-12 data, searched by waybill and invoice
// number, counterparty and payment orders, sorted by any column, with the commands of a context
// menu. While shown it follows the store's changes row by row; it keeps the selected rows by their
// ids.
class WaybillsViewController : public QWidget {
    Q_OBJECT
public:
    explicit WaybillsViewController(Navigation& navigation, QWidget* parent = nullptr);

    static inline const QString kWidthKeyPrefix = QStringLiteral("waybillListColWidth.");

    void refresh();
    // Updates the rows of the invoices a change touched; a whole new collection makes every row anew.
    void follow(const StoreChange& change);
    // Sorts by the column; a second click on it reverses the order. The filler column does nothing.
    void headerClicked(int column);
    // The column the rows are sorted by.
    int sortColumn() const;
    // Hides, enables and retitles the context menu's entries for the selection.
    void updateMenu();

    void editSelected();
    void printSelected();
    void savePDFSelected();
    void saveXLSSelected();
    void openInvoiceSelected();
    void deleteSelected();

    const QList<Invoice>& rows() const;
    QTableView* table() const { return m_table; }
    WaybillListModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    QMenu* contextMenu() const { return m_menu; }

private:
    QWidget* buildTopRow();
    void buildTable();
    void buildMenu();
    bool matches(const Invoice& invoice, const QString& query) const;
    // Selected row indices below the row count, ascending.
    QList<int> selectedRows() const;
    // The current row when it is selected and valid.
    std::optional<Invoice> selected() const;
    InvoicePDF::DrawnDocument renderPDF(const Invoice& invoice) const;
    void placeInvoices(QList<QUuid> ids);
    void updateEmptyLabel();

    Navigation& m_navigation;
    WaybillListModel* m_model;
    ChangeFollower* m_follower = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QMenu* m_menu = nullptr;
    int m_sortColumn = -1; // a WaybillListModel::Column; -1: none chosen, by date newest first
    bool m_sortAscending = false;
};
