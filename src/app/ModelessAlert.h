#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

// A warning that does not hold the window up: no modal loop, so the window goes on holding its folder
// and listening meanwhile. The alert is Qt's own (it deletes itself once closed); one still open when
// its teller ends goes with it.
class ModelessAlert {
public:
    ModelessAlert() = default;
    ~ModelessAlert();
    ModelessAlert(const ModelessAlert&) = delete;
    ModelessAlert& operator=(const ModelessAlert&) = delete;

    // A new alert in place of the one open, over `over` while it is shown, else a window of its own.
    QMessageBox* tell(QWidget* over, const QString& title, const QString& text,
                      const QString& informative = QString());
    // The alert, while it is open.
    QMessageBox* alert() const { return m_alert; }
    void close();

private:
    QPointer<QMessageBox> m_alert;
};
