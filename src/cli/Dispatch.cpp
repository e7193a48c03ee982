#include "cli/Dispatch.h"

#include "cli/ArchiveCommands.h"
#include "cli/AssistantCommands.h"
#include "cli/BankCommands.h"
#include "cli/CommandLine.h"
#include "cli/DocumentCommands.h"
#include "cli/ImportCommands.h"
#include "cli/MailCommands.h"
#include "cli/SelfTest.h"
#include "cli/SheetCommands.h"
#include "assistant/SpeechModelCheck.h"
#include "net/HttpService.h"

#include "model/DataFolderLock.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace {

// Returns the exit status.
using Command = std::function<int(const QStringList& args, qsizetype index)>;

// Whether a command changes the data folder: such a command works on it alone.
enum class Access { Reads, Writes };

struct CommandOption {
    Command run;
    Access access = Access::Reads;
};

struct Option {
    QString name;
    // How many values must follow the option; absent: the option only has to be present.
    std::optional<qsizetype> needing;
    // A command, or what the window application is to open.
    std::variant<CommandOption, WindowRequest::Kind> run;
    // A further test some options make before they apply.
    std::function<bool(const QStringList& args, qsizetype index)> applies = {};
};

constexpr Access kWrites = Access::Writes;

// Tested in this order; the first that applies runs.
const QList<Option>& optionTable() {
    static const QList<Option> table{
        {QStringLiteral("--import-partners"), 1, CommandOption{ImportCommands::importPartners, kWrites}},
        {QStringLiteral("--import-invoices"), 1, CommandOption{ImportCommands::importInvoices, kWrites}},
        {QStringLiteral("--import-kv7"), 1, CommandOption{ImportCommands::importKv7, kWrites}},
        {QStringLiteral("--kv7-dump"), 1, CommandOption{ImportCommands::kv7Dump},
         ImportCommands::kv7DumpApplies},
        {QStringLiteral("--bank-plan"), 1, CommandOption{BankCommands::bankPlan}},
        {QStringLiteral("--import-payments"), std::nullopt,
         CommandOption{BankCommands::importPayments, kWrites}},
        {QStringLiteral("--import-expenses"), 1, CommandOption{BankCommands::importExpenses, kWrites}},
        {QStringLiteral("--strip-vat"), std::nullopt, CommandOption{ImportCommands::stripVat}},
        {QStringLiteral("--import-org"), 1, CommandOption{ImportCommands::importOrg, kWrites}},
        {QStringLiteral("--audit-pdf"), std::nullopt, CommandOption{DocumentCommands::auditPdf}},
        {QStringLiteral("--render-act"), 4, CommandOption{DocumentCommands::renderActLong}},
        {QStringLiteral("--render-torg12"), 2, CommandOption{SheetCommands::renderTorg12}},
        {QStringLiteral("--render"), 2, CommandOption{DocumentCommands::renderInvoice}},
        {QStringLiteral("--duplicate"), 1, CommandOption{ImportCommands::duplicate, kWrites}},
        {QStringLiteral("--backup"), 1, CommandOption{ArchiveCommands::backup}},
        {QStringLiteral("--restore"), 1, CommandOption{ArchiveCommands::restore, kWrites}},
        {QStringLiteral("--email-test"), std::nullopt, CommandOption{MailCommands::emailTest}},
        {QStringLiteral("--editor"), 1, WindowRequest::Kind::Editor},
        {QStringLiteral("--balances"), std::nullopt, WindowRequest::Kind::Balances},
        {QStringLiteral("--render-act"), 2, CommandOption{DocumentCommands::renderActShort}},
        {QStringLiteral("--ai-intent"), 1, CommandOption{AssistantCommands::aiIntent}},
        {QStringLiteral("--xlsx"), 2, CommandOption{SheetCommands::xlsx}},
        {QStringLiteral("--email-sheet"), 1, WindowRequest::Kind::EmailSheet},
    };
    return table;
}

struct Chosen {
    const Option* option;
    qsizetype index;
};

std::optional<Chosen> chooseOption(const QStringList& args) {
    for (const Option& option : optionTable()) {
        // An option that only has to be present is found by its first occurrence, like the others.
        const std::optional<qsizetype> index =
            CommandLine::optionIndex(args, option.name, option.needing.value_or(0));
        if (index && (!option.applies || option.applies(args, *index))) {
            return Chosen{&option, *index};
        }
    }
    return std::nullopt;
}

QStringList argumentList(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        args.append(QString::fromLocal8Bit(argv[i]));
    }
    return args;
}

// Whether the chosen command changes data; "--strip-vat" does only with "--apply".
Access accessOf(const Chosen& chosen, const QStringList& args) {
    if (chosen.option->name == QStringLiteral("--strip-vat")) {
        return CommandLine::hasOption(args, QStringLiteral("--apply")) ? Access::Writes : Access::Reads;
    }
    return std::get<CommandOption>(chosen.option->run).access;
}

int runCommand(int argc, char** argv, const Chosen& chosen, const QStringList& args) {
    // Commands never show a window: a core application is all they need (documents draw with
    // cairo and Pango, the layout check reads PDFs with Qt PDF). A GUI application would bring a
    // platform whose font database sets up fontconfig at exit even for commands that draw nothing.
    QCoreApplication app(argc, argv);
    const Command& command = std::get<CommandOption>(chosen.option->run).run;
    if (accessOf(chosen, args) == Access::Reads) {
        return command(args, chosen.index);
    }
    // Held until the command has saved and its store has ended.
    DataFolderLock lock(Store::supportDir());
    if (!CommandLine::claimForWriting(lock) || !CommandLine::finishInterruptedRestore(lock)) {
        return 1;
    }
    return command(args, chosen.index);
}

WindowRequest windowRequest(const Chosen& chosen, const QStringList& args) {
    const WindowRequest::Kind kind = std::get<WindowRequest::Kind>(chosen.option->run);
    WindowRequest request{kind, {}};
    if (request.namesInvoice()) {
        request.invoiceNumber = args[chosen.index + 1];
    }
    return request;
}

} // namespace

namespace Dispatch {

int run(int argc, char** argv, const WindowMode& windowMode) {
    // A start of this program to try a speech model, which may end the process on a damaged file:
    // before anything else is set up.
    if (const std::optional<int> checked = SpeechModelCheck::runIfAsked(argc, argv)) {
        return *checked;
    }
    // The dictation's models are tried by this program started again.
    SpeechModelCheck::setProgram(QStringLiteral("/proc/self/exe"));
    // Outlives every application object: its end waits for the transfers' threads.
    const Http::Service network;
    const QStringList args = argumentList(argc, argv);
    // Before any application object: the self-test makes only the core object it needs.
    if (CommandLine::hasOption(args, QStringLiteral("--selftest"))) {
        return SelfTest::run(argc, argv, args);
    }
    const std::optional<Chosen> chosen = chooseOption(args);
    if (!chosen) {
        return windowMode(argc, argv, WindowRequest{});
    }
    if (std::holds_alternative<CommandOption>(chosen->option->run)) {
        return runCommand(argc, argv, *chosen, args);
    }
    return windowMode(argc, argv, windowRequest(*chosen, args));
}

} // namespace Dispatch
