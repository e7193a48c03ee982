#include "kit/Accessibility.h"

#include <QAccessibleApplication>
#include <QAccessibleWidget>
#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace Accessibility {

namespace {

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

// Asked for each class of an object, the most derived first: a window of a class of its own reaches
// "QWidget" only when nothing (QDialog, QMainWindow, QMenu …) answered before.
QAccessibleInterface* make(const QString& className, QObject* object) {
    if (className == QLatin1String("QApplication") && object == qApp) {
        return new Application;
    }
    auto* widget = qobject_cast<QWidget*>(object);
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

} // namespace Accessibility
