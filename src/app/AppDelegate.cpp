#include "app/AppDelegate.h"

#include "model/AutoBackup.h"
#include "model/Store.h"

#include <QApplication>
#include <QMessageBox>

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    Store::setShared(std::make_unique<Store>());

    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setWindowTitle(QStringLiteral("Зарник — книга продаж и взаиморасчётов"));
    m_mainWindow->resize(1100, 700);
    m_mainWindow->show();

    QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_mainWindow.get(),
                     [this] { applicationWillTerminate(); });
    AutoBackup::setFailureHandler([this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, m_mainWindow.get());
        box.setInformativeText(text);
        box.exec();
    });
    AutoBackup::start();
}

void AppDelegate::applicationWillTerminate() {
    if (Store* store = Store::shared()) {
        store->writeNow();
    }
}
