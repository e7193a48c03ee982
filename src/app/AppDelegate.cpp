/*
 * Runs the application from launch to quit and turns menu commands and requests from screens into
 * store changes, windows and alerts. The launch loads the store first, because the theme and the
 * automatic backups are taken from it. A quit event reaches the event filter, which lets it
 * through when mayQuit() agrees; the flags mayQuit() leaves behind then tell
 * applicationWillTerminate() whether another write is due. Editors sit in a registry keyed by
 * invoice id, and an editor's closing signal removes its entry. Commands that touch data go
 * through Store::shared(), so they need the store loaded before them.
 */
#include "app/AppDelegate.h"

#include "app/MainMenu.h"
#include "app/MainWindow.h"
#include "kit/UnsavedDataQuestion.h"
#include "kit/Theme.h"
#include "app/invoices/InvoiceEditorTexts.h"
#include "app/MainSplitViewController.h"
#include "app/invoices/XlsxExportPanel.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "kit/AppWindows.h"
#include "app/waybills/ActSheetController.h"
#include "app/waybills/Torg12SheetController.h"
#include "kit/Dialogs.h"
#include "kit/UI.h"
#include "model/AutoBackupScheduler.h"
#include "model/Notifications.h"
#include "model/Store.h"
#include "references/InvoiceImport.h"
#include "references/PartnerImport.h"
#include "settings/ui/EmailSheetController.h"
#include "settings/ui/SettingsWindowController.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Set by the constructor and cleared by the destructor; it does not own the delegate.
AppDelegate* instance = nullptr;

const QString kImportFailed = QStringLiteral("Импорт завершился с ошибками");

QString downloadsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The path as a user reads it: the home folder written as "~".
QString shownPath(const QString& path) {
    const QString home = QDir::homePath();
    // The slash in the prefix test keeps a sibling folder out: with the home folder /home/ann, the
    // path /home/anna/x stays whole, while /home/ann/x keeps its own slash and becomes ~/x.
    if (path == home || path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

// The three main counts always appear, even as zero. The lines about cleared VAT and shortened
// names come only when there is something to tell, and the errors follow after an empty line.
QString invoiceImportText(const InvoiceImportReport& report, const QStringList& errors) {
    QString text = QStringLiteral("Добавлено счетов: %1\nПропущено (уже есть): %2\nНовых контрагентов: %3")
                       .arg(report.added)
                       .arg(report.skipped)
                       .arg(report.newPartners);
    if (report.vatCleared != 0) {
        text += QStringLiteral("\nНДС снят со счетов: %1 (УСН «доходы», без НДС)").arg(report.vatCleared);
    }
    if (report.shortened != 0) {
        text += QStringLiteral("\nСлишком длинные названия сокращены: %1").arg(report.shortened);
    }
    if (!errors.isEmpty()) {
        text += QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
    }
    return text;
}

} // namespace

AppDelegate::AppDelegate()
    : m_windows(std::make_unique<AppWindows>()) {
    instance = this;
}

// The windows end in a fixed order while the application object still exists: the editors (and the
// sheets on them), the free windows and settings and help, then the main window with its sheets.
AppDelegate::~AppDelegate() {
    // The registry is emptied before the editors are deleted, so a closing signal sent during
    // deletion finds no entry to remove and cannot change the list being walked.
    const QList<InvoiceEditorWindowController*> editors = m_editorControllers.values();
    m_editorControllers.clear();
    qDeleteAll(editors);
    // Left to themselves, the members would end in reverse order of declaration, the main window
    // before these windows; the explicit resets turn that round. The backups and then the store
    // still end by declaration order, after this body.
    m_windows.reset();
    m_mainWindow.reset();
    // Holds something only when the menu was built and never handed to a main window; otherwise it
    // is null already and this does nothing.
    m_menuBar.reset();
    // A delegate constructed later has put itself here, and the end of an older one must not wipe
    // it out.
    if (instance == this) {
        instance = nullptr;
    }
}

AppDelegate* AppDelegate::shared() {
    return instance;
}

// Picks the window a sheet for this screen should hang on. A hidden screen cannot carry one, so
// the visible main window stands in; null means there is no window to use. The screen itself must
// not be null, as it is dereferenced at once.
QWidget* AppDelegate::sheetWindow(QWidget* screen) const {
    if (screen->isVisible()) {
        return screen->window();
    }
    if (m_mainWindow && m_mainWindow->isVisible()) {
        return m_mainWindow.get();
    }
    return nullptr;
}

MainSplitViewController* AppDelegate::split() const {
    return m_mainWindow ? m_mainWindow->split() : nullptr;
}

// Creates the store on the first call and returns the same one afterwards. The connection is made
// inside the same branch, so repeated calls do not add a second alert for one failure.
Store& AppDelegate::loadStore() {
    if (!m_store) {
        // Before the store exists: the migrations of an old file may already save.
        connect(&Notifications::instance(), &Notifications::saveFailed, this, &AppDelegate::showSaveFailure);
        m_store.reset(std::make_unique<Store>());
    }
    return *m_store;
}

void AppDelegate::applicationDidFinishLaunching() {
    // Installed before anything can be shown, so a quit request made early in the launch is
    // checked too. A filter on the application object sees the events of other objects as well,
    // which is why eventFilter() tests whom the event is for.
    qApp->installEventFilter(this);
    applyTheme(loadStore().data().settings.theme);
    // The menu must exist before the window, because buildWindow() hands the menu bar over to it.
    buildMenu();
    buildWindow();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    m_autoBackups = std::make_unique<AutoBackupScheduler>(*m_store);
    // Connected before start(), so a failure reported during the start itself is shown. The main
    // window is looked up when the failure comes, not now.
    connect(
        m_autoBackups.get(), &AutoBackupScheduler::failed, this,
        [this](const QString& title, const QString& text) {
            Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Warning, title, title, text});
        });
    m_autoBackups->start();
}

void AppDelegate::buildMenu() {
    m_menuBar.reset(MainMenu::build(*this));
}

void AppDelegate::buildWindow() {
    // release() gives the menu bar away and leaves m_menuBar null, so the delegate's destructor
    // does not delete it a second time.
    m_mainWindow = std::make_unique<MainWindow>(*this, m_menuBar.release());
    m_mainWindow->show();
}

void AppDelegate::applicationWillTerminate() {
    if (m_mainWindow) {
        m_mainWindow->saveFrame();
    }
    // Null when no store was ever loaded; then there is nothing to write.
    Store* store = Store::shared();
    // The quit check has saved already, or the user chose to leave the changes behind.
    if (store && !m_leaveUnsaved && (!m_quitApproved || store->hasUnsavedChanges())) {
        store->writeNow();
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The order of the tests matters: while a check is running, m_checkingQuit refuses the new
    // request before mayQuit() could be entered again and ask a second question. Returning true
    // keeps the refused event from the application object.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit &&
        (m_checkingQuit || !mayQuit())) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::mayQuit() {
    m_checkingQuit = true;
    // Clears the flag on every way out, whether the user stays or leaves; a flag left set would
    // make eventFilter() refuse all later quit requests.
    const auto checked = qScopeGuard([this] { m_checkingQuit = false; });
    // Held until the function returns, so it spans both the closing of the windows and the
    // question about saving.
    const UnsavedDataQuestion::QuitCheck quitCheck;
    // The windows closed on the way; the program goes on in its main window.
    const auto stay = [this] {
        if (m_mainWindow) {
            m_mainWindow->show();
            m_mainWindow->raise();
            m_mainWindow->activateWindow();
        }
        return false;
    };
    // The windows go before the save, so whatever an editor does to the data on closing is part of
    // what is saved. Whether they all closed is read from the loop below, not from this call.
    QApplication::closeAllWindows();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A visible window here means that one refused to close, and the quit is off. Popups,
        // tooltips and windows never put on the screen do not count, as they hold no answer from
        // the user.
        if (window->isVisible() && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip &&
            !window->testAttribute(Qt::WA_DontShowOnScreen)) {
            return stay();
        }
    }
    if (Store* store = Store::shared()) {
        switch (UnsavedDataQuestion::saveOrAsk(
            *store, nullptr, QStringLiteral("Выйти без сохранения"),
            QStringLiteral("Изменения, внесённые после последнего сохранения, есть только в программе: после "
                           "выхода без сохранения их не будет."))) {
        case UnsavedDataQuestion::Answer::Saved:
            break;
        case UnsavedDataQuestion::Answer::LeaveUnsaved:
            // Remembered for applicationWillTerminate(), which would otherwise write the very
            // changes the user decided to drop.
            m_leaveUnsaved = true;
            break;
        case UnsavedDataQuestion::Answer::Stay:
            return stay();
        }
    }
    // Reached when the store was saved, when the user gave up the changes, or when there is no
    // store at all.
    m_quitApproved = true;
    return true;
}

// Over the window the user works in; before the main window exists, a window of its own.
void AppDelegate::showSaveFailure(const QString& reason) {
    QWidget* over = QApplication::activeWindow();
    // The active window may be null, or hidden already while it still counts as active; an alert
    // over a hidden window might not be seen. A failure while the store is still loading finds no
    // main window either, and the alert then gets no parent.
    if (!over || !over->isVisible()) {
        over = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.get() : nullptr;
    }
    const QString text = QStringLiteral("Не удалось сохранить данные: ") + reason;
    Dialogs::current().showMessage(
        over, {QMessageBox::Warning, QStringLiteral("Не удалось сохранить данные"), text,
               QStringLiteral("Изменения остаются в программе; при следующем изменении она снова "
                              "попробует их сохранить.")});
}

void AppDelegate::applyTheme(ThemeMode mode) {
    Theme::apply(mode);
}

void AppDelegate::openEditor(const QUuid& invoiceID, bool isNew) {
    // value() gives null for an id that is not registered, so this branch runs only for an editor
    // already open. showNormal() also brings back a minimised one.
    if (InvoiceEditorWindowController* open = m_editorControllers.value(invoiceID)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new InvoiceEditorWindowController(*this, invoiceID, isNew);
    // Registered before it is shown, so that a second request for the same invoice finds this
    // editor instead of opening another.
    m_editorControllers.insert(invoiceID, window);
    connect(window, &InvoiceEditorWindowController::windowWillClose, this, [this, invoiceID, window] {
        // The entry may belong to another editor by now: closeAllEditors() empties the registry
        // first, and a new editor of the same invoice can be registered before the old one reports
        // its closing. Comparing the pointers leaves the new entry alone.
        if (m_editorControllers.value(invoiceID) == window) {
            m_editorControllers.remove(invoiceID);
        }
        // Closed by a question's answer, the editor no longer took the focus: a window manager may
        // then give it to no window, and the main window takes the keys.
        if (!window->isActiveWindow()) {
            // The zero timer waits until control is back in the event loop, when the closing is
            // done and the focus may have settled; keysToTheMainWindow() then judges the state as
            // it is.
            QTimer::singleShot(0, this, [this] { keysToTheMainWindow(); });
        }
    });
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::keysToTheMainWindow() {
    const QWidget* active = QApplication::activeWindow();
    // Steps in only when nothing visible is active, so the focus is not taken from another editor
    // or a dialog.
    if (m_mainWindow && m_mainWindow->isVisible() && (!active || !active->isVisible())) {
        UI::activate(m_mainWindow.get());
    }
}

InvoiceEditorWindowController* AppDelegate::editorWindow(const QUuid& invoiceID) const {
    return m_editorControllers.value(invoiceID);
}

void AppDelegate::closeEditorWithoutAsking(const QUuid& invoiceID) {
    if (InvoiceEditorWindowController* editor = m_editorControllers.value(invoiceID)) {
        editor->closeWithoutAsking();
    }
}

void AppDelegate::closeAllEditors() {
    const QList<InvoiceEditorWindowController*> windows = m_editorControllers.values();
    // Cleared before the closing starts: the signals of the closing editors then find no entries,
    // and the editor count is zero at once. The loop works on its own copy of the pointers.
    m_editorControllers.clear();
    for (InvoiceEditorWindowController* window : windows) {
        window->closeWithoutAsking();
    }
}

void AppDelegate::presentEmailSheet(const QUuid& invoiceID) {
    if (const std::optional<Invoice> invoice = Store::shared()->invoice(invoiceID)) {
        EmailSheetController::present(*invoice, nullptr);
    }
}

// A draft with the next number, today's date, the default organisation and its VAT rate, the
// default payment term and three days of validity; its editor removes it again when closed untouched.
void AppDelegate::newInvoice() {
    Store* store = Store::shared();
    // The number is taken before anything is created, so when none can be given the store receives
    // no invoice without a number.
    const std::optional<QString> number = store->takeNextInvoiceNumber();
    if (!number) {
        const QString title = QStringLiteral("Не удалось создать счёт");
        Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Warning, title, title,
                                                            InvoiceEditorTexts::numberingExhausted()});
        return;
    }
    Invoice invoice;
    invoice.number = *number;
    invoice.date = QDateTime::currentDateTimeUtc();
    const AppData& data = store->data();
    invoice.organizationId = data.defaultOrganizationId;
    // The rate is that of the same organisation the invoice was just given; changing one of these
    // two lines without the other would pair an invoice with a foreign rate.
    invoice.vatRate = data.organizationFor(data.defaultOrganizationId).defaultVatRate;
    invoice.paymentTermsDays = data.settings.defaultPaymentDays;
    invoice.validDays = 3;
    invoice.status = InvoiceStatus::Draft;
    // The draft goes into the store first because openEditor() passes on only its id, which the
    // Invoice object already carries. The true flag marks it as new for the editor.
    store->change([&](AppData& changed) { changed.invoices.append(invoice); });
    openEditor(invoice.id, true);
}

void AppDelegate::openSettings() {
    // Opens on the next turn of the event loop, after the handler that asked for it has returned;
    // the main window is read then and may be null.
    QTimer::singleShot(0, this, [this] { SettingsWindowController::showShared(m_mainWindow.get()); });
}

// Over a window the user can see: the main window while it is shown, else the active window; with
// neither, the sheet is a free window of its own (a hidden parent would hide the sheet with it).
void AppDelegate::showAct() {
    QWidget* over = m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.get() : nullptr;
    if (!over) {
        QWidget* active = QApplication::activeWindow();
        over = active && active->isVisible() ? active : nullptr;
    }
    ActSheetController::present(over);
}

void AppDelegate::showInvoices(const QUuid& counterpartyId) {
    if (MainSplitViewController* main = split()) {
        main->openInvoices(counterpartyId);
    }
}

void AppDelegate::showInvoiceInList(const QUuid& invoiceId) {
    if (MainSplitViewController* main = split()) {
        main->openInvoiceInList(invoiceId);
    }
}

void AppDelegate::showWaybills() {
    if (MainSplitViewController* main = split()) {
        main->openWaybills();
    }
}

void AppDelegate::openAct(QWidget* over, const std::optional<QUuid>& counterpartyId,
                          const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    ActSheetController::present(over, counterpartyId, from, to);
}

void AppDelegate::openTorg12(const QUuid& invoiceId, QWidget* over) {
    // An invoice deleted in the meantime is not found, and nothing opens.
    if (const Invoice* invoice = Store::shared()->findInvoice(invoiceId)) {
        Torg12SheetController::present(*invoice, over);
    }
}

void AppDelegate::exportXlsx(QWidget* parent, const QList<QUuid>& invoiceIds, DocKind kind) {
    QList<Invoice> invoices;
    invoices.reserve(invoiceIds.size());
    for (const QUuid& id : invoiceIds) {
        // Ids no longer in the store are skipped; the rest keep the order of the list, and an id
        // given twice is exported twice. The panel is run even if nothing is left.
        if (const Invoice* invoice = Store::shared()->findInvoice(id)) {
            invoices.append(*invoice);
        }
    }
    XlsxExportPanel::run(parent, invoices, kind);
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
    // Parsing finishes before the store is touched, so a file that cannot be read leaves the data
    // as it was.
    const auto parsed = PartnerImport::parseFile(*path);
    if (!parsed) {
        Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Information, kImportFailed,
                                                            kImportFailed, parsed.error().message});
        return;
    }
    PartnerImportReport report;
    // A file taken in: the screens showing what it touched start anew.
    Store::shared()->change([&](AppData& data) { report = PartnerImport::apply(data, parsed.value()); },
                            Store::Scope::WholeCollections);
    const QString title = QStringLiteral("Импорт контрагентов");
    QString text =
        QStringLiteral("Добавлено: %1\nПропущено (уже есть): %2").arg(report.added).arg(report.skipped);
    if (report.shortened > 0) {
        text += QStringLiteral("\nСлишком длинные тексты сокращены: %1").arg(report.shortened);
    }
    Dialogs::current().showMessage(m_mainWindow.get(), {QMessageBox::Information, title, title, text});
}

void AppDelegate::importInvoices() {
    const std::optional<QString> path = Dialogs::current().openFile(
        m_mainWindow.get(),
        {QStringLiteral("Импорт счетов"), downloadsFolder(), {}, {QStringLiteral("JSON (*.json)")}});
    if (!path) {
        return;
    }
    // A failed parse does not return here: its message joins the errors, and the shared alert at
    // the end shows it.
    const auto parsed = InvoiceImport::parseFile(*path);
    InvoiceImportReport report;
    QStringList errors;
    if (parsed) {
        Store* store = Store::shared();
        store->change([&](AppData& data) { report = InvoiceImport::apply(data, parsed.value()); },
                      Store::Scope::WholeCollections);
        // A file that parsed may still carry errors of its own; the invoices that were read are
        // added all the same.
        errors = parsed.value().errors;
        // Written at once rather than left to the delayed save, so the closing alert reports
        // invoices as added only after the data file has them.
        if (!store->writeNow()) {
            // Not added while they are not in the data file: the alert tells what stops them.
            QString text = QStringLiteral("Не удалось сохранить данные: ") + store->saveError() +
                           QStringLiteral("\nСчета из файла есть только в программе; она снова попробует "
                                          "сохранить их при следующем изменении и при выходе.");
            if (!errors.isEmpty()) {
                text += QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
            }
            Dialogs::current().showMessage(m_mainWindow.get(),
                                           {QMessageBox::Warning, kImportFailed, kImportFailed, text});
            return;
        }
    } else {
        errors.append(parsed.error().message);
    }
    // One error is enough for the failure title: with five invoices added and one error, the alert
    // says the import ended with errors and still lists the five.
    const QString title = errors.isEmpty() ? QStringLiteral("Импорт счетов") : kImportFailed;
    Dialogs::current().showMessage(
        m_mainWindow.get(), {QMessageBox::Information, title, title, invoiceImportText(report, errors)});
}
