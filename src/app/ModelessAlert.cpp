#include "app/ModelessAlert.h"

#include "kit/KeysOnHold.h"
#include "kit/QtDialogs.h"
#include "kit/UI.h"

#include <QApplication>

ModelessAlert::~ModelessAlert() {
    close();
}

QMessageBox* ModelessAlert::tell(QWidget* over, const QString& title, const QString& text,
                                 const QString& informative) {
    close();
    auto* alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok,
                                  over && over->isVisible() ? over : nullptr);
    if (!informative.isEmpty()) {
        alert->setInformativeText(informative);
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::NonModal);
    QtDialogs::dress(*alert);
    m_alert = alert;
    // Windows held out of the focus for it take it again should it close before it gets the focus.
    QObject::connect(alert, &QObject::destroyed, qApp, [] { KeysOnHold::release(); });
    alert->show();
    UI::activate(alert);
    return alert;
}

void ModelessAlert::close() {
    if (QMessageBox* alert = m_alert) {
        m_alert.clear();
        // Replaced, it lets no window in that was held for the next one.
        QObject::disconnect(alert, &QObject::destroyed, qApp, nullptr);
        alert->close();
        // Its deferred deletion runs now: no event loop may turn again before the application ends.
        QCoreApplication::sendPostedEvents(alert, QEvent::DeferredDelete);
    }
}
