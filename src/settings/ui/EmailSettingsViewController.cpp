/*
 * Edits the mail account kept in the store and tries it out against the server. Nearly every
 * change ends in commitEmail, which collects all the controls into one EmailSettings, stores it
 * whole and sets the provider popup from the host. Choosing a provider or an encryption first
 * adjusts the dependent fields and then commits once. The connection test commits too, then hands
 * a copy of the account to a pool thread, and its result comes back to finishTest through the
 * event queue. m_testing is set for that whole time, so one tab runs one test at a time.
 */
#include "settings/ui/EmailSettingsViewController.h"

#include "kit/Accessibility.h"
#include "kit/UI.h"
#include "model/Notifications.h"
#include "model/Store.h"
#include "settings/Smtp.h"
#include "settings/ui/SettingsPage.h"
#include "model/TextDecoding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>

#include <exception>

namespace {

constexpr qint64 kSslPort = 465;
constexpr qint64 kPlainPort = 25;
constexpr int kBodyHeight = 110; // at least 90

// The port that goes with an encryption: 25 for a plain connection, 465 otherwise. commitSecurity
// compares against it to tell a port the user typed from one filled in for them.
qint64 usualPort(SmtpSecurity security) {
    return security == SmtpSecurity::Plain ? kPlainPort : kSslPort;
}

// A decimal integer with an optional sign, nothing else.
std::optional<qint64> portNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The comparison refuses spaces around the number, so " 465" gives no value, just as empty
    // text or "46a" does.
    if (!ok || text.trimmed() != text) {
        return std::nullopt;
    }
    return value;
}

int providerIndex(EmailProvider provider) {
    const auto& all = EmailProviders::all();
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).second == provider) {
            return i;
        }
    }
    // A provider that is not in the list is shown as the last entry.
    return int(all.size()) - 1;
}

// Colours the WindowText role only, so the label shows it only while that is its foreground role.
// finishTest therefore sets the role back before it calls this.
void setColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

EmailSettingsViewController::EmailSettingsViewController(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    const EmailSettings& email = m_store.data().settings.email;
    QStringList providers;
    for (const auto& [title, provider] : EmailProviders::all()) {
        providers.append(title);
    }
    m_providerPopup = SettingsPage::popup(providers);
    // The provider is not among the settings read here: it is worked out from the host each time.
    m_providerPopup->setCurrentIndex(providerIndex(EmailProviders::detect(email.smtpHost)));
    connect(m_providerPopup, &QComboBox::activated, this, &EmailSettingsViewController::chooseProvider);

    m_hostField = UI::field(QStringLiteral("smtp.example.ru"), email.smtpHost);
    m_portField = UI::field(QStringLiteral("465"), QString::number(email.smtpPort));
    QStringList securities;
    for (SmtpSecurity security : allSmtpSecurities()) {
        securities.append(toText(security));
    }
    m_securityPopup = SettingsPage::popup(securities);
    m_securityPopup->setCurrentText(toText(email.security));
    connect(m_securityPopup, &QComboBox::activated, this, &EmailSettingsViewController::commitSecurity);
    m_userField = UI::field(QStringLiteral("Логин (обычно e-mail отправителя)"), email.username);
    // The placeholder takes the title of the second provider, so the list needs at least two
    // entries and their order matters to this text.
    m_passField = UI::field(QStringLiteral("Пароль (Яндекс/") + EmailProviders::all().at(1).first +
                                QStringLiteral(" — пароль приложения)"),
                            email.password);
    m_passField->setEchoMode(QLineEdit::Password);
    m_fromField = UI::field(QStringLiteral("info@example.ru"), email.fromEmail);
    m_fromNameField = UI::field(QStringLiteral("Имя в поле Отправитель"), email.fromName);
    m_copyToSelfCheck =
        new QCheckBox(QStringLiteral("Копия себе (отправленные уходят также на адрес отправителя)"));
    m_copyToSelfCheck->setChecked(email.copyToSelf);
    // The clicked signal, unlike toggled, stays silent when code sets the box, so only the user's
    // click commits.
    connect(m_copyToSelfCheck, &QCheckBox::clicked, this, &EmailSettingsViewController::commitEmail);
    m_subjectField = UI::field(QStringLiteral("Тема по умолчанию"), email.subjectTemplate);
    // The editingFinished signal comes on Enter or when the field loses focus, not on each
    // keystroke, and not from setText.
    for (QLineEdit* edit :
         {m_hostField, m_portField, m_userField, m_passField, m_fromField, m_fromNameField, m_subjectField}) {
        connect(edit, &QLineEdit::editingFinished, this, &EmailSettingsViewController::commitEmail);
    }

    m_bodyView = new QPlainTextEdit(email.bodyTemplate);
    // Tab moves on to the next control instead of typing a tab character.
    m_bodyView->setTabChangesFocus(true);
    QFont bodyFont = m_bodyView->font();
    // Scales the font from the system's own size: 13 points become 12.
    bodyFont.setPointSizeF(bodyFont.pointSizeF() * 12.0 / 13.0);
    m_bodyView->setFont(bodyFont);
    m_bodyView->setFixedHeight(kBodyHeight);
    m_bodyView->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    // hintText() reads the encryption popup, so the popup has to be filled and set before this
    // line.
    m_hintLabel = UI::hint(hintText(), 5, 640);
    // The hint tells how the password is kept and whether the connection is encrypted.
    const auto refreshHint = [this] { m_hintLabel->setText(hintText()); };
    // The tab is the context of both connections, so they end with it and the lambda never runs on
    // a destroyed tab. commitSecurity does not refresh the hint itself; the text follows these
    // signals.
    connect(&Notifications::instance(), &Notifications::passwordKeptChanged, this, refreshHint);
    connect(&Notifications::instance(), &Notifications::dataChanged, this, refreshHint);

    m_testBtn = new QPushButton(QStringLiteral("Проверить подключение"));
    connect(m_testBtn, &QPushButton::clicked, this, &EmailSettingsViewController::testConnection);
    m_testLabel = UI::hint(QString(), 3, 640);
    m_testLabel->setForegroundRole(QPalette::WindowText);
    // Named by its text, which a screen reader then reads as it changes.
    m_testLabel->setAccessibleDescription(QStringLiteral("Результат проверки"));
    Accessibility::announceChanges(m_testLabel);
    // With its width ignored, a long error message cannot push the tab wider.
    m_testLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);

    using Item = UI::FormItem;
    const auto row = [](const QList<Item>& items, int labelWidth) {
        return UI::formRow(items, labelWidth, 8, 0);
    };
    SettingsPage::fill(this,
                       {row({{QStringLiteral("Провайдер почты"), m_providerPopup, {}, 240}}, 150),
                        row({{QStringLiteral("SMTP-сервер"), m_hostField, {}, 300},
                             {QStringLiteral("Порт"), m_portField, 45, 70}},
                            120),
                        row({{QStringLiteral("Шифрование"), m_securityPopup, {}, 140},
                             {QStringLiteral("Логин"), m_userField, {}, 240}},
                            120),
                        row({{QStringLiteral("Пароль"), m_passField, {}, 300}}, 120),
                        row({{QStringLiteral("Отправитель (e-mail)"), m_fromField, {}, 300}}, 150),
                        row({{QStringLiteral("Имя отправителя"), m_fromNameField, {}, 300}}, 150),
                        m_copyToSelfCheck,
                        row({{QStringLiteral("Тема письма"), m_subjectField, {}, 400}}, 150),
                        row({{QStringLiteral("Тело письма"), m_bodyView, {}, {}}}, 150), m_hintLabel,
                        UI::combo(m_testBtn, m_testLabel, 8)},
                       14);
}

// Joins three parts: the placeholders of the templates, a clause on encryption taken from the
// popup as it stands now, and a clause on the password taken from the store.
QString EmailSettingsViewController::hintText() const {
    const QString keeping =
        m_store.passwordNotKept()
            ? QStringLiteral("пароль не сохранён в защищённом хранилище паролей системы: оно не ответило или "
                             "отказало, программа попробует снова при следующем сохранении")
            : QStringLiteral("пароль хранится в защищённом хранилище паролей системы");
    // The clause on encryption follows the choice: a plain connection is not encrypted.
    const QString encryption =
        m_securityPopup->currentText() == toText(SmtpSecurity::Plain)
            ? QStringLiteral("Без шифрования — только с почтовым сервером на этом компьютере; ")
            : QStringLiteral("Соединение шифруется SSL/TLS; ");
    return QStringLiteral("Подстановки в теме и теле: {cp} — контрагент, {number} — номер счёта, {date} — "
                          "дата, {org} — организация. Поле «Логин» можно оставить пустым — подставится "
                          "адрес отправителя. ") +
           encryption + keeping +
           QStringLiteral(". Gmail/Outlook/iCloud не поддерживаются (нужен STARTTLS), для остальных "
                          "провайдеров подойдёт «пароль приложения».");
}

EmailSettings EmailSettingsViewController::collect() const {
    // Starts from the stored settings, so a field this tab has no control for keeps its value when
    // the whole struct is written back.
    EmailSettings email = m_store.data().settings.email;
    email.smtpHost = TextDecoding::trimSpacesAndTabs(m_hostField->text());
    // Text that is no number, such as "46a", is stored as 465.
    email.smtpPort = portNumber(m_portField->text()).value_or(kSslPort);
    email.security = m_securityPopup->currentText() == toText(SmtpSecurity::Plain) ? SmtpSecurity::Plain
                                                                                   : SmtpSecurity::Ssl;
    email.username = TextDecoding::trimSpacesAndTabs(m_userField->text());
    // The password is taken exactly as typed, since a space may belong to it; the host, the login
    // and the address are trimmed.
    email.password = m_passField->text();
    email.fromEmail = TextDecoding::trimSpacesAndTabs(m_fromField->text());
    email.fromName = m_fromNameField->text();
    email.copyToSelf = m_copyToSelfCheck->isChecked();
    email.subjectTemplate = m_subjectField->text();
    email.bodyTemplate = m_bodyView->toPlainText();
    return email;
}

// Moving the popup from code does not emit activated, so this cannot start chooseProvider and loop
// back into commitEmail.
void EmailSettingsViewController::showProviderOf(const QString& host) {
    m_providerPopup->setCurrentIndex(
        providerIndex(EmailProviders::detect(TextDecoding::trimSpacesAndTabs(host))));
}

void EmailSettingsViewController::commitEmail() {
    const EmailSettings email = collect();
    // The whole account is replaced in a single change, so related fields such as host, port and
    // encryption reach the store together.
    m_store.change([&email](AppData& data) { data.settings.email = email; });
    showProviderOf(m_hostField->text());
}

void EmailSettingsViewController::chooseProvider() {
    // An index outside the list, such as -1 for no selection, counts as the custom provider.
    const EmailProvider provider =
        EmailProviders::all()
            .value(m_providerPopup->currentIndex(), {QString(), EmailProvider::Custom})
            .second;
    const std::optional<QString> host = EmailProviders::smtpHost(provider);
    // A provider with a known host brings its host, port 465 and SSL. One without leaves the
    // fields alone, and commitEmail then sets the popup by the host that is still there.
    if (host) {
        m_hostField->setText(*host);
        m_portField->setText(QString::number(kSslPort));
        m_securityPopup->setCurrentText(toText(SmtpSecurity::Ssl));
    }
    commitEmail();
}

void EmailSettingsViewController::commitSecurity() {
    // The old encryption has to be read before commitEmail overwrites it, as it decides whether
    // the port in the field was the usual one.
    const SmtpSecurity previous = m_store.data().settings.email.security;
    const SmtpSecurity chosen = m_securityPopup->currentText() == toText(SmtpSecurity::Plain)
                                    ? SmtpSecurity::Plain
                                    : SmtpSecurity::Ssl;
    const std::optional<qint64> port = portNumber(m_portField->text());
    // Going from SSL to plain turns 465 into 25, as 465 is the usual port of the old choice. A
    // port of 2525 matches no usual one and stays. A port that cannot be read is replaced as well.
    const bool ownPort = port && *port != usualPort(previous);
    if (!ownPort) {
        m_portField->setText(QString::number(usualPort(chosen)));
    }
    commitEmail();
}

void EmailSettingsViewController::testConnection() {
    // finishTest clears the flag, so until the result is in a second call does nothing.
    if (m_testing) {
        return;
    }
    // Saves what is on screen first, so the account tested is also the one stored.
    commitEmail();
    // The worker gets its own copy and touches neither the widgets nor the store, which the user
    // may go on changing during the test.
    const EmailSettings account = collect();
    m_testing = true;
    UI::disableKeepingFocus(m_testBtn);
    // Drops the red or green of the previous test and its error mark before the progress text
    // appears.
    m_testLabel->setForegroundRole(QPalette::PlaceholderText);
    m_testLabel->setPalette(QPalette());
    Accessibility::setError(m_testLabel, false);
    m_testLabel->setText(QStringLiteral("Подключаемся к ") + account.smtpHost + QLatin1Char(':') +
                         QString::number(account.smtpPort) + QStringLiteral("…"));
    const QPointer<EmailSettingsViewController> tab(this);
    QThreadPool::globalInstance()->start([account, tab] {
        std::optional<QString> error;
        // An exception that left the pool task would end the program, so failures are turned into
        // text here and carried back as a value. No text means success.
        try {
            Smtp::test(account);
        } catch (const SmtpError& failure) {
            error = failure.description();
        } catch (const std::exception& failure) {
            error = QString::fromLocal8Bit(failure.what());
        }
        // The tab is looked at on the window thread only, where it may have gone meanwhile.
        QMetaObject::invokeMethod(
            qApp,
            [tab, error] {
                if (tab) {
                    // Runs on the window thread, as the call was queued to the application object,
                    // which is there even if the tab is not.
                    tab->finishTest(error);
                }
            },
            Qt::QueuedConnection);
    });
}

// Ends the state that testConnection began and shows the outcome; an empty optional is success.
// The colour is set before the text, so the new message never appears in the old colour.
void EmailSettingsViewController::finishTest(const std::optional<QString>& error) {
    m_testing = false;
    m_testBtn->setEnabled(true);
    m_testLabel->setForegroundRole(QPalette::WindowText);
    if (error) {
        setColour(m_testLabel, QColor(0xFF, 0x3B, 0x30));
        Accessibility::setError(m_testLabel, true);
        m_testLabel->setText(*error);
    } else {
        setColour(m_testLabel, QColor(0x28, 0xA7, 0x45));
        m_testLabel->setText(QStringLiteral("Подключение и авторизация — ОК."));
    }
}
