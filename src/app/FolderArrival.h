#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class Store;
class QWidget;

// The window's data folder that appears at its path after the start: the link to a stick that is
// plugged in, a stick mounted over the path. The window takes the folder it finds there: it loads its
// data.json when nothing changed since the start, and otherwise keeps its own data in a file of their
// own beside it («data-unsaved-…json») first and says so in an alert. A folder without data.json
// takes the window's data as it is. Nothing is ever saved over a data.json the window has not read.
class FolderArrival : public QObject {
    Q_OBJECT
public:
    // `over`: the window the alert belongs to; null or hidden: an alert of its own.
    FolderArrival(Store& store, std::function<QWidget*()> over);
    ~FolderArrival() override;

    // Takes the folder at the store's path when it is not the one the store read; call it while the
    // window holds that folder's lock.
    void check();
    // The last alert, while it is open.
    QMessageBox* alert() const { return m_alert; }

private:
    void tell(const QString& title, const QString& text);

    Store& m_store;
    std::function<QWidget*()> m_over;
    QPointer<QMessageBox> m_alert;
    // The copy could not be written: said once, tried again at each check.
    bool m_toldFailure = false;
};
