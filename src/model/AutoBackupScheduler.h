#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class Store;

// Automatic archives of a store's data folder on a schedule: the first check 20 s after start(), then
// one every 1800 s, while the scheduler lives.
class AutoBackupScheduler : public QObject {
    Q_OBJECT
public:
    explicit AutoBackupScheduler(Store& store, QObject* parent = nullptr);

    void start();

    // Makes an archive when one is due; its path, else none.
    std::optional<QString> check(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Makes an archive now whatever the schedule says; none while another run is under way or when
    // the run failed (after failed() was handled).
    std::optional<QString> run();

Q_SIGNALS:
    // A run failed; a receiver may show an alert and return once it is closed. With no receiver the
    // text goes to standard error.
    void failed(const QString& title, const QString& text);

private:
    void reportFailure(const QString& description, const QString& folder);

    Store& m_store;
    QTimer m_firstCheck;
    QTimer m_checks;
    bool m_running = false;
};
