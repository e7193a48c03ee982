#include "kit/Accessibility.h"

#include "kit/AccessibleDateField.h"
#include "kit/AccessibleViews.h"

#include <QAbstractItemView>
#include <QAccessibleApplication>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace Accessibility {

namespace {

constexpr char kTabsProperty[] = "zarnikPageTabs";
constexpr char kStatusProperty[] = "zarnikStatusLine";
constexpr char kErrorProperty[] = "zarnikStatusError";

QString withoutMnemonic(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")))
        .replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// Qt's application leaves pop-up windows out of its children.
class Application : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(popups().size()); }

    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        const QList<QObject*> shown = popups();
        return index - windows < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown.at(index - windows))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const int window = QAccessibleApplication::indexOfChild(child);
        if (window >= 0 || !child) {
            return window;
        }
        const qsizetype popup = popups().indexOf(child->object());
        return popup < 0 ? -1 : QAccessibleApplication::childCount() + int(popup);
    }

private:
    static QList<QObject*> popups() {
        QList<QObject*> shown;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() != Qt::Popup || !window->isVisible()) {
                continue;
            }
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object()) {
                shown.append(root->object());
            }
        }
        return shown;
    }
};

// A read-only text over a value that changes as a whole: the selected entry of a drop-down list.
class ValueText : public QAccessibleTextInterface {
public:
    virtual QString value() const = 0;

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return value().mid(start, end - start); }
    int characterCount() const override { return int(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// Qt's own interface names a list by its current entry on Linux, so a reader hears «20%» for the VAT list;
// here the name is the list's label (its accessible name or a label's buddy) and the entry its value.
class ComboBox : public QAccessibleWidget, public ValueText {
public:
    explicit ComboBox(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && !box()->isEditable()) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) {
            return QAccessible::queryAccessibleInterface(box()->view());
        }
        return index == 1 && box()->isEditable() ? QAccessible::queryAccessibleInterface(box()->lineEdit())
                                                 : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) {
            return -1;
        }
        if (child->object() == box()->view()) {
            return 0;
        }
        return box()->isEditable() && child->object() == box()->lineEdit() ? 1 : -1;
    }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Value) {
            return value();
        }
        const QString own = QAccessibleWidget::text(type);
        return type == QAccessible::Name && own.isEmpty() ? value() : own;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            return;
        }
        if (box()->view()->isVisible()) {
            box()->hidePopup();
        } else {
            box()->showPopup();
        }
    }

    QString value() const override {
        return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// A button of a tool bar shown as tabs.
class PageTab : public QAccessibleWidget {
public:
    explicit PageTab(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PageTab) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isChecked();
        return state;
    }
    QString text(QAccessible::Text type) const override {
        const QString own = QAccessibleWidget::text(type);
        const QString name = withoutMnemonic(button()->text());
        if (type == QAccessible::Name && own.isEmpty()) {
            return name;
        }
        // The tool tip a tool bar gives its buttons repeats the title: a reader would say it twice.
        return type == QAccessible::Description && own == name ? QString() : own;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            button()->click();
        }
    }

private:
    QToolButton* button() const { return static_cast<QToolButton*>(widget()); }
};

// Its children are only its tabs, so a tab's place reads "1 of 5".
class PageTabList : public QAccessibleWidget {
public:
    explicit PageTabList(QToolBar* toolbar)
        : QAccessibleWidget(toolbar, QAccessible::PageTabList) {}

    int childCount() const override { return int(tabs().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> all = tabs();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all.at(index))
                                                : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? int(tabs().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> tabs() const {
        auto* toolbar = static_cast<QToolBar*>(widget());
        QList<QWidget*> found;
        for (QAction* action : toolbar->actions()) {
            if (QWidget* button = toolbar->widgetForAction(action); button && action->isCheckable()) {
                found.append(button);
            }
        }
        return found;
    }
};

// A status or error line, named by what it says.
class StatusLine : public QAccessibleWidget {
public:
    explicit StatusLine(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}

    QAccessible::Role role() const override {
        return isError() ? QAccessible::AlertMessage : QAccessible::StatusBar;
    }
    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) {
            const QString own = QAccessibleWidget::text(type);
            return own.isEmpty() ? static_cast<QLabel*>(widget())->text() : own;
        }
        const QString own = QAccessibleWidget::text(type);
        if (type == QAccessible::Description && isError()) {
            return own.isEmpty() ? QStringLiteral("Ошибка") : own + QStringLiteral(", ошибка");
        }
        return own;
    }

private:
    bool isError() const { return widget()->property(kErrorProperty).toBool(); }
};

// The viewport of a multi-line field passes the keyboard focus to the field, and Qt reports it focused
// as well: an unnamed "filler" a reader would land on. The field alone is focused; its viewport is
// named after it.
class Viewport : public QAccessibleWidget {
public:
    explicit Viewport(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        state.focusable = false;
        return state;
    }
    QString text(QAccessible::Text type) const override {
        const QString own = QAccessibleWidget::text(type);
        return type == QAccessible::Name && own.isEmpty() ? widget()->parentWidget()->accessibleName() : own;
    }
};

bool isTextViewport(QWidget* widget) {
    auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
    return area && area->viewport() == widget &&
           (qobject_cast<QPlainTextEdit*>(area) || qobject_cast<QTextEdit*>(area));
}

// An interface made before the widget was marked (by an event it sent) is made again when next asked.
void remake(QObject* object) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

bool isTabOfStrip(QWidget* widget) {
    auto* button = qobject_cast<QToolButton*>(widget);
    auto* toolbar = button ? qobject_cast<QToolBar*>(button->parentWidget()) : nullptr;
    return toolbar && toolbar->property(kTabsProperty).toBool() && button->defaultAction() &&
           button->defaultAction()->isCheckable();
}

// The object whose interface Qt's own factory is making for one of ours to pass through.
QObject* g_askedOfQt = nullptr;

// Qt's own interface of the object: this factory stands aside while Qt's cache makes and keeps it.
QAccessibleInterface* qtsOwn(QObject* object) {
    QObject* const before = std::exchange(g_askedOfQt, object);
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(object);
    g_askedOfQt = before;
    return own;
}

// Asked for each class of an object, the most derived first: a window of a class of its own reaches
// "QWidget" only when nothing (QDialog, QMainWindow, QMenu …) answered before.
QAccessibleInterface* make(const QString& className, QObject* object) {
    if (className == QLatin1String("QApplication") && object == qApp) {
        return new Application;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || object == g_askedOfQt) {
        return nullptr;
    }
    // Asked first with the most derived class's name: decide then for the marked widgets.
    if (className == QLatin1String(object->metaObject()->className())) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->property(kStatusProperty).toBool()) {
            return new StatusLine(label);
        }
        if (auto* toolbar = qobject_cast<QToolBar*>(widget);
            toolbar && toolbar->property(kTabsProperty).toBool()) {
            return new PageTabList(toolbar);
        }
        if (isTabOfStrip(widget)) {
            return new PageTab(static_cast<QToolButton*>(widget));
        }
    }
    if (className == QLatin1String("QComboBox")) {
        return new ComboBox(static_cast<QComboBox*>(widget));
    }
    // Qt's lists and tables (by whichever of their classes Qt answers for), not its trees or headers.
    if ((className == QLatin1String("QTableView") || className == QLatin1String("QListView") ||
         className == QLatin1String("QAbstractItemView")) &&
        (qobject_cast<QTableView*>(widget) || qobject_cast<QListView*>(widget))) {
        QAccessibleInterface* own = qtsOwn(widget);
        return own ? AccessibleViews::view(static_cast<QAbstractItemView*>(widget), own) : nullptr;
    }
    if (className == QLatin1String("QTabBar")) {
        QAccessibleInterface* own = qtsOwn(widget);
        return own ? AccessibleViews::tabBar(static_cast<QTabBar*>(widget), own) : nullptr;
    }
    if (className == QLatin1String("QDateTimeEdit")) {
        return AccessibleDateField::make(static_cast<QDateTimeEdit*>(widget));
    }
    if (className == QLatin1String("QWidget") && isTextViewport(widget)) {
        return new Viewport(widget);
    }
    if (className == QLatin1String("QWidget") && widget && widget->windowType() == Qt::Window &&
        !widget->parentWidget()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void install() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(make);
    }
}

void showAsTabs(QToolBar* toolbar) {
    toolbar->setProperty(kTabsProperty, true);
    remake(toolbar);
    const auto follow = [toolbar](QAction* action) {
        if (QWidget* button = toolbar->widgetForAction(action)) {
            remake(button);
        }
        QObject::connect(action, &QAction::toggled, toolbar, [toolbar, action] {
            if (QWidget* button = toolbar->widgetForAction(action)) {
                QAccessibleEvent event(button, QAccessible::Selection);
                QAccessible::updateAccessibility(&event);
            }
        });
    };
    for (QAction* action : toolbar->actions()) {
        follow(action);
    }
}

void announceChanges(QLabel* line) {
    line->setProperty(kStatusProperty, true);
    remake(line);
}

void clearFocus(QWidget* window) {
    // The window itself holds the focus a moment: the widget loses it as to any other, and the window
    // is what Qt then tells as it clears.
    window->setFocus(Qt::OtherFocusReason);
    window->clearFocus();
}

void setError(QLabel* line, bool error) {
    if (line->property(kErrorProperty).toBool() == error) {
        return;
    }
    line->setProperty(kErrorProperty, error);
    QAccessibleEvent event(line, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace Accessibility
