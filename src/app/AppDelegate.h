#pragma once

#include "model/Settings.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <memory>

class InvoiceEditorWindowController;
class MainSplitViewController;
class MainWindow;
class QMenuBar;
class QWidget;

// The window application: starts the store, the theme, the menu and the main window, carries the
// application's own menu commands and saves the store when the application quits.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // The delegate of the running window application; null when there is none.
    static AppDelegate* shared();

    // The store, the theme, the menu, the main window, then automatic archiving.
    void applicationDidFinishLaunching();
    // Saves what is still waiting for the delayed save, and the main window's frame.
    void applicationWillTerminate();

    // Kept after the main window has been closed; null before the launch.
    MainWindow* mainWindow() const { return m_mainWindow.get(); }
    MainSplitViewController* split() const;
    // The window for a sheet asked for from `screen`: its own window while shown, else the main
    // window while shown; null otherwise, as a sheet over a hidden window would stay hidden.
    static QWidget* sheetWindow(QWidget* screen);

    static void applyTheme(ThemeMode mode);

    // The editor registry: at most one editor window per invoice id. An open editor is brought to
    // the front (its isNew stays as it was); otherwise a new one opens.
    void openEditor(const QUuid& invoiceID, bool isNew);
    // Null when no editor of that invoice is open.
    InvoiceEditorWindowController* editorWindow(const QUuid& invoiceID) const;
    // Closes every editor without any question; nothing is reverted or removed.
    void closeAllEditors();
    // The e-mail sheet of the invoice as a window of its own; nothing when the invoice is not stored.
    void presentEmailSheet(const QUuid& invoiceID);

    // Menu commands.
    void newInvoice();
    void openSettings();
    void showAbout();
    void showAct();
    void importPartners();
    void importInvoices();

    // The about alert's informative text, naming the data folder in use.
    static QString aboutText();

private:
    void buildMenu();
    void buildWindow();

    std::unique_ptr<QMenuBar> m_menuBar;
    std::unique_ptr<MainWindow> m_mainWindow;
    QHash<QUuid, InvoiceEditorWindowController*> m_editorControllers;
};
