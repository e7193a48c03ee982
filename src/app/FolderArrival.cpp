#include "app/FolderArrival.h"

#include "kit/QtDialogs.h"
#include "kit/UI.h"
#include "model/Store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kDataFile = QStringLiteral("data.json");

bool isPresent(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// «data-unsaved-<date and time>.json», or with a count after it where that name is taken.
QString unusedCopyName(const QDir& folder) {
    const QString stem = QStringLiteral("data-unsaved-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString name = stem + QStringLiteral(".json");
    for (int count = 2; isPresent(folder.filePath(name)); ++count) {
        name = stem + QStringLiteral("-%1.json").arg(count);
    }
    return name;
}

} // namespace

FolderArrival::FolderArrival(Store& store, std::function<QWidget*()> over)
    : m_store(store)
    , m_over(std::move(over)) {}

FolderArrival::~FolderArrival() {
    delete m_alert;
}

void FolderArrival::check() {
    // One without data.json takes the window's data.
    m_store.adoptFolder();
    if (m_store.holdsFolderRead()) {
        return;
    }
    const QDir folder(m_store.folder());
    const QString dataFile = folder.filePath(kDataFile);
    if (!m_store.changedSinceLoad()) {
        m_store.reload();
        return;
    }
    const QString name = unusedCopyName(folder);
    const QString copy = folder.filePath(name);
    if (const std::optional<QString> failure = m_store.writeCopy(name)) {
        if (!m_toldFailure) {
            m_toldFailure = true;
            tell(QStringLiteral("Папка данных появилась, но изменения окна сохранить не удалось"),
                 QStringLiteral(
                     "Папка данных «%1» появилась после запуска, и в ней уже есть «%2». Изменения, "
                     "сделанные в окне, не удалось записать в «%3»: %4. Окно держит их и не пишет в "
                     "папку; «%2» не изменён.")
                     .arg(folder.path(), dataFile, copy, *failure));
        }
        return;
    }
    m_toldFailure = false;
    m_store.reload();
    tell(QStringLiteral("Папка данных появилась после запуска"),
         QStringLiteral("Изменения, сделанные в окне до того, как папка данных стала доступна, сохранены в "
                        "файле «%1». Окно открыло данные из «%2»; этот файл не изменён.")
             .arg(copy, dataFile));
}

// Without a modal loop: the window goes on holding its folder and listening meanwhile.
void FolderArrival::tell(const QString& title, const QString& text) {
    delete m_alert;
    QWidget* over = m_over ? m_over() : nullptr;
    m_alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok,
                              over && over->isVisible() ? over : nullptr);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert->setWindowModality(Qt::NonModal);
    QtDialogs::dress(*m_alert);
    m_alert->show();
    UI::activate(m_alert);
}
