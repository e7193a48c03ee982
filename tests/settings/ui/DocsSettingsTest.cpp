/*
 * Drives the documents settings tab against the fixture's store and checks both what is stored and
 * what the tab shows. A test opens a tab, acts on a control together with the signal a user's
 * action would raise, then compares saved() with the widgets. The example label is worked out from
 * the invoices in the store, so the tests that need certain numbers add those invoices before they
 * open the tab.
 */
#include "SettingsTestSupport.h"

#include "settings/ui/DocsSettingsViewController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace {

class DocsSettingsTest : public SettingsWindowTest {
protected:
    std::unique_ptr<DocsSettingsViewController> tab() {
        return std::make_unique<DocsSettingsViewController>(store());
    }
    // setText alone does not emit editingFinished, so the signal is raised by hand; without it the
    // edit would not count as committed.
    static void type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
    // Puts all the invoices in with one change, carrying nothing but their numbers, which is what
    // the example is worked out from.
    void addInvoices(const QStringList& numbers) {
        store().change([&numbers](AppData& data) {
            for (const QString& number : numbers) {
                Invoice invoice;
                invoice.number = number;
                data.invoices.append(invoice);
            }
        });
    }
};

TEST_F(DocsSettingsTest, AFreshDatabaseShowsTheDefaults) {
    const auto docs = tab();
    EXPECT_EQ(docs->prefixField()->text(), QString());
    EXPECT_EQ(docs->termsLabel()->text(), QStringLiteral("5 дн."));
    EXPECT_EQ(docs->termsStepper()->value(), 5);
    EXPECT_EQ(docs->currencyPopup()->currentText(), QStringLiteral("Рубль (₽)"));
    EXPECT_EQ(docs->footerField()->text(), QStringLiteral("Счёт сформирован в Зарник"));
    EXPECT_EQ(docs->exampleLabel()->text(), QStringLiteral("Следующий счёт: 1"));
}

TEST_F(DocsSettingsTest, PrefixIsStoredAsTypedAndTheExampleCountsTrailingDigits) {
    // The trailing digits give 1, 7 and 3; the fourth number has none and the fifth does not fit
    // in 64 bits, so both are passed over. The largest is 7, hence the 8 below.
    addInvoices({QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("А-3"), QStringLiteral("без цифр"),
                 QStringLiteral("99999999999999999999")});
    const auto docs = tab();
    EXPECT_EQ(docs->exampleLabel()->text(), QStringLiteral("Следующий счёт: 8"));

    type(docs->prefixField(), QStringLiteral("СЧ- "));

    EXPECT_EQ(saved().settings.numberPrefix, QStringLiteral("СЧ- "));
    // The space at the end belongs to the prefix: trimmed, the example would read "СЧ-8".
    EXPECT_EQ(docs->exampleLabel()->text(), QStringLiteral("Следующий счёт: СЧ- 8"));
    // A new prefix must leave the numbers of existing invoices alone.
    EXPECT_EQ(saved().invoices.first().number, QStringLiteral("1"));
}

TEST_F(DocsSettingsTest, TermCurrencyAndFooterAreStored) {
    const auto docs = tab();
    // Each value differs from the one before it, because QSpinBox reports a value only when it
    // changes. The last, 12, lies below the limit and so leaves the next step something to be cut
    // off.
    for (int days : {0, 365, 12}) {
        SCOPED_TRACE(days);
        docs->termsStepper()->setValue(days);
        EXPECT_EQ(saved().settings.defaultPaymentDays, days);
        EXPECT_EQ(docs->termsLabel()->text(), QString::number(days) + QStringLiteral(" дн."));
    }
    // 12 + 1000 is clamped to the maximum instead of being refused or wrapping round to 0.
    docs->termsStepper()->stepBy(1000);
    EXPECT_EQ(saved().settings.defaultPaymentDays, 365);

    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal follows by hand.
    docs->currencyPopup()->setCurrentIndex(1);
    Q_EMIT docs->currencyPopup()->activated(1);
    EXPECT_EQ(saved().settings.currency, Currency::Kzt);

    // An empty footer is a choice of its own and must not fall back to the default text.
    type(docs->footerField(), QString());
    EXPECT_EQ(saved().settings.footerText, QString());
}

// The example follows the store's checked numbering: it never shows a number that a new invoice
// would be refused, nor one past the 64-bit range.
// The term's stepper is its arrows at the style's own size, with no sliver of a number field.
TEST_F(DocsSettingsTest, TheTermsStepperIsWholeArrows) {
    const auto docs = tab();
    docs->show();
    QSpinBox* stepper = docs->termsStepper();
    // Asks the style where it would put the up arrow and the number field if the stepper had the
    // given width. Height and frame stay the real ones, so the two calls below differ in width
    // alone.
    const auto parts = [stepper](int width) {
        QStyleOptionSpinBox option;
        option.initFrom(stepper);
        option.rect = QRect(0, 0, width, stepper->height());
        option.frame = stepper->hasFrame();
        option.subControls = QStyle::SC_All;
        const auto rect = [&](QStyle::SubControl part) {
            return stepper->style()->subControlRect(QStyle::CC_SpinBox, &option, part, stepper);
        };
        return std::pair{rect(QStyle::SC_SpinBoxUp), rect(QStyle::SC_SpinBoxEditField)};
    };
    const auto [up, number] = parts(stepper->width());
    const auto [naturalUp, naturalNumber] = parts(stepper->sizeHint().width());
    EXPECT_LE(number.width(), 0) << "a sliver of the number field shows";
    EXPECT_EQ(up.width(), naturalUp.width()) << "the arrows are squeezed";
    EXPECT_TRUE(stepper->rect().contains(up));
    // At its natural width the stepper does have a number field, so the zero width above comes
    // from the narrowing and not from a style without such a field.
    EXPECT_GT(naturalNumber.width(), 0);
}

TEST_F(DocsSettingsTest, TheExampleRefusesNumbersBeyondTheCheckedArithmetic) {
    const QString exhausted =
        QStringLiteral("Следующий счёт: нет — номер одного из счетов оканчивается на слишком большое число");
    struct Case {
        const char* number;
        QString example;
    };
    // The highest 64-bit number is 9223372036854775807. An invoice ending in ...805 still gives
    // ...806, which has a successor; one ending in ...806 would give ...807, which has none, so it
    // is refused. "-5" counts as trailing digits 5, and "12а" ends in a letter, so it has no
    // trailing digits at all.
    const Case cases[] = {
        {"9223372036854775805", QStringLiteral("Следующий счёт: 9223372036854775806")},
        {"9223372036854775806", exhausted}, // its successor would have none
        {"9223372036854775807", exhausted},
        {"А-9223372036854775807", exhausted},
        {"9223372036854775808", QStringLiteral("Следующий счёт: 1")}, // beyond 64 bits: skipped
        {"99999999999999999999999", QStringLiteral("Следующий счёт: 1")},
        {"-5", QStringLiteral("Следующий счёт: 6")},
        {"12а", QStringLiteral("Следующий счёт: 1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // With the invoices of the case before gone, the number under test alone decides the
        // example.
        store().change([](AppData& data) { data.invoices.clear(); });
        addInvoices({QString::fromUtf8(c.number)});
        EXPECT_EQ(tab()->exampleLabel()->text(), c.example);
        const qint64 nextNumber = saved().settings.nextNumber;
        const std::optional<QString> taken = store().takeNextInvoiceNumber();
        // Ties the label to the store: a number can be taken exactly when the tab shows one.
        EXPECT_EQ(taken.has_value(), c.example != exhausted);
        if (!taken) {
            EXPECT_EQ(saved().settings.nextNumber, nextNumber) << "a refused number stores nothing";
        }
    }
}

} // namespace
