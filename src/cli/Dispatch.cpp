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

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

namespace {

// Returns the exit status.
using Command = std::function<int(const QStringList& args, qsizetype index)>;
// Runs before the window application's event loop; returns 0 to go on into it.
using WindowWork = std::function<int(const QStringList& args, qsizetype index, const WindowActions& actions)>;

struct Option {
    QString name;
    // How many values must follow the option; absent: the option only has to be present.
    std::optional<qsizetype> needing;
    std::variant<Command, WindowWork> run;
    // A further test some options make before they apply.
    std::function<bool(const QStringList& args, qsizetype index)> applies = {};
};

// Opens a window of the invoice found after the option; the window application holds the call until
// it has launched.
int openInvoiceWindow(const QStringList& args, qsizetype index,
                      const std::function<void(const QUuid& id)>& open) {
    const std::optional<CommandLine::StoreAndInvoice> found = CommandLine::loadStoreAndInvoice(args, index);
    if (!found) {
        return 1;
    }
    open(found->invoice.id);
    return 0;
}

// "--balances": 0.6 s after the launch the main window shows the settlements.
int openBalancesWindow(const QStringList&, qsizetype, const WindowActions& actions) {
    if (!CommandLine::loadStore()) {
        return 1;
    }
    QTimer::singleShot(600, QCoreApplication::instance(), actions.showBalances);
    return 0;
}

// "--editor": the invoice's editor.
int openEditorWindow(const QStringList& args, qsizetype index, const WindowActions& actions) {
    return openInvoiceWindow(args, index, actions.openEditor);
}

// "--email-sheet": the invoice's e-mail sheet as a window of its own.
int openEmailSheetWindow(const QStringList& args, qsizetype index, const WindowActions& actions) {
    return openInvoiceWindow(args, index, actions.presentEmailSheet);
}

// Tested in this order; the first that applies runs.
const QList<Option>& optionTable() {
    static const QList<Option> table{
        {QStringLiteral("--import-partners"), 1, ImportCommands::importPartners},
        {QStringLiteral("--import-invoices"), 1, ImportCommands::importInvoices},
        {QStringLiteral("--import-kv7"), 1, ImportCommands::importKv7},
        {QStringLiteral("--kv7-dump"), 1, ImportCommands::kv7Dump, ImportCommands::kv7DumpApplies},
        {QStringLiteral("--bank-plan"), 1, BankCommands::bankPlan},
        {QStringLiteral("--import-payments"), std::nullopt, BankCommands::importPayments},
        {QStringLiteral("--import-expenses"), 1, BankCommands::importExpenses},
        {QStringLiteral("--strip-vat"), std::nullopt, ImportCommands::stripVat},
        {QStringLiteral("--import-org"), 1, ImportCommands::importOrg},
        {QStringLiteral("--audit-pdf"), std::nullopt, DocumentCommands::auditPdf},
        {QStringLiteral("--render-act"), 4, DocumentCommands::renderActLong},
        {QStringLiteral("--render-torg12"), 2, SheetCommands::renderTorg12},
        {QStringLiteral("--render"), 2, DocumentCommands::renderInvoice},
        {QStringLiteral("--duplicate"), 1, ImportCommands::duplicate},
        {QStringLiteral("--backup"), 1, ArchiveCommands::backup},
        {QStringLiteral("--restore"), 1, ArchiveCommands::restore},
        {QStringLiteral("--email-test"), std::nullopt, MailCommands::emailTest},
        {QStringLiteral("--editor"), 1, openEditorWindow},
        {QStringLiteral("--balances"), std::nullopt, openBalancesWindow},
        {QStringLiteral("--render-act"), 2, DocumentCommands::renderActShort},
        {QStringLiteral("--ai-intent"), 1, AssistantCommands::aiIntent},
        {QStringLiteral("--xlsx"), 2, SheetCommands::xlsx},
        {QStringLiteral("--email-sheet"), 1, openEmailSheetWindow},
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

int runCommand(int argc, char** argv, const Chosen& chosen, const QStringList& args) {
    // Commands never show a window: a core application is all they need (documents draw with
    // cairo and Pango, the layout check reads PDFs with Qt PDF). A GUI application would bring a
    // platform whose font database sets up fontconfig at exit even for commands that draw nothing.
    QCoreApplication app(argc, argv);
    return std::get<Command>(chosen.option->run)(args, chosen.index);
}

} // namespace

namespace Dispatch {

int run(int argc, char** argv, const WindowMode& windowMode) {
    const QStringList args = argumentList(argc, argv);
    // Before any application object: the self-test makes only the core object it needs.
    if (CommandLine::hasOption(args, QStringLiteral("--selftest"))) {
        return SelfTest::run(argc, argv, args);
    }
    const std::optional<Chosen> chosen = chooseOption(args);
    if (chosen && std::holds_alternative<Command>(chosen->option->run)) {
        return runCommand(argc, argv, *chosen, args);
    }
    if (!chosen) {
        return windowMode(argc, argv, {});
    }
    return windowMode(argc, argv, [&](const WindowActions& actions) {
        return std::get<WindowWork>(chosen->option->run)(args, chosen->index, actions);
    });
}

} // namespace Dispatch
