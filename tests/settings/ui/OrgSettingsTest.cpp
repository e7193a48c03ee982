/*
 * Works the organisations tab by adding, editing, choosing the default and removing, and follows
 * the effect on the store. Three pieces of data have to stay in step: the list of organisations,
 * the id of the default one, and `data.organization`, which repeats the default organisation.
 * Invoices come in because they may name an organisation or none, and the latter count towards the
 * default. Records are put straight into the store before the tab is built, and edits then go
 * through the widgets.
 */
#include "SettingsTestSupport.h"

#include "model/RecordCoding.h"
#include "settings/ui/OrgSettingsViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class OrgSettingsTest : public SettingsWindowTest {
protected:
    std::unique_ptr<OrgSettingsViewController> tab() {
        return std::make_unique<OrgSettingsViewController>(store());
    }
    // `setText` does not emit `editingFinished`, the signal that ends an edit by the user, so it
    // is sent by hand. A failed `ASSERT_NE` leaves only this helper, and the calling test goes on.
    static void type(OrgSettingsViewController& org, const QString& identifier, const QString& text) {
        QLineEdit* edit = org.field(identifier);
        ASSERT_NE(edit, nullptr) << identifier.toStdString();
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
    // The text counts only when it is the sole label in the form. With fields still present there
    // are more labels, the result is empty, and the comparison with `kEmpty` fails.
    static QString emptyText(const OrgSettingsViewController& org) {
        const QList<QLabel*> labels = org.formContainer()->findChildren<QLabel*>();
        return labels.size() == 1 ? labels.first()->text() : QString();
    }
    // The returned copy shares its id with the stored organisation, which is what the tests use it
    // for; later edits in the store do not reach it.
    Organization named(const QString& name) {
        Organization org;
        org.name = name;
        store().change([&org](AppData& data) { data.organizations.append(org); });
        return org;
    }
    // Pass `std::nullopt` for an invoice that names no organisation and so falls under the default
    // one.
    Invoice invoiceOf(const std::optional<QUuid>& organizationId) {
        Invoice invoice;
        invoice.organizationId = organizationId;
        store().change([&invoice](AppData& data) { data.invoices.append(invoice); });
        return invoice;
    }
};

const QString kEmpty = QStringLiteral("Организаций пока нет. Нажмите «Добавить», чтобы создать первую.");

TEST_F(OrgSettingsTest, TheFirstOrganisationIsAddedAsTheDefaultAndNamedAsTyped) {
    const auto org = tab();
    EXPECT_EQ(emptyText(*org), kEmpty);
    EXPECT_FALSE(org->defaultCheckbox()->isEnabled());
    EXPECT_FALSE(org->delBtn()->isEnabled());

    org->addBtn()->click();

    ASSERT_EQ(store().data().organizations.size(), 1);
    const QUuid id = store().data().organizations.first().id;
    // With no default yet, the added organisation takes that place without a click on the
    // checkbox.
    EXPECT_EQ(store().data().defaultOrganizationId, id);
    EXPECT_EQ(store().data().organizations.first().directorPost, QStringLiteral("Генеральный директор"));
    EXPECT_TRUE(org->defaultCheckbox()->isChecked());
    EXPECT_EQ(org->orgPopup()->currentText(), QStringLiteral("(без названия)"));

    type(*org, QStringLiteral("name"), QStringLiteral("  ООО «Альфа» "));

    // Spaces at both ends are kept as typed, in the popup as well as in the saved data.
    EXPECT_EQ(org->orgPopup()->currentText(), QStringLiteral("  ООО «Альфа» "));
    const AppData data = saved();
    EXPECT_EQ(data.organizations.first().name, QStringLiteral("  ООО «Альфа» "));
    // An edit of the default organisation must also reach this second copy of it.
    EXPECT_EQ(data.organization.name, QStringLiteral("  ООО «Альфа» "));
}

TEST_F(OrgSettingsTest, EveryFieldWritesItsOwnRequisite) {
    const Organization stored = named(QStringLiteral("Альфа"));
    const auto org = tab();
    // Pointers to members let one loop pair each field with the requisite it must write.
    const struct {
        const char* identifier;
        QString Organization::*member;
    } cases[] = {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // Each text contains its own identifier, for example " значение inn ", so a field wired to
        // another member is noticed. The outer spaces would reveal trimming.
        const QString text = QStringLiteral(" значение %1 ").arg(QLatin1String(c.identifier));
        type(*org, QLatin1String(c.identifier), text);
        Organization expected = store().data().organizations.first();
        EXPECT_EQ(expected.*c.member, text);
    }
    EXPECT_EQ(saved().organizations.first().inn, QStringLiteral(" значение inn "));
}

// БИК and ОКПО tell their digits in the field, and a wrong text is said to be wrong yet kept as typed.
TEST_F(OrgSettingsTest, BikAndOkpoTellTheirDigits) {
    named(QStringLiteral("Альфа"));
    const auto org = tab();
    struct Case {
        const char* identifier;
        QString rule;
        QString right;
        QString wrong;
        QString Organization::*member;
    };
    // The wrong БИК is one digit short, 8 instead of 9. The wrong ОКПО has 9 digits, between the
    // two allowed lengths of 8 and 10, so a check for a mere range would let it through.
    for (const Case& c :
         {Case{"bik", QStringLiteral("БИК — 9 цифр"), QStringLiteral("044525225"), QStringLiteral("04452522"),
               &Organization::bik},
          Case{"okpo", QStringLiteral("ОКПО — 8 цифр у организации, 10 у ИП"), QStringLiteral("0123456789"),
               QStringLiteral("012345678"), &Organization::okpo}}) {
        SCOPED_TRACE(c.identifier);
        const QString identifier = QLatin1String(c.identifier);
        EXPECT_EQ(org->field(identifier)->accessibleDescription(), c.rule);
        EXPECT_TRUE(org->field(identifier)->placeholderText().endsWith(QStringLiteral("цифр")));
        // The accessible name is the rule's first word: "БИК — 9 цифр" gives "БИК".
        EXPECT_EQ(org->field(identifier)->accessibleName(), QString(c.rule).section(QLatin1Char(' '), 0, 0));
        // The wrong text goes first, so that the right one afterwards also shows the warning being
        // withdrawn.
        type(*org, identifier, c.wrong);
        EXPECT_EQ(org->field(identifier)->accessibleDescription(),
                  QStringLiteral("Неверно: нужно ") + c.rule);
        EXPECT_EQ(store().data().organizations.first().*c.member, c.wrong);
        type(*org, identifier, c.right);
        EXPECT_EQ(org->field(identifier)->accessibleDescription(), c.rule);
    }
}

TEST_F(OrgSettingsTest, VatPopupChangesOnlyTheDefaultRate) {
    const Organization stored = named(QStringLiteral("Альфа"));
    Invoice invoice = invoiceOf(stored.id);
    // Differs both from the initial "Без НДС" and from the 20% chosen later, so any spill of the
    // default rate into existing invoices would show.
    invoice.vatRate = VatRate::R10;
    store().updateInvoice(invoice);
    const auto org = tab();
    EXPECT_EQ(org->vatPopup()->count(), 8);
    EXPECT_EQ(org->vatPopup()->currentText(), QStringLiteral("Без НДС"));

    org->vatPopup()->setCurrentIndex(3);
    // Setting the index from code does not emit `activated`, so the user's choice is completed by
    // hand.
    Q_EMIT org->vatPopup()->activated(3);

    const AppData data = saved();
    EXPECT_EQ(data.organizations.first().defaultVatRate, VatRate::R20);
    EXPECT_EQ(data.invoices.first().vatRate, VatRate::R10);
}

TEST_F(OrgSettingsTest, ASecondOrganisationIsNotTheDefaultAndUncheckingKeepsTheDefault) {
    const Organization first = named(QStringLiteral("Альфа"));
    store().setDefaultOrganizationId(first.id);
    const auto org = tab();
    EXPECT_TRUE(org->defaultCheckbox()->isChecked());

    org->defaultCheckbox()->click(); // unchecks, the action makes it the default again
    EXPECT_TRUE(org->defaultCheckbox()->isChecked());
    EXPECT_EQ(store().data().defaultOrganizationId, first.id);

    org->addBtn()->click();
    ASSERT_EQ(store().data().organizations.size(), 2);
    // The new organisation is selected for editing at once, but the existing default stays.
    EXPECT_EQ(org->selectedId(), store().data().organizations.last().id);
    EXPECT_FALSE(org->defaultCheckbox()->isChecked());
    EXPECT_EQ(store().data().defaultOrganizationId, first.id);

    // The same click that changed nothing on the default organisation moves the default here, and
    // `data.organization` has to follow.
    org->defaultCheckbox()->click();
    EXPECT_EQ(saved().defaultOrganizationId, store().data().organizations.last().id);
    EXPECT_EQ(saved().organization.id, store().data().organizations.last().id);
}

TEST_F(OrgSettingsTest, RemovingTheDefaultCountsItsInvoicesAndTheFirstLeftBecomesDefault) {
    const Organization first = named(QStringLiteral("Альфа"));
    const Organization second = named(QStringLiteral("Бета"));
    store().setDefaultOrganizationId(second.id);
    // Two of these three invoices count for "Бета": the one naming it and the one naming none,
    // since "Бета" is the default. The third names "Альфа", so the question below says 2.
    invoiceOf(second.id);
    invoiceOf(std::nullopt);
    invoiceOf(first.id);
    const auto org = tab();
    // The tab opens on the default organisation, not on the first in the list.
    ASSERT_EQ(org->selectedId(), second.id);

    // Button 1 declines, and both organisations must remain; button 0, further down, confirms.
    dialogs.answers = {1};
    org->delBtn()->click();
    EXPECT_EQ(store().data().organizations.size(), 2);

    dialogs.answers = {0};
    org->delBtn()->click();

    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(dialogs.questions[1].text, QStringLiteral("Удалить организацию «Бета»?"));
    EXPECT_EQ(dialogs.questions[1].informativeText,
              QStringLiteral("К этой организации привязано счетов: 2. Они останутся, но будут использовать "
                             "организацию по умолчанию."));
    const AppData data = saved();
    ASSERT_EQ(data.organizations.size(), 1);
    EXPECT_EQ(data.defaultOrganizationId, first.id);
    EXPECT_EQ(data.organization.id, first.id);
    EXPECT_EQ(data.invoices.size(), 3);
    // The invoice that named the removed organisation now names none, so it falls to the new
    // default instead of keeping an id that no longer exists.
    EXPECT_FALSE(data.invoices[0].organizationId.has_value());
    EXPECT_FALSE(data.invoices[1].organizationId.has_value());
    // An invoice naming another organisation is left as it was.
    EXPECT_EQ(data.invoices[2].organizationId, first.id);
    EXPECT_EQ(org->selectedId(), first.id);
    EXPECT_EQ(org->orgPopup()->currentText(), QStringLiteral("Альфа"));
}

TEST_F(OrgSettingsTest, RemovingAnUnboundOtherOrganisationAsksWithoutDetailAndKeepsTheDefault) {
    const Organization first = named(QStringLiteral("Альфа"));
    const Organization second = named(QString());
    store().setDefaultOrganizationId(first.id);
    // This invoice falls to the default "Альфа", so nothing is tied to the organisation being
    // removed and the question has no detail text.
    invoiceOf(std::nullopt);
    const auto org = tab();
    org->orgPopup()->setCurrentIndex(1);
    Q_EMIT org->orgPopup()->activated(1);
    ASSERT_EQ(org->selectedId(), second.id);
    dialogs.answers = {0};

    org->delBtn()->click();

    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Удалить организацию «без названия»?"));
    // `defaultButton` is an index into `buttons`, so the label is looked up through it.
    EXPECT_EQ(dialogs.questions[0].buttons.value(dialogs.questions[0].defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";
    EXPECT_TRUE(dialogs.questions[0].informativeText.isEmpty());
    EXPECT_EQ(store().data().defaultOrganizationId, first.id);
    EXPECT_EQ(org->selectedId(), first.id);
}

TEST_F(OrgSettingsTest, TheLastRemovedOrganisationDoesNotComeBackAtTheNextStart) {
    const auto org = tab();
    org->addBtn()->click();
    type(*org, QStringLiteral("name"), QStringLiteral("ООО «Альфа»"));
    // Makes sure that the name has reached `data.organization`, the copy outside the list that
    // must be emptied along with it.
    ASSERT_EQ(saved().organization.name, QStringLiteral("ООО «Альфа»"));
    dialogs.answers = {0};

    org->delBtn()->click();

    EXPECT_EQ(emptyText(*org), kEmpty);
    EXPECT_FALSE(org->delBtn()->isEnabled());
    EXPECT_FALSE(store().data().defaultOrganizationId.has_value());
    // The second store reads the same folder, so the state after the removal has to be on disk
    // first.
    store().writeNow();
    const Store reloaded(dataDir());
    EXPECT_TRUE(reloaded.data().organizations.isEmpty());
    // An empty list alone is not enough: a name left in this copy would outlive the removal.
    EXPECT_TRUE(reloaded.data().organization.name.isEmpty());
}

} // namespace
