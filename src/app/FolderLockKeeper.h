#pragma once

#include "app/ModelessAlert.h"

#include <QObject>
#include <QTimer>

#include <functional>

class DataFolderLock;
class QWidget;

// Keeps the window's hold on its data folder: once a second the lock is taken again when it is not the
// window's (its file removed, or none could be made on a full disk). While no lock file can be made, an
// alert over the window says why; it closes once the lock is taken.
class FolderLockKeeper : public QObject {
    Q_OBJECT
public:
    // `over`: the window the alert belongs to; null or hidden: an alert of its own.
    FolderLockKeeper(DataFolderLock& lock, std::function<QWidget*()> over);

    // Tries at once, then once a second.
    void start();
    // Called after each try that finds the folder held.
    void whenHeld(std::function<void()> held) { m_held = std::move(held); }
    // Null while the folder is held or after the user closed the alert.
    QMessageBox* alert() const { return m_alert.alert(); }

private:
    void keep();
    void tell(const QString& reason);

    DataFolderLock& m_lock;
    std::function<QWidget*()> m_over;
    std::function<void()> m_held;
    QTimer m_timer;
    ModelessAlert m_alert;
    // The user was told since the lock was last held: an alert closed by the user is not shown again.
    bool m_told = false;
};
