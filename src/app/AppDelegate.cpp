#include "app/AppDelegate.h"

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "app/Theme.h"
#include "app/kit/Dialogs.h"
#include "model/AutoBackup.h"
#include "model/Store.h"
#include "references/InvoiceImport.h"
#include "references/PartnerImport.h"
#include "settings/ui/SettingsWindowController.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTimer>

namespace {

AppDelegate* instance = nullptr;

const QString kImportFailed = QStringLiteral("Импорт завершился с ошибками");

QString downloadsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The path as a user reads it: the home folder written as "~".
QString shownPath(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home || path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

QString invoiceImportText(const InvoiceImportReport& report, const QStringList& errors) {
    QString text = QStringLiteral("Добавлено счетов: %1\nПропущено (уже есть): %2\nНовых контрагентов: %3")
                       .arg(report.added)
                       .arg(report.skipped)
                       .arg(report.newPartners);
    if (report.vatCleared != 0) {
        text += QStringLiteral("\nНДС снят со счетов: %1 (УСН «доходы», без НДС)").arg(report.vatCleared);
    }
    if (!errors.isEmpty()) {
        text += QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
    }
    return text;
}

} // namespace

AppDelegate::AppDelegate() {
    instance = this;
}

AppDelegate::~AppDelegate() {
    AutoBackup::setFailureHandler({});
    if (instance == this) {
        instance = nullptr;
    }
}

AppDelegate* AppDelegate::shared() {
    return instance;
}

MainSplitViewController* AppDelegate::split() const {
    return m_mainWindow ? m_mainWindow->split() : nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
    Store::setShared(std::make_unique<Store>());
    applyTheme(Store::shared()->data().settings.theme);
    buildMenu();
    buildWindow();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    AutoBackup::setFailureHandler([this](const QString& title, const QString& text) {
        Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Warning, title, title, text});
    });
    AutoBackup::start();
}

void AppDelegate::buildMenu() {
    m_menuBar.reset(MainMenu::build(*this));
}

void AppDelegate::buildWindow() {
    m_mainWindow = std::make_unique<MainWindow>(m_menuBar.release());
    m_mainWindow->show();
}

void AppDelegate::applicationWillTerminate() {
    if (m_mainWindow) {
        m_mainWindow->saveFrame();
    }
    if (Store* store = Store::shared()) {
        store->writeNow();
    }
}

void AppDelegate::applyTheme(ThemeMode mode) {
    Theme::apply(mode);
}

void AppDelegate::newInvoice() {
    // The new draft is made together with its editor window, which removes it again when it is
    // closed untouched; until that window exists the command makes nothing.
}

void AppDelegate::openSettings() {
    QTimer::singleShot(0, this, [] {
        SettingsWindowController& settings = SettingsWindowController::shared();
        settings.show();
        settings.raise();
        settings.activateWindow();
    });
}

void AppDelegate::showAct() {
    // No reconciliation-act sheet yet.
}

QString AppDelegate::aboutText() {
    return QStringLiteral("Бухгалтерия на Linux: выставление счетов и актов сверки с наложением печати и "
                          "подписи.\nДанные: ") +
           shownPath(Store::supportDir());
}

void AppDelegate::showAbout() {
    Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Information, QStringLiteral("О Зарнике"),
                                                        QStringLiteral("Зарник"), aboutText()});
}

void AppDelegate::importPartners() {
    const std::optional<QString> path = Dialogs::current().openFile(
        m_mainWindow.get(), {QStringLiteral("Импорт контрагентов"),
                             downloadsFolder(),
                             {},
                             {QStringLiteral("Таблицы и CSV (*.xlsx *.xls *.ods *.numbers *.csv)")}});
    if (!path) {
        return;
    }
    const auto parsed = PartnerImport::parseFile(*path);
    if (!parsed) {
        Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Information, kImportFailed,
                                                            kImportFailed, parsed.error().message});
        return;
    }
    PartnerImportReport report;
    Store::shared()->change([&](AppData& data) { report = PartnerImport::apply(data, parsed.value()); });
    const QString title = QStringLiteral("Импорт контрагентов");
    const QString text =
        QStringLiteral("Добавлено: %1\nПропущено (уже есть): %2").arg(report.added).arg(report.skipped);
    Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Information, title, title, text});
}

void AppDelegate::importInvoices() {
    const std::optional<QString> path = Dialogs::current().openFile(
        m_mainWindow.get(),
        {QStringLiteral("Импорт счетов"), downloadsFolder(), {}, {QStringLiteral("JSON (*.json)")}});
    if (!path) {
        return;
    }
    const auto parsed = InvoiceImport::parseFile(*path);
    InvoiceImportReport report;
    QStringList errors;
    if (parsed) {
        Store* store = Store::shared();
        store->change([&](AppData& data) { report = InvoiceImport::apply(data, parsed.value()); });
        store->writeNow();
        errors = parsed.value().errors;
    } else {
        errors.append(parsed.error().message);
    }
    const QString title = errors.isEmpty() ? QStringLiteral("Импорт счетов") : kImportFailed;
    Dialogs::current().showMessage(
        m_mainWindow.get(), {QMessageBox::Information, title, title, invoiceImportText(report, errors)});
}
