#pragma once

#include <QDialog>

class QLabel;

// "Архивация базы данных": archives the whole data folder into a zip file by hand and restores it
// from one. After a restore the windows holding the replaced data are closed.
class BackupSheetController : public QDialog {
    Q_OBJECT
public:
    // A window-modal sheet on the parent, or without one a centred window of its own.
    static BackupSheetController* present(QWidget* parent);

    QLabel* infoLabel() const { return m_infoLabel; }

    void archive();
    void restore();
    void cancel();

private:
    explicit BackupSheetController(QWidget* parent);
    void showError(const QString& description);

    QLabel* m_infoLabel = nullptr;
};
