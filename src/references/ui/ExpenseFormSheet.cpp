/*
 * Shows a form for one expense and adds it to the store. build() creates the fields, and save()
 * passes their text to ExpenseList::readForm(), which does the checking. A failure comes back with
 * the field at fault, and refuse() shows the message and puts the focus there with the sheet still
 * open. On success the expense is linked to a known counterparty where the INN finds one, appended
 * to the store's list, and the sheet closes.
 */
#include "references/ui/ExpenseFormSheet.h"

#include "kit/UI.h"
#include "bank/ExpensePlan.h"
#include "model/DisplayText.h"
#include "model/Store.h"
#include "references/ui/EditorSheet.h"
#include "references/ui/ExpenseList.h"
#include "references/ui/SheetWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

UI::FormItem pair(const QString& label, QWidget* control) {
    return {label, control, std::nullopt, std::nullopt};
}

QWidget* row(const QList<UI::FormItem>& items) {
    return UI::formRow(items, 80, 8, 0);
}

} // namespace

ExpenseFormSheet* ExpenseFormSheet::present(QWidget* opener) {
    auto* sheet = new ExpenseFormSheet(SheetWindow::host(opener));
    SheetWindow::open(sheet, 460, 380);
    return sheet;
}

ExpenseFormSheet::ExpenseFormSheet(QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Расход"));
    build();
}

void ExpenseFormSheet::build() {
    // Starts with today's date; if the user empties the field, readForm() takes the moment of
    // saving instead.
    m_dateField =
        UI::field(QStringLiteral("дд.мм.гггг"), DisplayText::dateText(QDateTime::currentDateTime()));
    m_amountField = UI::field(QStringLiteral("Сумма, например 12000,50"), QString());
    m_payeeField = UI::field(QStringLiteral("Кому заплатили"), QString());
    m_innField = UI::field(QStringLiteral("можно пусто"), QString());
    m_orderField = UI::field(QStringLiteral("номер платёжки или «карта» — можно пусто"), QString());
    m_purposeField = UI::field(QStringLiteral("За что платёж — можно пусто"), QString());
    m_noteField = UI::field(QStringLiteral("Примечание — можно пусто"), QString());
    m_categoryPopup = new QComboBox;
    m_categoryPopup->addItems(BankStatementImport::expenseCategories());
    // The combo box is not editable, so this selects the entry with exactly this title and changes
    // nothing if the list has none.
    m_categoryPopup->setCurrentText(QStringLiteral("Покупки по карте"));
    m_categoryPopup->setToolTip(
        QStringLiteral("Статьи «Вывод на карту» и «Возврат платежа» в итог расходов не входят"));
    // Stays empty until refuse() writes to it; it wraps, so that a long message does not widen the
    // sheet.
    m_errorLabel = new QLabel;
    QPalette red = m_errorLabel->palette();
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x3B, 0x30));
    m_errorLabel->setPalette(red);
    m_errorLabel->setWordWrap(true);

    // The longest category title fits without truncation.
    const int categoryWidth = m_categoryPopup->sizeHint().width();
    QWidget* form = UI::vstack(
        QList<QWidget*>{
            row({pair(QStringLiteral("Дата"), m_dateField), pair(QStringLiteral("Сумма"), m_amountField)}),
            row({pair(QStringLiteral("Получатель"), m_payeeField)}),
            row({pair(QStringLiteral("ИНН"), m_innField),
                 UI::FormItem{QStringLiteral("Статья"), m_categoryPopup, std::nullopt, categoryWidth}}),
            row({pair(QStringLiteral("Документ"), m_orderField)}),
            row({pair(QStringLiteral("Назначение"), m_purposeField)}),
            row({pair(QStringLiteral("Примечание"), m_noteField)}), m_errorLabel},
        10, std::nullopt);
    // After the rows: a form row gives its controls a smaller minimum of its own.
    m_amountField->setMinimumWidth(120);
    m_innField->setMinimumWidth(110);

    EditorSheet::layOut(this, form, QStringLiteral("Добавить"), [this] { save(); });
}

void ExpenseFormSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The date is filled in already, so typing starts at the payee.
    m_payeeField->setFocus();
}

void ExpenseFormSheet::refuse(QLineEdit* field, const QString& message) {
    m_errorLabel->setText(message);
    field->setFocus();
    QApplication::beep();
}

void ExpenseFormSheet::save() {
    const ExpenseList::FormText text{m_dateField->text(),
                                     m_amountField->text(),
                                     m_payeeField->text(),
                                     m_innField->text(),
                                     m_categoryPopup->currentText(),
                                     m_orderField->text(),
                                     m_purposeField->text(),
                                     m_noteField->text()};
    // A second reading of the clock, separate from the one that filled the date field: it serves
    // as the expense's date when that field is empty.
    Result<Expense, ExpenseList::FormError> read = ExpenseList::readForm(text, QDateTime::currentDateTime());
    if (!read) {
        using Field = ExpenseList::FormError::Field;
        const Field field = read.error().field;
        // Payee and amount are named and anything else falls to the date field, so a new kind of
        // FormError::Field needs a branch of its own here.
        refuse(field == Field::Payee    ? m_payeeField
               : field == Field::Amount ? m_amountField
                                        : m_dateField,
               read.error().message);
        return;
    }
    Expense expense = std::move(read).value();
    Store& store = *Store::shared();
    // The link is made through the INN, not the name. With no match the expense is still stored,
    // carrying the payee's name and INN as text.
    if (const std::optional<Counterparty> payee = store.counterpartyByInn(expense.payeeInn)) {
        expense.counterpartyId = payee->id;
    }
    store.change([&expense](AppData& data) {
        // The list is optional in the data and may not exist before the first expense; it has to
        // be created before the append below dereferences it.
        if (!data.expenses) {
            data.expenses = QList<Expense>();
        }
        data.expenses->append(expense);
    });
    // Reached only with the expense handed to the store, as a refused form has returned above.
    accept();
}
