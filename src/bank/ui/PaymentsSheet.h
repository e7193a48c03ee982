#pragma once

#include <QDialog>
#include <QUuid>

#include <functional>
#include <optional>

class PaymentsTableModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
struct Invoice;
struct Payment;

// The payments of one invoice, entered, corrected and removed by hand. Every change goes through the
// store, sets the invoice's status from its payments and so announces itself to the editors and the
// chart. Nothing is kept here: each display reads the invoice from the store.
class PaymentsSheet : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet over `over`, or a free window when it is null; deleted when closed.
    static PaymentsSheet* present(const QUuid& invoiceID, QWidget* over);

    explicit PaymentsSheet(const QUuid& invoiceID, QWidget* parent = nullptr);

    QLineEdit* amountField() const { return m_amountField; }
    QLineEdit* orderField() const { return m_orderField; }
    QLineEdit* dateField() const { return m_dateField; }
    QLineEdit* noteField() const { return m_noteField; }
    QLabel* totalLabel() const { return m_totalLabel; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QTableView* table() const { return m_table; }
    QPushButton* removeButton() const { return m_removeBtn; }
    QPushButton* newButton() const { return m_newBtn; }
    QPushButton* saveButton() const { return m_saveBtn; }

    void saveTapped();
    void newTapped();
    void removeTapped();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTable();
    QWidget* buildButtons();
    std::optional<Invoice> invoice() const;
    QList<Payment> payments() const;
    void newFields();
    void editFields(const Payment& payment);
    void selectionChanged();
    void clearSelection();
    void refresh();
    void reloadTable();
    void apply(const std::function<void(Invoice&)>& change);
    // Names the fault, focuses its field and beeps.
    void refuse(const QString& message, QLineEdit* field);

    const QUuid m_invoiceID;
    QLabel* m_totalLabel = nullptr;
    QLineEdit* m_amountField = nullptr;
    QLineEdit* m_orderField = nullptr;
    QLineEdit* m_dateField = nullptr;
    QLineEdit* m_noteField = nullptr;
    QLabel* m_errorLabel = nullptr;
    QTableView* m_table = nullptr;
    PaymentsTableModel* m_model = nullptr;
    QPushButton* m_removeBtn = nullptr;
    QPushButton* m_newBtn = nullptr;
    QPushButton* m_saveBtn = nullptr;
    std::optional<QUuid> m_editingID;
};
