#pragma once

// A store over a temporary data folder and scripted dialogs, for the reference-book screens.

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "model/Store.h"

#include <QLineEdit>
#include <QString>

class QAbstractItemModel;
class QDialog;
class QPushButton;
class QTableView;
class QWidget;

class ReferenceScreenTest : public SharedStoreTest {
protected:
    void TearDown() override;

    Store& store() const { return *Store::shared(); }
    void change(const std::function<void(AppData&)>& change) const { store().change(change); }
    // The data file as saved now.
    AppData saved() const;

    ScriptedDialogs dialogs;
};

// The one line edit, button or table inside `root` with that accessible name or text; fails the test
// when there is none.
QLineEdit* fieldNamed(QWidget* root, const QString& name);
QPushButton* buttonTitled(QWidget* root, const QString& title);
QTableView* tableIn(QWidget* root);
// The display texts of one column, top to bottom.
QStringList columnTexts(const QAbstractItemModel* model, int column);
// The dialog of that title now open, or null.
QDialog* openSheet(const QString& title);
// Puts the text into the field as a user's edit (replacing what it holds).
void typeInto(QLineEdit* field, const QString& text);
void selectRows(QTableView* table, const QList<int>& rows);
