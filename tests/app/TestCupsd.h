#pragma once

// A CUPS server of the test's own: cupsd on a free loopback port with its configuration, spool and
// logs in one folder, and queues whose device is a file in that folder. Job files and history are
// kept, so what arrived and how it was asked for can be read back.

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class TestCupsd {
public:
    // One job as the server holds it: attribute name → value as text ("copies" → "2").
    using Job = QMap<QString, QString>;

    // What a queue's device gets: the PDF as it came, or the output of CUPS's generic PostScript or
    // PCL laser printer driver, whose default paper is Letter.
    enum class Driver { PassThrough, PostScript, Pcl };
    struct Queue {
        QString name;
        Driver driver = Driver::PassThrough;
        bool accepting = true;
        bool stopped = false;
    };

    TestCupsd() = default;
    TestCupsd(const TestCupsd&) = delete;
    TestCupsd& operator=(const TestCupsd&) = delete;
    ~TestCupsd();

    // Starts the server with the queues and points this process's CUPS client at it; the queues of
    // `refusing` take no jobs. None when it runs, else what went wrong with the server's log.
    std::optional<QString> start(const QStringList& queues, const QStringList& refusing = {});
    std::optional<QString> start(const QList<Queue>& queues);
    // Deletes the queue from the server, as an administrator would.
    bool remove(const QString& queue) const;
    QString address() const;
    int port() const { return m_port; }
    // The server's process, to stop it from another thread.
    qint64 processId() const { return m_cupsd.processId(); }
    // The file the queue's device writes.
    QString deviceFile(const QString& queue) const;
    QByteArray arrived(const QString& queue) const;
    // Every job of the queue, completed ones included, oldest first.
    QList<Job> jobs(const QString& queue) const;
    // Waits until the queue holds `count` jobs that have ended (completed, stopped or cancelled).
    bool waitForEndedJobs(const QString& queue, int count) const;
    QString log() const;

private:
    bool ready(const QList<Queue>& queues) const;
    std::optional<QString> writePpd(const Queue& queue) const;

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    int m_port = 0;
};
