#include "model/SaveWorker.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>

namespace {

constexpr int kDeadlineMs = 30000;

// Saves that note their names, in the order the worker ran them, and on which thread; a save may be
// held until the test lets it go.
class Saves {
public:
    SaveWorker::Save named(const QString& name, std::optional<QString> failure = std::nullopt,
                           std::shared_future<void> held = {}) {
        return [this, name, failure, held] {
            {
                const std::lock_guard lock(m_mutex);
                m_started.append(name);
                m_onWindowThread = m_onWindowThread || QThread::currentThread() == qApp->thread();
            }
            if (held.valid()) {
                held.wait();
            }
            const std::lock_guard lock(m_mutex);
            m_done.append(name);
            return failure ? Result<Ok, QString>(*failure) : Result<Ok, QString>(Ok{});
        };
    }
    QStringList started() const {
        const std::lock_guard lock(m_mutex);
        return m_started;
    }
    QStringList done() const {
        const std::lock_guard lock(m_mutex);
        return m_done;
    }
    bool ranOnWindowThread() const {
        const std::lock_guard lock(m_mutex);
        return m_onWindowThread;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_started;
    QStringList m_done;
    bool m_onWindowThread = false;
};

struct Reports {
    QList<std::optional<QString>> outcomes;
    // The changes each report gave back.
    QList<quint64> changes;
    SaveWorker::Report report() {
        return [this](const Result<Ok, QString>& outcome, quint64 changesHeld) {
            outcomes.append(outcome ? std::nullopt : std::optional<QString>(outcome.error()));
            changes.append(changesHeld);
        };
    }
};

TEST(SaveWorker, RunsInOrderOffTheCallingThreadAndANewerSaveReplacesOneNotStarted) {
    // Only the newest outcome is reported, whichever way the two differ.
    const struct {
        const char* name;
        std::optional<QString> first;
        std::optional<QString> last;
    } cases[] = {{"a failure after a save that worked", std::nullopt, QStringLiteral("диск полон")},
                 {"a save that works after a failure", QStringLiteral("диск полон"), std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Saves saves;
        Reports reports;
        SaveWorker worker(reports.report());
        std::promise<void> release;
        worker.post(saves.named(QStringLiteral("first"), c.first, release.get_future().share()), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saves.started().size() == 1; }, kDeadlineMs));
        // While the first is under way: the second waits, the third takes its place.
        worker.post(saves.named(QStringLiteral("second")), 2);
        worker.post(saves.named(QStringLiteral("third"), c.last), 3);
        release.set_value();
        worker.wait();

        EXPECT_EQ(saves.done(), (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
        EXPECT_FALSE(saves.ranOnWindowThread());
        // Reported once, however many turns of the event loop follow, with the third's changes.
        ASSERT_EQ(reports.outcomes.size(), 1);
        EXPECT_EQ(reports.outcomes[0], c.last);
        EXPECT_EQ(reports.changes, QList<quint64>{3});
        QCoreApplication::processEvents();
        EXPECT_EQ(reports.outcomes.size(), 1);
    }
}

// A save just posted counts as much as one under way: waiting ends after it has run and been
// reported, on a worker whose thread has yet to start and on one that sits idle.
TEST(SaveWorker, WaitingEndsOnlyAfterASaveNotYetStarted) {
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Saves saves;
        Reports reports;
        SaveWorker worker(reports.report());
        for (const QString& name : {QStringLiteral("new thread"), QStringLiteral("idle thread")}) {
            worker.post(saves.named(name), 1);
            worker.wait();
            EXPECT_EQ(saves.done().value(saves.done().size() - 1), name);
            EXPECT_EQ(reports.outcomes.size(), saves.done().size());
        }
    }
}

TEST(SaveWorker, AFinishedSaveIsReportedThroughTheEventLoop) {
    Saves saves;
    Reports reports;
    SaveWorker worker(reports.report());
    const struct {
        const char* name;
        std::optional<QString> failure;
    } cases[] = {{"worked", std::nullopt}, {"failed", QStringLiteral("нет места")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.outcomes.clear();
        worker.post(saves.named(QString::fromLatin1(c.name), c.failure), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.outcomes.isEmpty(); }, kDeadlineMs));
        EXPECT_EQ(reports.outcomes, (QList<std::optional<QString>>{c.failure}));
    }
}

TEST(SaveWorker, ADroppedSaveNeverRunsAndTheOneUnderWayIsStillReported) {
    Saves saves;
    Reports reports;
    SaveWorker worker(reports.report());
    std::promise<void> release;
    worker.post(
        saves.named(QStringLiteral("under way"), QStringLiteral("сбой"), release.get_future().share()), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves.started().size() == 1; }, kDeadlineMs));
    worker.post(saves.named(QStringLiteral("waiting")), 2);
    worker.dropWaiting();
    std::thread releaser([&] {
        QThread::msleep(50);
        release.set_value();
    });
    worker.wait();
    releaser.join();
    EXPECT_EQ(saves.started(), QStringList{QStringLiteral("under way")});
    EXPECT_EQ(reports.outcomes, (QList<std::optional<QString>>{QStringLiteral("сбой")}));
    EXPECT_EQ(reports.changes, QList<quint64>{1}) << "the dropped save's changes are not credited";
}

// The event loop turns between a save that failed and the newer one under way after it: the failure
// is held back, and only the newer save's outcome is reported once it has finished.
TEST(SaveWorker, AnOlderOutcomeIsHeldBackWhileANewerSaveRuns) {
    Saves saves;
    Reports reports;
    SaveWorker worker(reports.report());
    std::promise<void> releaseFirst;
    std::promise<void> releaseSecond;
    worker.post(
        saves.named(QStringLiteral("fails"), QStringLiteral("диск полон"), releaseFirst.get_future().share()),
        1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves.started().size() == 1; }, kDeadlineMs));
    worker.post(saves.named(QStringLiteral("works"), std::nullopt, releaseSecond.get_future().share()), 2);
    releaseFirst.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saves.started().size() == 2; }, kDeadlineMs));
    // The first one's report has been posted to the event loop by now; it turns with the second held.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.outcomes.isEmpty());
    releaseSecond.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.outcomes.isEmpty(); }, kDeadlineMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.outcomes, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(reports.changes, QList<quint64>{2});
}

TEST(SaveWorker, ItsEndFinishesTheSaveUnderWayAndDropsTheOneWaiting) {
    Saves saves;
    Reports reports;
    std::promise<void> release;
    std::thread releaser;
    {
        SaveWorker worker(reports.report());
        worker.post(saves.named(QStringLiteral("under way"), std::nullopt, release.get_future().share()), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return saves.started().size() == 1; }, kDeadlineMs));
        worker.post(saves.named(QStringLiteral("waiting")), 2);
        releaser = std::thread([&] {
            QThread::msleep(50);
            release.set_value();
        });
    }
    releaser.join();
    EXPECT_EQ(saves.done(), QStringList{QStringLiteral("under way")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.outcomes.isEmpty());
}

} // namespace
