#pragma once

#include "model/AppData.h"
#include "model/Store.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <functional>
#include <utility>

// A temporary data folder and preferences domain for one test.
class TempDataDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dataDir() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir m_dir;
};

// The same with the store the code under test works on (Store::shared()), loaded from the folder without
// the e-mail password and ended before the folder goes.
class SharedStoreTest : public TempDataDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    SharedStore shared;
};

// A port of the test's own that refuses every connection on the loopback addresses (IPv4 and IPv6):
// a socket is bound to it without listening for as long as the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    quint16 number() const { return m_number; }

private:
    int m_socket = -1;
    quint16 m_number = 0;
};

// The proxy variables of the environment for one scope: all unset, then `values` set; the old
// ones are put back at its end.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const QList<std::pair<QByteArray, QByteArray>>& values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
};

// A folder in which no new file can be made while this lives, even by root: immutable where the
// file system allows it (root), read-only by its mode otherwise. holds() tells whether it worked.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool holds() const;
    // Writable again before the end.
    void release();

private:
    QString m_path;
    bool m_immutable = false;
    bool m_readOnly = false;
};

// Makes a change (`change` with the attempt's number) and turns the event loop until the delayed save
// it arms is under way, its temporary file beside "data.json"; then runs `underWay` at once. When the
// save was over before the loop could see it, tries again with another change. False when no save was
// caught under way within the deadline (a save that blocks the loop never is).
bool catchDelayedSaveUnderWay(Store& store, const std::function<void(int attempt)>& change,
                              const std::function<void()>& underWay);

// Records for tests of the store.
namespace TestData {

// An invoice of that number with one line (2 × 750,00) and the payments given.
Invoice invoiceNumbered(const QString& number, std::optional<QList<Payment>> payments = std::nullopt);
// The first invoice of that number in `data`; null when there is none.
Invoice* storedInvoice(AppData& data, const QString& number);

} // namespace TestData
