#pragma once

#include "model/Counterparty.h"
#include "references/InnLookup.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QColor;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that adds a counterparty or edits one; "Сохранить" writes it to the store.
class CounterpartyEditorController : public QDialog {
    Q_OBJECT
public:
    using Saved = std::function<void(const Counterparty&)>;

    // Opens the editor over the opener's window; `onSaved` runs after a save has closed it.
    static CounterpartyEditorController* present(QWidget* opener, const std::optional<Counterparty>& editing,
                                                 Saved onSaved);

    // Empty: absent; anything else as typed.
    static std::optional<QString> nilIfEmpty(const QString& text);

    void save();
    // Fills the name, KPP, OGRN and address from the register by the INN typed; runs in the background.
    void lookupByInn();
    // Where the lookup goes and whom it trusts (tests point it at a server of their own).
    void setLookupOptions(InnLookup::Options options) { m_lookupOptions = std::move(options); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CounterpartyEditorController(QWidget* parent, Counterparty draft, bool isNew, Saved onSaved);
    void build();
    void fill();
    void copyFormToDraft();
    void showLookupResult(const InnLookup::Outcome& outcome);
    // No colour: the secondary text colour.
    void showLookupStatus(const QString& text, const std::optional<QColor>& colour);

    Counterparty m_draft;
    bool m_isNew = false;
    Saved m_onSaved;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_innField = nullptr;
    QLineEdit* m_kppField = nullptr;
    QLineEdit* m_ogrnField = nullptr;
    QLineEdit* m_okpoField = nullptr;
    QLineEdit* m_addressField = nullptr;
    QLineEdit* m_phoneField = nullptr;
    QLineEdit* m_emailField = nullptr;
    QLineEdit* m_bankField = nullptr;
    QLineEdit* m_accountField = nullptr;
    QLineEdit* m_bikField = nullptr;
    QLineEdit* m_corrField = nullptr;
    QLineEdit* m_commentField = nullptr;
    QLineEdit* m_accCommentField = nullptr;
    QCheckBox* m_notClientCheck = nullptr;
    QPushButton* m_findBtn = nullptr;
    QLabel* m_lookupLabel = nullptr;
    InnLookup::Options m_lookupOptions = InnLookup::defaultOptions();
    QPointer<QObject> m_lookupTask;
};
