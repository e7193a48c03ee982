#include "app/AppDelegate.h"

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setWindowTitle(QStringLiteral("Зарник — книга продаж и взаиморасчётов"));
    m_mainWindow->resize(1100, 700);
    m_mainWindow->show();
}
