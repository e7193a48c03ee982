#include "cli/CommandLine.h"

#include "model/AppData.h"
#include "model/Backup.h"
#include "model/DataFolderLock.h"
#include "model/Store.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

namespace CommandLine {

bool hasOption(const QStringList& args, const QString& option) {
    return args.contains(option);
}

std::optional<qsizetype> optionIndex(const QStringList& args, const QString& option, qsizetype needing) {
    const qsizetype index = args.indexOf(option);
    if (index < 0 || index + needing >= args.size()) {
        return std::nullopt;
    }
    return index;
}

QStringList pathArguments(const QStringList& args, qsizetype index) {
    QStringList paths;
    for (qsizetype i = index + 1; i < args.size(); ++i) {
        if (!args[i].startsWith(QStringLiteral("--"))) {
            paths.append(args[i]);
        }
    }
    return paths;
}

std::optional<Invoice> findInvoice(const AppData& data, const QString& number) {
    for (const Invoice& invoice : data.invoices) {
        if (invoice.number == number) {
            return invoice;
        }
    }
    return std::nullopt;
}

namespace {

void writeTo(FILE* stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
    std::fflush(stream);
}

} // namespace

SharedStore loadStore(Store::Saving saving, Store::Password password) {
    // A writing command has done this with its own lock already.
    DataFolderLock lock(Store::supportDir());
    for (;;) {
        if (!finishInterruptedRestore(lock)) {
            return {};
        }
        auto store = std::make_unique<Store>(Store::supportDir(), password, saving);
        // A restore that began while the store read: read again under the lock, once it has ended.
        if (!lock.isLocked() && !DataFolderLock::heldHere(lock.folder()) &&
            Backup::hasInterruptedRestore(lock.folder())) {
            continue;
        }
        lock.unlock();
        // The store has already said on standard error why it must not save.
        if (!store->canSave()) {
            return {};
        }
        return SharedStore(std::move(store));
    }
}

std::optional<StoreAndInvoice> loadStoreAndInvoice(const QStringList& args, qsizetype index,
                                                   Store::Saving saving) {
    SharedStore store = loadStore(saving, Store::Password::Unread);
    if (!store) {
        return std::nullopt;
    }
    const QString& number = args[index + 1];
    std::optional<Invoice> invoice = findInvoice(store->data(), number);
    if (!invoice) {
        printError(QStringLiteral("Счёт ") + number + QStringLiteral(" не найден\n"));
        return std::nullopt;
    }
    return StoreAndInvoice{std::move(store), std::move(*invoice)};
}

namespace {

// A window the system does not name (0: its process is in another namespace) is told without one.
bool refuseForWindow(qint64 window) {
    const QString process = window > 0 ? QStringLiteral(" (процесс %1)").arg(window) : QString();
    printError(QStringLiteral("Данные открыты в окне Зарник") + process +
               QStringLiteral(": закройте его и повторите команду\n"));
    return false;
}

} // namespace

namespace {

// Why the folder could not be taken: a window holds it (its process), another command does (its
// process, if told), or no lock can be made there.
struct Refusal {
    enum class Kind { Window, Command, Unavailable } kind;
    std::optional<qint64> process;
    QString reason;
};

// Takes the folder as a writing command does: another command's hold is waited for a few seconds.
std::optional<Refusal> claim(DataFolderLock& lock) {
    // Longer than any other command's write of the data.
    constexpr int kWaitMs = 5000;
    const QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        switch (lock.tryLock()) {
        case DataFolderLock::Taking::Taken:
            // A window whose lock file was removed still holds the folder.
            if (const std::optional<qint64> window = DataFolderLock::windowHolding(lock.folder())) {
                lock.unlock();
                return Refusal{Refusal::Kind::Window, window, {}};
            }
            return std::nullopt;
        case DataFolderLock::Taking::Unavailable:
            return Refusal{Refusal::Kind::Unavailable, std::nullopt, lock.unavailableReason()};
        case DataFolderLock::Taking::HeldElsewhere:
            break;
        }
        if (const std::optional<qint64> window = DataFolderLock::windowHolding(lock.folder())) {
            return Refusal{Refusal::Kind::Window, window, {}};
        }
        if (deadline.hasExpired()) {
            return Refusal{Refusal::Kind::Command, lock.holder(), {}};
        }
        QThread::msleep(20);
    }
}

QString processText(const std::optional<qint64>& process) {
    return process ? QString::number(*process) : QStringLiteral("?");
}

} // namespace

bool claimForWriting(DataFolderLock& lock) {
    const std::optional<Refusal> refused = claim(lock);
    if (!refused) {
        return true;
    }
    switch (refused->kind) {
    case Refusal::Kind::Window:
        return refuseForWindow(*refused->process);
    case Refusal::Kind::Unavailable:
        printError(QStringLiteral("Не удалось занять папку данных: ") + refused->reason + QLatin1Char('\n'));
        return false;
    case Refusal::Kind::Command:
        printError(QStringLiteral("Данные заняты другой командой Зарник (процесс %1, файл «%2»): повторите "
                                  "команду, когда она закончится\n")
                       .arg(processText(refused->process), lock.filePath()));
        return false;
    }
    return false;
}

bool finishInterruptedRestore(DataFolderLock& lock) {
    if (!Backup::hasInterruptedRestore(lock.folder())) {
        return true;
    }
    // A reading command takes the folder as a writing one does, and keeps it until it has read: what
    // it finds then is a restore cut off, never one under way.
    if (!lock.isLocked() && !DataFolderLock::heldHere(lock.folder())) {
        if (const std::optional<Refusal> refused = claim(lock)) {
            // A process the system does not name (0: in another namespace) is told without one.
            const QString process = refused->process && *refused->process > 0
                                        ? QStringLiteral(", процесс %1").arg(*refused->process)
                                        : QString();
            const QString who = refused->kind == Refusal::Kind::Window
                                    ? QStringLiteral("его ведёт окно Зарник") + process
                                : refused->kind == Refusal::Kind::Command
                                    ? QStringLiteral("его ведёт другая команда Зарник") + process
                                    : refused->reason;
            printError(QStringLiteral("Папка данных «%1» в середине восстановления из архива (%2): повторите "
                                      "команду, когда оно закончится\n")
                           .arg(lock.folder(), who));
            return false;
        }
    }
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(lock.folder());
    if (!finished) {
        printError(QStringLiteral("ОШИБКА: ") + finished.error().description() + QLatin1Char('\n'));
        return false;
    }
    if (finished.value()) {
        printError(*finished.value() + QLatin1Char('\n'));
    }
    return true;
}

void printError(const QString& text) {
    writeTo(stderr, text);
}
void printOut(const QString& text) {
    writeTo(stdout, text);
}

} // namespace CommandLine
