/*
 * Gives the screen tests their helpers: finding widgets by what the user sees, editing and
 * selecting as a user would, and reading the data file back. The lookups walk live widget trees
 * and top-level windows, so teardown removes each window a test left behind.
 */
#include "ReferenceScreenTest.h"

#include "model/RecordCoding.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

void ReferenceScreenTest::TearDown() {
    // A sheet is a window of its own and also a child of its screen: deleting the screen deletes it.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        windows.append(window);
    }
    // A sheet already destroyed along with its screen reads as null here, and deleting null does
    // nothing.
    for (const QPointer<QWidget>& window : windows) {
        delete window.data();
    }
    SharedStoreTest::TearDown();
}

AppData ReferenceScreenTest::saved() const {
    // Reading back from disk after the write shows what was stored, not what the store holds in
    // memory.
    store().writeNow();
    return decodeAppData(readFile(QStringLiteral("data.json")));
}

QLineEdit* fieldNamed(QWidget* root, const QString& name) {
    for (QLineEdit* field : root->findChildren<QLineEdit*>()) {
        if (field->accessibleName() == name) {
            return field;
        }
    }
    // ADD_FAILURE does not stop the test, so the caller goes on with a null pointer.
    ADD_FAILURE() << "no field " << name.toStdString();
    return nullptr;
}

QPushButton* buttonTitled(QWidget* root, const QString& title) {
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == title) {
            return button;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
}

QTableView* tableIn(QWidget* root) {
    return root->findChild<QTableView*>();
}

QStringList columnTexts(const QAbstractItemModel* model, int column) {
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        texts.append(model->index(row, column).data().toString());
    }
    return texts;
}

QDialog* openSheet(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title) {
            return dialog;
        }
    }
    return nullptr;
}

void typeInto(QLineEdit* field, const QString& text) {
    // QTest types Latin keys only: the text goes in as one edit, announced as the user's.
    field->setText(text);
    // setText emits textChanged but not textEdited, so code listening for user edits needs this
    // signal.
    Q_EMIT field->textEdited(text);
}

void selectRows(QTableView* table, const QList<int>& rows) {
    table->clearSelection();
    for (int row : rows) {
        // Select adds to what is already selected, which is why the old selection is cleared
        // first.
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (!rows.isEmpty()) {
        // NoUpdate moves the current index without touching the selection: rows {0, 2} both stay
        // selected and row 2 becomes current.
        table->selectionModel()->setCurrentIndex(table->model()->index(rows.last(), 0),
                                                 QItemSelectionModel::NoUpdate);
    }
}
