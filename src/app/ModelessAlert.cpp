#include "app/ModelessAlert.h"

#include "kit/QtDialogs.h"
#include "kit/UI.h"

#include <QCoreApplication>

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
    alert->show();
    UI::activate(alert);
    return alert;
}

void ModelessAlert::close() {
    if (QMessageBox* alert = m_alert) {
        m_alert.clear();
        alert->close();
        // Its deferred deletion runs now: no event loop may turn again before the application ends.
        QCoreApplication::sendPostedEvents(alert, QEvent::DeferredDelete);
    }
}
