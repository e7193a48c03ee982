#pragma once

#include "app/ModelessAlert.h"

#include <QObject>

#include <functional>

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

    // `over`: the window the alert belongs to; null or hidden: an alert of its own.
    FolderArrival(Store& store, std::function<QWidget*()> over, CloseEditors closeEditors = {});

    // Takes the data file at the store's path when it is not the one the store read and has stood
    // still; call it while the window holds that folder's lock.
    void check();
    // The same, waiting up to `waitMs` for a file still being written: before the window answers a
    // command from the data on disk.
    void checkSettled(int waitMs);
    // The last alert, while it is open.
    QMessageBox* alert() const { return m_alert.alert(); }

private:
    void take();
    QString arrivalText(bool folderAppeared, const QString& dataFile) const;
    // Closes the editors; the words that say so, or nothing when none was open.
    QString closeEditors(const QString& whereEditsWent);

    Store& m_store;
    std::function<QWidget*()> m_over;
    CloseEditors m_closeEditors;
    ModelessAlert m_alert;
    // The copy could not be written: said once, tried again at each check.
    bool m_toldFailure = false;
};
