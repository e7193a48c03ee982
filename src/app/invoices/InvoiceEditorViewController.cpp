/*
 * Lets the user edit one stored invoice in a form and keeps form, store and preview in step. The
 * controller holds only the invoice's id and reads the store afresh through invoice(). The commit
 * methods turn a control's value into a small edit for writeBack(), which records it in m_edits,
 * updates the store, schedules the preview and refreshes the totals. Changes made elsewhere arrive
 * through storeChanged and syncStatusFromStore(). Since edits reach the store at once, the
 * question on closing is whether to keep or revert them, and m_edits tells which are this editor's
 * own.
 */
#include "app/invoices/InvoiceEditorViewController.h"

#include "app/invoices/InvoiceEditorTexts.h"
#include "app/invoices/InvoiceLinesModel.h"
#include "kit/Announcement.h"
#include "kit/Dialogs.h"
#include "kit/SearchDropdown.h"
#include "kit/UnsavedDataQuestion.h"
#include "model/Notifications.h"
#include "model/Store.h"
#include "references/ui/CounterpartyEditorController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPdfDocument>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QPushButton>
#include <QStyle>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace InvoiceEditorTexts;

namespace {

// A new invoice goes again while it is a draft without payments and without the TORG-12 data
// another window may have given it.
bool removable(const Invoice& invoice) {
    return invoice.status == InvoiceStatus::Draft && invoice.paymentList().isEmpty() && !invoice.torg12;
}

Currency currency() {
    return Store::shared()->data().settings.currency;
}

} // namespace

// m_opened remembers whether the invoice was in the store at the start. If it was not, no form is
// built and closing never asks, so methods that can run without a form test their control for null
// first.
InvoiceEditorViewController::InvoiceEditorViewController(Navigation& navigation, const QUuid& invoiceID,
                                                         bool isNew, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_invoiceID(invoiceID)
    , m_isNew(isNew)
    , m_opened(Store::shared()->invoice(invoiceID).has_value())
    , m_previewDocument(new QPdfDocument(this)) {
    // One timeout per start: showPreview() runs once after the edits pause, not at a steady beat.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &InvoiceEditorViewController::showPreview);
    // Only changes of this invoice, or of the currency its payments are shown in, concern it.
    connect(&Notifications::instance(), &Notifications::storeChanged, this,
            [this](const StoreChange& change) {
                if (change.invoices.touches(m_invoiceID) || change.settings) {
                    syncStatusFromStore();
                }
            });
    if (const std::optional<Invoice> opened = invoice()) {
        buildForm(*opened);
    } else {
        setMinimumSize(400, 300);
    }
}

InvoiceEditorViewController::~InvoiceEditorViewController() {
    // The view lets go of the document before the buffer it reads goes.
    m_previewDocument->close();
}

std::optional<Invoice> InvoiceEditorViewController::invoice() const {
    // Empty when there is no store or the invoice has been deleted, perhaps from another window.
    // Callers must expect this at any time, not just at the start.
    const Store* store = Store::shared();
    return store ? store->invoice(m_invoiceID) : std::nullopt;
}

// The path by which the form's values reach the store. The edit works on a copy of the invoice as
// it is stored now, so fields changed elsewhere since the form was built are not overwritten with
// old values. If the invoice is gone, the edit is dropped.
void InvoiceEditorViewController::writeBack(const std::function<void(Invoice&)>& edit) {
    const std::optional<Invoice> before = invoice();
    if (!before) {
        return;
    }
    Invoice copy = *before;
    edit(copy);
    // Both states go to m_edits, which confirmCloseIfNeeded() later asks whether anything changed
    // and how to revert it. A store update that skips this step, like the one in promoteToSent(),
    // is not treated as an edit of this editor.
    m_edits.record(*before, copy);
    Store::shared()->updateInvoice(copy);
    // Rendering waits for the timer, while the totals line is cheap and follows at once.
    schedulePreview();
    updateTotals();
}

void InvoiceEditorViewController::removeFromStore() {
    Store::shared()->change([&](AppData& data) {
        data.invoices.removeIf([&](const Invoice& i) { return i.id == m_invoiceID; });
    });
}

bool InvoiceEditorViewController::confirmCloseIfNeeded() {
    // An approval already given holds for later calls, so one closing does not ask twice.
    if (m_closeApproved || !m_opened) {
        return true;
    }
    const std::optional<Invoice> current = invoice();
    if (!current) {
        return true;
    }
    // Nothing of this editor's is left to ask about. A new invoice that is still removable goes
    // silently, so opening one and closing it untouched leaves no empty draft in the list.
    if (!m_edits.changes(*current)) {
        if (m_isNew && removable(*current)) {
            removeFromStore();
        }
        return true;
    }
    const QuestionRequest question{QMessageBox::Question,
                                   QString(),
                                   QStringLiteral("Сохранить изменения?"),
                                   QStringLiteral("Счёт «") + current->number + QStringLiteral("» изменён."),
                                   {QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")},
                                   2,
                                   0,
                                   {0, 1}}; // the editor goes, or asks again
    // The cases are positions in the button list: 0 "Да", 1 "Нет". "Отмена" and any other answer
    // fall to the default, which keeps the editor open with its edits in the store.
    switch (Dialogs::current().ask(window(), question)) {
    case 0:
        // Kept, yet not on disk while saves fail: the user hears so before the editor goes.
        if (!UnsavedDataQuestion::QuitCheck::underWay() &&
            UnsavedDataQuestion::saveOrAsk(
                *Store::shared(), window(), QStringLiteral("Закрыть без сохранения"),
                QStringLiteral("Изменение счёта «") + current->number +
                    QStringLiteral("» есть только в программе, на диске его ещё нет; программа снова "
                                   "попробует сохранить его при следующем изменении.")) ==
                UnsavedDataQuestion::Answer::Stay) {
            // Returns before m_closeApproved is set, so the next attempt to close goes through the
            // questions again.
            return false;
        }
        break;
    case 1:
        // Read again: another window may have written while the question was up.
        if (const std::optional<Invoice> now = invoice()) {
            // Reverting starts from the invoice just read, not from the copy taken before the
            // question. If the invoice vanished meanwhile, there is nothing to revert and closing
            // goes on.
            const Invoice reverted = m_edits.reverted(*now);
            // A new draft goes only while it is still a draft without payments: an invoice issued
            // elsewhere (mailed, chosen in the list) keeps its number for good.
            if (m_isNew && removable(reverted)) {
                removeFromStore();
            } else if (reverted != *now) {
                // Written only if reverting made a difference; otherwise the store is left
                // untouched.
                Store::shared()->updateInvoice(reverted);
            }
        }
        break;
    default:
        return false;
    }
    m_closeApproved = true;
    return true;
}

void InvoiceEditorViewController::syncStatusFromStore() {
    const std::optional<Invoice> stored = invoice();
    if (!stored) {
        return;
    }
    // Comes before the test for the form, so m_edits learns of the stored state even when there is
    // no status box to update.
    m_edits.follow(*stored);
    if (!m_controls.status) {
        return;
    }
    // Without the blocker, setting the text would signal like a choice by the user, and a change
    // that came from the store could be written back as an edit.
    const QSignalBlocker blocker(m_controls.status);
    m_controls.status->setCurrentText(toText(stored->status));
    refreshPayments();
}

void InvoiceEditorViewController::updateTotals() {
    const std::optional<Invoice> stored = invoice();
    // The label is missing while no form is built, and then there is nothing to refresh.
    if (stored && m_controls.totals) {
        m_controls.totals->setText(totals(*stored, currency()));
    }
}

void InvoiceEditorViewController::refreshPayments() {
    const std::optional<Invoice> stored = invoice();
    if (!stored || !m_controls.pay) {
        return;
    }
    const PaymentLine line = payments(*stored, currency());
    m_controls.pay->setText(line.text);
    // The grey of a waiting line is the palette's own, so it follows a change of theme.
    QPalette palette = m_controls.pay->palette();
    switch (line.tone) {
    case PaymentTone::Waiting:
        m_controls.pay->setForegroundRole(QPalette::PlaceholderText);
        break;
    case PaymentTone::Paid:
        m_controls.pay->setForegroundRole(QPalette::WindowText);
        palette.setColor(QPalette::WindowText, QColor(0x28, 0xA7, 0x45));
        break;
    case PaymentTone::Partial:
        m_controls.pay->setForegroundRole(QPalette::WindowText);
        palette.setColor(QPalette::WindowText, QColor(0xE6, 0x7E, 0x22));
        break;
    }
    m_controls.pay->setPalette(palette);
}

void InvoiceEditorViewController::rebuildCPList(const std::optional<QUuid>& selected) {
    // m_cpList is the snapshot that typing, the dropdown and commitCP() all search, so it has to
    // be rebuilt before a counterparty added since can be found by name.
    m_cpList = pickerCounterparties(Store::shared()->data().counterparties);
    QString text;
    for (const Counterparty& c : m_cpList) {
        if (selected && c.id == *selected) {
            text = displayName(c);
            break;
        }
    }
    // The text stays empty when no counterparty is selected or the selected id is no longer in the
    // list.
    m_controls.counterparty->setText(text);
}

void InvoiceEditorViewController::rebuildOrgPopup(const std::optional<QUuid>& selected) {
    QComboBox* popup = m_controls.organization;
    // Clearing and refilling moves the current index; blocked signals keep that from passing for a
    // choice of organization.
    const QSignalBlocker blocker(popup);
    popup->clear();
    // This entry carries no id, and commitOrg() reads the missing data as "no organization set".
    // Being the first item in an empty box, it also becomes the current one.
    popup->addItem(QStringLiteral("по умолчанию"));
    for (const Organization& org : Store::shared()->data().organizations) {
        popup->addItem(org.name.isEmpty() ? QStringLiteral("(без названия)") : org.name, org.id);
        // Index 0 means that no match has been found yet, so the first organization with the id is
        // kept. If none matches, "по умолчанию" stays current.
        if (selected && org.id == *selected && popup->currentIndex() == 0) {
            popup->setCurrentIndex(popup->count() - 1);
        }
    }
}

void InvoiceEditorViewController::commitDate(const QDateTime& value) {
    // The store gets the moment in UTC, whatever time zone the field's value is in.
    writeBack([&](Invoice& i) { i.date = value.toUTC(); });
}

void InvoiceEditorViewController::commitStatus() {
    // A text that names no status writes nothing, and the stored status stands.
    if (const std::optional<InvoiceStatus> status = invoiceStatusFromText(m_controls.status->currentText())) {
        writeBack([&](Invoice& i) { i.status = *status; });
    }
}

void InvoiceEditorViewController::commitVat() {
    if (const std::optional<VatRate> rate = vatRateFromText(m_controls.vat->currentText())) {
        writeBack([&](Invoice& i) { i.vatRate = *rate; });
    }
}

void InvoiceEditorViewController::commitTerms() {
    const int days = m_controls.terms->value();
    m_controls.termsLabel->setText(termsText(days));
    writeBack([&](Invoice& i) { i.paymentTermsDays = days; });
}

void InvoiceEditorViewController::commitValidDays() {
    const int days = m_controls.valid->value();
    m_controls.validLabel->setText(validText(days));
    // Zero in the spin box means no limit and is stored as an empty value; validText() shows the
    // same zero as "без срока". A value of 10 is stored as 10.
    writeBack([&](Invoice& i) { i.validDays = days == 0 ? std::nullopt : std::optional<qint64>(days); });
}

// Three outcomes: an empty field clears the counterparty, a known name sets it, and a text that
// names nobody leaves the stored one untouched. Half-typed names therefore do no harm to the
// invoice.
void InvoiceEditorViewController::commitCP() {
    const QString text = m_controls.counterparty->text().trimmed();
    if (text.isEmpty()) {
        writeBack([](Invoice& i) { i.counterpartyId.reset(); });
        return;
    }
    if (const std::optional<Counterparty> named = namedCounterparty(m_cpList, text)) {
        writeBack([&](Invoice& i) { i.counterpartyId = named->id; });
    }
}

void InvoiceEditorViewController::commitOrg() {
    const QVariant id = m_controls.organization->currentData();
    writeBack([&](Invoice& i) {
        // Only the first entry, "по умолчанию", has no data; its invalid variant becomes an empty
        // id.
        i.organizationId = id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
    });
}

void InvoiceEditorViewController::commitOverlays() {
    const bool stamp = m_controls.stamp->isChecked();
    const bool signature = m_controls.signature->isChecked();
    // Both boxes are written together, so changing one also fixes the other at its present state
    // as an override.
    writeBack([&](Invoice& i) {
        i.applyStampOverride = stamp;
        i.applySignatureOverride = signature;
    });
}

void InvoiceEditorViewController::addLine() {
    m_linesModel->addLine();
    // Run after the model has changed, since the widths are measured from the rows it holds.
    autosizeLineColumns();
    // The keys go on in the new line: its first cell is current (not selected: «− Удалить строки»
    // takes a selected line).
    QTableView* lines = m_controls.lines;
    // The new line is taken to be the last row. The index is invalid if the model has no rows, and
    // then the focus stays where it was.
    const QModelIndex first = m_linesModel->index(m_linesModel->rowCount() - 1, 0);
    if (first.isValid()) {
        lines->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        lines->scrollTo(first);
        lines->setFocus(Qt::OtherFocusReason);
    }
}

QList<DropdownRow> InvoiceEditorViewController::cpRows(const QList<Counterparty>& list) {
    QList<DropdownRow> rows;
    rows.reserve(list.size());
    // A row's action may run after the editor is gone. The guarded pointer turns it into a no-op
    // then, and the counterparty is captured by value, so replacing m_cpList does not affect rows
    // already shown.
    const QPointer<InvoiceEditorViewController> self(this);
    for (const Counterparty& c : list) {
        rows.append({counterpartyRowTitle(c), [self, c] {
                         if (self) {
                             self->pickCounterparty(c);
                         }
                     }});
    }
    return rows;
}

QList<DropdownRow> InvoiceEditorViewController::itemRows(const QList<Item>& items) {
    QList<DropdownRow> rows;
    rows.reserve(items.size());
    const QPointer<InvoiceEditorViewController> self(this);
    for (const Item& item : items) {
        // As in cpRows(), the item is copied into the action, so a later change of the store's
        // list cannot leave it dangling.
        rows.append({itemRowTitle(item), [self, item] {
                         if (self) {
                             self->addLineFrom(item);
                         }
                     }});
    }
    return rows;
}

void InvoiceEditorViewController::cpTextEdited() {
    // The rows are replaced before the list opens, so it never appears with the matches of an
    // earlier text.
    m_cpDrop->setRows(cpRows(counterpartyMatches(m_cpList, m_controls.counterparty->text())));
    m_cpDrop->open(m_controls.counterparty);
}

void InvoiceEditorViewController::itemsTextEdited() {
    // Items come straight from the store on each keystroke; unlike counterparties, they have no
    // snapshot to rebuild.
    m_itemDrop->setRows(itemRows(itemMatches(Store::shared()->data().items, m_controls.items->text())));
    m_itemDrop->open(m_controls.items);
}

void InvoiceEditorViewController::toggleCPDrop() {
    if (m_cpDrop->isShown()) {
        m_cpDrop->close();
        return;
    }
    const QString text = m_controls.counterparty->text();
    // A field that already names a counterparty offers the whole list, so the user can switch to
    // another without clearing it first. Filtering by that name would show little else, and for
    // "(без названия)" it would miss the nameless ones, since counterpartyMatches() searches the
    // stored name.
    const bool namesOne = std::any_of(m_cpList.cbegin(), m_cpList.cend(),
                                      [&](const Counterparty& c) { return displayName(c) == text; });
    m_cpDrop->setRows(cpRows(namesOne ? m_cpList : counterpartyMatches(m_cpList, text)));
    // The list's keys and its closing follow the field's focus.
    m_controls.counterparty->setFocus(Qt::OtherFocusReason);
    m_cpDrop->open(m_controls.counterparty);
}

void InvoiceEditorViewController::newCounterparty() {
    const QPointer<InvoiceEditorViewController> self(this);
    CounterpartyEditorController::present(this, std::nullopt, [self](const Counterparty&) {
        if (!self) {
            return;
        }
        const std::optional<Invoice> current = self->invoice();
        // Refreshes the list but does not choose the new counterparty: the field goes back to the
        // one stored in the invoice, and text typed without being committed is replaced.
        self->rebuildCPList(current ? current->counterpartyId : std::nullopt);
    });
}

void InvoiceEditorViewController::toggleItemDrop() {
    if (m_itemDrop->isShown()) {
        m_itemDrop->close();
        return;
    }
    // Focus comes first, as in toggleCPDrop(); itemsTextEdited() then fills the list from the
    // field's present text and opens it.
    m_controls.items->setFocus(Qt::OtherFocusReason);
    itemsTextEdited();
}

void InvoiceEditorViewController::pickCounterparty(const Counterparty& counterparty) {
    // The text must be set before commitCP(), which reads the field to learn what to store.
    m_controls.counterparty->setText(displayName(counterparty));
    m_cpDrop->close();
    commitCP();
    Announcement::say(this, QStringLiteral("выбран контрагент «") + displayName(counterparty) +
                                QStringLiteral("»"));
}

void InvoiceEditorViewController::addLineFrom(const Item& item) {
    m_linesModel->addLineFrom(item);
    autosizeLineColumns();
    // The search text has done its work; an empty field makes the next opening start from the full
    // list.
    m_controls.items->clear();
    m_itemDrop->close();
    Announcement::say(this, QStringLiteral("добавлена строка «") + item.name + QStringLiteral("»"));
}

void InvoiceEditorViewController::removeCheckedLines() {
    const QModelIndex current = m_controls.lines->selectionModel()->currentIndex();
    // The current line counts only if its whole row is selected. A line just added by addLine() is
    // current but not selected, so it is not taken by mistake; -1 tells the model that there is no
    // such line.
    const bool selected =
        current.isValid() && m_controls.lines->selectionModel()->isRowSelected(current.row());
    // False means that no line was removed, and the beep is the only answer the user gets.
    if (!m_linesModel->removeCheckedLines(selected ? current.row() : -1)) {
        QApplication::beep();
        return;
    }
    autosizeLineColumns();
}

void InvoiceEditorViewController::autosizeLineColumns() {
    QTableView* table = m_controls.lines;
    if (!table) {
        return;
    }
    const QFontMetrics metrics(table->font());
    const QFontMetrics header(table->horizontalHeader()->font());
    using Column = InvoiceLinesModel::Column;
    for (const Column column : {Column::Unit, Column::Qty, Column::Price, Column::Sum}) {
        // The starting width is the heading's, measured in the header's own font, so a column with
        // short values or no rows still shows its title.
        int width = header.horizontalAdvance(
            m_linesModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        for (int row = 0; row < m_linesModel->rowCount(); ++row) {
            width = std::max(width, metrics.horizontalAdvance(
                                        m_linesModel->index(row, column).data(Qt::DisplayRole).toString()));
        }
        // 26 pixels are added to the widest text, and 44 is the least: a text of 100 gives 126,
        // one of 10 gives 44 instead of 36.
        table->setColumnWidth(column, std::max(width + 26, 44));
    }
    int others = 0;
    // Adds up every column but the name, including those not sized above, so this must follow the
    // loop that sets the widths.
    for (int column = 0; column < InvoiceLinesModel::ColumnCount; ++column) {
        others += column == Column::Name ? 0 : table->columnWidth(column);
    }
    constexpr int kNarrowestName = 180;
    // The name takes what is left. With 400 for the others, a viewport of 700 gives it 298, while
    // one of 500 would leave 98 and gives 180.
    table->setColumnWidth(Column::Name, std::max(table->viewport()->width() - others - 2, kNarrowestName));
    // Never narrower than all columns with the narrowest name: the form scrolls instead.
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    table->setMinimumWidth(others + kNarrowestName + 2 + 2 * table->frameWidth() + scrollBar);
}

void InvoiceEditorViewController::focusFirstField() {
    if (m_controls.number) {
        m_controls.number->setFocus(Qt::OtherFocusReason);
    }
}

bool InvoiceEditorViewController::pressDefaultButton() {
    // The button is tested first, so without a form the dropdowns are not touched. False tells the
    // caller that nothing was pressed.
    if (!m_controls.savePDF || m_cpDrop->isShown() || m_itemDrop->isShown()) {
        return false;
    }
    // Text fields (a cell being edited is one) end their edit on Return and keep it.
    const QWidget* focus = window()->focusWidget();
    // A null focus widget passes these casts as "not a text field", so the button is pressed when
    // nothing has the focus.
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
        qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QTextEdit*>(focus)) {
        return false;
    }
    m_controls.savePDF->click();
    return true;
}

bool InvoiceEditorViewController::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's width decides the name column, so each resize lays the columns out again. The
    // event is only observed and goes on to the base class.
    if (m_controls.lines && watched == m_controls.lines->viewport() && event->type() == QEvent::Resize) {
        autosizeLineColumns();
    }
    return QWidget::eventFilter(watched, event);
}
