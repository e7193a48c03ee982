#pragma once

#include "app/waybills/ActPeriods.h"
#include "model/Counterparty.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QUuid>

#include <optional>

class PopoverDatePicker;
class QComboBox;
class QLabel;
class QPushButton;

// The reconciliation act between the default organisation and one counterparty over a period:
// the counterparty, the two days, a quarter or the year, the line on the period's invoices and
// payments, and the act saved as PDF. It reads the store and never changes it.
class ActSheetController : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet over `over`, or a free centred window when it is null; deleted when closed.
    // Without dates, a preselected counterparty's documents suggest the period.
    static ActSheetController* present(QWidget* over, const std::optional<QUuid>& preselectCP = std::nullopt,
                                       const std::optional<QDateTime>& from = std::nullopt,
                                       const std::optional<QDateTime>& to = std::nullopt);

    ActSheetController(const std::optional<QUuid>& preselectCP, const std::optional<QDateTime>& from,
                       const std::optional<QDateTime>& to, QWidget* parent = nullptr);

    // One plain file-name component: "Акт сверки <name> <from>_<to>.pdf".
    static QString suggestedName(const QString& counterpartyName, const QDateTime& from, const QDateTime& to);

    std::optional<Counterparty> selectedCP() const;

    void counterpartyChosen();
    void datesChanged();
    void periodChosen();
    void updateInfo();
    void generate();

    QComboBox* cpPopup() const { return m_cpPopup; }
    PopoverDatePicker* fromPicker() const { return m_fromPicker; }
    PopoverDatePicker* toPicker() const { return m_toPicker; }
    QComboBox* periodPopup() const { return m_periodPopup; }
    QLabel* infoLabel() const { return m_infoLabel; }

private:
    void fillCounterparties();
    void fillPeriods();
    void preselect(const QUuid& id);
    void syncPeriodPopup();
    void suggestPeriod();
    static QString itemTitle(const Counterparty& counterparty);

    QComboBox* m_cpPopup = nullptr;
    PopoverDatePicker* m_fromPicker = nullptr;
    PopoverDatePicker* m_toPicker = nullptr;
    QComboBox* m_periodPopup = nullptr;
    QLabel* m_infoLabel = nullptr;
    QPushButton* m_generateButton = nullptr;
    QList<ActPeriods::Period> m_periodRanges;
    QList<Counterparty> m_cpChoices; // item i (i ≥ 1) of the counterparty pop-up
};
