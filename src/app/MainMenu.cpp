#include "app/MainMenu.h"

#include "app/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace MainMenu {

namespace {

// The menu bar sits in the main window, which a sheet blocks (and which may be closed); so every
// other window carries the shortcut actions too, and they serve each window no modal dialog blocks.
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

// The sheets open in any window (window-modal dialogs), latest first.
QList<QDialog*> openSheets() {
    QList<QDialog*> sheets;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowModality() == Qt::WindowModal) {
            sheets.prepend(dialog);
        }
    }
    return sheets;
}

// Each open sheet closes as its own close rule says first; one that stays open keeps the program.
void quitAfterSheets() {
    for (QDialog* sheet : openSheets()) {
        if (!sheet->close() || sheet->isVisible()) {
            return;
        }
    }
    QCoreApplication::quit();
}

void buildFileMenu(QMenu* menu, AppDelegate& delegate) {
    QObject::connect(addItem(menu, QStringLiteral("&Новый счёт"), QKeySequence(Qt::CTRL | Qt::Key_N)),
                     &QAction::triggered, &delegate, &AppDelegate::newInvoice);
    QObject::connect(
        addItem(menu, QStringLiteral("&Акт сверки…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)),
        &QAction::triggered, &delegate, &AppDelegate::showAct);
    QObject::connect(addItem(menu, QStringLiteral("Импорт &контрагентов…"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)),
                     &QAction::triggered, &delegate, &AppDelegate::importPartners);
    QObject::connect(addItem(menu, QStringLiteral("Импорт &счетов (Кельвара)…"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J)),
                     &QAction::triggered, &delegate, &AppDelegate::importInvoices);
    menu->addSeparator();
    QAction* settings = addItem(menu, QStringLiteral("Настро&йки…"), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    QObject::connect(settings, &QAction::triggered, &delegate, &AppDelegate::openSettings);
    menu->addSeparator();
    QAction* close = addItem(menu, QStringLiteral("&Закрыть окно"), QKeySequence(Qt::CTRL | Qt::Key_W));
    // Each window's own: a sheet's Ctrl+W (its own shortcut) would otherwise be ambiguous, and do
    // nothing, while a window the sheet does not block is shown.
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, menu, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->close();
        }
    });
    menu->addSeparator();
    QAction* quit = addItem(menu, QStringLiteral("За&вершить Зарник"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, menu, [] { quitAfterSheets(); });
}

void buildEditMenu(QMenu* menu) {
    addEditItem(menu, QStringLiteral("&Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    addEditItem(menu, QStringLiteral("&Повторить"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    menu->addSeparator();
    addEditItem(menu, QStringLiteral("Вы&резать"), QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    addEditItem(menu, QStringLiteral("&Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    addEditItem(menu, QStringLiteral("Вст&авить"), QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    addEditItem(menu, QStringLiteral("Всё &выделить"), QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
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
        QAction* entry = menu->addAction(QString(window->windowTitle()).replace(u'&', QStringLiteral("&&")));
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
    QObject::connect(addItem(menu, QStringLiteral("&Свернуть"), QKeySequence(Qt::CTRL | Qt::Key_M)),
                     &QAction::triggered, menu, [] {
                         if (QWidget* window = QApplication::activeWindow()) {
                             window->showMinimized();
                         }
                     });
    QObject::connect(addItem(menu, QStringLiteral("&Увеличить")), &QAction::triggered, menu, [] {
        if (QWidget* window = QApplication::activeWindow()) {
            window->isMaximized() ? window->showNormal() : window->showMaximized();
        }
    });
    QAction* listStart = menu->addSeparator();
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, listStart] { listWindows(menu, listStart); });
}

void buildHelpMenu(QMenu* menu, AppDelegate& delegate) {
    QAction* about = addItem(menu, QStringLiteral("&О Зарнике"));
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, &delegate, &AppDelegate::showAbout);
}

// Gives every window the menu's shortcut actions as it is shown, except the dialogs that block the
// whole program (alerts, file dialogs) and pop-ups; the bar's own window gets F10, which opens the
// first menu as on the other desktops.
class ShortcutCarrier : public QObject {
public:
    explicit ShortcutCarrier(QMenuBar* bar)
        : QObject(bar)
        , m_bar(bar)
        , m_openBar(new QAction(bar)) {
        for (QAction* top : bar->actions()) {
            for (QAction* item : top->menu() ? top->menu()->actions() : QList<QAction*>()) {
                if (!item->shortcut().isEmpty()) {
                    m_actions.append(item);
                }
            }
        }
        m_openBar->setShortcut(QKeySequence(Qt::Key_F10));
        connect(m_openBar, &QAction::triggered, bar, [bar] {
            if (!bar->actions().isEmpty()) {
                bar->setActiveAction(bar->actions().first());
            }
        });
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                carry(widget);
            }
        }
        return false;
    }

private:
    void carry(QWidget* window) {
        if (window == m_bar->window()) {
            window->addAction(m_openBar);
            return;
        }
        const Qt::WindowType type = window->windowType();
        if ((type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet) ||
            window->windowModality() == Qt::ApplicationModal) {
            return;
        }
        // A key the window has a shortcut of its own for (a sheet's Ctrl+W) stays the window's.
        QList<QKeySequence> own;
        for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
            own.append(shortcut->keys());
        }
        const QList<QAction*> carried = window->actions();
        for (QAction* action : m_actions) {
            if (!carried.contains(action) && !own.contains(action->shortcut())) {
                window->addAction(action);
            }
        }
    }

    QMenuBar* m_bar;
    QAction* m_openBar;
    QList<QAction*> m_actions;
};

} // namespace

QMenuBar* build(AppDelegate& delegate) {
    auto* bar = new QMenuBar;
    buildFileMenu(bar->addMenu(QStringLiteral("&Файл")), delegate);
    buildEditMenu(bar->addMenu(QStringLiteral("&Правка")));
    buildWindowMenu(bar->addMenu(QStringLiteral("&Окно")));
    buildHelpMenu(bar->addMenu(QStringLiteral("&Справка")), delegate);
    new ShortcutCarrier(bar);
    return bar;
}

} // namespace MainMenu
