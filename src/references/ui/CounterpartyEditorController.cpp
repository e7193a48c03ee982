/*
 * Runs the dialog in which a counterparty is added or edited. The record goes round in a loop:
 * present() hands the constructor a copy of it, or a blank one, as m_draft; fill() shows the draft
 * in the fields, and save() reads them back through copyFormToDraft() before storing and reporting
 * it. Beside that loop, lookupByInn() starts a background search by the typed INN, and
 * showLookupResult() writes the finds into the fields alone, so they reach the store only through
 * a save. build() has to come before fill(), which uses the widget pointers that build() sets.
 */
#include "references/ui/CounterpartyEditorController.h"

#include "kit/DigitCount.h"
#include "kit/Accessibility.h"
#include "kit/UI.h"
#include "references/ui/EditorSheet.h"
#include "references/ui/SheetWindow.h"
#include "references/ui/TypedNumbers.h"
#include "model/TextDecoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kLabelWidth = 130;
constexpr int kSpacing = 8;
const QColor kFoundColour(0x28, 0xA7, 0x45);
const QColor kErrorColour(0xFF, 0x3B, 0x30);

// Without a `labelWidth` the item carries none of its own; the bank rows pass one to keep their
// second labels narrower than the first.
UI::FormItem pair(const QString& label, QWidget* control, std::optional<int> labelWidth = std::nullopt) {
    return {label, control, labelWidth, std::nullopt};
}

QWidget* row(const QList<UI::FormItem>& items) {
    return UI::formRow(items, kLabelWidth, kSpacing, 0);
}

} // namespace

CounterpartyEditorController*
CounterpartyEditorController::present(QWidget* opener, const std::optional<Counterparty>& editing,
                                      Saved onSaved) {
    // `editing` alone decides the mode: absent gives a blank draft and isNew true, present gives a
    // copy and isNew false. Since the sheet works on a copy, "Отмена" leaves the stored record as
    // it was.
    auto* editor = new CounterpartyEditorController(
        SheetWindow::host(opener), editing.value_or(Counterparty{}), !editing, std::move(onSaved));
    SheetWindow::open(editor, 740, 560);
    return editor;
}

CounterpartyEditorController::CounterpartyEditorController(QWidget* parent, Counterparty draft, bool isNew,
                                                           Saved onSaved)
    : QDialog(parent)
    , m_draft(std::move(draft))
    , m_isNew(isNew)
    , m_onSaved(std::move(onSaved)) {
    setWindowTitle(m_isNew ? QStringLiteral("Новый контрагент") : QStringLiteral("Изменить контрагента"));
    build();
    fill();
}

// Trimming only decides whether there is any text: a field holding two spaces gives absent, while
// " 123 " comes back with its spaces.
std::optional<QString> CounterpartyEditorController::nilIfEmpty(const QString& text) {
    return TextDecoding::trimSpacesAndTabs(text).isEmpty() ? std::nullopt : std::optional<QString>(text);
}

void CounterpartyEditorController::build() {
    m_nameField = UI::field(QStringLiteral("ООО, ИП, ФИО"), QString());
    m_innField = UI::field(QStringLiteral("ИНН"), QString());
    m_kppField = UI::field(QStringLiteral("КПП"), QString());
    m_ogrnField = UI::field(QStringLiteral("ОГРН"), QString());
    m_okpoField = UI::field(QStringLiteral("ОКПО"), QString());
    DigitCount::watchOkpo(m_okpoField);
    m_addressField = UI::field(QStringLiteral("Адрес"), QString());
    m_phoneField = UI::field(QStringLiteral("Телефон"), QString());
    m_emailField = UI::field(QStringLiteral("E-mail"), QString());
    m_bankField = UI::field(QStringLiteral("Банк"), QString());
    m_accountField = UI::field(QStringLiteral("40702810..."), QString());
    m_bikField = UI::field(QStringLiteral("БИК"), QString());
    DigitCount::watchBik(m_bikField);
    m_corrField = UI::field(QStringLiteral("3010181..."), QString());
    m_commentField = UI::field(QStringLiteral("Комментарий"), QString());
    m_accCommentField = UI::field(QStringLiteral("Комментарий к счёту"), QString());
    m_notClientCheck = new QCheckBox(
        QStringLiteral("Не клиент — запись из банковской выписки, в списках и подсказках не участвует"));

    m_findBtn = new QPushButton(QStringLiteral("Найти по ИНН (ФНС)"));
    // The confirming button is the sheet's default; an auto-default lookup button would take
    // Return over from it while focused.
    m_findBtn->setAutoDefault(false);
    connect(m_findBtn, &QPushButton::clicked, this, &CounterpartyEditorController::lookupByInn);
    // Return in the INN field looks up instead of saving.
    m_innField->installEventFilter(this);
    m_lookupLabel = new QLabel;
    QFont small = m_lookupLabel->font();
    // Scales the platform's own size instead of setting a fixed one: a 13 pt font becomes 12 pt.
    small.setPointSizeF(small.pointSizeF() * 12.0 / 13.0);
    m_lookupLabel->setFont(small);
    m_lookupLabel->setForegroundRole(QPalette::PlaceholderText);
    m_lookupLabel->setAccessibleDescription(QStringLiteral("Поиск по ИНН"));
    Accessibility::announceChanges(m_lookupLabel);
    QWidget* lookupLine = UI::lead({m_findBtn, m_lookupLabel}, 10);

    QWidget* requisites = UI::vstack(
        QList<QWidget*>{
            row({pair(QStringLiteral("ИНН"), m_innField), pair(QStringLiteral("КПП"), m_kppField)}),
            lookupLine,
            row({pair(QStringLiteral("ОГРН"), m_ogrnField), pair(QStringLiteral("ОКПО"), m_okpoField)})},
        10, std::nullopt);
    QWidget* bank =
        UI::vstack(QList<QWidget*>{row({pair(QStringLiteral("Банк"), m_bankField, kLabelWidth),
                                        pair(QStringLiteral("БИК"), m_bikField, 40)}),
                                   row({pair(QStringLiteral("Расчётный счёт"), m_accountField, kLabelWidth),
                                        pair(QStringLiteral("Корр. счёт"), m_corrField, 75)})},
                   10, std::nullopt);
    QWidget* form = UI::vstack(
        QList<QWidget*>{row({pair(QStringLiteral("Название"), m_nameField)}),
                        UI::groupBox(QStringLiteral("Реквизиты"), requisites),
                        row({pair(QStringLiteral("Адрес"), m_addressField)}),
                        row({pair(QStringLiteral("Телефон"), m_phoneField),
                             pair(QStringLiteral("E-mail"), m_emailField)}),
                        UI::groupBox(QStringLiteral("Банковские реквизиты"), bank),
                        row({pair(QStringLiteral("Комментарий"), m_commentField)}),
                        row({pair(QStringLiteral("Комм. к счёту"), m_accCommentField)}), m_notClientCheck},
        12, std::nullopt);

    EditorSheet::layOut(this, form, QStringLiteral("Сохранить"), [this] { save(); });
    setMinimumWidth(740);
}

void CounterpartyEditorController::fill() {
    // Absent is shown as an empty field, and nilIfEmpty() turns an empty field back into absent,
    // so a blank that nobody touched is still absent after a save.
    const auto show = [](QLineEdit* field, const std::optional<QString>& value) {
        field->setText(value.value_or(QString()));
    };
    m_nameField->setText(m_draft.name);
    m_innField->setText(m_draft.inn);
    m_kppField->setText(m_draft.kpp);
    show(m_ogrnField, m_draft.ogrn);
    show(m_okpoField, m_draft.okpo);
    m_addressField->setText(m_draft.address);
    m_phoneField->setText(m_draft.phone);
    m_emailField->setText(m_draft.email);
    show(m_bankField, m_draft.bankName);
    show(m_accountField, m_draft.bankAccount);
    show(m_bikField, m_draft.bik);
    show(m_corrField, m_draft.corrAccount);
    show(m_commentField, m_draft.comment);
    show(m_accCommentField, m_draft.accountComment);
    // Absent and false both show as unchecked.
    m_notClientCheck->setChecked(m_draft.notClient.value_or(false));
}

// Overwrites just the fields the form shows. The rest of the draft, the id among them, stays as
// present() supplied it, and EditorSheet::store() needs that id to find the record being edited.
void CounterpartyEditorController::copyFormToDraft() {
    m_draft.name = m_nameField->text();
    m_draft.inn = m_innField->text();
    m_draft.kpp = m_kppField->text();
    m_draft.address = m_addressField->text();
    m_draft.phone = m_phoneField->text();
    m_draft.email = m_emailField->text();
    // The fields above are plain strings and may be stored empty; from here on they are optional,
    // and a blank one is stored as absent.
    m_draft.ogrn = nilIfEmpty(m_ogrnField->text());
    m_draft.okpo = nilIfEmpty(m_okpoField->text());
    m_draft.bankName = nilIfEmpty(m_bankField->text());
    m_draft.bankAccount = nilIfEmpty(m_accountField->text());
    m_draft.bik = nilIfEmpty(m_bikField->text());
    m_draft.corrAccount = nilIfEmpty(m_corrField->text());
    m_draft.comment = nilIfEmpty(m_commentField->text());
    m_draft.accountComment = nilIfEmpty(m_accCommentField->text());
    // The mark is stored as true or not at all, so a record that came with false leaves with
    // absent.
    m_draft.notClient = m_notClientCheck->isChecked() ? std::optional<bool>(true) : std::nullopt;
}

void CounterpartyEditorController::save() {
    copyFormToDraft();
    // A refused save leaves the sheet open. The draft has already taken the form's values by now,
    // which does no harm because the next save() copies them all again.
    if (m_draft.name.isEmpty()) {
        QApplication::beep();
        return;
    }
    // A local copy, because accept() may bring the end of the sheet and of m_draft with it, while
    // the callback still needs the record afterwards.
    const Counterparty draft = m_draft;
    EditorSheet::store(&AppData::counterparties, draft, m_isNew);
    EditorSheet::acceptAndReport(this, m_onSaved, draft);
}

// Returning true ends the key press here, so neither the field nor the sheet's default button sees
// it; otherwise Return would also save. Key_Return is the main key, Key_Enter the one on the
// keypad.
bool CounterpartyEditorController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_innField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lookupByInn();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CounterpartyEditorController::lookupByInn() {
    const QString inn = m_innField->text();
    // The button stays off until showLookupResult() turns it on again. Return in the INN field
    // does not go through the button and can start another lookup meanwhile, which is why a
    // running task has to be dropped below.
    UI::disableKeepingFocus(m_findBtn);
    showLookupStatus(QStringLiteral("Ищем в реестре ФНС…"), std::nullopt);
    // m_lookupTask is a QPointer and becomes null when its object is destroyed, so this deletes
    // either a live task or nothing.
    delete m_lookupTask.data(); // a newer lookup replaces the running one, which then reports nothing
    m_lookupTask = InnLookup::lookup(
        inn, this, [this](const InnLookup::Outcome& outcome) { showLookupResult(outcome); }, m_lookupOptions);
}

void CounterpartyEditorController::showLookupResult(const InnLookup::Outcome& outcome) {
    // Comes before the error check so that a failed lookup can be repeated as well.
    m_findBtn->setEnabled(true);
    if (!outcome.ok()) {
        showLookupStatus(outcome.error().message, kErrorColour);
        return;
    }
    const InnLookup::Found& found = outcome.value();
    // A missing or empty find leaves the field alone: if the register returns no KPP, the one
    // typed by hand stays.
    const auto fillFrom = [](QLineEdit* field, const std::optional<QString>& value) {
        if (value && !value->isEmpty()) {
            field->setText(*value);
        }
    };
    fillFrom(m_nameField, found.name);
    fillFrom(m_kppField, found.kpp);
    fillFrom(m_ogrnField, found.ogrn);
    fillFrom(m_addressField, found.address);
    showLookupStatus(found.address ? QStringLiteral("Найдено") : QStringLiteral("Найдено (адрес не получен)"),
                     kFoundColour);
}

// The colour also tells errors apart: only kErrorColour flags the label as an error, and a call
// with no colour or with kFoundColour passes false for that flag.
void CounterpartyEditorController::showLookupStatus(const QString& text,
                                                    const std::optional<QColor>& colour) {
    // An error is said to be one before its text is heard.
    Accessibility::setError(m_lookupLabel, colour == kErrorColour);
    m_lookupLabel->setText(text);
    if (!colour) {
        // The palette may still hold the green or red of an earlier lookup; changing the role is
        // enough to stop it from being used.
        m_lookupLabel->setForegroundRole(QPalette::PlaceholderText);
        return;
    }
    QPalette palette = m_lookupLabel->palette();
    palette.setColor(QPalette::WindowText, *colour);
    m_lookupLabel->setPalette(palette);
    // The label draws its text in its foreground role, so the new WindowText colour would not show
    // while the role was still PlaceholderText.
    m_lookupLabel->setForegroundRole(QPalette::WindowText);
}
