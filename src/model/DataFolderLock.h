#pragma once

#include <QString>

#include <optional>

// One writer per data folder: the window application and each command that writes hold a lock file in
// the folder while they work on it: a regular file holding the process's id, with an flock on it for as
// long as it is held. Whatever else is found under its name (a file no process holds: left by a process
// that has ended, empty, unreadable or made on another machine; a FIFO, a socket, a link, a folder) is
// taken over where it can be removed, and taking the folder removes what the dead writers left
// half-written. Opening it never waits. A window also listens at windowServerPath(): a writer asks
// there too, as a lock file can vanish under its holder.
class DataFolderLock {
public:
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    enum class Taking {
        Taken,         // held by this object now (or already)
        HeldElsewhere, // a living process holds the folder
        Unavailable    // no lock file can be made there (a full disk, a folder nobody can write to), or
                       // what has its name cannot be read or removed
    };
    // Takes the folder when no living process holds it; never waits.
    Taking tryLock();
    // Why the last tryLock() gave Unavailable, in Russian.
    const QString& unavailableReason() const { return m_unavailableReason; }
    bool isLocked() const { return m_handle >= 0; }
    // Takes the folder again when the file at its path is no longer this object's (removed by a
    // clean-up tool, replaced, covered by a mount, or never made on a full disk); whether it holds the
    // folder now.
    bool keep();
    const QString& folder() const { return m_folder; }
    QString filePath() const;
    void unlock();
    // The process that holds the folder: the one holding the lock file's flock, or else the one the file
    // names; absent when neither can be told.
    std::optional<qint64> holder() const;
    // Whether a lock of this process holds the folder (reached by whatever path).
    static bool heldHere(const QString& folder);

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
    // The open lock file, flocked; -1 while none is held.
    int m_handle = -1;
    QString m_unavailableReason;
};
