#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class Store;

// The "Документы" tab: numbering prefix with the next number as an example, default payment term,
// currency and the footer line of documents.
class DocsSettingsViewController : public QWidget {
    Q_OBJECT
public:
    explicit DocsSettingsViewController(Store& store, QWidget* parent = nullptr);

    QLineEdit* prefixField() const { return m_prefixField; }
    QLabel* exampleLabel() const { return m_exampleLabel; }
    QLabel* termsLabel() const { return m_termsLabel; }
    QSpinBox* termsStepper() const { return m_termsStepper; }
    QComboBox* currencyPopup() const { return m_currencyPopup; }
    QLineEdit* footerField() const { return m_footerField; }

    void commitPrefix();
    void commitTerms();
    void commitCurrency();
    void commitTexts();

private:
    void updateExample();

    Store& m_store;
    QLineEdit* m_prefixField;
    QLabel* m_exampleLabel;
    QLabel* m_termsLabel;
    QSpinBox* m_termsStepper;
    QComboBox* m_currencyPopup;
    QLineEdit* m_footerField;
};
