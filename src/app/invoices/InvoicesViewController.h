#pragma once

#include "app/invoices/InvoiceListCandidates.h"
#include "app/invoices/InvoiceListFilter.h"
#include "model/Enums.h"

#include <QList>
#include <QString>
#include <QDate>
#include <QUuid>
#include <QWidget>

#include <optional>

class ChangeFollower;
class InvoiceListFooterView;
class InvoiceListModel;
class Navigation;
class PopoverDatePicker;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
struct Invoice;
struct InvoiceListRow;
struct StoreChange;

// The "Счета" section: every invoice of the store, filtered by organisation, counterparty, period,
// overdue state and search text, sorted by a column, with a status pop-up per row, a context menu
// of commands and a footer with the count and sum. While shown it follows the store's changes row
// by row; it keeps the selected invoices selected by their ids.
class InvoicesViewController : public QWidget {
    Q_OBJECT
public:
    explicit InvoicesViewController(Navigation& navigation, QWidget* parent = nullptr);

    static inline const QString kWidthKeyPrefix = QStringLiteral("invoiceListColWidth.");

    // Recomputes the rows from the store and everything that shows them.
    void refresh();
    // Updates the rows of the invoices a change touched; a whole new collection makes every row anew.
    void follow(const StoreChange& change);
    // Lists that counterparty's invoices (all, when it has none); the other filters stay.
    void showCounterparty(const QUuid& counterpartyId);
    // Selects the invoice when it is listed; the filters are not changed to reveal it.
    void showInvoice(const QUuid& invoiceId);

    // Commands of the toolbar, the double click and the context menu.
    void newInvoice();
    void openSelected();
    void duplicateSelected();
    void torg12Selected();
    void emailSelected();
    void showAct();
    void exportXlsSelected();
    void deleteSelected();
    void periodToggled();
    void resetFilters();
    // Sorts by the column; a second click on it reverses the order.
    void headerClicked(int column);
    // Hides, enables and retitles the context menu's entries for the selection.
    void updateMenu();

    const QList<InvoiceListRow>& rows() const;
    QTableView* table() const { return m_table; }
    InvoiceListModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_searchField; }
    QComboBox* orgFilter() const { return m_orgFilter; }
    QComboBox* cpFilter() const { return m_cpFilter; }
    QCheckBox* overdueCheck() const { return m_overdueCheck; }
    PopoverDatePicker* dateFrom() const { return m_dateFrom; }
    PopoverDatePicker* dateTo() const { return m_dateTo; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    InvoiceListFooterView* footer() const { return m_footer; }
    QMenu* contextMenu() const { return m_menu; }
    // The column the rows are sorted by.
    int sortColumn() const;
    bool sortAscending() const { return m_sortAscending; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar();
    QWidget* buildFilterRow();
    void buildTable();
    void buildMenu();
    void rebuildOrgFilter();
    void rebuildCpFilter();
    void statusChosen(const QUuid& invoiceId, InvoiceStatus status);
    void updateFooter();
    void updateEmptyLabel();
    // Widens «Сумма» and «Оплачено» to show the amounts of these invoices whole.
    void showAmountsWhole(const QList<const Invoice*>& invoices);
    InvoiceListFilter::Conditions conditions() const;
    // Shows each invoice as stored now, where the filters and the order put it.
    void placeInvoices(QList<QUuid> ids);
    // Lists the invoices of the candidates that match the search, in their order.
    void searchEdited();
    // Puts each invoice as stored now among the candidates, or takes it out.
    void placeCandidates(const QList<QUuid>& ids);
    // The list's order now.
    InvoiceListCandidates::Order order() const;
    // Sorts the candidates anew by the list's order, ties in stored order, and shows them so.
    void sortCandidates();
    void showSortIndicator();
    // Whether the counterparties the invoices refer to may be others after the change.
    bool referencesMayDiffer(const StoreChange& change) const;
    // Selected row indices below the row count, ascending.
    QList<int> selectedRows() const;
    // The current row when it is a valid row.
    std::optional<int> selectedRow() const;

    Navigation& m_navigation;
    InvoiceListModel* m_model;
    ChangeFollower* m_follower = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_orgFilter = nullptr;
    QCheckBox* m_periodCheck = nullptr;
    QCheckBox* m_overdueCheck = nullptr;
    PopoverDatePicker* m_dateFrom = nullptr;
    PopoverDatePicker* m_dateTo = nullptr;
    QComboBox* m_cpFilter = nullptr;
    QLabel* m_emptyLabel = nullptr;
    InvoiceListFooterView* m_footer = nullptr;
    QMenu* m_menu = nullptr;
    int m_sortColumn = -1; // an InvoiceListModel::Column; -1: none chosen, by date newest first
    bool m_sortAscending = false;
    bool m_filterInitialized = false;
    bool m_cpFilterInitialized = false;
    QDate m_builtOn; // the day the rows were last made from the store
    InvoiceListCandidates m_candidates;
};
