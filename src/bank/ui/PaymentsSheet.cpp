/*
 * Shows one invoice's payments in a table above which four fields hold either a new payment or the
 * one being edited. m_editingID decides which: unset, saving appends a payment; set, saving
 * overwrites the payment with that id. Selecting a row fills the fields through
 * selectionChanged(), while saving and removing go through apply(), which changes the invoice in
 * the store, derives its status and reloads the table. Afterwards the selection is cleared
 * silently and newFields() and refresh() bring fields, buttons and title back to the state for a
 * new payment. The invoice is looked up by id each time, so each method has to cope with its
 * absence.
 */
#include "bank/ui/PaymentsSheet.h"

#include "kit/Accessibility.h"
#include "kit/CommandRowLayout.h"
#include "kit/KeyboardTableView.h"
#include "kit/UI.h"
#include "bank/InvoicePayments.h"
#include "bank/ui/PaymentsTableModel.h"
#include "model/Store.h"
#include "model/TextDecoding.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Shared by the prefilled date of a new payment and the date of an edited one, so both appear in
// the form the field's placeholder asks for.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Without an invoice the title simply ends before the number.
QString titleFor(const std::optional<Invoice>& invoice) {
    return QStringLiteral("Оплаты — счёт ") + (invoice ? invoice->number : QString());
}

} // namespace

PaymentsSheet* PaymentsSheet::present(const QUuid& invoiceID, QWidget* over) {
    // The sheet belongs to the whole window around `over`, not to the widget itself.
    auto* sheet = new PaymentsSheet(invoiceID, over ? over->window() : nullptr);
    // The returned pointer is valid only until the sheet is closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    UI::presentSheet(sheet, sheet->parentWidget());
    return sheet;
}

PaymentsSheet::PaymentsSheet(const QUuid& invoiceID, QWidget* parent)
    : QDialog(parent)
    , m_invoiceID(invoiceID) {
    // Titled and closable only.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(titleFor(invoice()));

    m_totalLabel = new QLabel;
    QFont small = m_totalLabel->font();
    // Relative to the default font: 13 points become 11.
    small.setPointSizeF(11.0 * small.pointSizeF() / 13.0);
    m_totalLabel->setFont(small);
    m_totalLabel->setForegroundRole(QPalette::PlaceholderText);
    m_totalLabel->setAccessibleDescription(QStringLiteral("Оплаты счёта"));
    Accessibility::announceChanges(m_totalLabel);
    m_amountField = UI::field(QStringLiteral("Сумма, например 12000,50"), QString());
    m_orderField = UI::field(QStringLiteral("Номер платёжного поручения"), QString());
    m_dateField = UI::field(QStringLiteral("Дата (дд.мм.гггг)"), QDate::currentDate().toString(kDateFormat));
    m_noteField = UI::field(QStringLiteral("Комментарий (можно пусто)"), QString());
    m_errorLabel = new QLabel;
    m_errorLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
    m_errorLabel->setWordWrap(true);
    Accessibility::announceChanges(m_errorLabel);
    Accessibility::setError(m_errorLabel, true);

    // The braced list is evaluated from left to right, so the labels and fields exist before
    // buildTable() connects the selection handler that uses them.
    QWidget* column = UI::vstack({m_totalLabel, m_amountField, m_orderField, m_dateField, m_noteField,
                                  m_errorLabel, buildTable(), buildButtons()},
                                 10, std::nullopt);
    column->setMinimumWidth(380);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->addWidget(column);

    // Needs the fields built above. refresh() comes last because it reads both m_editingID and the
    // table's selection to set the buttons.
    newFields();
    reloadTable();
    refresh();
}

QWidget* PaymentsSheet::buildTable() {
    m_model = new PaymentsTableModel(this);
    m_table = new KeyboardTableView;
    // Setting the model gives the view a new selection model, so the selectionChanged connection
    // further down must be made after this.
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Оплаты"));
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setMinimumHeight(120);
    // Indexed by PaymentsTableModel::Column: 88 for the date, 110 for the order, 118 for the sum
    // and 150 for the note, 466 together. A change in the enum's order needs the same change here.
    const int widths[] = {88, 110, 118, 150};
    int columnsWidth = 0;
    for (int column : {PaymentsTableModel::Date, PaymentsTableModel::Order, PaymentsTableModel::Sum,
                       PaymentsTableModel::Note}) {
        m_table->setColumnWidth(column, widths[column]);
        columnsWidth += widths[column];
    }
    // Wide enough for all four columns beside the vertical scroller.
    m_table->setMinimumWidth(
        columnsWidth + 2 * m_table->frameWidth() +
        m_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_table->verticalScrollBar()));
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The view offers its own actions as the context menu, so adding the remove action below is
    // all the menu needs.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = new QAction(QStringLiteral("Удалить оплату"), m_table);
    connect(remove, &QAction::triggered, this, &PaymentsSheet::removeTapped);
    m_table->addAction(remove);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PaymentsSheet::selectionChanged);
    return m_table;
}

QWidget* PaymentsSheet::buildButtons() {
    m_removeBtn = new QPushButton(QStringLiteral("− Удалить"));
    m_newBtn = new QPushButton(QStringLiteral("Новая оплата"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    m_saveBtn = new QPushButton(QStringLiteral("Добавить"));
    // An auto-default button would take over Return once it has the focus. With that off here,
    // Return in a field keeps going to the save button.
    for (QPushButton* button : {m_removeBtn, m_newBtn, close}) {
        button->setAutoDefault(false);
    }
    m_saveBtn->setDefault(true);
    connect(m_removeBtn, &QPushButton::clicked, this, &PaymentsSheet::removeTapped);
    connect(m_newBtn, &QPushButton::clicked, this, &PaymentsSheet::newTapped);
    // Escape rejects the dialog, as this button does.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveBtn, &QPushButton::clicked, this, &PaymentsSheet::saveTapped);
    auto* row = new QWidget;
    auto* layout = new CommandRowLayout(row);
    layout->addLeading(m_removeBtn);
    layout->addLeading(m_newBtn);
    layout->addTrailing(close);
    layout->addTrailing(m_saveBtn);
    return row;
}

void PaymentsSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The amount already holds the rest due.
    m_orderField->setFocus();
}

std::optional<Invoice> PaymentsSheet::invoice() const {
    return Store::shared()->invoice(m_invoiceID);
}

// Read from the store at each call, in the order of the table's rows. An invoice that is gone
// gives an empty list.
QList<Payment> PaymentsSheet::payments() const {
    const std::optional<Invoice> stored = invoice();
    return stored ? stored->paymentList() : QList<Payment>{};
}

// Leaves editing mode, so the next save appends. The amount is worked out from the stored invoice,
// so after a change this must run once apply() is done, or it would offer the old rest due.
void PaymentsSheet::newFields() {
    m_editingID.reset();
    const std::optional<Invoice> stored = invoice();
    m_amountField->setText(
        InvoicePayments::amountFieldText(stored ? InvoicePayments::restDue(*stored) : 0.0));
    m_orderField->clear();
    m_noteField->clear();
    m_dateField->setText(QDate::currentDate().toString(kDateFormat));
}

// Enters editing mode: the id kept here is what saveTapped() and removeTapped() act on.
void PaymentsSheet::editFields(const Payment& payment) {
    m_editingID = payment.id;
    m_amountField->setText(InvoicePayments::amountFieldText(payment.amount));
    m_orderField->setText(payment.orderNumber);
    // Undoes the conversion in saveTapped(). At UTC+3 a payment of 05.03.2025 is stored as
    // 04.03.2025 21:00 UTC, and without the local time the field would show the day before.
    m_dateField->setText(payment.date.toLocalTime().toString(kDateFormat));
    m_noteField->setText(payment.note);
}

// Runs on the user's selection changes only; clearSelection() and reloadTable() block the signal.
void PaymentsSheet::selectionChanged() {
    m_errorLabel->clear();
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    const QList<Payment> list = payments();
    // A row number is matched to a payment by its position in the freshly read list, so it is
    // checked against that list's size first. With no usable row the fields go back to a new
    // payment.
    if (!rows.isEmpty() && rows.first().row() < list.size()) {
        editFields(list.at(rows.first().row()));
    } else {
        newFields();
    }
    refresh();
}

// Blocks the signal so that selectionChanged() does not run in the middle of a save or removal.
// Callers therefore have to call newFields() and refresh() themselves.
void PaymentsSheet::clearSelection() {
    const QSignalBlocker blocker(m_table->selectionModel());
    m_table->clearSelection();
}

// Brings the total, the buttons and the title in line with the stored invoice and m_editingID.
// Call it after either changes; when the invoice is gone, everything stays as last shown.
void PaymentsSheet::refresh() {
    const std::optional<Invoice> stored = invoice();
    if (!stored) {
        return;
    }
    m_totalLabel->setText(InvoicePayments::summary(*stored, Store::shared()->data().settings.currency));
    // Either one is enough, as removeTapped() falls back to the selected row when no payment is
    // being edited.
    m_removeBtn->setEnabled(m_editingID || m_table->selectionModel()->hasSelection());
    m_newBtn->setEnabled(m_editingID.has_value());
    m_saveBtn->setText(m_editingID ? QStringLiteral("Сохранить") : QStringLiteral("Добавить"));
    setWindowTitle(titleFor(stored) + (m_editingID ? QStringLiteral(": правка оплаты") : QString()));
}

// Resetting the model drops the selection. m_editingID is left alone, so the caller decides when
// editing ends.
void PaymentsSheet::reloadTable() {
    const QSignalBlocker blocker(m_table->selectionModel());
    m_model->setPayments(payments());
}

// Checks the amount, the order number and the date in turn and stops at the first that fails, with
// the typed text kept. The store is touched only after all of them pass.
void PaymentsSheet::saveTapped() {
    if (!invoice()) {
        return;
    }
    const std::optional<double> amount = InvoicePayments::readTypedAmount(m_amountField->text());
    // Covers both text that is not an amount and amounts of zero or less.
    if (!amount || *amount <= 0) {
        refuse(QStringLiteral("Укажите сумму больше нуля."), m_amountField);
        return;
    }
    const QString order = TextDecoding::trimSpacesAndTabs(m_orderField->text());
    if (order.isEmpty()) {
        refuse(QStringLiteral("Введите номер платёжного поручения."), m_orderField);
        return;
    }
    const QString dateText = TextDecoding::trimSpacesAndTabs(m_dateField->text());
    // Stands when the date field is left empty: the payment then gets the present moment, not a
    // midnight.
    QDateTime date = QDateTime::currentDateTimeUtc();
    if (!dateText.isEmpty()) {
        const std::optional<QDate> day = InvoicePayments::readTypedDate(dateText);
        if (!day) {
            refuse(QStringLiteral("Дата не распознана: введите её как дд.мм.гггг, например 05.03.2025."),
                   m_dateField);
            return;
        }
        // The typed day begins at local midnight and is stored in UTC; editFields() turns it back.
        date = QDateTime(*day, QTime(0, 0)).toUTC();
    }
    const QString note = TextDecoding::trimSpacesAndTabs(m_noteField->text());
    const std::optional<QUuid> editing = m_editingID;
    apply([&](Invoice& invoice) {
        QList<Payment> list = invoice.paymentList();
        if (!editing) {
            Payment payment;
            payment.amount = *amount;
            payment.date = date;
            payment.orderNumber = order;
            payment.note = note;
            list.append(payment);
        } else {
            // Editing in place keeps the payment's id and its position in the list. If the id is
            // no longer there, the payments stay as they were.
            const auto found =
                std::find_if(list.begin(), list.end(), [&](const Payment& p) { return p.id == *editing; });
            if (found == list.end()) {
                return;
            }
            found->amount = *amount;
            found->date = date;
            found->orderNumber = order;
            found->note = note;
        }
        invoice.payments = list;
    });
    // The blocked signal keeps selectionChanged() from doing this, so the message, the selection
    // and the fields are reset one by one.
    m_errorLabel->clear();
    clearSelection();
    newFields();
    refresh();
    m_orderField->setFocus();
}

// Drops the edit without saving: typed changes are replaced by the values for a new payment.
void PaymentsSheet::newTapped() {
    clearSelection();
    m_errorLabel->clear();
    newFields();
    refresh();
    m_amountField->setFocus();
}

// Serves both the button and the table's context menu. The payment being edited goes first, then
// the selected row.
void PaymentsSheet::removeTapped() {
    std::optional<QUuid> target = m_editingID;
    if (!target) {
        const QModelIndexList rows = m_table->selectionModel()->selectedRows();
        const QList<Payment> list = payments();
        if (!rows.isEmpty() && rows.first().row() < list.size()) {
            target = list.at(rows.first().row()).id;
        }
    }
    // refresh() disables only the button, so the menu action can still get here with nothing
    // chosen.
    if (!target) {
        refuse(QStringLiteral("Сначала выберите оплату в списке."), m_amountField);
        return;
    }
    apply([&](Invoice& invoice) {
        QList<Payment> list = invoice.paymentList();
        list.removeIf([&](const Payment& p) { return p.id == *target; });
        // An emptied list is stored as no list at all, which paymentList() and the status
        // calculation then read.
        invoice.payments = list.isEmpty() ? std::nullopt : std::optional<QList<Payment>>(list);
    });
    m_errorLabel->clear();
    clearSelection();
    newFields();
    refresh();
}

// The store's change announces the new payments (paymentsChanged) after the data-changed notification.
void PaymentsSheet::apply(const std::function<void(Invoice&)>& change) {
    Store* store = Store::shared();
    // Checked beforehand so that the store is not asked for a change that would touch nothing.
    if (!store->invoice(m_invoiceID)) {
        return;
    }
    store->change([&](AppData& data) {
        for (Invoice& invoice : data.invoices) {
            if (invoice.id == m_invoiceID) {
                change(invoice);
                // Must follow change(), because the status is derived from the payments it has
                // just written.
                invoice.status = InvoicePayments::statusFromPayments(invoice);
                return;
            }
        }
    });
    // The table and the total are read from the store, so both wait until the change is complete.
    reloadTable();
    refresh();
}

// Leaves the fields and m_editingID as they are, so the input can be corrected; the caller has to
// return by itself.
void PaymentsSheet::refuse(const QString& message, QLineEdit* field) {
    m_errorLabel->setText(message);
    field->setFocus();
    QApplication::beep();
}
