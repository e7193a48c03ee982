#pragma once

#include "app/ModelessAlert.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class Store;
class QWidget;

// A data.json the window has not read that appears at its path after the start: in the folder of a
// link whose stick is plugged in, on a stick mounted over the path, in a folder that was empty, or in
// place of the file read (a sync tool's rename, a second computer's write). The window takes it once it
// has been written whole: it loads it when nothing changed since the start, and otherwise keeps its own
// data in a file of their own beside it («data-unsaved-…json») first and says so in an alert. A folder
// without data.json takes the window's data as it is. Nothing is ever saved over a data.json the window
// has not read.
class FolderArrival : public QObject {
    Q_OBJECT
public:
    // Closes every open editor without a question; how many were open.
    using CloseEditors = std::function<int()>;
    // Where an arrival stands for a command handed to the window.
    enum class Standing {
        Current,  // the data on disk is the window's: none came, or it was taken
        Changing, // a data.json that came is still being written: looked at again by a timer
        HeldBack  // one that stands still waits for a sheet or a question open in the window, or for
                  // room for the window's own changes
    };

    // `over`: the window the alert belongs to; null or hidden: an alert of its own.
    FolderArrival(Store& store, std::function<QWidget*()> over, CloseEditors closeEditors = {});

    // Takes the data file at the store's path when it is not the one the store read and has stood
    // still; one still being written is looked at again by a timer until it has. Call it while the
    // window holds that folder's lock.
    void check();
    // Watches the folder and its data file, and checks after each change seen there, between the
    // periodic checks.
    void watch();
    // A check, then whether a command can be answered from the data on disk now.
    Standing standing();
    // Runs `then` once the arrival that waits now has been taken (or has gone); at once when none waits.
    void whenCurrent(std::function<void()> then);
    // The last alert, while it is open.
    QMessageBox* alert() const { return m_alert.alert(); }

private:
    void look();
    // False when the file was not taken: a sheet or question is open, or the copy failed.
    bool take();
    QString arrivalText(bool folderAppeared, const QString& dataFile) const;
    // Closes the editors; the words that say so, or nothing when none was open.
    QString closeEditors(const QString& whereEditsWent);
    // The words about an undecodable file just loaded, the first time only; else nothing.
    QString unreadableText();
    void watchPaths();

    Store& m_store;
    std::function<QWidget*()> m_over;
    CloseEditors m_closeEditors;
    ModelessAlert m_alert;
    QTimer m_look;
    QFileSystemWatcher m_watcher;
    bool m_watching = false;
    Standing m_standing = Standing::Current;
    std::vector<std::function<void()>> m_whenCurrent;
    // The copy could not be written: said once, tried again at each check.
    bool m_toldFailure = false;
    // Undecodable files that came were kept aside: said once, until a readable one is taken.
    bool m_toldUnreadable = false;
};
