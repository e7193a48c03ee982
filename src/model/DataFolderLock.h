#pragma once

#include <QLockFile>
#include <QString>

#include <optional>

// One writer per data folder: the window application and each command that writes hold a lock file in
// the folder while they work on it. A lock left behind by a process that has ended is taken over, and
// taking the folder removes what the dead writers left half-written.
class DataFolderLock {
public:
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    enum class Taking {
        Taken,         // held by this object now (or already)
        HeldElsewhere, // a living process holds the folder
        Unavailable    // no lock file can be made there (a folder nobody can write to)
    };
    // Takes the folder when no living process holds it; never waits.
    Taking tryLock();
    bool isLocked() const { return m_file.isLocked(); }
    const QString& folder() const { return m_folder; }
    void unlock();
    // The process that holds the folder, as its lock file tells; absent when it cannot be read.
    std::optional<qint64> holder() const;

    // The lock file's name in the folder; archives leave it out and restores keep it.
    static const QString& fileName();
    // Whether the folder item with this name belongs to the lock.
    static bool isLockItem(const QString& name);
    // Whether a window holding the folder answers at windowServerPath().
    static bool heldByWindow(const QString& folder);
    // Where the window holding the folder listens for a second start: a name derived from the folder's
    // path, in the user's private runtime folder.
    static QString windowServerPath(const QString& folder);

private:
    QString m_folder;
    QLockFile m_file;
};
