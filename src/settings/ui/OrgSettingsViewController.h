#pragma once

#include "model/Organization.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Store;

// The "Организация" tab: the seller's organisations, one shown at a time with its requisites; adds,
// removes and picks the default one.
class OrgSettingsViewController : public QWidget {
    Q_OBJECT
public:
    explicit OrgSettingsViewController(Store& store, QWidget* parent = nullptr);

    QComboBox* orgPopup() const { return m_orgPopup; }
    QCheckBox* defaultCheckbox() const { return m_defaultCheckbox; }
    QPushButton* addBtn() const { return m_addBtn; }
    QPushButton* delBtn() const { return m_delBtn; }
    QComboBox* vatPopup() const { return m_vatPopup; }
    QWidget* formContainer() const { return m_formContainer; }
    const std::optional<QUuid>& selectedId() const { return m_selectedId; }
    // The form's field with that identifier ("name", "inn" …); null when the form is empty.
    QLineEdit* field(const QString& identifier) const;

    void switchOrg();
    void commit(QLineEdit* field);
    void commitVatOrg();
    void addOrg();
    void removeOrg();
    void toggleDefault();

private:
    std::optional<Organization> selectedOrg() const;
    void rebuildOrgPopup();
    void rebuildForm();
    QWidget* buildForm(const Organization& org);

    Store& m_store;
    QComboBox* m_orgPopup;
    QCheckBox* m_defaultCheckbox;
    QPushButton* m_addBtn;
    QPushButton* m_delBtn;
    QComboBox* m_vatPopup = nullptr;
    QWidget* m_formContainer;
    QVBoxLayout* m_formLayout;
    std::optional<QUuid> m_selectedId;
};
