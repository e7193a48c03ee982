#pragma once

#include "model/AppData.h"
#include "model/DataFileRead.h"
#include "model/FolderIdentity.h"
#include "model/IdIndex.h"
#include "model/KnownDataFile.h"
#include "model/PaymentsSnapshot.h"
#include "model/Result.h"
#include "model/SaveWorker.h"
#include "model/StoreChange.h"
#include "model/StoreSnapshot.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>

// The single owner of the database: loads "data.json" from the data folder, announces every change
// through Notifications and saves 0.4 s after the last change. That save encodes and writes a copy of
// the database on a thread of its own.
class Store {
public:
    // Whether loading asks the credential store for the e-mail password. Unread suits whoever neither
    // uses nor changes it: nothing waits for a secret service, the password reads as empty, and a
    // save stores none.
    enum class Password { Read, Unread };
    // Whether the store writes the data folder. Never suits a command that only reads: it runs beside
    // the folder's writer, so what loading makes of an older file stays in memory, and a save is refused.
    enum class Saving { Allowed, Never };

    // Writes the encoded data file whole at `path`, removing the file it swaps out only where the
    // judge given says so; the Russian reason when that failed. A delayed save calls it on the save
    // thread. Empty: DurableFile::replace (a test hands in a slow or failing one).
    using FileWriter = KnownDataFile::Writer;

    // Loads the data folder of the process (supportDir()).
    Store();
    // Loads the given data folder (tests, archive checks).
    explicit Store(const QString& folder, Password password = Password::Read, Saving saving = Saving::Allowed,
                   FileWriter writeFile = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The store the process works on: the one its owner (the window application, a command, a test)
    // holds in a SharedStore; null while none does.
    static Store* shared();

    // The data folder, resolved once per process.
    static QString supportDir();

    const QString& folder() const { return m_folder; }
    const AppData& data() const { return m_data; }

    // What a change does to the collections it touches.
    enum class Scope {
        Records,         // records added, changed or removed: reported one by one
        WholeCollections // a file's records taken in: every collection touched is reported as replaced
    };

    // The one way to change the database: applies `change`, posts dataChanged, then storeChanged
    // with the records it touched, then paymentsChanged for each invoice whose payments the change
    // made differ, and re-arms the delayed save. An empty change still posts dataChanged and
    // storeChanged and arms the save.
    void change(const std::function<void(AppData&)>& change, Scope scope = Scope::Records);
    // Saves at once, after the delayed save under way, if any, has ended and been reported (a
    // delayed save that has not started is left out: this one holds newer data). A failure returns false and
    // keeps the database in memory; it is reported on standard error and, when the save before it worked,
    // through Notifications::saveFailed. A delayed save that fails is reported the same way. The next change
    // (or writeNow) tries again.
    bool writeNow();
    // Blocks until the delayed save under way, if any, has written the data file, and reports it.
    void waitForSaves();
    // A change since the last save that worked (or since loading) has not reached the data file.
    bool hasUnsavedChanges() const { return m_savedChanges != m_changes; }
    // Why the last save failed; empty when it worked or none was tried.
    const QString& saveError() const { return m_saveError; }
    // The credential store refused the current e-mail password, or did not answer in time: the
    // password lives in memory only (an old file's password also stays in data.json) until a later
    // save stores it. Notifications::passwordKeptChanged tells when this may have changed.
    bool passwordNotKept() const;
    // False when "data.json" existed but could not be read, or a corrupt file could not be copied
    // aside: nothing may save over it.
    bool canSave() const;

    // The data.json at folder() is the file the store read or last wrote, or there is none. It is not
    // once another has arrived (renamed over it, written in place, put in a folder that appeared at the
    // path): nothing is saved then, as that file has not been read.
    bool holdsDataFileRead() const { return m_known.holdsPath(); }
    // The store read or wrote a data file (else there was none, or none yet).
    bool knewDataFile() const { return m_known.known().has_value(); }
    // The folder at folder() is the one loaded (the same device and inode).
    bool holdsFolderRead() const { return FolderIdentity::of(m_folder) == m_folderRead; }
    // How a data.json the store has not read stands.
    enum class Arrival {
        None,     // there is none: the file at the path is the one known, or nothing is there
        Changing, // still being written, or not readable yet: saves stay refused, nothing is copied aside
        Ready     // read whole once it stood still, or unreadable for good: reload() takes it
    };
    // Looks at the data file. One that arrived is read once its size and time have stood still for a
    // moment; one that then does not read is looked at again until it has stood still for longer.
    Arrival lookForArrival();
    // How long an arrived file stands still before it is read, and before one that does not read is
    // taken as it is (tests make them short).
    void setArrivalTimes(int steadyMs, int unreadableMs);
    // A change was made since the folder was loaded (the fix-ups of loading aside).
    bool changedSinceLoad() const { return m_changes != m_changesAtLoad; }
    // Writes the database, without the e-mail password, to the new file `name` in the folder; the
    // reason when that failed.
    Result<Ok, QString> writeCopy(const QString& name) const;
    // Loads the data file now at folder() in place of the database, as a start would (the one
    // lookForArrival() read, while it is still there), and announces it as replaceData() does; what was
    // not saved is dropped.
    void reload();
    // The copy aside («data-corrupt-…json») of the data file the last load found undecodable; empty
    // when it decoded or there was none.
    const QString& corruptCopy() const { return m_corruptCopyOfLoad; }
    // Takes the folder now at folder(), when it is another one without data.json, as the folder read:
    // the database stays, and what is not saved is saved there after the delay. (A save takes such a
    // folder too.)
    void adoptFolder();

    // The one-shot fix-ups of old data files; each runs once per database (its flag in AppData).
    void migratePaymentRecords();
    void migrateVatToNone();
    void migratePartiallyPaid();

    // Lookups through the id index, kept current by every change: the first stored record of the
    // id, or null. A pointer holds until the next change.
    const Invoice* findInvoice(const QUuid& id) const;
    const Counterparty* findCounterparty(const QUuid& id) const;
    const Item* findItem(const QUuid& id) const;
    const Expense* findExpense(const QUuid& id) const;
    const Organization* findOrganization(const QUuid& id) const;
    // Where the invoice stands among the stored ones; -1 when there is none.
    qsizetype invoicePosition(const QUuid& id) const;

    // Lookups, in stored order.
    std::optional<Invoice> invoice(const QUuid& id) const;
    std::optional<Counterparty> counterparty(const std::optional<QUuid>& id) const;
    std::optional<Counterparty> counterpartyByInn(const QString& inn) const;
    std::optional<Counterparty> counterpartyByName(const QString& name) const;
    QList<Counterparty> clientCounterparties() const;
    QSet<QString> allBankAccounts() const;
    QSet<QString> allOrgInns() const;
    QString invoicePDFName(const Invoice& invoice) const;

    std::optional<QUuid> defaultOrganizationId() const { return m_data.defaultOrganizationId; }
    void setDefaultOrganizationId(const std::optional<QUuid>& id);
    // Writes the invoice over the stored one of its id (nothing when there is none) and announces
    // it as change() does; only that invoice is compared.
    void updateInvoice(const Invoice& invoice);
    void updateOrganization(const std::optional<QUuid>& id, const std::function<void(Organization&)>& change);

    // Numbering.
    qint64 maxInvoiceNumberPart() const;
    // Absent when the next number would not fit in 64 bits.
    std::optional<QString> nextInvoiceNumber() const;
    std::optional<QString> takeNextInvoiceNumber();
    std::optional<Invoice> duplicateInvoice(const QUuid& id);
    Invoice makeSampleInvoice();

    // Image files named by records: plain names inside the data folder only.
    bool importImage(const QString& sourcePath, const QString& name, QString* error = nullptr);
    void removeImage(const std::optional<QString>& name);
    // The full path of a file the records name, or empty when the name is not a plain file name.
    QString imagePath(const QString& name) const;
    // A name without separators, NUL, "." or "..": it cannot reach outside its folder.
    static bool isPlainFileName(const QString& name);

    // Replaces the whole database in place (restoring an archive) and announces it as change() does.
    // `hadPasswordKey`: the decoded file still carried the e-mail password (decodeAppData tells);
    // otherwise the password comes from the credential store.
    void replaceData(AppData data, bool hadPasswordKey = false);

private:
    friend class SharedStore;
    static Store* s_shared;

    struct Touched {
        StoreChange records;
        QList<QUuid> paymentsChangedOf;
    };
    // Posts dataChanged, storeChanged, then paymentsChanged for each of those invoices, and re-arms
    // the delayed save.
    void touch(const Touched& touched);
    // Runs `change` on the database, then the clean-up of every change; returns what it touched.
    Touched applyChange(const std::function<void()>& change);
    // Takes the snapshots the observers need before a change, and drops those nobody needs.
    void prepareSnapshots();
    // Starts taking those snapshots on a thread of their own, as the event loop first turns after
    // loading: the first change then finds them taken instead of copying every record itself.
    void prepareSnapshotsAhead();
    // Drops the id indices of the collections whose records were added, removed or moved.
    void dropIndices(const StoreChange& records);
    void load();
    // Takes in what was read: the database, the file known, the rule for a file that does not read.
    void take(DataFileRead read);
    // Writes what a migration changed at once, where the store writes at all.
    void saveMigrated();
    void startEmpty();
    // Starts empty and never saves over a data file that exists yet cannot be read.
    void refuseUnreadable(const QString& why);
    // `bytes` absent: they could not be read again. `file`: the file they came from.
    void copyAsideCorrupt(const std::optional<QByteArray>& bytes, const QString& reason,
                          const std::optional<FileIdentity>& file);
    // Encodes and writes the data file; the reason when that failed.
    Result<Ok, QString> save();
    // The delayed save: the same from a copy of the database, on the save worker.
    void saveInBackground();
    // Takes in the outcome of a save of the first `changes` changes: true when it worked.
    bool saved(const Result<Ok, QString>& outcome, quint64 changes);
    // Why no save may be made now, if that is so; stores the e-mail password on the way.
    Result<Ok, QString> prepareSave();
    void takeFolderWithoutDataFile();
    void takeOverPassword(bool hadPasswordKey);
    void storePassword();
    // The credential store's answer to a write that had not answered in time.
    void passwordAnswered(const QString& password, bool stored);
    void passwordStored(const QString& password);
    // What the data file is written from: the database with the clear copy of an old file's
    // password that still has to stay there, if any.
    struct FileContent {
        AppData data;
        bool passwordInFile = false;
    };
    FileContent fileContent() const;
    QString dataFilePath() const;
    std::optional<qint64> nextNumberPart() const;

    QString m_folder;
    // The data file read or last written; the save thread judges and updates it too.
    KnownDataFile m_known;
    FileWriter m_writeFile;
    AppData m_data;
    QTimer m_saveTimer;
    bool m_canSave = true;
    // The folder that was loaded; absent when none could be reached.
    std::optional<FolderIdentity> m_folderRead;
    // A data file that arrived: as last seen, since when it has stood so, and what reading it gave.
    std::optional<FileIdentity> m_arrivalSeen;
    QElapsedTimer m_arrivalSteady;
    std::optional<DataFileRead> m_arrived;
    // The copy aside of an undecodable data file, and the file it came from: one that keeps changing
    // (a slow copy into the folder) has that one copy replaced as it grows, not one copy a time.
    struct CorruptCopy {
        QString name;
        dev_t device = 0;
        ino_t inode = 0;
    };
    std::optional<CorruptCopy> m_corruptCopy;
    QString m_corruptCopyOfLoad;
    int m_steadyMs = 700;
    int m_unreadableMs = 5000;
    Password m_password = Password::Read;
    Saving m_saving = Saving::Allowed;
    // What the credential store is known to hold; absent when it has not answered.
    std::optional<QString> m_storedPassword;
    // The password an old data file carried; it stays in the file until the credential store holds it.
    std::optional<QString> m_passwordInFile;
    // The password whose last write the credential store refused or left unanswered; the next save
    // tries again.
    std::optional<QString> m_failedPassword;
    // A write that did not answer in time; its late answer settles that password.
    std::optional<QString> m_awaitedPassword;
    // A write is waiting for the service: a save from inside that wait writes the file only.
    bool m_storingPassword = false;
    QString m_saveError;
    // Changes made, and how many of them the data file holds.
    quint64 m_changes = 0;
    quint64 m_savedChanges = 0;
    quint64 m_changesAtLoad = 0;
    // The payments as the last change left them; absent until the first change that paymentsChanged
    // has observers for.
    std::optional<PaymentsSnapshot> m_paymentsSeen;
    // The records as the last change left them; absent while nothing observes storeChanged.
    std::optional<StoreSnapshot> m_recordsSeen;
    struct Snapshots {
        std::optional<PaymentsSnapshot> payments;
        std::optional<StoreSnapshot> records;
    };
    // The snapshots being taken ahead, until the first change takes them over.
    std::future<Snapshots> m_snapshotsAhead;
    IdIndex m_invoiceIndex;
    IdIndex m_counterpartyIndex;
    IdIndex m_itemIndex;
    IdIndex m_expenseIndex;
    IdIndex m_organizationIndex;
    // The memory of the last text written, kept for the next save: a large text in fresh memory costs
    // about a third of its encoding again.
    QByteArray m_saveBuffer;
    // Last, so that it ends first: a save under way finishes while the store is still whole.
    SaveWorker m_saves;
};

// Owns a store and makes it Store::shared() for as long as it holds it; the store ends with its owner,
// which keeps it beside what uses it and ends it before the application object. A newer owner's store
// takes the place of an older one's; the place is empty again when the store in it ends.
class SharedStore {
public:
    SharedStore() = default;
    explicit SharedStore(std::unique_ptr<Store> store);
    ~SharedStore();
    SharedStore(SharedStore&& other) noexcept;
    SharedStore& operator=(SharedStore&& other) noexcept;
    SharedStore(const SharedStore&) = delete;
    SharedStore& operator=(const SharedStore&) = delete;

    // Ends the store held so far and makes `store` (null: none) the shared one.
    void reset(std::unique_ptr<Store> store = nullptr);

    Store* get() const { return m_store.get(); }
    Store* operator->() const { return m_store.get(); }
    Store& operator*() const { return *m_store; }
    explicit operator bool() const { return m_store != nullptr; }

private:
    std::unique_ptr<Store> m_store;
};
