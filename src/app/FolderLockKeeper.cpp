/*
 * Retries the folder lock on a timer and turns each outcome into a callback or an alert. Success
 * closes the alert and runs the held callback; failure with a reason opens an alert or rewrites
 * the open one. The told flag lasts from the first alert to the next success.
 */
#include "app/FolderLockKeeper.h"

#include "model/DataFolderLock.h"

namespace {

constexpr int kKeepMs = 1000;

const QString kTitle = QStringLiteral("Не удалось занять папку данных");

} // namespace

FolderLockKeeper::FolderLockKeeper(DataFolderLock& lock, std::function<QWidget*()> over)
    : m_lock(lock)
    , m_over(std::move(over)) {
    connect(&m_timer, &QTimer::timeout, this, &FolderLockKeeper::keep);
}

void FolderLockKeeper::start() {
    keep();
    m_timer.start(kKeepMs);
}

void FolderLockKeeper::keep() {
    if (m_lock.keep()) {
        m_told = false;
        m_alert.close();
        if (m_held) {
            m_held();
        }
        return;
    }
    // Empty while another process holds the lock file for a moment: a command that refuses anyway.
    if (!m_lock.unavailableReason().isEmpty()) {
        tell(m_lock.unavailableReason());
    }
}

void FolderLockKeeper::tell(const QString& reason) {
    const QString text = kTitle + QStringLiteral(": ") + reason;
    // An open alert only gets the new reason as its text; replacing it would put up a new window
    // every second.
    if (QMessageBox* open = m_alert.alert()) {
        open->setText(text);
        return;
    }
    if (m_told) {
        return;
    }
    m_told = true;
    m_alert.tell(
        m_over ? m_over() : nullptr, kTitle, text,
        QStringLiteral("Зарник пробует снова каждую секунду. Пока папка не занята, команды командной "
                       "строки в неё не пишут; это сообщение закроется, когда папка будет занята."));
}
