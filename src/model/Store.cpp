#include "model/Store.h"

#include "model/CredentialStore.h"
#include "model/DurableFile.h"
#include "model/Migrations.h"
#include "model/Notifications.h"
#include "model/RecordCoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

#include <unistd.h>

namespace {

constexpr int kSaveDelayMs = 400;

void printError(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fflush(stderr);
}

QString expandTilde(const QString& path) {
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

QString resolveDataDir(const QString& fromEnvironment, const QString& base) {
    if (!fromEnvironment.isEmpty()) {
        const QString folder = QDir::cleanPath(expandTilde(fromEnvironment));
        QDir().mkpath(folder);
        return folder;
    }
    const QString folder = base + QStringLiteral("/Зарник");
    const QString former = base + QStringLiteral("/Кельвара");
    if (!QFileInfo::exists(folder) && QFileInfo::exists(former)) {
        QDir().rename(former, folder);
    }
    QDir().mkpath(folder);
    return folder;
}

// A plain write that reports whether every byte reached the disk.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           ::fsync(file.handle()) == 0;
}

Result<DurableFile::Replaced, QString> durableWrite(const QString& path, const QByteArray& bytes,
                                                    const DurableFile::MayRemove& mayRemove) {
    return DurableFile::replace(path, bytes, mayRemove);
}

AppData emptyDatabase() {
    AppData data;
    data.paymentsMigrationDone = true;
    data.vatMigrationDone = true;
    data.partialPaidMigrationDone = true;
    return data;
}

} // namespace

Store::Store()
    : Store(supportDir()) {}

Store::Store(const QString& folder, Password password, Saving saving, FileWriter writeFile)
    : m_folder(folder)
    , m_known(QDir(folder).filePath(QStringLiteral("data.json")))
    , m_writeFile(writeFile ? std::move(writeFile) : durableWrite)
    , m_password(password)
    , m_saving(saving)
    , m_saves([this](const Result<Ok, QString>& outcome, quint64 changes) { saved(outcome, changes); }) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    QObject::connect(&m_saveTimer, &QTimer::timeout, &m_saveTimer, [this] { saveInBackground(); });
    m_folderRead = FolderIdentity::of(m_folder);
    load();
    m_changesAtLoad = m_changes;
    QTimer::singleShot(0, &m_saveTimer, [this] { prepareSnapshotsAhead(); });
}

Store::~Store() = default;

Store* Store::s_shared = nullptr;

Store* Store::shared() {
    return s_shared;
}

SharedStore::SharedStore(std::unique_ptr<Store> store) {
    reset(std::move(store));
}

SharedStore::~SharedStore() {
    reset();
}

SharedStore::SharedStore(SharedStore&& other) noexcept
    : m_store(std::move(other.m_store)) {}

SharedStore& SharedStore::operator=(SharedStore&& other) noexcept {
    if (this != &other) {
        reset();
        m_store = std::move(other.m_store);
    }
    return *this;
}

void SharedStore::reset(std::unique_ptr<Store> store) {
    if (m_store && Store::s_shared == m_store.get()) {
        Store::s_shared = nullptr;
    }
    m_store = std::move(store);
    if (m_store) {
        Store::s_shared = m_store.get();
    }
}

QString Store::supportDir() {
    // Fixed for the process; worked out again only if its inputs change (tests switch folders).
    static QString resolvedFor;
    static QString folder;
    const QString fromEnvironment = qEnvironmentVariable("ZARNIK_DATA_DIR");
    const QString base = fromEnvironment.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                             : QString();
    const QString inputs = fromEnvironment + QChar(u'\n') + base;
    if (folder.isEmpty() || inputs != resolvedFor) {
        folder = resolveDataDir(fromEnvironment, base);
        resolvedFor = inputs;
    }
    return folder;
}

QString Store::dataFilePath() const {
    return QDir(m_folder).filePath(QStringLiteral("data.json"));
}

bool Store::canSave() const {
    return m_canSave;
}

void Store::load() {
    take(readDataFile(dataFilePath()));
}

void Store::take(DataFileRead read) {
    // Known first: a migration below may save at once.
    m_known.know(read.identity);
    m_corruptCopyOfLoad.clear();
    switch (read.kind) {
    case DataFileRead::Kind::None:
        startEmpty();
        return;
    case DataFileRead::Kind::Unreadable:
        refuseUnreadable(read.why);
        return;
    case DataFileRead::Kind::Corrupt:
        startEmpty();
        copyAsideCorrupt(read.bytes, read.why, read.identity);
        return;
    case DataFileRead::Kind::Read:
        break;
    }
    m_data = std::move(read.data);
    takeOverPassword(read.hadPasswordKey);
    Migrations::replaceFormerFooter(m_data.settings);
    migratePaymentRecords();
    migrateVatToNone();
    migratePartiallyPaid();
}

void Store::refuseUnreadable(const QString& why) {
    m_canSave = false;
    startEmpty();
    printError(QStringLiteral("ОШИБКА: data.json не читается (%1); файл не будет перезаписан\n").arg(why));
}

void Store::startEmpty() {
    m_data = emptyDatabase();
    takeOverPassword(false);
}

void Store::copyAsideCorrupt(const std::optional<QByteArray>& bytes, const QString& reason,
                             const std::optional<FileIdentity>& file) {
    // The same file grown since its last copy: that copy is replaced, while it is still a plain file.
    const bool again = file && m_corruptCopy && m_corruptCopy->device == file->device &&
                       m_corruptCopy->inode == file->inode &&
                       QFileInfo(QDir(m_folder).filePath(m_corruptCopy->name)).isFile() &&
                       !QFileInfo(QDir(m_folder).filePath(m_corruptCopy->name)).isSymLink();
    const QString name =
        again ? m_corruptCopy->name
              : QStringLiteral("data-corrupt-%1.json").arg(QDateTime::currentMSecsSinceEpoch() / 1000);
    const QString path = QDir(m_folder).filePath(name);
    if (!bytes || !(again ? DurableFile::write(path, *bytes).ok() : writeWhole(path, *bytes))) {
        // Without the copy the only record of those bytes is "data.json" itself.
        m_canSave = false;
        printError(QStringLiteral("ОШИБКА: data.json не разбирается (%1), а копию %2 записать не удалось; "
                                  "файл не будет перезаписан\n")
                       .arg(reason, name));
        return;
    }
    m_corruptCopyOfLoad = name;
    if (file) {
        m_corruptCopy = CorruptCopy{name, file->device, file->inode};
    }
    if (!again) {
        printError(QStringLiteral("WARNING: data.json не разбирается (%1); копия сохранена как %2\n")
                       .arg(reason, name));
    }
}

void Store::change(const std::function<void(AppData&)>& change, Scope scope) {
    Touched touched = applyChange([&] { change(m_data); });
    if (scope == Scope::WholeCollections) {
        touched.records.markReplaced();
    }
    touch(touched);
}

void Store::prepareSnapshots() {
    if (m_snapshotsAhead.valid()) {
        Snapshots ahead = m_snapshotsAhead.get();
        if (!m_paymentsSeen) {
            m_paymentsSeen = std::move(ahead.payments);
        }
        if (!m_recordsSeen) {
            m_recordsSeen = std::move(ahead.records);
        }
    }
    // With nobody to tell (the command line) nothing is compared; a snapshot is taken again before
    // the first change somebody hears of.
    const Notifications& notifications = Notifications::instance();
    if (!notifications.hasPaymentsObservers()) {
        m_paymentsSeen.reset();
    } else if (!m_paymentsSeen) {
        m_paymentsSeen.emplace(m_data.invoices);
    }
    if (!notifications.hasChangeObservers()) {
        m_recordsSeen.reset();
    } else if (!m_recordsSeen) {
        m_recordsSeen.emplace(m_data);
    }
}

void Store::prepareSnapshotsAhead() {
    const Notifications& notifications = Notifications::instance();
    const bool payments = !m_paymentsSeen && notifications.hasPaymentsObservers();
    const bool records = !m_recordsSeen && notifications.hasChangeObservers();
    if (m_snapshotsAhead.valid() || (!payments && !records)) {
        return;
    }
    // The copy shares the collections with the database; it lets go of them before the snapshots
    // are handed over, so that the change after them finds the collections unshared.
    m_snapshotsAhead = std::async(std::launch::async, [data = m_data, payments, records]() mutable {
        Snapshots taken;
        if (payments) {
            taken.payments.emplace(data.invoices);
        }
        if (records) {
            taken.records.emplace(data);
        }
        data = AppData();
        return taken;
    });
}

Store::Touched Store::applyChange(const std::function<void()>& change) {
    prepareSnapshots();
    change();
    Touched touched;
    if (m_recordsSeen) {
        // Only an invoice that differs from the snapshot can have taken a number that is not finite.
        replaceNonFiniteBesideInvoices(m_data);
        touched.records = m_recordsSeen->updateMakingFinite(m_data);
        dropIndices(touched.records);
    } else {
        replaceNonFinite(m_data);
        dropIndices(StoreChange::everything());
    }
    if (m_paymentsSeen) {
        touched.paymentsChangedOf = m_paymentsSeen->update(m_data.invoices);
    }
    return touched;
}

void Store::dropIndices(const StoreChange& records) {
    const auto moved = [](const RecordChanges& changes) {
        return changes.replaced || !changes.added.isEmpty() || !changes.removed.isEmpty();
    };
    const std::pair<const RecordChanges*, IdIndex*> indices[] = {
        {&records.invoices, &m_invoiceIndex},
        {&records.counterparties, &m_counterpartyIndex},
        {&records.items, &m_itemIndex},
        {&records.expenses, &m_expenseIndex},
        {&records.organizations, &m_organizationIndex},
    };
    for (const auto& [changes, index] : indices) {
        if (moved(*changes)) {
            index->drop();
        }
    }
}

void Store::touch(const Touched& touched) {
    ++m_changes;
    Notifications& notifications = Notifications::instance();
    Q_EMIT notifications.dataChanged();
    Q_EMIT notifications.storeChanged(touched.records);
    for (const QUuid& id : touched.paymentsChangedOf) {
        Q_EMIT notifications.paymentsChanged(id);
    }
    if (m_canSave && m_saving == Saving::Allowed) {
        m_saveTimer.start();
    }
}

bool Store::writeNow() {
    // In order: the delayed save under way ends (and is reported) first.
    m_saves.dropWaiting();
    m_saves.wait();
    const quint64 changes = m_changes;
    return saved(save(), changes);
}

void Store::waitForSaves() {
    m_saves.wait();
}

bool Store::saved(const Result<Ok, QString>& outcome, quint64 changes) {
    if (outcome) {
        m_saveError.clear();
        m_savedChanges = changes;
        return true;
    }
    const QString& failure = outcome.error();
    printError(QStringLiteral("ОШИБКА: data.json не сохранён: %1\n").arg(failure));
    const bool workedBefore = m_saveError.isEmpty();
    m_saveError = failure;
    if (workedBefore) {
        Q_EMIT Notifications::instance().saveFailed(failure);
    }
    return false;
}

Result<Ok, QString> Store::prepareSave() {
    takeFolderWithoutDataFile();
    if (Result<Ok, QString> may = m_known.mayReplace(); !may) {
        return may;
    }
    if (!m_canSave) {
        return QStringLiteral("прежний файл data.json не прочитался, и программа его не перезаписывает");
    }
    if (m_saving == Saving::Never) {
        return QStringLiteral("данные открыты только для чтения");
    }
    storePassword();
    // A password the user cleared is gone from the file too, whether or not the credential store has
    // answered.
    if (m_passwordInFile && m_data.settings.email.password.isEmpty()) {
        m_passwordInFile.reset();
    }
    return Ok{};
}

namespace {

// Writes the encoded text into the data file.
using TextWriter = std::function<Result<Ok, QString>(const QByteArray& bytes)>;

// `buffer`: the memory of the text written last time, used again and then left holding this text.
Result<Ok, QString> writeDataFile(const TextWriter& writeFile, const AppData& data, PasswordInFile password,
                                  QByteArray& buffer) {
    QByteArray bytes;
    try {
        bytes = encodeAppData(data, password, std::move(buffer));
    } catch (const EncodeError& error) {
        return error.message;
    }
    Result<Ok, QString> written = writeFile(bytes);
    buffer = std::move(bytes);
    return written;
}

PasswordInFile passwordMode(bool inFile) {
    return inFile ? PasswordInFile::Write : PasswordInFile::Omit;
}

} // namespace

Result<Ok, QString> Store::save() {
    if (Result<Ok, QString> prepared = prepareSave(); !prepared) {
        return prepared;
    }
    const FileContent content = fileContent();
    const TextWriter intoFileKnown = [this](const QByteArray& bytes) {
        return m_known.replace(m_writeFile, bytes);
    };
    return writeDataFile(intoFileKnown, content.data, passwordMode(content.passwordInFile), m_saveBuffer);
}

void Store::saveInBackground() {
    if (const Result<Ok, QString> prepared = prepareSave(); !prepared) {
        saved(prepared, m_changes);
        return;
    }
    // The copy shares every record with the database; the collections come from the snapshot, which
    // keeps aside what a change writes while the save reads them, so that the window's thread copies
    // no collection. Without a snapshot a collection written meanwhile is copied then.
    FileContent content = fileContent();
    StoreSnapshot::Aside aside;
    if (m_recordsSeen) {
        aside = m_recordsSeen->lendCollections(content.data);
    }
    // The data file is judged again just before the write: another may have arrived while this save
    // waited for its turn or was encoded.
    TextWriter intoFileKnown = [writeFile = m_writeFile, known = &m_known](const QByteArray& bytes) {
        return known->replace(writeFile, bytes);
    };
    // The buffer is the worker's while a save runs there; writeNow() waits for it first.
    m_saves.post(
        [writeFile = std::move(intoFileKnown), content = std::move(content), aside = std::move(aside),
         buffer = &m_saveBuffer]() mutable {
            aside.writeInto(content.data);
            Result<Ok, QString> written =
                writeDataFile(writeFile, content.data, passwordMode(content.passwordInFile), *buffer);
            // The lent lists go first, then the loan: a write in place after it finds them let go.
            content = FileContent();
            aside = StoreSnapshot::Aside();
            return written;
        },
        m_changes);
}

Store::FileContent Store::fileContent() const {
    if (!m_passwordInFile) {
        return {m_data, false};
    }
    // Until the credential store holds it, the old file's password stays where it was, and only
    // that one: a newer password is never written in the clear.
    FileContent content{m_data, true};
    content.data.settings.email.password = *m_passwordInFile;
    return content;
}

void Store::takeOverPassword(bool hadPasswordKey) {
    const bool notKeptBefore = passwordNotKept();
    m_failedPassword.reset();
    if (hadPasswordKey) {
        m_passwordInFile = m_data.settings.email.password;
        m_storedPassword.reset();
    } else if (m_password == Password::Unread) {
        m_passwordInFile.reset();
        m_storedPassword.reset();
        m_data.settings.email.password.clear();
    } else {
        m_passwordInFile.reset();
        m_storedPassword = CredentialStore::readPassword(m_folder);
        m_data.settings.email.password = m_storedPassword.value_or(QString());
    }
    if (notKeptBefore != passwordNotKept()) {
        Q_EMIT Notifications::instance().passwordKeptChanged();
    }
}

bool Store::passwordNotKept() const {
    const QString& password = m_data.settings.email.password;
    return m_failedPassword == password && m_storedPassword != password;
}

void Store::storePassword() {
    const QString password = m_data.settings.email.password;
    if (m_storedPassword == password) {
        m_passwordInFile.reset();
        return;
    }
    // No call to a service for nothing; none beside a write still waiting for its answer, which
    // settles this password when it comes.
    const bool nothingToStore = !m_storedPassword && password.isEmpty() && !m_passwordInFile;
    if (nothingToStore || m_awaitedPassword == password || m_storingPassword) {
        return;
    }
    const bool notKeptBefore = passwordNotKept();
    m_storingPassword = true;
    const CredentialStore::Written written =
        CredentialStore::writePassword(m_folder, password, &m_saveTimer,
                                       [this, password](bool stored) { passwordAnswered(password, stored); });
    m_storingPassword = false;
    if (written == CredentialStore::Written::Stored) {
        passwordStored(password);
    } else {
        m_failedPassword = password;
        if (written == CredentialStore::Written::NoAnswer) {
            m_awaitedPassword = password;
        }
    }
    if (notKeptBefore != passwordNotKept()) {
        Q_EMIT Notifications::instance().passwordKeptChanged();
    }
}

void Store::passwordStored(const QString& password) {
    m_storedPassword = password;
    if (m_failedPassword == password) {
        m_failedPassword.reset();
    }
    // The credential store holds a password the user set after the old file's, or that one itself.
    if (password == m_data.settings.email.password || m_passwordInFile == password) {
        m_passwordInFile.reset();
    }
}

void Store::passwordAnswered(const QString& password, bool stored) {
    if (m_awaitedPassword == password) {
        m_awaitedPassword.reset();
    }
    if (stored) {
        const bool clearCopyBefore = m_passwordInFile.has_value();
        passwordStored(password);
        // The clear copy of an old file's password leaves data.json as soon as it may.
        if (clearCopyBefore && !m_passwordInFile && m_canSave) {
            saveInBackground();
        }
    }
    // A late refusal leaves the password to the next save.
    Q_EMIT Notifications::instance().passwordKeptChanged();
}

void Store::migratePaymentRecords() {
    if (m_data.paymentsMigrationDone) {
        return;
    }
    QString report;
    change([&](AppData& data) { report = Migrations::migratePaymentRecords(data); });
    printError(report);
}

void Store::migrateVatToNone() {
    if (m_data.vatMigrationDone) {
        return;
    }
    QString report;
    change([&](AppData& data) { report = Migrations::migrateVatToNone(data); });
    if (!report.isEmpty()) {
        printError(report);
        saveMigrated();
    }
}

void Store::migratePartiallyPaid() {
    if (m_data.partialPaidMigrationDone) {
        return;
    }
    QString report;
    change([&](AppData& data) { report = Migrations::migratePartiallyPaid(data); });
    if (!report.isEmpty()) {
        printError(report);
        saveMigrated();
    }
}

void Store::saveMigrated() {
    if (m_saving == Saving::Allowed) {
        writeNow();
    }
}

void Store::replaceData(AppData data, bool hadPasswordKey) {
    Touched touched = applyChange([&] { m_data = std::move(data); });
    touched.records = StoreChange::everything();
    dropIndices(touched.records);
    takeOverPassword(hadPasswordKey);
    if (m_recordsSeen) {
        m_recordsSeen.emplace(m_data); // the password just taken over is no change of its own
    }
    // The restore has just written a fresh "data.json" in place of whatever could not be read.
    m_canSave = true;
    m_folderRead = FolderIdentity::of(m_folder);
    m_known.know(FileIdentity::at(dataFilePath()));
    touch(touched);
}
