#pragma once

#include <QDialog>

class Navigation;
class QLabel;

// "Архивация базы данных": archives the whole data folder into a zip file by hand and restores it
// from one. After a restore the windows holding the replaced data are closed.
class BackupSheetController : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet on the parent, or without one a centred window of its own. A restore
    // closes the editors through `navigation`.
    static BackupSheetController* present(QWidget* parent, Navigation& navigation);

    QLabel* infoLabel() const { return m_infoLabel; }

    void archive();
    void restore();
    void cancel();

private:
    BackupSheetController(QWidget* parent, Navigation& navigation);
    void showError(const QString& description);

    Navigation& m_navigation;
    QLabel* m_infoLabel = nullptr;
};
