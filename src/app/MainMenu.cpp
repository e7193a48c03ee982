#include "app/MainMenu.h"

#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace MainMenu {

namespace {

// The menu bar sits in the main window, but its shortcuts serve every window of the application
// (an invoice editor in front included); a modal sheet still blocks them.
QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key = {}) {
    QAction* action = menu->addAction(title);
    action->setShortcut(key);
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

// The edit commands act on the focused widget when it has the slot (line edits, text edits).
void sendToFocus(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

void addEditItem(QMenu* menu, const QString& title, const QKeySequence& key, const char* slot) {
    QObject::connect(addItem(menu, title, key), &QAction::triggered, menu, [slot] { sendToFocus(slot); });
}

void buildFileMenu(QMenu* menu, AppDelegate& delegate) {
    QObject::connect(addItem(menu, QStringLiteral("Новый счёт"), QKeySequence(Qt::CTRL | Qt::Key_N)),
                     &QAction::triggered, &delegate, &AppDelegate::newInvoice);
    QObject::connect(
        addItem(menu, QStringLiteral("Акт сверки…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)),
        &QAction::triggered, &delegate, &AppDelegate::showAct);
    QObject::connect(
        addItem(menu, QStringLiteral("Импорт контрагентов…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)),
        &QAction::triggered, &delegate, &AppDelegate::importPartners);
    QObject::connect(addItem(menu, QStringLiteral("Импорт счетов (Кельвара)…"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)),
                     &QAction::triggered, &delegate, &AppDelegate::importInvoices);
    menu->addSeparator();
    QAction* settings = addItem(menu, QStringLiteral("Настройки…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    QObject::connect(settings, &QAction::triggered, &delegate, &AppDelegate::openSettings);
    menu->addSeparator();
    QObject::connect(addItem(menu, QStringLiteral("Закрыть окно"), QKeySequence(Qt::CTRL | Qt::Key_W)),
                     &QAction::triggered, menu, [] {
                         if (QWidget* window = QApplication::activeWindow()) {
                             window->close();
                         }
                     });
    menu->addSeparator();
    QAction* quit = addItem(menu, QStringLiteral("Завершить Зарник"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, menu, [] { QCoreApplication::quit(); });
}

void buildEditMenu(QMenu* menu) {
    addEditItem(menu, QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    addEditItem(menu, QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    menu->addSeparator();
    addEditItem(menu, QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    addEditItem(menu, QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    addEditItem(menu, QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    addEditItem(menu, QStringLiteral("Всё выделить"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
}

bool isListedWindow(const QWidget* widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && !widget->windowTitle().isEmpty() &&
           (type == Qt::Window || type == Qt::Dialog);
}

// After its own items the menu lists the open windows; the active one is ticked.
void listWindows(QMenu* menu, QAction* listStart) {
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = items.indexOf(listStart) + 1; i < items.size(); ++i) {
        menu->removeAction(items.at(i));
        items.at(i)->deleteLater();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!isListedWindow(window)) {
            continue;
        }
        QAction* entry = menu->addAction(window->windowTitle());
        entry->setCheckable(true);
        entry->setChecked(window == QApplication::activeWindow());
        QObject::connect(entry, &QAction::triggered, window, [window] {
            window->showNormal();
            window->raise();
            window->activateWindow();
        });
    }
}

void buildWindowMenu(QMenu* menu) {
    QObject::connect(addItem(menu, QStringLiteral("Свернуть"), QKeySequence(Qt::CTRL | Qt::Key_M)),
                     &QAction::triggered, menu, [] {
                         if (QWidget* window = QApplication::activeWindow()) {
                             window->showMinimized();
                         }
                     });
    QObject::connect(addItem(menu, QStringLiteral("Увеличить")), &QAction::triggered, menu, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->isMaximized() ? window->showNormal() : window->showMaximized();
        }
    });
    QAction* listStart = menu->addSeparator();
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, listStart] { listWindows(menu, listStart); });
}

void buildHelpMenu(QMenu* menu, AppDelegate& delegate) {
    QAction* about = addItem(menu, QStringLiteral("О Зарнике"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, &delegate, &AppDelegate::showAbout);
}

} // namespace

QMenuBar* build(AppDelegate& delegate) {
    auto* bar = new QMenuBar;
    buildFileMenu(bar->addMenu(QStringLiteral("Файл")), delegate);
    buildEditMenu(bar->addMenu(QStringLiteral("Правка")));
    buildWindowMenu(bar->addMenu(QStringLiteral("Окно")));
    buildHelpMenu(bar->addMenu(QStringLiteral("Справка")), delegate);
    return bar;
}

} // namespace MainMenu
