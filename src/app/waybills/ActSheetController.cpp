/*
 * Lets the user choose a counterparty and a period, then saves their reconciliation act as a PDF.
 * The two date pickers hold the period that counts: the period popup only fills them, and is
 * itself moved to match when the dates are edited or suggested. The summary line is recomputed
 * from the store and the pickers after a choice changes. The constructor builds the lists and
 * pickers first, then applies the preselected counterparty, and only then the given dates or a
 * suggestion, since the suggestion depends on who is selected.
 */
#include "app/waybills/ActSheetController.h"

#include "app/invoices/InvoiceFileNames.h"
#include "kit/Accessibility.h"
#include "kit/CutTextsNotice.h"
#include "kit/Dialogs.h"
#include "kit/PopoverDatePicker.h"
#include "kit/UI.h"
#include "app/waybills/ActSummary.h"
#include "app/waybills/SavedDocument.h"
#include "documents/ActPDF.h"
#include "documents/DocumentData.h"
#include "documents/StoreDocuments.h"
#include "model/Store.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The pickers take a date with a time, while the periods are whole local days.
QDateTime startOfDay(const QDate& day) {
    return QDateTime(day, QTime(0, 0));
}

PopoverDatePicker* datePicker(const QDateTime& value) {
    auto* picker = new PopoverDatePicker;
    picker->setDateValue(value);
    return picker;
}

} // namespace

ActSheetController* ActSheetController::present(QWidget* over, const std::optional<QUuid>& preselectCP,
                                                const std::optional<QDateTime>& from,
                                                const std::optional<QDateTime>& to) {
    // The sheet belongs to the top-level window around the given widget; without a widget it has
    // no parent.
    auto* sheet = new ActSheetController(preselectCP, from, to, over ? over->window() : nullptr);
    // The sheet deletes itself when it closes, so the returned pointer must not be used after
    // that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    UI::presentSheet(sheet, sheet->parentWidget());
    return sheet;
}

ActSheetController::ActSheetController(const std::optional<QUuid>& preselectCP,
                                       const std::optional<QDateTime>& from,
                                       const std::optional<QDateTime>& to, QWidget* parent)
    : QDialog(parent) {
    // Titled only: the sheet ends through its buttons (or Escape, as "Отмена").
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Акт сверки взаимных расчётов"));

    m_cpPopup = new QComboBox;
    fillCounterparties();
    // activated fires only for the user's own choice, so setCurrentIndex in preselect does not run
    // the handler; the constructor does the follow-up itself.
    connect(m_cpPopup, &QComboBox::activated, this, &ActSheetController::counterpartyChosen);

    const QDateTime now = QDateTime::currentDateTime();
    // The last three months are the fallback period, kept when no dates are given and nothing can
    // be suggested.
    m_fromPicker = datePicker(now.addMonths(-3));
    m_toPicker = datePicker(now);
    connect(m_fromPicker, &PopoverDatePicker::dateEdited, this, &ActSheetController::datesChanged);
    connect(m_toPicker, &PopoverDatePicker::dateEdited, this, &ActSheetController::datesChanged);

    m_periodPopup = new QComboBox;
    fillPeriods();
    m_periodPopup->setToolTip(
        QStringLiteral("Ограничить период кварталом или годом текущего года — даты выше "
                       "подставятся сами. За прошлые годы — даты вручную."));
    connect(m_periodPopup, &QComboBox::activated, this, &ActSheetController::periodChosen);

    m_infoLabel = new QLabel;
    m_infoLabel->setForegroundRole(QPalette::PlaceholderText);
    Accessibility::announceChanges(m_infoLabel);

    QWidget* form = UI::vstack(
        {UI::formRow({{QStringLiteral("Контрагент"), m_cpPopup, std::nullopt, std::nullopt}}, 90, 8, 0),
         UI::formRow({{QStringLiteral("Период с"), m_fromPicker, std::nullopt, std::nullopt},
                      {QStringLiteral("по"), m_toPicker, std::nullopt, std::nullopt}},
                     90, 8, 0),
         UI::formRow({{QStringLiteral("Квартал/год"), m_periodPopup, std::nullopt, std::nullopt}}, 90, 8, 0),
         m_infoLabel},
        12, std::nullopt);

    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    // Push buttons in a dialog are auto-default, so with the focus here Enter would cancel instead
    // of pressing the default button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_generateButton = new QPushButton(QStringLiteral("Сформировать и сохранить…"));
    m_generateButton->setDefault(true);
    connect(m_generateButton, &QPushButton::clicked, this, &ActSheetController::generate);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(cancel);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_generateButton);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 18, 18, 18);
    root->setSpacing(18);
    root->addWidget(form);
    root->addWidget(buttons);
    // The sheet is as tall as its content and grows when the summary line under the form fills; the
    // user does not resize it (so the window manager offers no maximise button).
    root->setSizeConstraint(QLayout::SetFixedSize);
    // The fixed size comes from the content, so the width has to be set on the form: 424 plus the
    // two margins of 18 makes a sheet 460 wide.
    form->setMinimumWidth(460 - 2 * 18);

    if (preselectCP) {
        preselect(*preselectCP);
    }
    if (from) {
        m_fromPicker->setDateValue(*from);
    }
    if (to) {
        m_toPicker->setDateValue(*to);
    }
    // One given date is enough to prevent a suggestion; the other picker then keeps its default.
    if (!from && !to && selectedCP()) {
        suggestPeriod();
    }
    updateInfo();
}

QString ActSheetController::itemTitle(const Counterparty& counterparty) {
    return counterparty.name.isEmpty() ? QStringLiteral("(без названия)") : counterparty.name;
}

// Clients, and the others that an invoice names (a draft counts), in stored order.
void ActSheetController::fillCounterparties() {
    const AppData& data = Store::shared()->data();
    QSet<QUuid> named;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.counterpartyId) {
            named.insert(*invoice.counterpartyId);
        }
    }
    // Row 0 is the placeholder, so m_cpChoices[i] stands at row i + 1. Whatever adds a row must
    // add the choice at the matching place, or selectedCP returns the wrong counterparty.
    m_cpPopup->addItem(QStringLiteral("— выберите контрагента —"));
    for (const Counterparty& counterparty : data.counterparties) {
        if (counterparty.isClient() || named.contains(counterparty.id)) {
            m_cpChoices.append(counterparty);
            m_cpPopup->addItem(itemTitle(counterparty));
        }
    }
}

void ActSheetController::preselect(const QUuid& id) {
    for (int i = 0; i < m_cpChoices.size(); ++i) {
        if (m_cpChoices[i].id == id) {
            m_cpPopup->setCurrentIndex(i + 1);
            return;
        }
    }
    // A counterparty left out of the list, being neither a client nor named by an invoice, is put
    // first in both the choices and the popup, which keeps the rows aligned. An id the store does
    // not find leaves the placeholder selected.
    if (const std::optional<Counterparty> found = Store::shared()->counterparty(id)) {
        m_cpChoices.prepend(*found);
        m_cpPopup->insertItem(1, itemTitle(*found));
        m_cpPopup->setCurrentIndex(1);
    }
}

void ActSheetController::fillPeriods() {
    m_periodPopup->clear();
    m_periodPopup->addItem(QStringLiteral("— не выбран —"));
    m_periodPopup->insertSeparator(m_periodPopup->count());
    m_periodRanges = ActPeriods::presets(QDate::currentDate());
    for (int i = 0; i < m_periodRanges.size(); ++i) {
        // The last preset is the whole year, set apart from the quarters by a separator.
        if (i == m_periodRanges.size() - 1) {
            m_periodPopup->insertSeparator(m_periodPopup->count());
        }
        // Separators take up rows, so the index into m_periodRanges is stored as the item's data.
        // In May the whole year is range 2 but stands at row 5, after the placeholder, a
        // separator, two quarters and another separator.
        m_periodPopup->addItem(m_periodRanges[i].title, i);
    }
}

std::optional<Counterparty> ActSheetController::selectedCP() const {
    const int i = m_cpPopup->currentIndex();
    // Covers both the placeholder at row 0 and the -1 of a popup without a current item.
    if (i >= 1 && i <= m_cpChoices.size()) {
        return m_cpChoices[i - 1];
    }
    return std::nullopt;
}

void ActSheetController::counterpartyChosen() {
    // The suggestion comes first because the summary reads the dates it sets. It replaces dates
    // entered by hand whenever the new counterparty has documents to go by.
    suggestPeriod();
    updateInfo();
}

void ActSheetController::datesChanged() {
    syncPeriodPopup();
    updateInfo();
}

void ActSheetController::periodChosen() {
    bool isIndex = false;
    const int index = m_periodPopup->currentData().toInt(&isIndex);
    // The placeholder carries no data, so toInt reports failure and choosing it leaves the dates
    // as they are.
    if (!isIndex || index < 0 || index >= m_periodRanges.size()) {
        return;
    }
    // The popup already shows the chosen period, so it needs no syncing here.
    m_fromPicker->setDateValue(startOfDay(m_periodRanges[index].from));
    m_toPicker->setDateValue(startOfDay(m_periodRanges[index].to));
    updateInfo();
}

void ActSheetController::syncPeriodPopup() {
    const std::optional<int> index = ActPeriods::matching(m_periodRanges, m_fromPicker->dateValue().date(),
                                                          m_toPicker->dateValue().date());
    // Looked up by the stored index, not by row, because of the separators. Dates that match no
    // preset, such as 5 January to 20 March, return the popup to the placeholder. Setting the
    // index from code does not emit activated, so periodChosen does not run in turn.
    const int item = index ? m_periodPopup->findData(*index) : -1;
    m_periodPopup->setCurrentIndex(item >= 0 ? item : 0);
}

void ActSheetController::suggestPeriod() {
    const std::optional<Counterparty> counterparty = selectedCP();
    if (!counterparty) {
        return;
    }
    const std::optional<ActPeriods::Span> span =
        ActPeriods::suggested(Store::shared()->data().invoices, counterparty->id, QDate::currentDate());
    // Without a non-draft invoice of this counterparty there is nothing to suggest, and the dates
    // and the popup stay as they were.
    if (!span) {
        return;
    }
    m_fromPicker->setDateValue(startOfDay(span->from));
    m_toPicker->setDateValue(startOfDay(span->to));
    syncPeriodPopup();
}

void ActSheetController::updateInfo() {
    const std::optional<Counterparty> counterparty = selectedCP();
    // With the placeholder selected the line is emptied, so no summary of an earlier choice
    // remains.
    m_infoLabel->setText(counterparty ? ActSummary::line(Store::shared()->data(), counterparty->id,
                                                         m_fromPicker->dateValue(), m_toPicker->dateValue())
                                      : QString());
}

QString ActSheetController::suggestedName(const QString& counterpartyName, const QDateTime& from,
                                          const QDateTime& to) {
    const QString format = QStringLiteral("yyyy-MM-dd");
    // The whole name goes through safeComponent, the counterparty's free text included. For Альфа
    // and the first quarter of 2024 it is given "Акт сверки Альфа 2024-01-01_2024-03-31.pdf".
    return InvoiceFileNames::safeComponent(QStringLiteral("Акт сверки ") + counterpartyName +
                                           QLatin1Char(' ') + from.toLocalTime().toString(format) +
                                           QLatin1Char('_') + to.toLocalTime().toString(format) +
                                           QStringLiteral(".pdf"));
}

void ActSheetController::generate() {
    const std::optional<Counterparty> counterparty = selectedCP();
    if (!counterparty) {
        QApplication::beep();
        return;
    }
    const Store& store = *Store::shared();
    const AppData& data = store.data();
    const Organization& org = data.organizationFor(std::nullopt);
    // Stops before anything is rendered; the sheet stays open with its choices.
    if (org.name.isEmpty()) {
        const QString title = QStringLiteral("Не заполнена организация");
        Dialogs::current().showMessage(
            this,
            {QMessageBox::Warning, title, title,
             QStringLiteral("Укажите название и реквизиты в Настройках (Ctrl+,) — вкладка «Организация».")});
        return;
    }
    const QDateTime from = m_fromPicker->dateValue();
    const QDateTime to = m_toPicker->dateValue();
    const InvoicePDF::OverlayImages images = StoreDocuments::overlayImages(store);
    // The act is drawn before the path is asked for, from the same two dates that go into the
    // suggested name.
    const InvoicePDF::DrawnDocument act =
        ActPDF::render(org, *counterparty, from, to, DocumentData::invoicesOf(data, org), data.settings,
                       images.stamp, images.signature);
    const std::optional<QString> path = UI::savePanelPDF(this, suggestedName(counterparty->name, from, to));
    // Cancelling the save panel returns to the open sheet, so the choices can be changed and the
    // act made again.
    if (!path) {
        return;
    }
    if (SavedDocument::writeAndOpen(this, *path, act.pdf)) {
        // The notice about cut texts concerns the saved document, so it is given only after a
        // successful write.
        CutTextsNotice::tell(this, InvoicePDF::cutNotice(act.cut));
    }
    // Ends the dialog, which also deletes it through WA_DeleteOnClose; no member may be used after
    // the sheet is gone.
    reject();
}
