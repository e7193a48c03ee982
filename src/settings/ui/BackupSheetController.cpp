/*
 * Shows the sheet that archives the database to a chosen folder or restores it from an archive.
 * Both paths run from a button click through blocking dialogs: choose a place, write pending edits
 * to disk, call Backup, then report. A cancelled dialog ends the action silently, and a failure
 * shows an error and leaves the sheet open for another try. A restore that succeeds also closes
 * the editors, resets the settings window and ends the sheet, so its report hangs on the parent
 * window.
 */
#include "settings/ui/BackupSheetController.h"

#include "kit/Dialogs.h"
#include "kit/Navigation.h"
#include "kit/UI.h"
#include "model/Backup.h"
#include "model/Store.h"
#include "settings/ui/SettingsPage.h"
#include "settings/ui/SettingsWindowController.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

constexpr int kHintWidth = 480;
const QString kTitle = QStringLiteral("Архивация базы данных");
const QString kRevealTitle = QStringLiteral("Показать в папке");
const QString kDoneTitle = QStringLiteral("Готово");

const QString kHint = QStringLiteral(
    "В архив сохраняется вся база: счета, контрагенты, номенклатура, организации, настройки (SMTP, "
    "нумерация, валюта, наложения печати/подписи/логотипов), файлы картинок, а также настройки ИИ "
    "(адрес Ollama, модель, история запросов) и косметика (окна, ширины колонок). Восстановление "
    "возвращает все данные к виду на момент архивации.");

const QString kRestoreQuestion = QStringLiteral(
    "Текущие данные будут ПОЛНОСТЬЮ заменены содержимым архива: счета, контрагенты, номенклатура, "
    "организации, все настройки и картинки печати/подписи/логотипов, настройки ИИ и косметика (окна, "
    "колонки).\n\nСостояние ДО восстановления будет сохранено в страховочный архив (путь покажем после).\n"
    "Расположение окон и ширины колонок применятся после перезапуска приложения.");

const QString kArchiveNotSaved =
    QStringLiteral("Не удалось сохранить последние изменения в data.json — архив не создан.");
const QString kRestoreNotSaved =
    QStringLiteral("Не удалось сохранить последние изменения в data.json — база не восстановлена.");

// Edits live only in memory until the delayed save, and archives are made of the folder on disk: the
// manual archive and the safety archive of a restore must hold them. A store that may not save (its
// data file could not be read) has nothing newer than the disk.
bool savePendingEdits(Store& store) {
    // True also when nothing was written because saving is not allowed; false only when a write
    // was tried and failed, and callers must then stop.
    return !store.canSave() || store.writeNow();
}

QString downloadsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// An alert naming a file, with a button that shows it in the file manager.
void announceFile(QWidget* parent, const QString& message, const QString& informative, const QString& path) {
    // The answer is the button's place in the list: 0 is kRevealTitle, and any other value just
    // ends the alert.
    const int answer = Dialogs::current().ask(
        parent, {QMessageBox::Information, message, message, informative, {kRevealTitle, kDoneTitle}, 1, 1});
    if (answer == 0) {
        SettingsPage::revealInFolder(path);
    }
}

} // namespace

// The sheet deletes itself when closed, so the returned pointer is good only while it is open.
BackupSheetController* BackupSheetController::present(QWidget* parent, Navigation& navigation) {
    auto* sheet = new BackupSheetController(parent, navigation);
    UI::presentSheet(sheet, parent);
    return sheet;
}

BackupSheetController::BackupSheetController(QWidget* parent, Navigation& navigation)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_navigation(navigation) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);

    auto* archiveButton = new QPushButton(QStringLiteral("Архивировать в каталог…"));
    // Enter starts the archive. The other buttons give up autoDefault, which push buttons in a
    // QDialog have from the start, so that none of them takes Enter over when it gets the focus.
    archiveButton->setDefault(true);
    connect(archiveButton, &QPushButton::clicked, this, &BackupSheetController::archive);
    auto* restoreButton = new QPushButton(QStringLiteral("Восстановить из архива…"));
    restoreButton->setAutoDefault(false);
    connect(restoreButton, &QPushButton::clicked, this, &BackupSheetController::restore);
    auto* closeButton = new QPushButton(QStringLiteral("Закрыть"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &BackupSheetController::cancel);

    // Filled by archive with the path, which can be selected with the mouse to copy it.
    m_infoLabel = SettingsPage::secondaryLabel();
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The hint keeps all its lines when the status line below it grows.
    QLabel* hint = UI::hint(kHint, 5, kHintWidth);
    hint->setMinimumHeight(hint->heightForWidth(kHintWidth));
    auto* column = UI::vstack({hint, archiveButton, restoreButton, m_infoLabel, UI::lead({closeButton}, 8)},
                              12, QMargins(18, 18, 18, 18));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);
    // As large as its content, which the user does not resize (no maximise button either).
    column->setMinimumWidth(520);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void BackupSheetController::archive() {
    const std::optional<QString> folder = Dialogs::current().openFolder(
        this, {QStringLiteral("Выберите каталог, в который сохранить архив базы — будет создан файл "
                              "«Зарник-архив-<дата-время>.zip»"),
               downloadsFolder(), QStringLiteral("Архивировать сюда")});
    // No choice and an empty path both count as cancelled.
    if (!folder || folder->isEmpty()) {
        return;
    }
    Store* store = Store::shared();
    // Must come before makeArchive, which is given the folder on disk; after a failed write the
    // archive would lack the latest edits.
    if (!savePendingEdits(*store)) {
        showError(kArchiveNotSaved);
        return;
    }
    const auto archive = Backup::makeArchive(store->folder(), *folder, Backup::kManualPrefix);
    if (!archive) {
        showError(archive.error().description());
        return;
    }
    // Set before the alert, so the path stays on the sheet after the alert is closed.
    m_infoLabel->setText(QStringLiteral("Последний архив: ") + archive.value());
    announceFile(this, QStringLiteral("Архив создан"), archive.value(), archive.value());
}

// The file is checked before the question, so a bad archive is reported without asking for
// consent. Pending edits are written only after consent, and neither the sheet nor the editors are
// closed until Backup::restore has succeeded.
void BackupSheetController::restore() {
    const std::optional<QString> file =
        Dialogs::current().openFile(this, {QStringLiteral("Выберите файл архива «Зарник-архив-….zip»"),
                                           downloadsFolder(),
                                           {},
                                           {QStringLiteral("Архивы ZIP (*.zip)")}});
    if (!file || file->isEmpty()) {
        return;
    }
    const auto extracted = Backup::validateAndExtract(*file);
    if (!extracted) {
        showError(extracted.error().description());
        return;
    }
    // The unpacked copy served only as the check, since Backup::restore gets the file itself. It
    // is removed here, before the question, so that no answer has to deal with it.
    QDir(extracted.value()).removeRecursively();

    const QString question = QStringLiteral("Восстановить базу из архива?");
    // Whatever follows «Восстановить» is another window: an error, or the alert that takes the keys
    // from the sheet as it ends.
    const int answer =
        Dialogs::current().ask(this, {QMessageBox::Warning,
                                      question,
                                      question,
                                      kRestoreQuestion,
                                      {QStringLiteral("Восстановить"), QStringLiteral("Отмена")},
                                      1,
                                      1,
                                      {0}});
    if (answer != 0) {
        return;
    }
    Store* store = Store::shared();
    // With a failed write the safety archive would miss the latest edits, so the restore does not
    // start.
    if (!savePendingEdits(*store)) {
        showError(kRestoreNotSaved);
        return;
    }
    const auto safety = Backup::restore(*file, *store);
    if (!safety) {
        showError(safety.error().description());
        return;
    }
    // Reached only after the database was replaced; a failed restore leaves open editors alone.
    m_navigation.closeAllEditors();
    SettingsWindowController::resetForRestore();
    // Taken before the sheet ends, as the sheet deletes itself on closing and cannot carry the
    // next alert. QPointer turns null if the parent is destroyed meanwhile, and the alert then
    // gets no parent.
    const QPointer<QWidget> host = parentWidget();
    UI::acceptHandingKeysOn(this);
    announceFile(host, QStringLiteral("База восстановлена из архива"),
                 QStringLiteral("Страховочный архив состояния ДО восстановления:\n") + safety.value() +
                     QStringLiteral("\n\nНастройки ИИ и косметика восстановлены; расположение окон и "
                                    "ширины колонок применятся после перезапуска приложения."),
                 safety.value());
}

void BackupSheetController::cancel() {
    // Closing also deletes the sheet, by WA_DeleteOnClose.
    close();
}

void BackupSheetController::showError(const QString& description) {
    // The same heading serves every failure; the description says what went wrong.
    const QString message = QStringLiteral("Не получилось");
    Dialogs::current().showMessage(this, {QMessageBox::Warning, message, message, description});
}
