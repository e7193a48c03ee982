/*
 * Runs the application against a temporary data folder and checks it from launch to quit: windows
 * and theme, delayed and final saves, the questions asked when a save fails, and the imports.
 * Except for the tests of the bare theme call and of the tilde, a test calls launch(), acts
 * through the delegate, the window or the shared store, then compares the scripted dialogs, the
 * data in memory and "data.json". Answers have to be queued before the call that asks for them.
 * Saves are made to fail by a folder that takes no files or by a folder in place of "data.json".
 */
#include "LaunchedAppTest.h"

#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/invoices/InvoiceEditorViewController.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "model/AutoBackup.h"
#include "model/AutoBackupScheduler.h"
#include "settings/ui/HelpTabViewController.h"
#include "settings/ui/HelpWindowController.h"
#include "settings/ui/SettingsWindowController.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <functional>

namespace {

using AppDelegateTest = LaunchedAppTest;

// The file is written before launch(), so the dark theme can reach the palette only by way of the
// stored data. A store on the same folder is already shared by then, and launch() must put one of
// its own in its place.
TEST_F(AppDelegateTest, LaunchReplacesTheStoreAppliesItsThemeAndShowsTheMainWindow) {
    AppData stored;
    stored.settings.theme = ThemeMode::Dark;
    writeFile(QStringLiteral("data.json"), encodeAppData(stored));
    const SharedStore before(std::make_unique<Store>(dataDir()));

    launch();

    ASSERT_NE(Store::shared(), nullptr);
    EXPECT_NE(Store::shared(), before.get());
    EXPECT_EQ(Store::shared()->folder(), dataDir());
    // The theme comes from the data the new store loaded.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_EQ(window().menuBar()->actions().size(), 4);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Зарник"));
    EXPECT_EQ(window().minimumSize(), QSize(900, 560));
    EXPECT_EQ(AppDelegate::shared(), delegate.get());
    EXPECT_EQ(delegate->split(), window().split());
}

// At the window's smallest size every section screen keeps at least its own least size, and the
// area scrolls to the rest instead of cutting the screen's buttons and fields off.
TEST_F(AppDelegateTest, AtTheSmallestWindowEveryScreenScrollsInsteadOfBeingCut) {
    launch();
    window().resize(window().minimumSize());
    // The resize and the choice of a section reach the layouts through posted events, so these are
    // run before sizes are read.
    QCoreApplication::processEvents();
    for (const SidebarSection section : allSidebarSections()) {
        SCOPED_TRACE(title(section).toStdString());
        window().split()->select(section);
        QCoreApplication::processEvents();
        const QWidget* screen = window().split()->screen(section);
        ASSERT_NE(screen, nullptr);
        EXPECT_GE(screen->width(), screen->minimumSizeHint().width());
        EXPECT_GE(screen->height(), screen->minimumSizeHint().height());
        // The visible region leaves out what the parents clip. When it is narrower than the
        // screen, part of the screen can't be seen and there must be a way to scroll to it.
        const QRect shown = screen->visibleRegion().boundingRect();
        if (shown.width() < screen->width()) {
            // QScrollArea puts its widget inside a viewport, so the area is the grandparent and
            // not the parent.
            auto* area = qobject_cast<const QAbstractScrollArea*>(screen->parentWidget()->parentWidget());
            ASSERT_NE(area, nullptr) << "a cut screen has a scroller";
            EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
        }
    }
}

TEST_F(AppDelegateTest, ThemesForceTheirPaletteAndSystemGivesTheDesktopsBack) {
    // Read before a theme is forced: it is the colour the System theme has to bring back after
    // both the dark and the light palette have been in use.
    const QColor desktop = QApplication::palette().color(QPalette::Window);
    AppDelegate::applyTheme(ThemeMode::Dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    AppDelegate::applyTheme(ThemeMode::Light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    AppDelegate::applyTheme(ThemeMode::System);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), desktop);
}

// Every list and table of the window, and its labels of the palette's text colour: in a dark theme
// dark behind light text, in a light one the other way round.
QStringList wrongForTheme(const QWidget& window, bool dark) {
    QStringList wrong;
    // Lightness runs from 0 to 255. The gap between 100 and 150 belongs to neither theme, so a
    // background of 120, say, is reported in both, and text too close to its background can't slip
    // through.
    const auto fits = [dark](const QColor& background, const QColor& text) {
        return dark ? background.lightness() < 100 && text.lightness() > 150
                    : background.lightness() > 150 && text.lightness() < 100;
    };
    for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        // An item view paints its rows on the viewport, whose palette can differ from the view's
        // own.
        const QPalette& palette = view->viewport()->palette();
        if (!fits(palette.color(QPalette::Base), palette.color(QPalette::Text))) {
            wrong.append(view->metaObject()->className() + QStringLiteral(" ") + view->accessibleName());
        }
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Labels drawn in another role, such as a secondary colour, are passed over, as the limits
        // here are meant for full-contrast text. Empty labels show nothing to judge.
        if (label->foregroundRole() == QPalette::WindowText && !label->text().isEmpty() &&
            !fits(label->palette().color(QPalette::Window), label->palette().color(QPalette::WindowText))) {
            wrong.append(QStringLiteral("label ") + label->text());
        }
    }
    return wrong;
}

TEST_F(AppDelegateTest, AThemeReachesEveryOpenWindowBothWays) {
    launch();
    delegate->newInvoice();
    delegate->openSettings();
    QCoreApplication::processEvents();
    HelpWindowController::showShared(&window());
    ASSERT_NE(SettingsWindowController::existing(), nullptr);
    // Collected once, before the theme changes, so the same windows are followed through all three
    // rounds.
    QList<const QWidget*> open;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) {
            open.append(top);
        }
    }
    ASSERT_GE(open.size(), 4); // main window, editor, settings, help

    // Dark comes twice: the last round shows that a window which has already been switched to
    // light still follows.
    for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(toText(mode).toStdString());
        AppDelegate::applyTheme(mode);
        QCoreApplication::processEvents();
        for (const QWidget* top : open) {
            EXPECT_EQ(wrongForTheme(*top, mode == ThemeMode::Dark), QStringList())
                << top->windowTitle().toStdString();
        }
        // The help pages' headings are drawn in the palette's secondary colour of the moment.
        const QTextDocument* page = HelpWindowController::shared().page(0)->textView()->document();
        // find() returns a cursor with the found heading selected, and charFormat() gives the
        // colour stored in the document. A document keeps its colours apart from the palette, so a
        // change of theme must renew them there too.
        const QTextCharFormat heading = page->find(QStringLiteral("Где мои данные")).charFormat();
        EXPECT_EQ(heading.foreground().color(), QApplication::palette().color(QPalette::PlaceholderText));
    }
}

TEST_F(AppDelegateTest, SettingsAndHelpComeBackFromMinimisedWhenAskedFor) {
    launch();
    struct Case {
        const char* name;
        std::function<void()> show;
        // A function and not a pointer, because it is asked after show(): the window needn't exist
        // while the table of cases is built.
        std::function<QWidget*()> shown;
    };
    const QList<Case> cases{
        {"settings", [this] { SettingsWindowController::showShared(&window()); },
         [] { return SettingsWindowController::existing(); }},
        {"help", [this] { HelpWindowController::showShared(&window()); },
         [] { return &HelpWindowController::shared(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        QWidget* shown = c.shown();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());

        shown->showMinimized();
        // Minimising is carried out by the window system and may be reported later, so the test
        // waits for it. Otherwise the second show() might meet a window that isn't minimised yet
        // and prove nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isMinimized(); }, 30000));
        c.show();
        EXPECT_FALSE(shown->isMinimized());
        EXPECT_TRUE(shown->isVisible());
    }
}

TEST_F(AppDelegateTest, TerminationSavesWhatTheDelayedSaveHolds) {
    launch();
    Store::shared()->change([](AppData& data) { data.invoices.append(Invoice{}); });
    // Shows that the delayed save hasn't run yet. The invoice found in the file afterwards can
    // therefore have come only from the termination.
    ASSERT_FALSE(QFileInfo::exists(filePath(QStringLiteral("data.json"))));

    delegate->applicationWillTerminate();

    EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).invoices.size(), 1);
}

// The messages that report a failed save.
QList<MessageRequest> saveAlerts(const ScriptedDialogs& dialogs) {
    QList<MessageRequest> alerts;
    for (const MessageRequest& message : dialogs.messages) {
        if (message.text.startsWith(QStringLiteral("Не удалось сохранить данные: "))) {
            alerts.append(message);
        }
    }
    return alerts;
}

// Runs one store through failure, recovery and a second failure. The alerts are never cleared on
// the way, so their number shows that a row of failures is told once and that a save which works
// makes the next failure news again.
TEST_F(AppDelegateTest, AFailingSaveIsOneAlertAndTheNextChangeAfterTheCauseHasGoneSaves) {
    launch();
    Store& store = *Store::shared();
    // Puts a known state on disk while saving still works: «А-» is what the file must keep through
    // the failures that follow.
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("А-"); });
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(filePath(QStringLiteral("data.json"))); }, 10000));
    UnwritableFolder locked(dataDir());
    if (!locked.holds()) {
        GTEST_SKIP() << "this file system lets the test write into any folder";
    }

    // The delayed save fails: one alert with the reason; more changes and saves add none.
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Б-"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !saveAlerts(dialogs).isEmpty(); }, 10000));
    EXPECT_EQ(saveAlerts(dialogs)[0].icon, QMessageBox::Warning);
    // Longer than the opening words alone, so a reason follows them.
    EXPECT_GT(saveAlerts(dialogs)[0].text.size(), QStringLiteral("Не удалось сохранить данные: ").size());
    store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("В-"); });
    EXPECT_FALSE(store.writeNow());
    EXPECT_FALSE(store.writeNow());
    EXPECT_EQ(saveAlerts(dialogs).size(), 1);
    // Memory holds the newest of the three prefixes while the file still has the first: a failed
    // save neither rolls the data back nor damages the old file.
    EXPECT_EQ(store.data().settings.numberPrefix, QStringLiteral("В-"));
    EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).settings.numberPrefix,
              QStringLiteral("А-"));

    // Once the folder takes files again, the next change's save writes what stayed in memory.
    locked.release();
    // A different field is changed here. Finding the prefix «В-» on disk as well shows that a save
    // writes the whole data and not just the latest change.
    store.change([](AppData& data) { data.settings.defaultPaymentDays = 9; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return decodeAppData(readFile(QStringLiteral("data.json"))).settings.defaultPaymentDays == 9; },
        10000));
    store.waitForSaves(); // the file is whole before its save is reported
    EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).settings.numberPrefix,
              QStringLiteral("В-"));
    EXPECT_TRUE(store.saveError().isEmpty());

    // A failure after a save that worked is told again.
    UnwritableFolder lockedAgain(dataDir());
    EXPECT_FALSE(store.writeNow());
    EXPECT_EQ(saveAlerts(dialogs).size(), 2);
}

// "data.json" turned into a folder: the last step of every save, the rename over it, fails, also
// for root.
class BlockedDataFile {
public:
    // The file has to go first, since no folder can be made under a name that a file holds. Its
    // content is lost, so a test creates the block after launch() has read the data. The inner
    // folder keeps "data.json" from being empty, so a plain removal of it fails too.
    explicit BlockedDataFile(const QString& folder)
        : m_path(QDir(folder).filePath(QStringLiteral("data.json"))) {
        QFile::remove(m_path);
        QDir().mkpath(QDir(m_path).filePath(QStringLiteral("inside")));
    }
    // Frees the name at the end of the scope, whether or not the test has already done so.
    ~BlockedDataFile() { release(); }
    bool blocked() const { return QFileInfo(m_path).isDir(); }
    // Acts only while the path is a folder. A second call does nothing, and a real "data.json"
    // saved since the first one is left alone.
    void release() {
        if (blocked()) {
            QDir(m_path).removeRecursively();
        }
    }

private:
    QString m_path;
};

const QStringList kQuitButtons{QStringLiteral("Повторить"), QStringLiteral("Выйти без сохранения"),
                               QStringLiteral("Отмена")};
// Positions in the list of buttons, which is what the scripted answers hold. They have to keep the
// order of kQuitButtons; the question on closing an editor has its buttons in the same order, so
// the constants serve there too.
constexpr int kRetry = 0;
constexpr int kLeave = 1;
constexpr int kStay = 2;

TEST_F(AppDelegateTest, QuittingAfterAFailedSaveAsksWhetherToRetryLeaveOrStay) {
    struct Case {
        const char* name;
        bool blocked;          // every save fails
        QList<int> answers;    // to the quit question, one per time it is asked
        int unblockAtQuestion; // the question while which saves work again; -1: never
        bool quits;
        bool changesOnDisk; // after the quit check and the termination
    };
    // In the last case the first retry still meets the blocked file and leads to a second
    // question. The block goes while that one is open, so the second retry saves: two questions,
    // two answers, and the change is on disk.
    const Case cases[] = {
        {"the save works: no question", false, {}, -1, true, true},
        {"stay", true, {kStay}, -1, false, false},
        {"retry in vain, then leave without saving", true, {kRetry, kLeave}, -1, true, false},
        {"retry once saves work again", true, {kRetry, kRetry}, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the pass from a file with default data, so a prefix saved by an earlier pass
        // can't be taken for this one's.
        writeFile(QStringLiteral("data.json"), encodeAppData(AppData{}));
        launch();
        Store& store = *Store::shared();
        std::optional<BlockedDataFile> block;
        if (c.blocked) {
            block.emplace(dataDir());
        }
        store.change([](AppData& data) { data.settings.numberPrefix = QStringLiteral("Ю-"); });
        dialogs.questions.clear();
        dialogs.answers = c.answers;
        dialogs.beforeAnswer = [&](const QuestionRequest&) {
            // The question being asked is already in the list, so its index is the size less one.
            // That is at least 0, so -1 never matches, and `block` isn't touched in the case that
            // has none.
            if (dialogs.questions.size() - 1 == c.unblockAtQuestion) {
                block->release();
            }
        };

        EXPECT_EQ(delegate->mayQuit(), c.quits);
        // As many questions as answers: the program neither asks once more after a final answer
        // nor stops early.
        ASSERT_EQ(dialogs.questions.size(), c.answers.size());
        for (const QuestionRequest& question : dialogs.questions) {
            EXPECT_EQ(question.icon, QMessageBox::Warning);
            EXPECT_TRUE(question.text.startsWith(QStringLiteral("Не удалось сохранить данные: ")))
                << question.text.toStdString();
            EXPECT_GT(question.text.size(), QStringLiteral("Не удалось сохранить данные: ").size());
            EXPECT_EQ(question.buttons, kQuitButtons);
            // Escape must have the effect of staying, so that dismissing the question can't lose
            // the change.
            EXPECT_EQ(question.escapeButton, kStay);
        }
        if (c.quits) {
            delegate->applicationWillTerminate();
        } else {
            EXPECT_TRUE(window().isVisible()) << "the program goes on in its main window";
        }
        EXPECT_EQ(store.data().settings.numberPrefix, QStringLiteral("Ю-"));
        // While the block stands the path is a folder, so this is checked before the content is
        // decoded.
        const bool onDisk = QFileInfo(filePath(QStringLiteral("data.json"))).isFile() &&
                            decodeAppData(readFile(QStringLiteral("data.json"))).settings.numberPrefix ==
                                QStringLiteral("Ю-");
        EXPECT_EQ(onDisk, c.changesOnDisk);
        // A failed save must not leave its temporary file beside the data.
        EXPECT_TRUE(QDir(dataDir()).entryList({QStringLiteral("data.json.*")}).isEmpty());
        // The function refers to `block` and to the case of this pass, so it is taken away before
        // they end.
        dialogs.beforeAnswer = nullptr;
        block.reset();
        delegate.reset();
    }
}

// Nothing is lost when nothing changed since the last save: a folder that takes no files then keeps
// no one from quitting.
TEST_F(AppDelegateTest, QuittingWithEverythingSavedNeedsNoWorkingSave) {
    writeFile(QStringLiteral("data.json"), encodeAppData(AppData{}));
    launch();
    // Leaves nothing unsaved. The block that follows would make a further save fail, so the
    // missing question shows that quitting doesn't depend on one.
    ASSERT_TRUE(Store::shared()->writeNow());
    const BlockedDataFile block(dataDir());
    EXPECT_TRUE(delegate->mayQuit());
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

// An editor's own question comes first: «Да» keeps the typed text for the save at quit, «Отмена» keeps
// the program and its editor, and no save is asked about.
TEST_F(AppDelegateTest, AnEditorsQuestionComesBeforeTheQuitSave) {
    Invoice invoice;
    invoice.number = QStringLiteral("7");
    AppData stored;
    stored.invoices.append(invoice);
    writeFile(QStringLiteral("data.json"), encodeAppData(stored));
    launch();
    BlockedDataFile block(dataDir());
    delegate->openEditor(invoice.id, false);
    InvoiceEditorWindowController* editor = delegate->editorWindow(invoice.id);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->editor()->controls().note, QStringLiteral("after the failure"));
    // The typed text is in the store before the editor is asked to close, so the questions below
    // decide about a change that memory already holds.
    ASSERT_EQ(Store::shared()->findInvoice(invoice.id)->note, QStringLiteral("after the failure"));

    // The third button is «Отмена» in the editor's question as well. One question in the list
    // means that the quit stopped there and didn't go on to the save.
    dialogs.answers = {kStay};
    EXPECT_FALSE(delegate->mayQuit());
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Сохранить изменения?"));
    EXPECT_TRUE(editor->isVisible());

    // «Да» to the editor, then the save fails: «Повторить» once the folder takes the file.
    dialogs.questions.clear();
    // 0 is the editor's «Да»; the second answer is for the question about the failed save.
    dialogs.answers = {0, kRetry};
    dialogs.beforeAnswer = [&](const QuestionRequest& question) {
        // The quit question is known by its buttons. The block therefore still stands after the
        // editor's answer, the first save fails, and the retry is the one that succeeds.
        if (question.buttons == kQuitButtons) {
            block.release();
        }
    };
    EXPECT_TRUE(delegate->mayQuit());
    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(dialogs.questions[1].buttons, kQuitButtons);
    delegate->applicationWillTerminate();
    dialogs.beforeAnswer = nullptr;
    // value(0) yields a default invoice when the list is empty, so a save that never happened
    // fails the comparison instead of reading past the end.
    EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).invoices.value(0).note,
              QStringLiteral("after the failure"));
}

// Closing an editor with «Да» while saves fail: the user hears the change is not on disk yet and chooses
// as at the quit, to try again, to close without saving (the change stays in the program) or to stay.
TEST_F(AppDelegateTest, ClosingAnEditorWhileSavesFailSaysTheChangeIsNotOnDisk) {
    const QStringList closeButtons{QStringLiteral("Повторить"), QStringLiteral("Закрыть без сохранения"),
                                   QStringLiteral("Отмена")};
    struct Case {
        const char* name;
        QList<int> answers;    // the editor's «Да», then the answers to the save question
        int unblockAtQuestion; // the question while which saves work again; -1: never
        bool closes;
        bool onDisk;
    };
    // Question 0 is the editor's own, so questions about the save start at 1. In the last case the
    // block goes during question 1, and its retry succeeds without a further question.
    const Case cases[] = {
        {"stay", {0, kStay}, -1, false, false},
        {"retry in vain, then close without saving", {0, kRetry, kLeave}, -1, true, false},
        {"retry once saves work again", {0, kRetry}, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Invoice invoice;
        invoice.number = QStringLiteral("7");
        AppData stored;
        stored.invoices.append(invoice);
        writeFile(QStringLiteral("data.json"), encodeAppData(stored));
        launch();
        delegate->openEditor(invoice.id, false);
        // Closing may delete the editor, and the pointer then turns null, which the checks after
        // close() rely on.
        QPointer<InvoiceEditorWindowController> editor = delegate->editorWindow(invoice.id);
        ASSERT_NE(editor, nullptr);
        std::optional<BlockedDataFile> block;
        // Set up after launch() and openEditor(): the block removes "data.json", and the store has
        // to load the invoice from it first.
        block.emplace(dataDir());
        QTest::keyClicks(editor->editor()->controls().note, QStringLiteral("typed"));
        dialogs.questions.clear();
        dialogs.answers = c.answers;
        dialogs.beforeAnswer = [&](const QuestionRequest&) {
            if (dialogs.questions.size() - 1 == c.unblockAtQuestion) {
                block->release();
            }
        };

        editor->close();
        ASSERT_EQ(dialogs.questions.size(), c.answers.size());
        EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Сохранить изменения?"));
        for (qsizetype i = 1; i < dialogs.questions.size(); ++i) {
            EXPECT_TRUE(
                dialogs.questions[i].text.startsWith(QStringLiteral("Не удалось сохранить данные: ")));
            EXPECT_TRUE(
                dialogs.questions[i].informativeText.contains(QStringLiteral("на диске его ещё нет")));
            EXPECT_EQ(dialogs.questions[i].buttons, closeButtons);
        }
        EXPECT_EQ(!editor || !editor->isVisible(), c.closes);
        // The text stays in the store whatever the answer was. Closing without saving gives up the
        // write to disk, not the change.
        EXPECT_EQ(Store::shared()->findInvoice(invoice.id)->note, QStringLiteral("typed"));
        const bool onDisk = QFileInfo(filePath(QStringLiteral("data.json"))).isFile() &&
                            decodeAppData(readFile(QStringLiteral("data.json"))).invoices.value(0).note ==
                                QStringLiteral("typed");
        EXPECT_EQ(onDisk, c.onDisk);
        dialogs.beforeAnswer = nullptr;
        block.reset();
        // The case that stays leaves its editor open. It is shut without a question before the
        // delegate goes, as the scripted answers are used up by then.
        if (editor) {
            editor->closeWithoutAsking();
        }
        delegate.reset();
    }
}

// The application's own request to quit goes through the check: «Отмена» keeps the event loop running.
TEST_F(AppDelegateTest, TheApplicationsQuitRequestIsRefusedWhenTheUserStays) {
    writeFile(QStringLiteral("data.json"), encodeAppData(AppData{}));
    launch();
    const BlockedDataFile block(dataDir());
    // An unsaved change gives the quit check something to save. With the data already on disk it
    // would let the program go, blocked file or not.
    Store::shared()->change([](AppData& data) { data.settings.nextNumber = 5; });
    dialogs.answers = {kStay};
    // The timers are bound to this object, so one that hasn't fired is dropped when the test ends
    // and can't run later with references to its locals.
    QObject context;
    QTimer::singleShot(0, &context, [] { QCoreApplication::quit(); });
    QTimer::singleShot(0, &context, [&] {
        EXPECT_EQ(dialogs.questions.size(), 1);
        // quit() ends a loop with code 0, so 7 marks the test's own exit. Without it exec() would
        // keep running after the refusal.
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the quit went through";
    EXPECT_TRUE(window().isVisible());
}

TEST_F(AppDelegateTest, FirstLaunchSizeThenTheKeptFrame) {
    launch();
    EXPECT_EQ(window().size(), MainWindow::kFirstSize);

    // Larger than the least size of 900 × 560 in both directions, so resize() isn't held back by
    // the minimum, and different from the first size, so a window that forgot its frame would
    // show.
    window().resize(1000, 640);
    window().close();
    launch();

    EXPECT_EQ(window().size(), QSize(1000, 640));
}

TEST_F(AppDelegateTest, VersionLabelShowsTheApplicationsVersionOrAQuestionMark) {
    struct Case {
        QString version;
        QString shown;
    };
    for (const Case& c : {Case{QStringLiteral("2.4"), QStringLiteral("вер. 2.4")},
                          Case{QString(), QStringLiteral("вер. ?")}}) {
        SCOPED_TRACE(c.shown.toStdString());
        // Set before launch(), whose window is then read without a further update.
        QCoreApplication::setApplicationVersion(c.version);
        launch();
        EXPECT_EQ(window().versionLabel()->text(), c.shown);
        EXPECT_EQ(window().menuBar()->cornerWidget(Qt::TopRightCorner), window().versionLabel());
    }
    // The version belongs to the whole process and would otherwise be carried into the tests that
    // follow.
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(AppDelegateTest, AboutNamesTheDataFolderInUse) {
    launch();
    delegate->showAbout();

    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Зарник"));
    EXPECT_EQ(dialogs.messages[0].informativeText,
              QStringLiteral("Бухгалтерия на Linux: выставление счетов и актов сверки с наложением печати и "
                             "подписи.\nДанные: ") +
                  dataDir());
}

TEST_F(AppDelegateTest, AboutWritesTheHomeFolderAsTilde) {
    const QByteArray home = qgetenv("HOME");
    // The home folder is moved to the temporary one and the data folder put below it, so the path
    // `<dataDir>/Зарник-проба` must come out as `~/Зарник-проба`.
    qputenv("HOME", dataDir().toUtf8());
    qputenv("ZARNIK_DATA_DIR", filePath(QStringLiteral("Зарник-проба")).toUtf8());
    const QString text = AppDelegate::aboutText();
    // Put back before the check, so the real home folder is in place again however the comparison
    // ends.
    qputenv("HOME", home);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nДанные: ~/Зарник-проба"))) << text.toStdString();
}

TEST_F(AppDelegateTest, AutomaticArchiveFailureIsShownThroughTheDialogs) {
    launch();
    // A plain file stands where the path needs a folder, so "archives" can't be made below it,
    // whatever rights the test runs with.
    writeFile(QStringLiteral("not-a-folder"), "x");
    Store::shared()->change([&](AppData& data) {
        data.settings.autoBackup.folder = filePath(QStringLiteral("not-a-folder/archives"));
    });

    // Started by hand instead of waiting for its time; no value means that no archive was made.
    EXPECT_FALSE(delegate->autoBackups()->run().has_value());

    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].text, AutoBackup::kFailureTitle);
    EXPECT_TRUE(dialogs.messages[0].informativeText.contains(QStringLiteral("not-a-folder")));
}

// The partner import through the menu command: the file dialog, the importer, the alert.
TEST_F(AppDelegateTest, PartnerImportReportsCountsOrOnlyTheErrors) {
    struct Case {
        const char* name;
        QByteArray csv;
        QString title;
        QString text;
        int counterparties;
    };
    // The second list has a header and a blank line but no partner, so the import ends with
    // errors. Its empty `text` tells the check below to ask for some explanation without counts,
    // not for exact words.
    const Case cases[] = {
        {"added", "Наименование;ИНН;КПП\nООО Ромашка;7701234567;770101001\n",
         QStringLiteral("Импорт контрагентов"), QStringLiteral("Добавлено: 1\nПропущено (уже есть): 0"), 1},
        {"only a header", "Наименование;ИНН\n\n", QStringLiteral("Импорт завершился с ошибками"), QString(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launch();
        dialogs.messages.clear();
        writeFile(QStringLiteral("list.csv"), c.csv);
        dialogs.fileAnswers = {filePath(QStringLiteral("list.csv"))};

        delegate->importPartners();

        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].text, c.title);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(dialogs.messages[0].informativeText, c.text);
        } else {
            EXPECT_FALSE(dialogs.messages[0].informativeText.contains(QStringLiteral("Добавлено")));
            EXPECT_FALSE(dialogs.messages[0].informativeText.isEmpty());
        }
        EXPECT_EQ(Store::shared()->data().counterparties.size(), c.counterparties);
    }
}

TEST_F(AppDelegateTest, InvoiceImportSavesAtOnceAndReportsTheClearedVat) {
    launch();
    writeFile(QStringLiteral("inv.json"),
              R"([{"num":"7","date":"2025-03-05","inn":"7701234567","kpp":"","name":"ООО Ромашка","sum":10,
                   "lines":[{"name":"Пакет","qty":2,"price":5,"nds":20,"mode":1}]}])");
    // One answer for each of the two imports: the same file is read twice.
    dialogs.fileAnswers = {filePath(QStringLiteral("inv.json")), filePath(QStringLiteral("inv.json"))};

    delegate->importInvoices();

    // Read straight after the import, with no wait in between, so the invoice can't have been
    // written by a delayed save.
    EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).invoices.size(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Импорт счетов"));
    EXPECT_EQ(dialogs.messages[0].informativeText,
              QStringLiteral("Добавлено счетов: 1\nПропущено (уже есть): 0\nНовых контрагентов: 1\n"
                             "НДС снят со счетов: 1 (УСН «доходы», без НДС)"));
    EXPECT_EQ(dialogs.openRequests[0].nameFilters, QStringList{QStringLiteral("JSON (*.json)")});

    // Nothing new the second time, and no VAT line.
    delegate->importInvoices();
    // The same invoice is recognised and skipped, its counterparty isn't added again, and with
    // nothing taken in there is no VAT to report, so that line is left out altogether.
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1].informativeText,
              QStringLiteral("Добавлено счетов: 0\nПропущено (уже есть): 1\nНовых контрагентов: 0"));
}

// No file is scripted, so both panels end as if cancelled. Two requests show that the commands did
// ask; after that there is no report and nothing on disk.
TEST_F(AppDelegateTest, CancelledImportPanelsDoNothing) {
    launch();
    delegate->importPartners();
    delegate->importInvoices();

    EXPECT_EQ(dialogs.openRequests.size(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral("data.json"))));
}

} // namespace
