/*
 * Builds a settings form whose controls write straight to the store, with no save button. The
 * constructor fills the widgets from the stored settings and connects them, and each commit method
 * then reads one control and changes one setting through Store::change. Values are set before
 * their signals are connected, so opening the form writes nothing back. Two labels hold derived
 * text that has to be refreshed by hand after a commit: the example number and the number of days.
 */
#include "settings/ui/DocsSettingsViewController.h"

#include "kit/UI.h"
#include "model/Store.h"
#include "settings/ui/SettingsPage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace {

QString daysText(qint64 days) {
    return QString::number(days) + QStringLiteral(" дн.");
}

// The width that leaves a spin box its arrows at the style's own size and no room for its number:
// the style's arrows stay as wide in any box, and its number field shrinks with the box.
int arrowsOnlyWidth(const QSpinBox& box) {
    // QSpinBox keeps its own option setup protected, so the option is filled by hand here. The
    // width of 200 is only a trial: if the style gives the number 176 of it, the function returns
    // 24.
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.rect = QRect(0, 0, 200, box.sizeHint().height());
    option.frame = box.hasFrame();
    option.buttonSymbols = box.buttonSymbols();
    option.subControls =
        QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    const QRect number =
        box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &box);
    // An invalid rectangle can have a negative width, which would make the box wider than the
    // trial one.
    return option.rect.width() - std::max(0, number.width());
}

} // namespace

DocsSettingsViewController::DocsSettingsViewController(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    const AppSettings& settings = m_store.data().settings;
    m_prefixField = UI::field(QStringLiteral("Префикс"), settings.numberPrefix);
    connect(m_prefixField, &QLineEdit::editingFinished, this, &DocsSettingsViewController::commitPrefix);
    m_exampleLabel = new QLabel;
    m_exampleLabel->setWordWrap(true);

    m_termsLabel = new QLabel(daysText(settings.defaultPaymentDays));
    m_termsStepper = new QSpinBox;
    // The range comes before the value: a spin box starts with a maximum of 99 and would cut a
    // stored 120 down to it.
    m_termsStepper->setRange(0, 365);
    m_termsStepper->setValue(int(settings.defaultPaymentDays));
    // Changed only by its arrows: the number is shown by the label beside it.
    m_termsStepper->findChild<QLineEdit*>()->setReadOnly(true);
    m_termsStepper->setFixedWidth(arrowsOnlyWidth(*m_termsStepper));
    m_termsStepper->setAccessibleName(QStringLiteral("Срок оплаты по умолчанию"));
    connect(m_termsStepper, &QSpinBox::valueChanged, this, &DocsSettingsViewController::commitTerms);

    QStringList currencies;
    for (Currency currency : allCurrencies()) {
        currencies.append(toText(currency));
    }
    m_currencyPopup = SettingsPage::popup(currencies);
    // The index relies on the order of allCurrencies(): tenge second, anything else shown as the
    // first entry. commitCurrency maps the index back in the same way, so the two must change
    // together.
    m_currencyPopup->setCurrentIndex(settings.currency == Currency::Kzt ? 1 : 0);
    // The activated signal comes from the user's choice only, not from setCurrentIndex.
    connect(m_currencyPopup, &QComboBox::activated, this, &DocsSettingsViewController::commitCurrency);

    m_footerField = UI::field(QStringLiteral("Сноска"), settings.footerText);
    connect(m_footerField, &QLineEdit::editingFinished, this, &DocsSettingsViewController::commitTexts);

    const auto row = [](const QString& label, QWidget* control) {
        return UI::formRow({{label, control, {}, {}}}, 190, 8, 0);
    };
    SettingsPage::fill(
        this,
        {row(QStringLiteral("Префикс номера"), m_prefixField), row(QString(), m_exampleLabel),
         row(QStringLiteral("Срок оплаты по умолчанию"), UI::lead({m_termsLabel, m_termsStepper}, 4)),
         row(QStringLiteral("Валюта"), m_currencyPopup),
         row(QStringLiteral("Сноска внизу документа"), m_footerField)},
        14);
    updateExample();
}

void DocsSettingsViewController::updateExample() {
    // The store's own numbering, so the example never promises a number a new invoice is refused.
    const std::optional<QString> next = m_store.nextInvoiceNumber();
    m_exampleLabel->setText(
        QStringLiteral("Следующий счёт: ") +
        next.value_or(QStringLiteral("нет — номер одного из счетов оканчивается на слишком большое число")));
}

void DocsSettingsViewController::commitPrefix() {
    const QString prefix = m_prefixField->text();
    // The store has to take the new prefix first, because updateExample asks the store for the
    // number and not the field.
    m_store.change([&prefix](AppData& data) { data.settings.numberPrefix = prefix; });
    updateExample();
}

void DocsSettingsViewController::commitTerms() {
    const int days = m_termsStepper->value();
    m_store.change([days](AppData& data) { data.settings.defaultPaymentDays = days; });
    // The label is not bound to the spin box, whose own number is hidden, so without this line the
    // old term would stay on screen.
    m_termsLabel->setText(daysText(days));
}

void DocsSettingsViewController::commitCurrency() {
    const Currency currency = m_currencyPopup->currentIndex() == 1 ? Currency::Kzt : Currency::Rub;
    m_store.change([currency](AppData& data) { data.settings.currency = currency; });
}

void DocsSettingsViewController::commitTexts() {
    const QString footer = m_footerField->text();
    m_store.change([&footer](AppData& data) { data.settings.footerText = footer; });
}
