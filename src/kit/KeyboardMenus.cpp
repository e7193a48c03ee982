#include "kit/KeyboardMenus.h"

#include "kit/ApplicationFilter.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace KeyboardMenus {

namespace {

// A menu whose mnemonics are given here: its entries' texts may change between openings.
constexpr char kAssignedProperty[] = "zarnikAssignedMnemonics";

// Where the text's mnemonic marker stands; -1 without one ("&&" is a plain "&").
qsizetype markerAt(const QString& text) {
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (text.at(at) == u'&') {
            if (text.at(at + 1) != u'&') {
                return at;
            }
            ++at;
        }
    }
    return -1;
}

QString withoutMarker(QString text) {
    const qsizetype at = markerAt(text);
    return at < 0 ? text : text.remove(at, 1);
}

// The place of the letter to mark: the first free one that starts a word, else the first free one.
qsizetype letterFor(const QString& text, const QSet<QChar>& taken) {
    qsizetype anyFree = -1;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (!c.isLetter() || taken.contains(c.toLower())) {
            continue;
        }
        if (at == 0 || !text.at(at - 1).isLetterOrNumber()) {
            return at;
        }
        if (anyFree < 0) {
            anyFree = at;
        }
    }
    return anyFree;
}

void makeFirstCurrent(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            menu->setActiveAction(action);
            return;
        }
    }
}

// Qt keeps one reader's interface per action, made for the first menu that showed it: a menu made
// anew for each opening (a widget's own actions) would tell its entries through the interfaces of a
// menu gone, which readers are never told of. They are made again for the menu shown.
void forgetOtherMenusEntries(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(action);
        QAccessibleInterface* owner = entry && entry->isValid() ? entry->parent() : nullptr;
        if (entry && (!owner || owner->object() != menu)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(entry));
        }
    }
}

class Watcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu) {
            noteContextMenu();
        } else if (event->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(watched)) {
                menuShown(menu);
            }
        }
        return false;
    }

private:
    void noteContextMenu() {
        if (m_contextMenu) {
            return;
        }
        // The menu it asks for opens while the event is handled.
        m_contextMenu = true;
        QTimer::singleShot(0, this, [this] { m_contextMenu = false; });
    }

    void menuShown(QMenu* menu) {
        assignMnemonics(menu);
        forgetOtherMenusEntries(menu);
        if (!m_contextMenu) {
            return;
        }
        m_contextMenu = false;
        // After the menu has set itself up for showing, which leaves no entry current.
        QTimer::singleShot(0, menu, [menu = QPointer<QMenu>(menu)] {
            if (menu && menu->isVisible() && !menu->activeAction()) {
                makeFirstCurrent(menu);
            }
        });
    }

    bool m_contextMenu = false;
};

} // namespace

void install() {
    ApplicationFilter::installOnce<Watcher>();
}

void assignMnemonics(QMenu* menu) {
    const QList<QAction*> actions = menu->actions();
    if (!menu->property(kAssignedProperty).toBool()) {
        for (const QAction* action : actions) {
            if (markerAt(action->text()) >= 0) {
                return;
            }
        }
        menu->setProperty(kAssignedProperty, true);
    }
    QSet<QChar> taken;
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            continue;
        }
        QString text = withoutMarker(action->text());
        const qsizetype at = action->isVisible() ? letterFor(text, taken) : -1;
        if (at >= 0) {
            taken.insert(text.at(at).toLower());
            text.insert(at, u'&');
        }
        if (text != action->text()) {
            action->setText(text);
        }
    }
}

} // namespace KeyboardMenus
