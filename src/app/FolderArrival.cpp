#include "app/FolderArrival.h"

#include "model/FileIdentity.h"
#include "model/Store.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

const QString kDataFile = QStringLiteral("data.json");

constexpr int kSettleLookMs = 50;

// «data-unsaved-<date and time>.json», or with a count after it where that name is taken.
QString unusedCopyName(const QDir& folder) {
    const QString stem = QStringLiteral("data-unsaved-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString name = stem + QStringLiteral(".json");
    for (int count = 2; existsOrLinks(folder.filePath(name)); ++count) {
        name = stem + QStringLiteral("-%1.json").arg(count);
    }
    return name;
}

} // namespace

FolderArrival::FolderArrival(Store& store, std::function<QWidget*()> over, CloseEditors closeEditors)
    : m_store(store)
    , m_over(std::move(over))
    , m_closeEditors(std::move(closeEditors)) {}

void FolderArrival::check() {
    // One without data.json takes the window's data.
    m_store.adoptFolder();
    // Meanwhile nothing is saved over the file that arrived, nor copied aside as corrupt.
    if (m_store.lookForArrival() == Store::Arrival::Ready) {
        take();
    }
}

void FolderArrival::checkSettled(int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    m_store.adoptFolder();
    Store::Arrival arrival = m_store.lookForArrival();
    while (arrival == Store::Arrival::Changing && !deadline.hasExpired()) {
        QThread::msleep(kSettleLookMs);
        arrival = m_store.lookForArrival();
    }
    if (arrival == Store::Arrival::Ready) {
        take();
    }
}

QString FolderArrival::closeEditors(const QString& whereEditsWent) {
    const int closed = m_closeEditors ? m_closeEditors() : 0;
    if (closed == 0) {
        return QString();
    }
    return whereEditsWent.isEmpty()
               ? QStringLiteral("Открытые окна счетов закрыты: они показывали прежние данные, изменений в "
                                "них не было.")
               : QStringLiteral("Открытые окна счетов закрыты: они показывали прежние данные; всё, что в "
                                "них было введено, сохранено в файле «%1».")
                     .arg(whereEditsWent);
}

// How the file came: in a folder that appeared, into the folder, or in place of the file read.
QString FolderArrival::arrivalText(bool folderAppeared, const QString& dataFile) const {
    if (folderAppeared) {
        return QStringLiteral("Папка данных «%1» появилась после запуска, и в ней уже есть «%2».")
            .arg(m_store.folder(), dataFile);
    }
    if (!m_store.knewDataFile()) {
        return QStringLiteral("Файл «%1» появился в папке данных после запуска.").arg(dataFile);
    }
    return QStringLiteral("Файл «%1» сменился после того, как окно его прочитало или сохранило: его заменила "
                          "другая программа или другой компьютер.")
        .arg(dataFile);
}

void FolderArrival::take() {
    // A question or a sheet still open goes first: its answer may change the data, and the editor it
    // belongs to must not go under it. Saves stay refused meanwhile.
    if (QApplication::activeModalWidget()) {
        return;
    }
    const QDir folder(m_store.folder());
    const QString dataFile = folder.filePath(kDataFile);
    const bool folderAppeared = !m_store.holdsFolderRead();
    QWidget* over = m_over ? m_over() : nullptr;
    if (!m_store.changedSinceLoad()) {
        const QString closed = closeEditors(QString());
        m_store.reload();
        if (!closed.isEmpty()) {
            m_alert.tell(over, QStringLiteral("Данные окна сменились"),
                         QStringLiteral("Окно открыло данные из «%1».").arg(dataFile), closed);
        }
        return;
    }
    const QString what = arrivalText(folderAppeared, dataFile);
    const QString name = unusedCopyName(folder);
    const QString copy = folder.filePath(name);
    // Everything typed into an editor is in the store already: the copy holds it.
    if (const Result<Ok, QString> written = m_store.writeCopy(name); !written) {
        if (!m_toldFailure) {
            m_toldFailure = true;
            m_alert.tell(over, QStringLiteral("Данные появились, но изменения окна сохранить не удалось"),
                         what +
                             QStringLiteral(" Изменения, сделанные в окне, не удалось записать в «%1»: %2. "
                                            "Окно держит их и не пишет в папку; «%3» не изменён.")
                                 .arg(copy, written.error(), dataFile));
        }
        return;
    }
    m_toldFailure = false;
    const QString closed = closeEditors(copy);
    m_store.reload();
    const QString kept =
        folderAppeared
            ? QStringLiteral(
                  "Изменения, сделанные в окне до того, как папка данных стала доступна, сохранены "
                  "в файле «%1». Окно открыло данные из «%2»; этот файл не изменён.")
                  .arg(copy, dataFile)
            : what + QStringLiteral(" Изменения, сделанные в окне, сохранены в файле «%1». Окно открыло "
                                    "данные из «%2»; этот файл не изменён.")
                         .arg(copy, dataFile);
    m_alert.tell(over,
                 folderAppeared ? QStringLiteral("Папка данных появилась после запуска")
                                : QStringLiteral("Файл данных сменился"),
                 kept, closed);
}
