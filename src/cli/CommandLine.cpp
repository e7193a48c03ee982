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
    if (!finishInterruptedRestore(lock)) {
        return {};
    }
    auto store = std::make_unique<Store>(Store::supportDir(), password, saving);
    // The store has already said on standard error why it must not save.
    if (!store->canSave()) {
        return {};
    }
    return SharedStore(std::move(store));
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

bool refuseForWindow(qint64 window) {
    printError(QStringLiteral("Данные открыты в окне Зарник (процесс %1): закройте его и повторите команду\n")
                   .arg(window));
    return false;
}

} // namespace

bool claimForWriting(DataFolderLock& lock) {
    // Longer than any other command's write of the data.
    constexpr int kWaitMs = 5000;
    const QDeadlineTimer deadline(kWaitMs);
    for (;;) {
        switch (lock.tryLock()) {
        case DataFolderLock::Taking::Taken:
            // A window whose lock file was removed still holds the folder.
            if (const std::optional<qint64> window = DataFolderLock::windowHolding(lock.folder())) {
                lock.unlock();
                return refuseForWindow(*window);
            }
            return true;
        case DataFolderLock::Taking::Unavailable:
            printError(QStringLiteral("Не удалось занять папку данных: ") + lock.unavailableReason() +
                       QLatin1Char('\n'));
            return false;
        case DataFolderLock::Taking::HeldElsewhere:
            break;
        }
        if (const std::optional<qint64> window = DataFolderLock::windowHolding(lock.folder())) {
            return refuseForWindow(*window);
        }
        if (deadline.hasExpired()) {
            const std::optional<qint64> holder = lock.holder();
            printError(
                QStringLiteral("Данные заняты другой командой Зарник (процесс %1, файл «%2»): повторите "
                               "команду, когда она закончится\n")
                    .arg(holder ? QString::number(*holder) : QStringLiteral("?"), lock.filePath()));
            return false;
        }
        QThread::msleep(20);
    }
}

bool finishInterruptedRestore(DataFolderLock& lock) {
    if (!Backup::hasInterruptedRestore(lock.folder())) {
        return true;
    }
    // A reading command puts the folder back only when nobody works on it: a restore under way has
    // its folders there too.
    const bool held = lock.isLocked();
    if (!held &&
        (lock.tryLock() != DataFolderLock::Taking::Taken || DataFolderLock::heldByWindow(lock.folder()))) {
        lock.unlock();
        return true;
    }
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(lock.folder());
    if (!held) {
        lock.unlock();
    }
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
