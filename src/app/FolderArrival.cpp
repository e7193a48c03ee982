/*
 * Watches the data folder for a data file put there or replaced by someone else, and moves the
 * window over to it without losing what was typed. Change notices and timer ticks end in look(),
 * which asks the store what has arrived and settles the standing: still changing, held back or
 * current. When a file is ready, take() sets the window's own changes aside in a copy, closes the
 * editors and reloads, in that order. Work passed to whenCurrent() waits until the standing is
 * current.
 */
#include "app/FolderArrival.h"

#include "model/FileIdentity.h"
#include "model/Store.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString kDataFile = QStringLiteral("data.json");

// How often a file still being written is looked at.
constexpr int kSettleLookMs = 100;

// «data-unsaved-<date and time>.json», or with a count after it where that name is taken.
QString unusedCopyName(const QDir& folder) {
    // The time goes down to the second, so two copies within one second share a stem and need the
    // count, which starts at 2: first the plain name, then -2, then -3.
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
    , m_closeEditors(std::move(closeEditors)) {
    // One single-shot timer serves both the change notices and the repeated looks. Starting it
    // again replaces the pending shot, so a burst of notices ends in one look.
    m_look.setSingleShot(true);
    connect(&m_look, &QTimer::timeout, this, [this] { look(); });
    const auto soon = [this] { m_look.start(0); };
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, soon);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, soon);
}

void FolderArrival::check() {
    look();
}

void FolderArrival::watch() {
    // Until this is set, watchPaths() does nothing, so check() can be used earlier without
    // starting to watch.
    m_watching = true;
    watchPaths();
}

void FolderArrival::watchPaths() {
    if (!m_watching) {
        return;
    }
    // A file renamed over, or a folder mounted over the path, is another one to watch.
    const QStringList paths{m_store.folder(), QDir(m_store.folder()).filePath(kDataFile)};
    // The watcher is rebuilt on each look, since it would go on following the old file after a
    // replacement. The test is there because removePaths() warns about an empty list.
    if (!m_watcher.files().isEmpty() || !m_watcher.directories().isEmpty()) {
        m_watcher.removePaths(m_watcher.files() + m_watcher.directories());
    }
    for (const QString& path : paths) {
        // Only existing paths can be watched. The folder tells of files appearing or going, the
        // file itself of changed contents, hence both.
        if (QFileInfo::exists(path)) {
            m_watcher.addPath(path);
        }
    }
}

void FolderArrival::look() {
    // One without data.json takes the window's data.
    m_store.adoptFolder();
    // Meanwhile nothing is saved over the file that arrived, nor copied aside as corrupt.
    const Store::Arrival arrival = m_store.lookForArrival();
    watchPaths();
    // The file is still being written: look again in 100 ms, and again after that, until it
    // settles. The waiting callbacks stay queued.
    if (arrival == Store::Arrival::Changing) {
        m_standing = Standing::Changing;
        m_look.start(kSettleLookMs);
        return;
    }
    // This look has covered any notice still pending.
    m_look.stop();
    // take() is tried only for a file that is ready. When it declines, no timer is set; the next
    // notice, check() or standing() tries again.
    if (arrival == Store::Arrival::Ready && !take()) {
        m_standing = Standing::HeldBack;
        return;
    }
    // Set before the callbacks run, so one that calls whenCurrent() itself is served at once.
    // Swapping the list out first lets callbacks add to it or cause another look without running
    // twice or upsetting the loop.
    m_standing = Standing::Current;
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_whenCurrent);
    for (const std::function<void()>& then : waiting) {
        then();
    }
}

FolderArrival::Standing FolderArrival::standing() {
    // Looks afresh instead of returning the last answer, so asking may reload the store, close
    // editors and show an alert.
    look();
    return m_standing;
}

void FolderArrival::whenCurrent(std::function<void()> then) {
    // Goes by the last look and makes no new one; the callback runs either before this returns or
    // from a later look().
    if (m_standing == Standing::Current) {
        then();
        return;
    }
    m_whenCurrent.push_back(std::move(then));
}

QString FolderArrival::unreadableText() {
    const QString copy = m_store.corruptCopy();
    // An empty name means the last read went well, and the next unreadable file will be told of
    // again. While the trouble lasts, only the first call returns text, so call this once after
    // each reload.
    if (copy.isEmpty()) {
        m_toldUnreadable = false;
        return QString();
    }
    if (m_toldUnreadable) {
        return QString();
    }
    m_toldUnreadable = true;
    return QStringLiteral(
               "Файл «%1» приходит нечитаемым (его, видимо, ещё записывают): он сохранён в стороне "
               "как «%2», и эта копия заменяется, пока он меняется; окно показывает пустые данные, "
               "пока файл не прочитается.")
        .arg(QDir(m_store.folder()).filePath(kDataFile), QDir(m_store.folder()).filePath(copy));
}

QString FolderArrival::closeEditors(const QString& whereEditsWent) {
    // No text when no editor was open. An empty argument means there were no edits to save, and
    // the wording follows from that.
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
        // Both values go in with one arg() call, so a percent marker inside the folder's own name
        // is not filled in by the second value.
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

bool FolderArrival::take() {
    // A question or a sheet still open goes first: its answer may change the data, and the editor it
    // belongs to must not go under it. Saves stay refused meanwhile.
    if (QApplication::activeModalWidget()) {
        return false;
    }
    const QDir folder(m_store.folder());
    const QString dataFile = folder.filePath(kDataFile);
    // Asked before reload(), while the store still answers for the state before the arrival.
    const bool folderAppeared = !m_store.holdsFolderRead();
    QWidget* over = m_over ? m_over() : nullptr;
    // With no changes of its own, the window needs no copy. An alert comes only if the file is
    // unreadable or editors were closed; otherwise the data changes silently.
    if (!m_store.changedSinceLoad()) {
        const QString closed = closeEditors(QString());
        m_store.reload();
        const QString unreadable = unreadableText();
        if (!unreadable.isEmpty()) {
            m_alert.tell(over, QStringLiteral("Файл данных не читается"), unreadable, closed);
        } else if (!closed.isEmpty()) {
            m_alert.tell(over, QStringLiteral("Данные окна сменились"),
                         QStringLiteral("Окно открыло данные из «%1».").arg(dataFile), closed);
        }
        return true;
    }
    // Composed before reload() too, because it depends on whether the store knew a data file until
    // now.
    const QString what = arrivalText(folderAppeared, dataFile);
    const QString name = unusedCopyName(folder);
    const QString copy = folder.filePath(name);
    // Everything typed into an editor is in the store already: the copy holds it.
    if (const Result<Ok, QString> written = m_store.writeCopy(name); !written) {
        // Each later look tries the copy again, but the alert is shown once until a copy succeeds.
        // The editors stay open and nothing is reloaded, so the window keeps its changes.
        if (!m_toldFailure) {
            m_toldFailure = true;
            m_alert.tell(over, QStringLiteral("Данные появились, но изменения окна сохранить не удалось"),
                         what +
                             QStringLiteral(" Изменения, сделанные в окне, не удалось записать в «%1»: %2. "
                                            "Окно держит их и не пишет в папку; «%3» не изменён.")
                                 .arg(copy, written.error(), dataFile));
        }
        return false;
    }
    m_toldFailure = false;
    // From here on the changes are on disk, so closing the editors and reloading can no longer
    // lose them.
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
    // Read after reload(), since it speaks of the file just loaded; it is added to the same alert,
    // not shown as a second one.
    const QString unreadable = unreadableText();
    m_alert.tell(over,
                 folderAppeared ? QStringLiteral("Папка данных появилась после запуска")
                                : QStringLiteral("Файл данных сменился"),
                 unreadable.isEmpty() ? kept : kept + QLatin1Char(' ') + unreadable, closed);
    return true;
}
