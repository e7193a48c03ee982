#pragma once

// The accessibility events the program sends while a journal is kept, as the platform's bridge
// takes them: each with the texts its object had then, which is what a reader is told. Qt sends none
// unless the platform's accessibility is on, which the offscreen platform leaves off: the journal
// turns it on. (Needs Qt6::GuiPrivate.)

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <iterator>
#include <optional>

class AccessibleEvents {
public:
    struct Heard {
        QAccessible::Event type;
        QPointer<QObject> object; // the widget the event's object belongs to
        QAccessible::Role role;
        QString name;
        QString description;
        QVariant value;
        bool valid;      // a reader can read it: the bus passes over an object that is not
        QObject* parent; // the object of its parent
    };

    AccessibleEvents() {
        s_current = this;
        QAccessible::installUpdateHandler(&take);
        platform()->setActive(true);
    }
    ~AccessibleEvents() {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        s_current = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    void forget() { m_heard.clear(); }
    const QList<Heard>& heard() const { return m_heard; }
    // The events of this type.
    QList<Heard> of(QAccessible::Event type) const {
        QList<Heard> found;
        std::copy_if(m_heard.begin(), m_heard.end(), std::back_inserter(found),
                     [type](const Heard& h) { return h.type == type; });
        return found;
    }
    // Whether an event of the type told the name (from an object of the role, when given).
    bool told(QAccessible::Event type, const QString& name,
              std::optional<QAccessible::Role> role = {}) const {
        return std::any_of(m_heard.begin(), m_heard.end(), [&](const Heard& h) {
            return h.type == type && h.name == name && (!role || h.role == *role);
        });
    }

private:
    static QPlatformAccessibility* platform() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    static void take(QAccessibleEvent* event) {
        if (!s_current) {
            return;
        }
        QAccessibleInterface* iface = event->accessibleInterface();
        if (!iface) {
            s_current->m_heard.append(
                {event->type(), event->object(), QAccessible::NoRole, {}, {}, {}, false, nullptr});
            return;
        }
        QAccessibleValueInterface* value = iface->valueInterface();
        QAccessibleInterface* parent = iface->isValid() ? iface->parent() : nullptr;
        s_current->m_heard.append({event->type(), event->object(), iface->role(),
                                   iface->text(QAccessible::Name), iface->text(QAccessible::Description),
                                   value ? value->currentValue() : QVariant(), iface->isValid(),
                                   parent ? parent->object() : nullptr});
    }

    static inline AccessibleEvents* s_current = nullptr;
    QList<Heard> m_heard;
};
