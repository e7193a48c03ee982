/*
 * Drives the backup sheet over a main window with scripted dialogs and checks what it archives,
 * what a restore replaces and what a stopped restore leaves alone. A test queues file choices and
 * button indexes in the fixture's dialogs before it calls archive() or restore(), because the
 * sheet asks during the call, and afterwards reads the recorded questions and messages. The
 * archives are real files in a temporary folder; archivedData() unpacks one and decodes its data.
 * Recorded questions pile up over a test, so the expected counts depend on whether the list was
 * cleared after the first archive.
 */
#include "InvoiceEditorFixture.h"

#include "AccessibleEvents.h"

#include "model/Backup.h"
#include "model/RecordCoding.h"
#include "settings/ui/BackupSheetController.h"
#include "settings/ui/SettingsWindowController.h"

#include "app/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QLineEdit* numberField(InvoiceEditorWindowController* window) {
    return window->editor()->controls().number;
}

class BackupSheetTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        ASSERT_TRUE(outside.isValid());
        // Brings the disk in step with the store, so that what a test changes afterwards is the
        // only unsaved part.
        Store::shared()->writeNow();
    }
    void TearDown() override {
        // The sheet was given the fixture's window and delegate, so it goes before the fixture
        // takes those down. The pointer is null if the sheet has already deleted itself, and
        // deleting null does nothing.
        delete sheet.data();
        // The settings window is shared by the whole process; one left open by a test would still
        // be there for the next.
        SettingsWindowController::resetForRestore();
        InvoiceEditorFixture::TearDown();
    }

    BackupSheetController* present() {
        sheet = BackupSheetController::present(&window(), *delegate);
        return sheet;
    }
    // An archive made by the sheet of the data as it stands.
    QString archiveNow() {
        // The folder answers the file dialog, and 1 is the index of "Готово" in the alert that
        // follows; 0 would be "Показать в папке". The archive's path is then cut out of the status
        // line, after its fixed prefix.
        dialogs.fileAnswers = {outside.path()};
        dialogs.answers = {1};
        present()->archive();
        return sheet->infoLabel()->text().mid(QStringLiteral("Последний архив: ").size());
    }
    // Extraction leaves a folder behind that the caller has to remove, so the data is decoded
    // first and the folder deleted after.
    static AppData archivedData(const QString& archive) {
        const auto extracted = Backup::validateAndExtract(archive);
        EXPECT_TRUE(extracted) << qPrintable(extracted ? QString() : extracted.error().description());
        QFile file(QDir(extracted.value()).filePath(QStringLiteral("data.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const AppData data = decodeAppData(file.readAll());
        QDir(extracted.value()).removeRecursively();
        return data;
    }
    QStringList invoiceNumbers() const {
        QStringList numbers;
        for (const Invoice& invoice : Store::shared()->data().invoices) {
            numbers << invoice.number;
        }
        return numbers;
    }

    // Stands for the folder a user picks for archives; it is deleted with the fixture.
    QTemporaryDir outside;
    // A QPointer because the sheet can delete itself when it ends; it then reads as null instead
    // of dangling.
    QPointer<BackupSheetController> sheet;
};

TEST_F(BackupSheetTest, ArchiveHoldsAnEditTheDelayedSaveHasNotWrittenYet) {
    // The invoice is added after SetUp wrote the store and is not written by the test, so the
    // archive can hold it only if archiving saves pending changes first.
    addInvoice(QStringLiteral("77"));

    const QString archive = archiveNow();

    ASSERT_EQ(dialogs.folderRequests.size(), 1);
    EXPECT_EQ(dialogs.folderRequests[0].acceptLabel, QStringLiteral("Архивировать сюда"));
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("Зарник-архив-")));
    EXPECT_EQ(QFileInfo(archive).absolutePath(), outside.path());
    const AppData data = archivedData(archive);
    ASSERT_EQ(data.invoices.size(), 1);
    EXPECT_EQ(data.invoices[0].number, QStringLiteral("77"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Архив создан"));
    EXPECT_EQ(dialogs.questions[0].buttons.value(dialogs.questions[0].defaultButton),
              QStringLiteral("Готово"))
        << "Return only closes the alert";
    EXPECT_EQ(dialogs.questions[0].informativeText, archive);
    EXPECT_EQ(dialogs.questions[0].buttons,
              (QStringList{QStringLiteral("Показать в папке"), QStringLiteral("Готово")}));
    EXPECT_TRUE(sheet->isVisible()) << "archiving leaves the sheet open";
}

// The sheet is as tall as its content; the hint keeps all its lines when a long path fills the status
// line below it.
TEST_F(BackupSheetTest, TheHintKeepsAllItsLinesBesideALongStatusLine) {
    present();
    QLabel* hint = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("В архив сохраняется вся база"))) {
            hint = label;
        }
    }
    ASSERT_NE(hint, nullptr);
    // First an empty status, then one of 129 characters: the 17 of the prefix and 8 times 14 of
    // path. The trace shows 0 or 129 to tell the two apart.
    for (const QString& status :
         {QString(), QStringLiteral("Последний архив: ") + QStringLiteral("/Архивы Зарник").repeated(8)}) {
        SCOPED_TRACE(status.size());
        QLabel* line = sheet->infoLabel();
        line->setText(status);
        // The layout settles through posted requests: it is done once the sheet has grown to its content
        // and the status line has the height its text needs.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return sheet->height() >= sheet->minimumSizeHint().height() &&
                   line->height() >= line->heightForWidth(line->width());
        }));
        // For wrapped text, heightForWidth is the height all lines need at the present width;
        // anything less would cut the hint. The next check bounds the sheet from above, so the
        // hint cannot pass merely because the sheet is far too tall.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
        EXPECT_LE(sheet->height(), sheet->minimumSizeHint().height() + 24) << "no room left over";
    }
}

TEST_F(BackupSheetTest, ArchiveWithoutAFolderChosenDoesNothing) {
    // No file answer is queued, so the folder dialog yields nothing.
    present()->archive();
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(sheet->infoLabel()->text().isEmpty());
}

TEST_F(BackupSheetTest, RestoreClosesEveryEditorAndTheSettingsWindowAndReplacesTheData) {
    const QUuid kept = addInvoice(QStringLiteral("1"));
    const QString archive = archiveNow();
    // Added after the archive was made, so the restore has to drop it, while the safety archive
    // has to keep it with the number typed below.
    const QUuid later = addInvoice(QStringLiteral("2"));
    retype(numberField(open(later)), QStringLiteral("2-и"));
    open(kept);
    SettingsWindowController::shared().show();
    // Drops the alert from archiveNow(), so that index 0 below is the restore question.
    dialogs.questions.clear();

    dialogs.fileAnswers = {archive};
    // 0 confirms the restore, whose default button is the cancelling one, and 1 answers the
    // closing alert.
    dialogs.answers = {0, 1};
    sheet->restore();

    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Восстановить базу из архива?"));
    EXPECT_EQ(dialogs.questions[0].buttons.value(dialogs.questions[0].defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";
    EXPECT_EQ(dialogs.questions[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.questions[1].text, QStringLiteral("База восстановлена из архива"));
    EXPECT_EQ(delegate->editorWindow(kept), nullptr);
    EXPECT_EQ(delegate->editorWindow(later), nullptr);
    EXPECT_EQ(SettingsWindowController::existing(), nullptr);
    EXPECT_EQ(invoiceNumbers(), QStringList{QStringLiteral("1")});
    // Either is fine: the sheet may be gone already or only hidden and waiting to be deleted.
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());

    // The safety archive holds the state before the restore, the editor's edit included.
    const QString informative = dialogs.questions[1].informativeText;
    // The second line of the alert's text, counted from 0, is the path of the safety archive.
    const QString safety = informative.section(QLatin1Char('\n'), 1, 1);
    EXPECT_TRUE(QFileInfo(safety).fileName().startsWith(Backup::kSafetyPrefix)) << qPrintable(informative);
    QStringList before;
    for (const Invoice& invoice : archivedData(safety).invoices) {
        before << invoice.number;
    }
    EXPECT_EQ(before, (QStringList{QStringLiteral("1"), QStringLiteral("2-и")}));
}

// The sheet ends into the alert that says the restore is done: the window under the sheet takes no keys
// on the way, which a reader would hear before the alert.
TEST_F(BackupSheetTest, TheRestoreEndsIntoItsAlertWithoutAStopOnTheWindowUnder) {
    const QString archive = archiveNow();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // Created only once the sheet is active, so the focus events of getting there are not counted.
    AccessibleEvents heard;
    QStringList toldUnder;
    // Runs while a question is up and before it is answered. The confirming question is passed
    // over; at the final alert, the focus events heard so far are searched for widgets of the
    // window under the sheet.
    dialogs.beforeAnswer = [&](const QuestionRequest& question) {
        if (question.text != QStringLiteral("База восстановлена из архива")) {
            return;
        }
        // The alert's own loop runs while it is up.
        QCoreApplication::processEvents();
        for (const AccessibleEvents::Heard& focus : heard.of(QAccessible::Focus)) {
            const auto* widget = qobject_cast<const QWidget*>(focus.object.data());
            if (widget && widget->window() == &window()) {
                toldUnder << focus.name;
            }
        }
    };
    dialogs.fileAnswers = {archive};
    dialogs.answers = {0, 1};
    sheet->restore();
    // The list is not cleared here: one alert from archiveNow(), then the restore question and the
    // final alert.
    ASSERT_EQ(dialogs.questions.size(), 3);
    EXPECT_TRUE(toldUnder.isEmpty()) << qPrintable(toldUnder.join(QStringLiteral(", ")));
}

TEST_F(BackupSheetTest, RestoreThatStopsBeforeTheRestoreChangesNothing) {
    // Made while there are no invoices, so a restore that went through by mistake would empty the
    // list and fail the check on the number.
    const QString archive = archiveNow();
    const QString broken = QDir(outside.path()).filePath(QStringLiteral("битый.zip"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The signature of a zip entry followed by plain text: it starts like an archive but
        // cannot be unpacked.
        file.write("PK\x03\x04 not really a zip");
    }
    // A well-formed zip of another program: no data file in it.
    const QString foreign = QDir(outside.path()).filePath(QStringLiteral("чужой.zip"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"),
                           QStringLiteral("import sys, zipfile; "
                                          "zipfile.ZipFile(sys.argv[1], 'w').writestr('readme.txt', 'x')"),
                           foreign}),
        0);
    const QUuid id = addInvoice(QStringLiteral("5"));
    // Leaves an editor open with an edit in it; every case below must keep both.
    retype(numberField(open(id)), QStringLiteral("5-и"));

    struct Case {
        const char* name;
        std::optional<QString> file;
        // Button indexes: 0 would confirm the restore, 1 is "Отмена" and -1 closes the question
        // without a button. The two bad files get a 0, so a question wrongly asked would be
        // confirmed and also show in the count.
        QList<int> answers;
        qsizetype questions;
        qsizetype errors;
        // Only the beginning of the reason is compared, as the rest may carry details of the file.
        const char* reasonStart = "";
    };
    const Case cases[] = {
        {"open panel cancelled", std::nullopt, {}, 0, 0},
        {"a zip of another program: no question", foreign, {0}, 0, 1, "Файл не является архивом Зарника: "},
        {"not a zip at all: no question", broken, {0}, 0, 1, "Не удалось распаковать архив"},
        {"question answered Отмена", archive, {1}, 1, 0},
        {"question closed", archive, {-1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.questions.clear();
        dialogs.messages.clear();
        dialogs.fileAnswers = {c.file};
        dialogs.answers = c.answers;

        sheet->restore();

        EXPECT_EQ(dialogs.questions.size(), c.questions);
        // Fatal on a mismatch, because the first message is read by index right after.
        ASSERT_EQ(dialogs.messages.size(), c.errors);
        if (c.errors != 0) {
            EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не получилось"));
            EXPECT_TRUE(dialogs.messages[0].informativeText.startsWith(QString::fromUtf8(c.reasonStart)))
                << qPrintable(dialogs.messages[0].informativeText);
        }
        EXPECT_EQ(invoiceNumbers(), QStringList{QStringLiteral("5-и")});
        EXPECT_NE(delegate->editorWindow(id), nullptr);
        EXPECT_TRUE(sheet->isVisible());
    }
}

TEST_F(BackupSheetTest, WithoutAParentTheSheetIsAWindowOfItsOwnThatCloseEnds) {
    sheet = BackupSheetController::present(nullptr, *delegate);
    EXPECT_TRUE(sheet->isWindow());
    EXPECT_EQ(sheet->windowModality(), Qt::NonModal);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Архивация базы данных"));
    EXPECT_TRUE(sheet->isVisible());
    sheet->cancel();
    // Deferred deletions are not carried out until control returns to the event loop; sending them
    // here by hand lets the next line see the sheet gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

} // namespace
