#include "app/FolderLockKeeper.h"

#include "kit/QtDialogs.h"
#include "kit/UI.h"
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

FolderLockKeeper::~FolderLockKeeper() {
    delete m_alert;
}

void FolderLockKeeper::start() {
    keep();
    m_timer.start(kKeepMs);
}

void FolderLockKeeper::keep() {
    if (m_lock.keep()) {
        m_told = false;
        if (m_alert) {
            m_alert->close();
        }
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

// Without a modal loop: the window goes on listening for hand-offs and taking the lock meanwhile.
void FolderLockKeeper::tell(const QString& reason) {
    const QString text = kTitle + QStringLiteral(": ") + reason;
    if (m_alert) {
        m_alert->setText(text);
        return;
    }
    if (m_told) {
        return;
    }
    m_told = true;
    QWidget* over = m_over ? m_over() : nullptr;
    m_alert = new QMessageBox(QMessageBox::Warning, kTitle, text, QMessageBox::Ok,
                              over && over->isVisible() ? over : nullptr);
    m_alert->setInformativeText(
        QStringLiteral("Зарник пробует снова каждую секунду. Пока папка не занята, команды командной строки "
                       "в неё не пишут; это сообщение закроется, когда папка будет занята."));
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::NonModal);
    QtDialogs::dress(*m_alert);
    m_alert->show();
    UI::activate(m_alert);
}
