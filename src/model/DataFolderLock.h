#pragma once

#include <QLockFile>
#include <QString>

#include <optional>

// One writer per data folder: the window application and each command that writes hold a lock file in
// the folder while they work on it. A lock no living process holds is taken over (one left by a process
// that has ended, an empty or unreadable file, one made on another machine), and taking the folder
// removes what the dead writers left half-written. A window also listens at windowServerPath(): a
// writer asks there too, as a lock file can vanish under its holder.
class DataFolderLock {
public:
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    enum class Taking {
        Taken,         // held by this object now (or already)
        HeldElsewhere, // a living process holds the folder
        Unavailable    // no lock file can be made there (a full disk, a folder nobody can write to)
    };
    // Takes the folder when no living process holds it; never waits.
    Taking tryLock();
    // Why the last tryLock() gave Unavailable, in Russian.
    const QString& unavailableReason() const { return m_unavailableReason; }
    bool isLocked() const { return m_file.isLocked(); }
    // Takes the folder again when its lock file is no longer this object's (removed by a clean-up
    // tool, or never made on a full disk); whether it holds the folder now.
    bool keep();
    const QString& folder() const { return m_folder; }
    QString filePath() const;
    void unlock();
    // The process that holds the folder, as its lock file tells; absent when it cannot be read.
    std::optional<qint64> holder() const;

    // The lock file's name in the folder; archives leave it out and restores keep it.
    static const QString& fileName();
    // Whether the folder item with this name belongs to the lock.
    static bool isLockItem(const QString& name);
    // The process of the window holding the folder that answers at windowServerPath() (0 when the system
    // does not tell it); absent when none answers.
    static std::optional<qint64> windowHolding(const QString& folder);
    static bool heldByWindow(const QString& folder) { return windowHolding(folder).has_value(); }
    // Where the window holding the folder listens for a second start: a name derived from the folder's
    // path, in the user's private runtime folder.
    static QString windowServerPath(const QString& folder);

private:
    QString m_folder;
    QLockFile m_file;
    QString m_unavailableReason;
};
