/*
 * Builds a settings tab that has no save step: each user action is written to the store at once.
 * The controls are filled from the store at construction and again on each show, and the commit
 * methods carry their values back through Store::change. Filling does not trigger a commit,
 * because the slots listen to clicked and activated, which setChecked and setCurrentIndex do not
 * emit. After a change to archiving, the enabled states and the status line are worked out again
 * from the store rather than from the controls.
 */
#include "settings/ui/GeneralSettingsViewController.h"

#include "kit/Dialogs.h"
#include "kit/Theme.h"
#include "kit/UI.h"
#include "model/AutoBackup.h"
#include "model/Backup.h"
#include "model/Store.h"
#include "settings/ui/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Shared by the form row and by showFolder, which cuts the path to what this width leaves beside
// the button; both must change together.
constexpr int kFolderControlWidth = 640;

// The default branch titles every value without a case, which for abEveryDays is 30. A period
// added to that list needs its own case here, or the popup would call it monthly.
QString everyTitle(int days) {
    switch (days) {
    case 1:
        return QStringLiteral("каждый день");
    case 2:
        return QStringLiteral("каждые 2 дня");
    case 7:
        return QStringLiteral("раз в неделю");
    case 14:
        return QStringLiteral("раз в 2 недели");
    default:
        return QStringLiteral("раз в месяц");
    }
}

// Titles come from toText, so commitTheme can turn the selected text back into a mode.
QStringList themeTitles() {
    QStringList titles;
    for (ThemeMode mode : allThemeModes()) {
        titles.append(toText(mode));
    }
    return titles;
}

// Selects the first entry equal to the value; a value without one leaves the selection as it is.
void selectEntry(QComboBox* popup, const QList<int>& entries, qint64 value) {
    // The search narrows the value to int, so the check below compares the entry with the full
    // value. 4294967303 (2^32 + 7) narrows to 7 and is found at index 2 of abEveryDays, but is
    // then refused because 7 is not equal to it.
    const qsizetype index = entries.indexOf(int(value));
    if (index >= 0 && entries.at(index) == value) {
        // Selecting an entry while loading is not an edit, so currentIndexChanged is held back.
        const QSignalBlocker blocker(popup);
        popup->setCurrentIndex(int(index));
    }
}

// A combo box with nothing selected reports -1, which gives the fallback. In abEveryDays, index 3
// gives 14 and index 5, one past the end, gives the fallback.
int entryAt(const QList<int>& entries, int index, int fallback) {
    return index >= 0 && index < entries.size() ? entries.at(index) : fallback;
}

} // namespace

GeneralSettingsViewController::GeneralSettingsViewController(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_autoBackups(store) {
    // Failures arrive through this signal, so commitAutoBackup and runAutoBackupNow have no error
    // message of their own.
    connect(&m_autoBackups, &AutoBackupScheduler::failed, this,
            [this](const QString& title, const QString& text) {
                Dialogs::current().showMessage(this, {QMessageBox::Warning, title, title, text});
            });
    m_themePopup = SettingsPage::popup(themeTitles());
    // The entries were made with the same toText, so the stored mode finds its entry by text.
    m_themePopup->setCurrentText(toText(m_store.data().settings.theme));
    connect(m_themePopup, &QComboBox::activated, this, &GeneralSettingsViewController::commitTheme);

    SettingsPage::fill(
        this,
        {UI::formRow({{QStringLiteral("Тема оформления"), m_themePopup, {}, {}}}, 160, 8, 0),
         UI::hint(QStringLiteral("Как приложение рисует окна: тёмная, светлая или как на рабочем столе. "
                                 "Применяется сразу."),
                  2, 640),
         buildAutoBackupBlock()},
        14);
    // Has to follow fill: buildAutoBackupBlock, called among its arguments, creates the controls
    // that this refresh writes to.
    refreshAutoBackupControls();
}

QWidget* GeneralSettingsViewController::buildAutoBackupBlock() {
    m_abCheck = new QCheckBox(QStringLiteral("Автоархивировать базу по расписанию"));
    // Listens to clicked, not toggled: refreshAutoBackupControls calls setChecked, which can emit
    // toggled and would then write the store and start a check on a mere refresh.
    connect(m_abCheck, &QCheckBox::clicked, this, &GeneralSettingsViewController::commitAutoBackup);

    // Both title lists keep the order of their value lists, because commitAutoBackup uses the
    // selected index to look up the value.
    QStringList everyTitles;
    for (int days : abEveryDays) {
        everyTitles.append(everyTitle(days));
    }
    QStringList keepTitles;
    for (int keep : abKeepOptions) {
        keepTitles.append(QString::number(keep));
    }
    m_abEveryPopup = SettingsPage::popup(everyTitles);
    m_abKeepPopup = SettingsPage::popup(keepTitles);
    connect(m_abEveryPopup, &QComboBox::activated, this, &GeneralSettingsViewController::commitAutoBackup);
    connect(m_abKeepPopup, &QComboBox::activated, this, &GeneralSettingsViewController::commitAutoBackup);

    m_abFolderLabel = SettingsPage::secondaryLabel();
    m_abFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_abChooseBtn = new QPushButton(QStringLiteral("Выбрать…"));
    connect(m_abChooseBtn, &QPushButton::clicked, this, &GeneralSettingsViewController::chooseAbFolder);
    QWidget* folder = UI::lead({m_abFolderLabel, m_abChooseBtn}, 8);
    folder->setAccessibleName(QStringLiteral("папка"));

    m_runNowBtn = new QPushButton(QStringLiteral("Выполнить сейчас"));
    connect(m_runNowBtn, &QPushButton::clicked, this, &GeneralSettingsViewController::runAutoBackupNow);
    m_abStatus = SettingsPage::secondaryLabel();
    // Named by its text, which a screen reader then reads as it changes.
    m_abStatus->setAccessibleDescription(QStringLiteral("Состояние автоархивации"));

    return UI::vstack({m_abCheck,
                       UI::formRow({{QStringLiteral("Периодичность"), m_abEveryPopup, {}, 190},
                                    {QStringLiteral("хранить"), m_abKeepPopup, 55, 70}},
                                   100, 8, 0),
                       UI::formRow({{QStringLiteral("папка"), folder, {}, kFolderControlWidth}}, 100, 8, 0),
                       UI::lead({m_runNowBtn, m_abStatus}, 10)},
                      8, std::nullopt);
}

// Settings, the time of the last run and the number of archives can change while the tab is
// hidden, so they are read again on each show.
void GeneralSettingsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshAutoBackupControls();
}

void GeneralSettingsViewController::refreshAutoBackupControls() {
    const AutoBackupSettings& settings = m_store.data().settings.autoBackup;
    m_abCheck->setChecked(settings.enabled);
    selectEntry(m_abEveryPopup, abEveryDays, settings.everyDays);
    selectEntry(m_abKeepPopup, abKeepOptions, settings.keep);
    showFolder();
    updateAbUI();
}

void GeneralSettingsViewController::showFolder() {
    const QString path = Backup::resolvedFolder(m_store.data().settings.autoBackup.folder);
    // The 8 is the gap given to UI::lead for this row. With a button 90 wide, the path gets 640 -
    // 90 - 8 = 542.
    const int width = kFolderControlWidth - m_abChooseBtn->sizeHint().width() - 8;
    m_abFolderLabel->setText(m_abFolderLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, width));
    // The label may hold a path shortened in the middle, so the tooltip and the accessible name
    // carry it whole.
    m_abFolderLabel->setToolTip(path);
    m_abFolderLabel->setAccessibleName(path);
}

// Reads the stored settings, so a commit must reach the store before this is called. The button
// for an immediate run is left alone: an archive can be made by hand while the schedule is off.
void GeneralSettingsViewController::updateAbUI() {
    const AutoBackupSettings& settings = m_store.data().settings.autoBackup;
    m_abEveryPopup->setEnabled(settings.enabled);
    m_abKeepPopup->setEnabled(settings.enabled);
    m_abChooseBtn->setEnabled(settings.enabled);
    if (!settings.enabled) {
        m_abStatus->setText(QStringLiteral("Выключена"));
        return;
    }
    const QString lastRun =
        settings.lastRun ? QStringLiteral("Последняя: ") +
                               settings.lastRun->toLocalTime().toString(QStringLiteral("d.MM.yyyy HH:mm")) +
                               QStringLiteral(". ")
                         : QStringLiteral("Ещё не выполнялась. ");
    // With a last run on 5 March 2024 at 09:07 local time, 3 archives in the folder and 10 to
    // keep, the line reads "Последняя: 5.03.2024 09:07. В папке: 3 из 10."
    m_abStatus->setText(lastRun + QStringLiteral("В папке: ") +
                        QString::number(AutoBackup::countInFolder(settings.folder)) + QStringLiteral(" из ") +
                        QString::number(settings.keep) + QStringLiteral("."));
}

void GeneralSettingsViewController::commitTheme() {
    // Text that names no mode falls back to the system theme.
    const ThemeMode mode = themeModeFromText(m_themePopup->currentText()).value_or(ThemeMode::System);
    m_store.change([mode](AppData& data) { data.settings.theme = mode; });
    Theme::apply(mode);
}

void GeneralSettingsViewController::commitAutoBackup() {
    // Starts from a copy of the stored settings so that the folder and the last run, which are not
    // read from controls here, survive when the whole structure is written back.
    AutoBackupSettings settings = m_store.data().settings.autoBackup;
    settings.enabled = m_abCheck->isChecked();
    settings.everyDays = entryAt(abEveryDays, m_abEveryPopup->currentIndex(), 1);
    settings.keep = entryAt(abKeepOptions, m_abKeepPopup->currentIndex(), 10);
    m_store.change([&settings](AppData& data) { data.settings.autoBackup = settings; });
    // The check may make an archive or report a failure, so the controls take their new state
    // before it, and the status line is worked out again after it.
    updateAbUI();
    m_autoBackups.check();
    updateAbUI();
}

void GeneralSettingsViewController::chooseAbFolder() {
    const QString start = Backup::resolvedFolder(m_store.data().settings.autoBackup.folder);
    const std::optional<QString> chosen = Dialogs::current().openFolder(
        this, {QStringLiteral("Каталог, куда складывать автоархивы базы"), start, QStringLiteral("Выбрать")});
    if (!chosen) {
        return;
    }
    // Tested before the store is touched, so a refused folder leaves the previous one in force.
    if (AutoBackup::isInsideDataDir(*chosen, m_store.folder())) {
        const QString title = QStringLiteral("Нельзя выбирать каталог данных");
        Dialogs::current().showMessage(
            this, {QMessageBox::Warning, title, title,
                   QStringLiteral("Автоархивы внутри «") + QFileInfo(m_store.folder()).fileName() +
                       QStringLiteral("» каждый следующий архив пакетировал бы предыдущие. "
                                      "Выберите любую другую папку.")});
        return;
    }
    const QString folder = *chosen;
    // Only the folder changes, so no schedule check follows. The status is still refreshed,
    // because its count belongs to the folder now stored.
    m_store.change([&folder](AppData& data) { data.settings.autoBackup.folder = folder; });
    showFolder();
    updateAbUI();
}

void GeneralSettingsViewController::runAutoBackupNow() {
    if (const std::optional<QString> archive = m_autoBackups.run()) {
        const int answer =
            Dialogs::current().ask(this, {QMessageBox::Information,
                                          QStringLiteral("Автоархив создан"),
                                          QStringLiteral("Автоархив создан"),
                                          *archive,
                                          {QStringLiteral("Показать в папке"), QStringLiteral("Готово")}});
        // The answer is the position of the button in the list above, so 0 means "Показать в
        // папке"; reordering the buttons has to change this test too.
        if (answer == 0) {
            SettingsPage::revealInFolder(*archive);
        }
    }
    // Runs after a failed attempt as well, so the status line shows what the store and the folder
    // hold now.
    updateAbUI();
}
