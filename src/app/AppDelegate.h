#pragma once

#include "app/invoices/InvoiceEditorWindowController.h"
#include "kit/Navigation.h"
#include "model/Settings.h"
#include "model/Store.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <memory>

class AppWindows;
class AutoBackupScheduler;
class MainSplitViewController;
class MainWindow;
class QMenuBar;
class QWidget;

// The window application: starts the store, the theme, the menu and the main window, carries the
// application's own menu commands and saves the store when the application quits. It is the
// navigation of every screen and sheet it makes, and it owns the store and every window: its end
// closes them all, then ends the store, before the application object goes.
class AppDelegate : public QObject, public Navigation {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // The delegate of the running window application; null when there is none.
    static AppDelegate* shared();

    // The store of the data folder, owned by the delegate and shared while it lives; loaded once (the
    // launch loads it when nobody did before).
    Store& loadStore();
    // The store, the theme, the menu, the main window, then automatic archiving.
    void applicationDidFinishLaunching();
    // Saves what is still waiting for the delayed save, and the main window's frame.
    void applicationWillTerminate();
    // Whether the application may quit now: closes every window (an editor's question may keep it
    // open), then saves. When that save fails with changes not in the data file, asks whether to try
    // again, to quit without saving or to stay; staying shows the main window again. Every request to
    // quit the launched application passes here first.
    bool mayQuit();

    // Kept after the main window has been closed; null before the launch.
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    MainSplitViewController* split() const;
    // The automatic archives of the store; null before the launch.
    AutoBackupScheduler* autoBackups() const { return m_autoBackups.get(); }
    QWidget* sheetWindow(QWidget* screen) const override;

    static void applyTheme(ThemeMode mode);

    // The editor registry: at most one editor window per invoice id. An open editor is brought to
    // the front (its isNew stays as it was); otherwise a new one opens.
    void openEditor(const QUuid& invoiceID, bool isNew) override;
    // Null when no editor of that invoice is open.
    InvoiceEditorWindowController* editorWindow(const QUuid& invoiceID) const override;
    void closeEditorWithoutAsking(const QUuid& invoiceID) override;
    // Closes every editor without any question; nothing is reverted or removed.
    void closeAllEditors() override;
    int openEditorCount() const { return int(m_editorControllers.size()); }
    // The e-mail sheet of the invoice as a window of its own; nothing when the invoice is not stored.
    void presentEmailSheet(const QUuid& invoiceID);

    // Menu commands.
    void newInvoice() override;
    void openSettings() override;
    void showAbout();
    void showAct();
    void importPartners();
    void importInvoices();

    // The main window's sections; nothing once there is no main window.
    void showInvoices(const QUuid& counterpartyId) override;
    void showInvoiceInList(const QUuid& invoiceId) override;
    void showWaybills() override;

    void openAct(QWidget* over, const std::optional<QUuid>& counterpartyId,
                 const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) override;
    void openTorg12(const QUuid& invoiceId, QWidget* over) override;
    void exportXlsx(QWidget* parent, const QList<QUuid>& invoiceIds, DocKind kind) override;

    // The about alert's informative text, naming the data folder in use.
    static QString aboutText();

private:
    void buildMenu();
    // The one alert of a failing save (the store tells of the first failure after a save that worked).
    void showSaveFailure(const QString& reason);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void buildWindow();
    // The main window takes the keys when no shown window of ours has them.
    void keysToTheMainWindow();

    // Ends after every window.
    SharedStore m_store;
    // Ends before the store it archives.
    std::unique_ptr<AutoBackupScheduler> m_autoBackups;
    // The windows without a parent window: settings, help and free sheets.
    std::unique_ptr<AppWindows> m_windows;
    std::unique_ptr<QMenuBar> m_menuBar;
    std::unique_ptr<MainWindow> m_mainWindow;
    QHash<QUuid, InvoiceEditorWindowController*> m_editorControllers;
    // The quit check let the application go: it saved, or the user chose to leave the changes.
    bool m_quitApproved = false;
    bool m_leaveUnsaved = false;
    // Inside mayQuit: a request to quit that its own question's window sets off waits for its answer.
    bool m_checkingQuit = false;
};
