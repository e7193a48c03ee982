#pragma once

// Helpers shared by the command-line operations.

#include "model/Invoice.h"
#include "model/Store.h"

#include <QString>
#include <QStringList>

#include <optional>

class DataFolderLock;

namespace CommandLine {

// True when any argument, the program path included, equals the option exactly.
bool hasOption(const QStringList& args, const QString& option);
// The index of the option's first occurrence when at least `needing` arguments follow it.
std::optional<qsizetype> optionIndex(const QStringList& args, const QString& option, qsizetype needing);
// The arguments after `index` that do not begin with "--".
QStringList pathArguments(const QStringList& args, qsizetype index);
// The first invoice whose number equals the text exactly.
std::optional<Invoice> findInvoice(const AppData& data, const QString& number);

// Every command's first step: a freshly loaded store, owned by the command and Store::shared() while
// it holds it. Empty, after a message on standard error, when "data.json" exists but cannot be read
// (the command then exits 1). A command that only reads holds no lock on the folder (but while it
// reads one that a restore left), so its store saves nothing (Store::Saving::Never).
SharedStore loadStore(Store::Saving saving, Store::Password password = Store::Password::Read);

struct StoreAndInvoice {
    SharedStore store;
    Invoice invoice;
};
// The first steps of a command on the invoice numbered by the argument after its option: loadStore
// without the e-mail password, which none of these commands uses, then findInvoice. Absent after a
// message on standard error ("Счёт <number> не найден").
std::optional<StoreAndInvoice> loadStoreAndInvoice(const QStringList& args, qsizetype index,
                                                   Store::Saving saving);

// A command that changes data takes the data folder before it loads the store. While a window holds
// the folder (its lock, or its hand-off socket should the lock file have gone) the command writes nothing
// and says so, as it does when no lock file can be made there (a full disk); another command's hold is
// waited for a few seconds, so that this one works on what that one wrote. False after a message on
// standard error.
bool claimForWriting(DataFolderLock& lock);

// Puts back a restore cut off in its swap, and removes what restores left, before a command works on
// the folder: with `lock` held (a writing command), or else after taking it as a writing command does
// (a reading one then keeps it until its store has read the folder). What was found and done goes to
// standard error. False, after a message, when the folder could not be put back, or when another
// process holds it in the middle of a restore: the command then does nothing more.
bool finishInterruptedRestore(DataFolderLock& lock);

// Write UTF-8 text as it stands; callers end their lines with "\n".
void printError(const QString& text);
void printOut(const QString& text);

} // namespace CommandLine
