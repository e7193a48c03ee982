/*
 * Drives the general settings tab through its own widgets and compares three things: what the
 * widgets show, what `saved()` returns, and which archives appear in a folder kept apart from the
 * data folder. A test first puts the store into the wanted state, then builds the tab, then clicks
 * or picks. Answers to dialogs have to be placed in `dialogs` before the action that asks, because
 * the dialog is answered inside that call. The remaining cases cover the folder rules, the layout
 * of the folder row and the refresh on showing the tab again.
 */
#include "SettingsTestSupport.h"

#include "model/AutoBackup.h"
#include "model/Backup.h"
#include "settings/ui/GeneralSettingsViewController.h"
#include "KeyProbes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace {

class GeneralSettingsTest : public SettingsWindowTest {
protected:
    void SetUp() override {
        SettingsWindowTest::SetUp();
        // An empty folder setting resolves to the default archive folder, so without this the
        // tests that archive would write there and `archivesOutside()` would count nothing.
        store().change([this](AppData& data) { data.settings.autoBackup.folder = outside.path(); });
        store().writeNow();
    }

    // Built on request and not in `SetUp`, so that a test can change the store before the tab
    // reads it.
    std::unique_ptr<GeneralSettingsViewController> tab() {
        return std::make_unique<GeneralSettingsViewController>(store());
    }
    // Qt emits `activated` only for a choice made by the user, not for `setCurrentIndex`, so the
    // signal is sent by hand. The index is set first so that a slot reading the popup finds the
    // new choice.
    static void pick(QComboBox* popup, int index) {
        popup->setCurrentIndex(index);
        Q_EMIT popup->activated(index);
    }
    // Counts by name pattern, so other entries in the folder, such as the link one test makes
    // there, do not disturb the number.
    int archivesOutside() const {
        return int(QDir(outside.path()).entryList({QStringLiteral("Зарник-автоархив-*.zip")}).size());
    }
};

TEST_F(GeneralSettingsTest, ThemeIsStoredAndAppliedAtOnce) {
    const auto general = tab();
    EXPECT_EQ(general->themePopup()->currentText(), QStringLiteral("Системная"));
    EXPECT_EQ(general->themePopup()->count(), 3);

    pick(general->themePopup(), 2);

    EXPECT_EQ(saved().settings.theme, ThemeMode::Dark);
    // Lightness runs from 0 to 255, so a value under 100 means a dark window background. Reading
    // the application's palette right after the pick shows that no restart is needed.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    pick(general->themePopup(), 0);
    EXPECT_EQ(saved().settings.theme, ThemeMode::System);
}

TEST_F(GeneralSettingsTest, SwitchingOnNeverRunArchivingArchivesAtOnce) {
    const auto general = tab();
    EXPECT_EQ(general->abStatus()->text(), QStringLiteral("Выключена"));
    // The casts give the list a single element type, since it mixes popups and a button.
    for (QWidget* control :
         {static_cast<QWidget*>(general->abEveryPopup()), static_cast<QWidget*>(general->abKeepPopup()),
          static_cast<QWidget*>(general->abChooseBtn())}) {
        EXPECT_FALSE(control->isEnabled());
    }

    // The archive is made within the click itself: the checks below run without any event
    // processing in between.
    general->abCheck()->click();

    const AutoBackupSettings settings = saved().settings.autoBackup;
    EXPECT_TRUE(settings.enabled);
    ASSERT_TRUE(settings.lastRun.has_value());
    EXPECT_EQ(archivesOutside(), 1);
    // Built from the stored time and not from the clock, so a minute that changes during the test
    // cannot make the texts differ. The status shows local time, hence the conversion.
    const QString lastRun = settings.lastRun->toLocalTime().toString(QStringLiteral("d.MM.yyyy HH:mm"));
    EXPECT_EQ(general->abStatus()->text(),
              QStringLiteral("Последняя: ") + lastRun + QStringLiteral(". В папке: 1 из 10."));
    EXPECT_EQ(accessibleName(general->abStatus()), general->abStatus()->text())
        << "what a screen reader reads";
    EXPECT_TRUE(general->abEveryPopup()->isEnabled());
    EXPECT_TRUE(general->abChooseBtn()->isEnabled());
}

TEST_F(GeneralSettingsTest, PopupsStoreTheirChoicesAndAStrangeStoredValueShowsTheFirst) {
    store().change([](AppData& data) {
        data.settings.autoBackup.enabled = true;
        // A run just now means no archive is due, although archiving is on. The last check, for 0
        // archives, depends on this.
        data.settings.autoBackup.lastRun = QDateTime::currentDateTimeUtc();
        // 3 days matches no entry of the popup, which then shows its first one, "каждый день".
        data.settings.autoBackup.everyDays = 3;
        data.settings.autoBackup.keep = 20;
    });
    const auto general = tab();
    EXPECT_EQ(general->abEveryPopup()->currentText(), QStringLiteral("каждый день"));
    EXPECT_EQ(general->abKeepPopup()->currentText(), QStringLiteral("20"));
    // The count comes from the files in the folder, not from `lastRun`: a run is recorded here,
    // yet the folder holds no archive.
    EXPECT_TRUE(general->abStatus()->text().endsWith(QStringLiteral(". В папке: 0 из 20.")));

    pick(general->abKeepPopup(), 4);

    // Only the keep popup was used, yet the odd 3 has become 1: storing a choice also stores the
    // interval the other popup shows.
    EXPECT_EQ(saved().settings.autoBackup.everyDays, 1);
    EXPECT_EQ(saved().settings.autoBackup.keep, 100);
    pick(general->abEveryPopup(), 3);
    EXPECT_EQ(saved().settings.autoBackup.everyDays, 14);
    // Run a moment ago: nothing was due.
    EXPECT_EQ(archivesOutside(), 0);
}

TEST_F(GeneralSettingsTest, RunNowArchivesEvenWhenSwitchedOffAndRevealsOnRequest) {
    const auto general = tab();
    // Answers are button indexes. Here 0 leads to the folder being opened, which the `openedUrls`
    // check confirms.
    dialogs.answers = {0};

    general->runNowBtn()->click();

    EXPECT_EQ(archivesOutside(), 1);
    EXPECT_TRUE(saved().settings.autoBackup.lastRun.has_value());
    // A manual run records its time but does not switch the schedule on, so the status still reads
    // "Выключена" at the end.
    EXPECT_FALSE(saved().settings.autoBackup.enabled);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Автоархив создан"));
    EXPECT_TRUE(dialogs.questions[0].informativeText.startsWith(outside.path() +
                                                                QStringLiteral("/Зарник-автоархив-")));
    ASSERT_EQ(dialogs.openedUrls.size(), 1);
    // The folder is opened, not the archive in it.
    EXPECT_EQ(dialogs.openedUrls[0], QUrl::fromLocalFile(outside.path()));
    EXPECT_EQ(general->abStatus()->text(), QStringLiteral("Выключена"));
}

TEST_F(GeneralSettingsTest, FoldersInsideTheDataFolderAreRefusedAlsoThroughLinks) {
    ASSERT_TRUE(QDir(dataDir()).mkdir(QStringLiteral("inner")));
    ASSERT_TRUE(QFile::link(dataDir(), outside.filePath(QStringLiteral("link-to-data"))));
    struct Case {
        const char* name;
        QString chosen;
        bool refused;
    };
    // Comparing path beginnings is not enough for these cases. "…-other" begins with the data
    // folder's path but lies beside it, while "link-to-data/inner" begins elsewhere but leads into
    // it. "link-to-data/new/deeper" does not exist yet, so only its existing part can be resolved
    // through the link.
    const Case cases[] = {
        {"the data folder", dataDir(), true},
        {"a folder inside it", dataDir() + QStringLiteral("/inner"), true},
        {"the data folder with a trailing slash", dataDir() + QStringLiteral("/"), true},
        {"a link to the data folder", outside.filePath(QStringLiteral("link-to-data")), true},
        {"a folder inside, through the link", outside.filePath(QStringLiteral("link-to-data/inner")), true},
        {"a folder not yet made, through the link",
         outside.filePath(QStringLiteral("link-to-data/new/deeper")), true},
        {"a neighbour whose name starts like the data folder's", dataDir() + QStringLiteral("-other"), false},
        {"another folder", outside.filePath(QStringLiteral("archives")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted cases store their folder, so each round starts again from the same one; a
        // refused case must leave exactly this value.
        store().change([this](AppData& data) { data.settings.autoBackup.folder = outside.path(); });
        const auto general = tab();
        dialogs.messages.clear();
        dialogs.fileAnswers = {c.chosen};

        general->chooseAbFolder();

        // Asks the rule directly as well, so that a failure shows whether the rule or the tab's
        // use of it is wrong.
        EXPECT_EQ(AutoBackup::isInsideDataDir(c.chosen, dataDir()), c.refused);
        if (c.refused) {
            ASSERT_EQ(dialogs.messages.size(), 1);
            EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Нельзя выбирать каталог данных"));
            EXPECT_TRUE(dialogs.messages[0].informativeText.startsWith(QStringLiteral("Автоархивы внутри «") +
                                                                       QFileInfo(dataDir()).fileName() +
                                                                       QStringLiteral("»")));
            EXPECT_EQ(saved().settings.autoBackup.folder, outside.path());
        } else {
            EXPECT_TRUE(dialogs.messages.isEmpty());
            EXPECT_EQ(saved().settings.autoBackup.folder, c.chosen);
            // The tooltip holds the full path, which the label itself may shorten.
            EXPECT_EQ(general->abFolderLabel()->toolTip(), c.chosen);
        }
    }
    // The requests are not cleared between rounds, so the total shows that the folder dialog was
    // opened once per case, refused or not.
    ASSERT_EQ(dialogs.folderRequests.size(), std::size(cases));
    EXPECT_EQ(dialogs.folderRequests[0].folder, outside.path());
}

TEST_F(GeneralSettingsTest, EmptyFolderShowsTheDefaultArchiveFolder) {
    store().change([](AppData& data) { data.settings.autoBackup.folder.clear(); });
    const auto general = tab();
    EXPECT_EQ(general->abFolderLabel()->toolTip(), Backup::resolvedFolder(QString()));
    EXPECT_TRUE(general->abFolderLabel()->toolTip().endsWith(QStringLiteral("/Архивы Зарник")));
}

// "Выбрать…" stands right after the path, short or shortened in the middle, never past the row.
TEST_F(GeneralSettingsTest, TheChooseButtonFollowsTheFolderPath) {
    // The first path has 6 characters and fits; the second has 405 and must be shortened to keep
    // the button within the row.
    for (const QString& folder : {QStringLiteral("/tmp/a"), QStringLiteral("/tmp/") + QString(400, u'x')}) {
        SCOPED_TRACE(folder.size());
        store().change([&folder](AppData& data) { data.settings.autoBackup.folder = folder; });
        const auto general = tab();
        general->resize(873, 600);
        general->show();
        // Positions and widths are settled only once the shown widget has been laid out, so the
        // events are processed before measuring.
        QCoreApplication::processEvents();
        const QLabel* label = general->abFolderLabel();
        const QPushButton* button = general->abChooseBtn();
        EXPECT_EQ(button->x(), label->x() + label->width() + 8);
        EXPECT_EQ(label->width(), label->sizeHint().width()) << "the path takes only its own width";
        EXPECT_LE(button->x() + button->width() - label->x(), 640);
    }
}

TEST_F(GeneralSettingsTest, AppearingAgainShowsWhatTheStoreHoldsNow) {
    const auto general = tab();
    // Showing and hiding once makes the later `show()` a reappearance, so the values must be read
    // again on showing and not just when the tab is built.
    general->show();
    general->hide();
    store().change([](AppData& data) {
        data.settings.autoBackup.enabled = true;
        data.settings.autoBackup.lastRun = QDateTime::currentDateTimeUtc();
        data.settings.autoBackup.everyDays = 7;
    });

    general->show();

    EXPECT_TRUE(general->abCheck()->isChecked());
    EXPECT_EQ(general->abEveryPopup()->currentText(), QStringLiteral("раз в неделю"));
    EXPECT_TRUE(general->abStatus()->text().startsWith(QStringLiteral("Последняя: ")));
}

} // namespace
