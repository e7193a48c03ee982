/*
 * Declares a dialog whose save() either stores the typed expense and closes, or points to the
 * field at fault and stays open.
 */
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

// The sheet "Расход" that records one outgoing payment by hand.
class ExpenseFormSheet : public QDialog {
    Q_OBJECT
public:
    static ExpenseFormSheet* present(QWidget* opener);

    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Private, so that outside code gets a sheet through present(), which also opens it.
    explicit ExpenseFormSheet(QWidget* parent);
    void build();
    void refuse(QLineEdit* field, const QString& message);

    // Null until the constructor has run build().
    QLineEdit* m_dateField = nullptr;
    QLineEdit* m_payeeField = nullptr;
    QLineEdit* m_innField = nullptr;
    QLineEdit* m_amountField = nullptr;
    QComboBox* m_categoryPopup = nullptr;
    QLineEdit* m_orderField = nullptr;
    QLineEdit* m_purposeField = nullptr;
    QLineEdit* m_noteField = nullptr;
    QLabel* m_errorLabel = nullptr;
};
