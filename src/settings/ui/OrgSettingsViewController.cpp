/*
 * Edits the store's organisations one at a time, with a popup to choose one, buttons to add and
 * remove, a default tick and a form of requisites. The handlers share m_selectedId: switching,
 * adding and removing set it and then call rebuildForm(), which replaces the form and refreshes
 * the header controls to match. Text goes back to the store when editing of a field finishes, the
 * VAT rate as soon as it is picked. AppData also holds a separate record, data.organization, which
 * commit(), removeOrg() and toggleDefault() bring in line with the default organisation.
 */
#include "settings/ui/OrgSettingsViewController.h"

#include "kit/Dialogs.h"
#include "kit/DigitCount.h"
#include "kit/UI.h"
#include "model/Store.h"
#include "settings/ui/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Goes through SettingsPage::relativeFontSize() for both the header controls and the form rows, so
// the two keep one size.
constexpr double kFormPoints = 14;

// The form's fields: identifier and the organisation's text it edits.
struct OrgField {
    // Doubles as the line edit's objectName, which is how field() finds the widget and commit()
    // finds the member to write.
    const char* identifier;
    QString Organization::*member;
};
// buildForm() reads through this table and commit() writes through it, so a new text field needs a
// row here: an identifier with no row gives a null widget. Identifiers must differ, because
// makeField takes the first match while commit() writes to each match.
const OrgField kFields[] = {
    {"name", &Organization::name},
    {"inn", &Organization::inn},
    {"kpp", &Organization::kpp},
    {"ogrn", &Organization::ogrn},
    {"okpo", &Organization::okpo},
    {"legal", &Organization::legalAddress},
    {"actual", &Organization::actualAddress},
    {"phone", &Organization::phone},
    {"email", &Organization::email},
    {"bank", &Organization::bankName},
    {"account", &Organization::bankAccount},
    {"bik", &Organization::bik},
    {"corr", &Organization::corrAccount},
    {"post", &Organization::directorPost},
    {"director", &Organization::directorName},
};

// The substitute is for display; the stored name stays empty.
QString shownName(const QString& name) {
    return name.isEmpty() ? QStringLiteral("(без названия)") : name;
}

// Changes the size on a copy of the widget's font and sets it back, which keeps the family and
// weight.
void setPointSize(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(SettingsPage::relativeFontSize(kFormPoints));
    widget->setFont(font);
}

} // namespace

OrgSettingsViewController::OrgSettingsViewController(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_orgPopup(new QComboBox)
    , m_defaultCheckbox(new QCheckBox(QStringLiteral("по умолчанию")))
    , m_addBtn(new QPushButton(QStringLiteral("Добавить")))
    , m_delBtn(new QPushButton(QStringLiteral("Удалить")))
    , m_formContainer(new QWidget)
    , m_formLayout(new QVBoxLayout(m_formContainer)) {
    const AppData& data = m_store.data();
    m_selectedId = data.defaultOrganizationId;
    // With no default set, the first organisation is shown. With an empty list the id stays unset,
    // and rebuildForm() puts a hint in place of the form.
    if (!m_selectedId && !data.organizations.isEmpty()) {
        m_selectedId = data.organizations.first().id;
    }
    m_orgPopup->setMinimumWidth(340);
    m_orgPopup->setAccessibleName(QStringLiteral("Организация"));
    m_delBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The casts give the braced list one element type; without them the differing widget classes
    // leave nothing to deduce.
    for (QWidget* control : {static_cast<QWidget*>(m_orgPopup), static_cast<QWidget*>(m_addBtn),
                             static_cast<QWidget*>(m_delBtn), static_cast<QWidget*>(m_defaultCheckbox)}) {
        setPointSize(control);
    }
    // activated and clicked come from the user and not from setCurrentIndex() or setChecked(), so
    // rebuildOrgPopup() can set these controls without calling the handlers again.
    connect(m_orgPopup, &QComboBox::activated, this, &OrgSettingsViewController::switchOrg);
    connect(m_addBtn, &QPushButton::clicked, this, &OrgSettingsViewController::addOrg);
    connect(m_delBtn, &QPushButton::clicked, this, &OrgSettingsViewController::removeOrg);
    connect(m_defaultCheckbox, &QCheckBox::clicked, this, &OrgSettingsViewController::toggleDefault);

    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Организация:"));
    label->setBuddy(m_orgPopup);
    headerLayout->addWidget(label);
    headerLayout->addWidget(m_orgPopup);
    headerLayout->addWidget(m_addBtn);
    headerLayout->addWidget(m_delBtn);
    headerLayout->addWidget(m_defaultCheckbox);
    // Takes up the spare width, so the controls stay together on the left.
    headerLayout->addStretch(1);

    m_formLayout->setContentsMargins(0, 0, 0, 0);
    m_formLayout->setSpacing(10);
    // Also fills the popup and sets the tick and the delete button through rebuildOrgPopup(), so
    // the constructor does not do that itself.
    rebuildForm();
    SettingsPage::fill(this, {header, m_formContainer}, 18);
}

// Looks the id up afresh and returns a copy, which stays valid when the store's list changes. The
// result is empty both when nothing is selected and when the selected id is not in the list.
std::optional<Organization> OrgSettingsViewController::selectedOrg() const {
    if (!m_selectedId) {
        return std::nullopt;
    }
    for (const Organization& org : m_store.data().organizations) {
        if (org.id == *m_selectedId) {
            return org;
        }
    }
    return std::nullopt;
}

// Searches the widgets of the current form, so the pointer is good until the next rebuildForm(),
// which deletes them.
QLineEdit* OrgSettingsViewController::field(const QString& identifier) const {
    for (QLineEdit* edit : m_formContainer->findChildren<QLineEdit*>()) {
        if (edit->objectName() == identifier) {
            return edit;
        }
    }
    return nullptr;
}

// Refills the popup from the store with its signals blocked, so that listeners do not see the
// index jump while it is emptied and filled. The id travels as item data; switchOrg() and commit()
// find entries by it, since names may repeat or be empty.
void OrgSettingsViewController::rebuildOrgPopup() {
    const QSignalBlocker blocker(m_orgPopup);
    m_orgPopup->clear();
    for (const Organization& org : m_store.data().organizations) {
        m_orgPopup->addItem(shownName(org.name), org.id);
    }
    if (m_selectedId) {
        // findData() gives -1 for an id that is not in the list, which leaves the popup with no
        // current entry.
        m_orgPopup->setCurrentIndex(m_orgPopup->findData(*m_selectedId));
    }
    // The first test matters when there is no selection and no default: two empty optionals
    // compare equal, and the box would be ticked for nothing.
    m_defaultCheckbox->setChecked(m_selectedId && m_selectedId == m_store.data().defaultOrganizationId);
    m_defaultCheckbox->setEnabled(m_selectedId.has_value());
    m_delBtn->setEnabled(m_selectedId.has_value());
}

void OrgSettingsViewController::rebuildForm() {
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_formLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old popup was deleted with the form. Clearing the pointer before the branch keeps
    // vatPopup() null while the hint is shown.
    m_vatPopup = nullptr;
    if (const std::optional<Organization> org = selectedOrg()) {
        m_formLayout->addWidget(buildForm(*org));
    } else {
        m_formLayout->addWidget(SettingsPage::secondaryLabel(
            QStringLiteral("Организаций пока нет. Нажмите «Добавить», чтобы создать первую.")));
    }
    rebuildOrgPopup();
}

// Builds the widgets from the values in org and keeps no reference to it: makeField runs only
// inside this call, and the slot it connects captures just the controller and the edit.
QWidget* OrgSettingsViewController::buildForm(const Organization& org) {
    const auto makeField = [this, &org](const char* identifier, const QString& placeholder) {
        for (const OrgField& f : kFields) {
            if (QLatin1String(f.identifier) == QLatin1String(identifier)) {
                // Reads as org.*(f.member): the member access binds tighter than the pointer to
                // member.
                QLineEdit* edit = UI::field(placeholder, org.*f.member);
                edit->setObjectName(QLatin1String(identifier));
                // editingFinished comes on Enter or when the focus leaves, so the store is written
                // per finished edit and not per keystroke.
                connect(edit, &QLineEdit::editingFinished, this, [this, edit] { commit(edit); });
                return edit;
            }
        }
        // The cast keeps the lambda's two return types the same; a bare nullptr would not compile.
        return static_cast<QLineEdit*>(nullptr);
    };
    QStringList rates;
    for (VatRate rate : allVatRates()) {
        rates.append(toText(rate));
    }
    m_vatPopup = SettingsPage::popup(rates);
    // toText() supplies both the list and the current entry, and commitVatOrg() turns the picked
    // text back into a rate, so the texts must convert both ways.
    m_vatPopup->setCurrentText(toText(org.defaultVatRate));
    connect(m_vatPopup, &QComboBox::activated, this, &OrgSettingsViewController::commitVatOrg);

    // These two are made ahead of the rows because DigitCount needs the widgets themselves.
    QLineEdit* okpo = makeField("okpo", QStringLiteral("ОКПО"));
    DigitCount::watchOkpo(okpo);
    QLineEdit* bik = makeField("bik", QStringLiteral("БИК"));
    DigitCount::watchBik(bik);

    using Item = UI::FormItem;
    const auto row = [](const QList<Item>& items) {
        return UI::formRow(items, 120, 8, SettingsPage::relativeFontSize(kFormPoints));
    };
    QList<QWidget*> rows{
        row({{QStringLiteral("Название"),
              makeField("name", QStringLiteral("ООО «Василёк» / ИП Петров П. П.")),
              120,
              {}}}),
        row({{QStringLiteral("ИНН"), makeField("inn", QStringLiteral("ИНН")), 50, 115},
             {QStringLiteral("ОГРН"), makeField("ogrn", QStringLiteral("ОГРН/ОГРНИП")), 55, 145}}),
        row({{QStringLiteral("КПП"), makeField("kpp", QStringLiteral("КПП")), 50, 115},
             {QStringLiteral("ОКПО"), okpo, 55, 145}}),
        row({{QStringLiteral("НДС"), m_vatPopup, 50, 180}}),
        UI::hint(
            QStringLiteral("Ставка по умолчанию для новых счетов этой организации: «Без НДС» — без налога, "
                           "«0%» — «в том числе НДС 0 р», «в т.ч.» — налог выделяется из цены. В редакторе "
                           "счёта ставка меняется только для этого счёта и сюда не пишется."),
            2, 640),
        row({{QStringLiteral("Юр. адрес"), makeField("legal", QStringLiteral("Юридический адрес")), 85, {}}}),
        row({{QStringLiteral("Факт. адрес"),
              makeField("actual", QStringLiteral("Фактический адрес")),
              85,
              {}}}),
        row({{QStringLiteral("Телефон"), makeField("phone", QStringLiteral("+7 ...")), 65, 220},
             {QStringLiteral("E-mail"), makeField("email", QStringLiteral("info@vasilek.ru")), 60, {}}}),
        row({{QStringLiteral("Банк"), makeField("bank", QStringLiteral("Банк")), 45, {}}}),
        row({{QStringLiteral("Расчётный счёт"), makeField("account", QStringLiteral("408028...")), 100, 300},
             {QStringLiteral("БИК"), bik, 45, 110}}),
        row({{QStringLiteral("Корр. счёт"), makeField("corr", QStringLiteral("3010181...")), 100, 300}}),
        row({{QStringLiteral("Должность"),
              makeField("post", QStringLiteral("Генеральный директор / ИП")),
              90,
              {}},
             {QStringLiteral("ФИО подписанта"),
              makeField("director", QStringLiteral("Петров П. П.")),
              115,
              {}}}),
    };
    QWidget* form = UI::vstack(rows, 10, std::nullopt);
    SettingsPage::widenClippedLabels(form);
    return form;
}

// With no current entry currentData() is invalid; the selection is then cleared and the form gives
// way to the hint.
void OrgSettingsViewController::switchOrg() {
    const QVariant id = m_orgPopup->currentData();
    m_selectedId = id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt;
    rebuildForm();
}

// Writes one field to the selected organisation. The edit belongs to that organisation because a
// change of selection rebuilds the form with it.
void OrgSettingsViewController::commit(QLineEdit* edit) {
    if (!selectedOrg()) {
        return;
    }
    const QString identifier = edit->objectName();
    const QString text = edit->text();
    const QUuid id = *m_selectedId;
    QString name;
    m_store.change([&](AppData& data) {
        for (Organization& org : data.organizations) {
            if (org.id != id) {
                continue;
            }
            for (const OrgField& f : kFields) {
                if (QLatin1String(f.identifier) == identifier) {
                    org.*f.member = text;
                }
            }
            name = org.name;
            // Editing the default organisation refreshes the separate record in the same change,
            // so the two do not drift apart. An unset default does not equal an id, so the record
            // is then left alone.
            if (data.defaultOrganizationId == id) {
                data.organization = org;
            }
            // Leaves the lambda only; the popup entry below is still renamed.
            return;
        }
    });
    // Renames the entry in place. Calling rebuildForm() here would delete the edit whose signal is
    // still being handled.
    m_orgPopup->setItemText(m_orgPopup->findData(id), shownName(name));
}

void OrgSettingsViewController::commitVatOrg() {
    if (!m_selectedId) {
        return;
    }
    // A text that matches no rate is stored as VatRate::None.
    const VatRate rate = vatRateFromText(m_vatPopup->currentText()).value_or(VatRate::None);
    m_store.updateOrganization(*m_selectedId, [rate](Organization& org) { org.defaultVatRate = rate; });
}

// Appends an empty organisation and selects it for filling in. Its id comes from the
// default-constructed object and must be unique, since lookups stop at the first match.
void OrgSettingsViewController::addOrg() {
    const Organization org;
    m_store.change([&org](AppData& data) { data.organizations.append(org); });
    // Only fills a gap: an existing default stays when another organisation is added.
    if (!m_store.defaultOrganizationId()) {
        m_store.setDefaultOrganizationId(org.id);
    }
    m_selectedId = org.id;
    rebuildForm();
    setFocus();
}

void OrgSettingsViewController::removeOrg() {
    const std::optional<Organization> org = selectedOrg();
    if (!org) {
        return;
    }
    const AppData& data = m_store.data();
    const bool wasDefault = data.defaultOrganizationId == org->id;
    qsizetype bound = 0;
    for (const Invoice& invoice : data.invoices) {
        // Invoices without an organisation use the default one, so they count too when the default
        // is being removed. With 2 invoices bound by id and 3 without one, the question says 5 for
        // the default organisation and 2 for another.
        if (invoice.organizationId == org->id || (wasDefault && !invoice.organizationId)) {
            ++bound;
        }
    }
    const QString title = QStringLiteral("Удалить организацию «") +
                          (org->name.isEmpty() ? QStringLiteral("без названия") : org->name) +
                          QStringLiteral("»?");
    const QString informative =
        bound > 0 ? QStringLiteral("К этой организации привязано счетов: ") + QString::number(bound) +
                        QStringLiteral(". Они останутся, но будут использовать организацию "
                                       "по умолчанию.")
                  : QString();
    // Any answer but 0 leaves the data as it was; «Удалить» comes first in the button list.
    if (Dialogs::current().ask(this, {QMessageBox::Warning,
                                      title,
                                      title,
                                      informative,
                                      {QStringLiteral("Удалить"), QStringLiteral("Отмена")},
                                      1,
                                      1}) != 0) {
        return;
    }
    const QUuid id = org->id;
    // One change covers the whole removal, and its order matters: the list shrinks first, the
    // default is then chosen from what is left, and the separate record is resolved last from the
    // new state.
    m_store.change([id, wasDefault](AppData& data) {
        data.organizations.removeIf([id](const Organization& o) { return o.id == id; });
        // Removing the default passes the role to the first organisation left: from A, B, C with A
        // as default it goes to B. Removing another one leaves the default alone.
        if (wasDefault) {
            data.defaultOrganizationId = data.organizations.isEmpty()
                                             ? std::nullopt
                                             : std::optional<QUuid>(data.organizations.first().id);
        }
        for (Invoice& invoice : data.invoices) {
            // Unbound invoices fall back to the default organisation instead of pointing at an id
            // that is gone.
            if (invoice.organizationId == id) {
                invoice.organizationId.reset();
            }
        }
        // With no organisation left the legacy record is emptied too: the loader would otherwise
        // take the removed organisation back into the list.
        const Organization resolved =
            data.organizations.isEmpty() ? Organization() : data.organizationFor(std::nullopt);
        data.organization = resolved;
    });
    // After the last removal this is empty, so the hint appears and the delete button is disabled.
    m_selectedId = m_store.defaultOrganizationId();
    rebuildForm();
}

// Makes the selected organisation the default whichever way the box was clicked. Clicking a ticked
// box does not clear the default: rebuildOrgPopup() sets the tick again, and the role moves only
// by ticking another organisation.
void OrgSettingsViewController::toggleDefault() {
    if (!m_selectedId) {
        return;
    }
    const QUuid id = *m_selectedId;
    m_store.setDefaultOrganizationId(id);
    // Runs after the new default id is set, because the record is resolved from it.
    m_store.change([](AppData& data) {
        const Organization resolved = data.organizationFor(std::nullopt);
        data.organization = resolved;
    });
    rebuildOrgPopup();
}
