/*
 * Declares a settings tab that edits the theme and the archive schedule directly in a shared
 * store. Its own scheduler runs the checks and manual archives that the tab starts, and the
 * private methods bring the controls back in line with the store.
 */
#pragma once

#include "model/AutoBackupScheduler.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class Store;

// The "Общие" tab: the theme and the automatic archiving of the data folder.
class GeneralSettingsViewController : public QWidget {
    Q_OBJECT
public:
    // Days between archives, in popup order: the selected index points straight into this list. A
    // new value also needs a title in everyTitle.
    static inline const QList<int> abEveryDays{1, 2, 7, 14, 30};
    static inline const QList<int> abKeepOptions{5, 10, 20, 50, 100};

    explicit GeneralSettingsViewController(Store& store, QWidget* parent = nullptr);

    QComboBox* themePopup() const { return m_themePopup; }
    QCheckBox* abCheck() const { return m_abCheck; }
    QComboBox* abEveryPopup() const { return m_abEveryPopup; }
    QComboBox* abKeepPopup() const { return m_abKeepPopup; }
    QLabel* abFolderLabel() const { return m_abFolderLabel; }
    QPushButton* abChooseBtn() const { return m_abChooseBtn; }
    QPushButton* runNowBtn() const { return m_runNowBtn; }
    QLabel* abStatus() const { return m_abStatus; }

    // These read the controls as they stand. Code that uses setChecked or setCurrentIndex must
    // call them itself, since neither emits the signals they are connected to.
    void commitTheme();
    void commitAutoBackup();
    void chooseAbFolder();
    void runAutoBackupNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildAutoBackupBlock();
    void refreshAutoBackupControls();
    void showFolder();
    void updateAbUI();

    // Held by reference and also handed to the scheduler, so the store must outlive the tab.
    Store& m_store;
    // "Создать сейчас" and the check after a change of the schedule; their failures show over this tab.
    AutoBackupScheduler m_autoBackups;
    QComboBox* m_themePopup = nullptr;
    // Null until buildAutoBackupBlock has run; the refreshing methods use these pointers without a
    // check.
    QCheckBox* m_abCheck = nullptr;
    QComboBox* m_abEveryPopup = nullptr;
    QComboBox* m_abKeepPopup = nullptr;
    QLabel* m_abFolderLabel = nullptr;
    QPushButton* m_abChooseBtn = nullptr;
    QPushButton* m_runNowBtn = nullptr;
    QLabel* m_abStatus = nullptr;
};
