#pragma once

// The accessibility events the program sends while a journal is kept, as the platform's bridge
// takes them: each with the name its object had then, which is what a reader is told. Qt sends none
// unless the platform's accessibility is on, which the offscreen platform leaves off: the journal
// turns it on. (Needs Qt6::GuiPrivate.)

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <optional>

class AccessibleEvents {
public:
    struct Heard {
        QAccessible::Event type;
        QPointer<QObject> object;
        QAccessible::Role role;
        QString name;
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
        s_current->m_heard.append({event->type(), event->object(),
                                   iface ? iface->role() : QAccessible::NoRole,
                                   iface ? iface->text(QAccessible::Name) : QString()});
    }

    static inline AccessibleEvents* s_current = nullptr;
    QList<Heard> m_heard;
};
