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

namespace {

// Returns the exit status. A window command returns 0 to go on into the event loop.
using Command = std::function<int(const QStringList& args, qsizetype index)>;

enum class Mode { Command, Window };

constexpr int kLaunchPollMs = 10;

struct Option {
    QString name;
    // How many values must follow the option; absent: the option only has to be present.
    std::optional<qsizetype> needing;
    Mode mode;
    Command run;
    // A further test some options make before they apply.
    std::function<bool(const QStringList& args, qsizetype index)> applies = {};
};

// Calls `call` with the application delegate once the window application has launched. The launch
// loads the store, and reading the password may spin a local event loop that would run a queued call
// before the store and the main window exist; such a call waits for the launch instead.
void callWhenLaunched(QCoreApplication* app, const std::function<void(QObject* delegate)>& call) {
    QObject* delegate = app->findChild<QObject*>(QStringLiteral("AppDelegate"), Qt::FindDirectChildrenOnly);
    if (!delegate) {
        return;
    }
    if (!delegate->property("launched").toBool()) {
        QTimer::singleShot(kLaunchPollMs, app, [app, call] { callWhenLaunched(app, call); });
        return;
    }
    call(delegate);
}

// Queues a call of the application delegate's method on the invoice found after the option, to run
// once the window application has launched. The command line does not link the windows, so it
// reaches the delegate by its object name.
int queueInvoiceWindow(const QStringList& args, qsizetype index,
                       const std::function<void(QObject* delegate, const QUuid& id)>& call) {
    const std::optional<CommandLine::StoreAndInvoice> found = CommandLine::loadStoreAndInvoice(args, index);
    if (!found) {
        return 1;
    }
    const QUuid id = found->invoice.id;
    QCoreApplication* app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app,
        [app, id, call] { callWhenLaunched(app, [id, call](QObject* delegate) { call(delegate, id); }); },
        Qt::QueuedConnection);
    return 0;
}

// "--balances": 0.6 s after the launch the main window shows the settlements; the window application
// carries the hook that does it (the command line does not link the windows).
int openBalancesWindow(const QStringList&, qsizetype) {
    if (!CommandLine::loadStore()) {
        return 1;
    }
    QCoreApplication* app = QCoreApplication::instance();
    QTimer::singleShot(600, app, [app] {
        if (QObject* hook =
                app->findChild<QObject*>(QStringLiteral("WindowCommands"), Qt::FindDirectChildrenOnly)) {
            QMetaObject::invokeMethod(hook, "showBalances");
        }
    });
    return 0;
}

// "--editor": the invoice's editor.
int openEditorWindow(const QStringList& args, qsizetype index) {
    return queueInvoiceWindow(args, index, [](QObject* delegate, const QUuid& id) {
        QMetaObject::invokeMethod(delegate, "openEditor", Q_ARG(QUuid, id), Q_ARG(bool, false));
    });
}

// "--email-sheet": the invoice's e-mail sheet as a window of its own.
int openEmailSheetWindow(const QStringList& args, qsizetype index) {
    return queueInvoiceWindow(args, index, [](QObject* delegate, const QUuid& id) {
        QMetaObject::invokeMethod(delegate, "presentEmailSheet", Q_ARG(QUuid, id));
    });
}

// Tested in this order; the first that applies runs.
const QList<Option>& optionTable() {
    static const QList<Option> table{
        {QStringLiteral("--import-partners"), 1, Mode::Command, ImportCommands::importPartners},
        {QStringLiteral("--import-invoices"), 1, Mode::Command, ImportCommands::importInvoices},
        {QStringLiteral("--import-kv7"), 1, Mode::Command, ImportCommands::importKv7},
        {QStringLiteral("--kv7-dump"), 1, Mode::Command, ImportCommands::kv7Dump,
         ImportCommands::kv7DumpApplies},
        {QStringLiteral("--bank-plan"), 1, Mode::Command, BankCommands::bankPlan},
        {QStringLiteral("--import-payments"), std::nullopt, Mode::Command, BankCommands::importPayments},
        {QStringLiteral("--import-expenses"), 1, Mode::Command, BankCommands::importExpenses},
        {QStringLiteral("--strip-vat"), std::nullopt, Mode::Command, ImportCommands::stripVat},
        {QStringLiteral("--import-org"), 1, Mode::Command, ImportCommands::importOrg},
        {QStringLiteral("--audit-pdf"), std::nullopt, Mode::Command, DocumentCommands::auditPdf},
        {QStringLiteral("--render-act"), 4, Mode::Command, DocumentCommands::renderActLong},
        {QStringLiteral("--render-torg12"), 2, Mode::Command, SheetCommands::renderTorg12},
        {QStringLiteral("--render"), 2, Mode::Command, DocumentCommands::renderInvoice},
        {QStringLiteral("--duplicate"), 1, Mode::Command, ImportCommands::duplicate},
        {QStringLiteral("--backup"), 1, Mode::Command, ArchiveCommands::backup},
        {QStringLiteral("--restore"), 1, Mode::Command, ArchiveCommands::restore},
        {QStringLiteral("--email-test"), std::nullopt, Mode::Command, MailCommands::emailTest},
        {QStringLiteral("--editor"), 1, Mode::Window, openEditorWindow},
        {QStringLiteral("--balances"), std::nullopt, Mode::Window, openBalancesWindow},
        {QStringLiteral("--render-act"), 2, Mode::Command, DocumentCommands::renderActShort},
        {QStringLiteral("--ai-intent"), 1, Mode::Command, AssistantCommands::aiIntent},
        {QStringLiteral("--xlsx"), 2, Mode::Command, SheetCommands::xlsx},
        {QStringLiteral("--email-sheet"), 1, Mode::Window, openEmailSheetWindow},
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
    return chosen.option->run(args, chosen.index);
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
    if (chosen && chosen->option->mode == Mode::Command) {
        return runCommand(argc, argv, *chosen, args);
    }
    if (!chosen) {
        return windowMode(argc, argv, {});
    }
    return windowMode(argc, argv, [&] { return chosen->option->run(args, chosen->index); });
}

} // namespace Dispatch
