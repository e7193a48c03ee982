// The invoice list in the running application: its status pop-up, its commands with scripted
// dialogs, the selection across refreshes, the footer and the remembered widths.

#include "InvoiceEditorFixture.h"
#include "ModelSignals.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/invoices/InvoiceListFooterView.h"
#include "app/invoices/InvoiceListModel.h"
#include "app/invoices/InvoiceListTexts.h"
#include "app/invoices/InvoicesViewController.h"
#include "app/waybills/ActSheetController.h"
#include "app/waybills/Torg12SheetController.h"
#include "model/UserDefaults.h"
#include "settings/ui/EmailSheetController.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTableView>
#include <QTest>

namespace {

// Reads the number column through the model in row order, so a comparison checks the sorting along
// with the contents.
QStringList shownNumbers(const InvoicesViewController& list) {
    QStringList numbers;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        numbers.append(list.model()->index(row, InvoiceListModel::Number).data().toString());
    }
    return numbers;
}

} // namespace

class InvoicesViewTest : public InvoiceEditorFixture {
protected:
    // The section is selected before its screen is fetched, so the list is on display when a test
    // starts. A hidden list does not follow the store until it is shown again.
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        window().split()->select(SidebarSection::Invoices);
        list = qobject_cast<InvoicesViewController*>(window().split()->screen(SidebarSection::Invoices));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer unchecked.
        ASSERT_NE(list, nullptr);
    }

    // The row in the present sorting, or -1 for an invoice that is not listed. A row goes stale
    // with the next change or sort, so the tests ask again.
    int rowOf(const QUuid& id) const {
        for (int row = 0; row < list->rows().size(); ++row) {
            if (list->rows()[row].id == id) {
                return row;
            }
        }
        return -1;
    }

    // Replaces the selection with whole rows. An empty list clears it and leaves the current cell
    // where it was.
    void select(const QList<QUuid>& ids) {
        list->table()->clearSelection();
        for (const QUuid& id : ids) {
            list->table()->selectionModel()->select(list->model()->index(rowOf(id), 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (!ids.isEmpty()) {
            // The current cell moves to the first invoice with NoUpdate, because the ordinary call
            // would replace the selection just built.
            list->table()->selectionModel()->setCurrentIndex(list->model()->index(rowOf(ids.first()), 0),
                                                             QItemSelectionModel::NoUpdate);
        }
    }

    QList<QUuid> selectedIds() const {
        QList<QUuid> ids;
        for (const QModelIndex& index : list->table()->selectionModel()->selectedRows()) {
            ids.append(list->rows()[index.row()].id);
        }
        // Sorted by id, so the order of rows does not matter to a comparison. An expected list of
        // two or more ids must be sorted in the same way.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Opens the status pop-up of the invoice's row; the pop-up's list shows at once.
    QComboBox* openStatusPopUp(const QUuid& id) {
        const QModelIndex cell = list->model()->index(rowOf(id), InvoiceListModel::Status);
        // The cell is scrolled into view first; otherwise its rectangle could lie outside the
        // viewport and the click would miss it.
        list->table()->scrollTo(cell);
        QTest::mouseClick(list->table()->viewport(), Qt::LeftButton, {},
                          list->table()->visualRect(cell).center());
        // No combo box in the cell and a list that does not show in time both come back as null,
        // so one check in the caller covers both.
        auto* popUp = qobject_cast<QComboBox*>(list->table()->indexWidget(cell));
        if (popUp && !QTest::qWaitFor([&] { return popUp->view()->isVisible(); })) {
            return nullptr;
        }
        return popUp;
    }

    // Belongs to the main window. A test that launches a new window must fetch it again.
    InvoicesViewController* list = nullptr;
};

TEST_F(InvoicesViewTest, WaybillCellSaysWhetherTheNoteExists) {
    const QUuid with = addInvoice(QStringLiteral("1"), InvoiceStatus::Sent);
    const QUuid without = addInvoice(QStringLiteral("2"), InvoiceStatus::Sent);
    // An empty Torg12Data is enough for the mark, which goes by whether the invoice has a note and
    // not by what is in it.
    Store::shared()->change([&](AppData& data) {
        for (Invoice& invoice : data.invoices) {
            if (invoice.id == with) {
                invoice.torg12 = Torg12Data{};
            }
        }
    });
    const QString withText = QStringLiteral("Накладная ТОРГ-12 создана");
    const QString withoutText = QStringLiteral(
        "Накладной нет: правый клик или клавиша меню (Shift+F10) → «Товарная накладная (ТОРГ-12)…»");
    // A reader hears what the mark says; the hint of the empty mark is its description.
    struct Case {
        QUuid id;
        QString toolTip;
        QString name;
        QString description;
    };
    for (const Case& c : {Case{with, withText, withText, QString()},
                          Case{without, withoutText, QStringLiteral("Накладной нет"), withoutText}}) {
        SCOPED_TRACE(c.name.toStdString());
        const QModelIndex cell = list->model()->index(rowOf(c.id), InvoiceListModel::Wb);
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), c.toolTip);
        EXPECT_EQ(cell.data(Qt::AccessibleTextRole).toString(), c.name);
        // An absent description also converts to an empty string, so the first case accepts either
        // an empty one or none.
        EXPECT_EQ(cell.data(Qt::AccessibleDescriptionRole).toString(), c.description);
    }
    // Any other cell is told by the text it shows.
    EXPECT_EQ(
        list->model()->index(rowOf(with), InvoiceListModel::Number).data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("1"));
}

TEST_F(InvoicesViewTest, StatusPopUpWritesOnlyTheStatusAndTheRowFollows) {
    const QUuid id = addInvoice(QStringLiteral("7"), InvoiceStatus::Paid);
    Store::shared()->change([&](AppData& data) {
        Payment payment;
        // The invoice comes to 100 and 40 is paid, so "Оплачен" is contradicted by the payments
        // and the cell carries a tooltip.
        payment.amount = 40;
        data.invoices.last().payments = QList<Payment>{payment};
    });
    const QModelIndex cell = list->model()->index(rowOf(id), InvoiceListModel::Status);
    // Paid short of the total: orange, with the tooltip.
    EXPECT_TRUE(cell.data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Помечен «Оплачен»")));

    QComboBox* popUp = openStatusPopUp(id);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("Оплачен"));
    // A screen reader hears what the pop-up sets, then the status it shows.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(popUp);
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Статус"));
    EXPECT_EQ(heard->text(QAccessible::Value), QStringLiteral("Оплачен"));
    // Row 0 of the pop-up is the draft status.
    const QModelIndex draft = popUp->model()->index(0, 0);
    QTest::mouseClick(popUp->view()->viewport(), Qt::LeftButton, {},
                      popUp->view()->visualRect(draft).center());
    // The write is waited for, since it need not have happened by the time the click returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(id)->status == InvoiceStatus::Draft; }));
    // The payment must still be there: a change of status is not to touch the rest of the invoice.
    EXPECT_EQ(stored(id)->paymentList().size(), 1);
    const QModelIndex after = list->model()->index(rowOf(id), InvoiceListModel::Status);
    EXPECT_EQ(after.data().toString(), QStringLiteral("Черновик"));
    // The tooltip was about a paid status short of its total. A draft makes no such claim, so the
    // role holds no value at all.
    EXPECT_FALSE(after.data(Qt::ToolTipRole).isValid());
    // The combo box lives in the cell just while it is in use and is taken away a little after the
    // choice.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->table()->indexWidget(after) == nullptr; }));
}

// A status chosen in the list is the list's: an editor open on the invoice does not ask about it,
// and its "Нет" puts back only what was typed in the editor.
TEST_F(InvoicesViewTest, AStatusChosenInTheListSurvivesTheEditorsClose) {
    // The untouched editor closes without a question. The edited one asks once and is answered
    // "Нет".
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited editor, Нет" : "untouched editor");
        dialogs.questions.clear();
        const QUuid id = addInvoice(QStringLiteral("8"), InvoiceStatus::Draft);
        // A copy from before the edit, to compare the note with after the editor has closed.
        const Invoice opened = *stored(id);
        InvoiceEditorWindowController* editor = open(id);
        if (edited) {
            retype(editor->editor()->controls().note, QStringLiteral("правка"));
        }
        QComboBox* popUp = openStatusPopUp(id);
        ASSERT_NE(popUp, nullptr);
        QTest::mouseClick(popUp->view()->viewport(), Qt::LeftButton, {},
                          popUp->view()->visualRect(popUp->model()->index(1, 0)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored(id)->status == InvoiceStatus::Sent; }));
        // Answer 1 is "Нет". It is set in both passes, and the count of questions below shows
        // whether it was asked for.
        dialogs.answers = {1};

        editor->close();

        EXPECT_EQ(dialogs.questions.size(), edited ? 1 : 0);
        EXPECT_EQ(delegate->editorWindow(id), nullptr);
        // Putting back the whole invoice as it was opened would also return the status to Draft.
        // The note goes back and the status stays Sent.
        EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
        EXPECT_EQ(stored(id)->note, opened.note);
    }
}

TEST_F(InvoicesViewTest, DismissedStatusPopUpChangesNothing) {
    const QUuid id = addInvoice(QStringLiteral("7"), InvoiceStatus::Sent);
    QComboBox* popUp = openStatusPopUp(id);
    ASSERT_NE(popUp, nullptr);
    // Closes the list without a choice. The combo box must still leave the cell, and the status
    // must stay as it was.
    popUp->hidePopup();
    const QModelIndex cell = list->model()->index(rowOf(id), InvoiceListModel::Status);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->table()->indexWidget(cell) == nullptr; }));
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
}

// Space, F2 and Alt+Down on the status cell open the pop-up (on another cell they do not); its list
// is then worked with the arrows and Return.
TEST_F(InvoicesViewTest, TheStatusPopUpOpensFromTheKeyboard) {
    const QUuid id = addInvoice(QStringLiteral("7"), InvoiceStatus::Sent);
    // Key handling and focus need an active window, so the test waits for it before the first key.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTableView* table = list->table();
    table->setFocus(Qt::OtherFocusReason);
    const QModelIndex cell = list->model()->index(rowOf(id), InvoiceListModel::Status);
    // Looked up at each use, because the combo box is made on opening and removed after closing. A
    // pointer kept from one round would dangle in the next.
    const auto popUp = [&] { return qobject_cast<QComboBox*>(table->indexWidget(cell)); };
    const auto listShown = [&] { return popUp() && popUp()->view()->isVisible(); };

    // The same row, another column: the keys must be ignored there even though the row has a
    // status.
    table->setCurrentIndex(cell.siblingAtColumn(InvoiceListModel::Number));
    QTest::keyClick(table, Qt::Key_F2);
    QTest::keyClick(table, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(popUp(), nullptr) << "only the status cell opens it";

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Space", Qt::Key_Space, Qt::NoModifier},
                {"F2", Qt::Key_F2, Qt::NoModifier},
                {"Alt+Down", Qt::Key_Down, Qt::AltModifier}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        table->setCurrentIndex(cell);
        QTest::keyClick(table, k.key, k.modifiers);
        ASSERT_TRUE(QTest::qWaitFor(listShown));
        QTest::keyClick(popUp()->view(), Qt::Key_Escape);
        // The old combo box has to be gone before the next key is tried, or the next wait could be
        // satisfied by the one just closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return popUp() == nullptr; }));
        EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
    }

    table->setCurrentIndex(cell);
    QTest::keyClick(table, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor(listShown));
    // The list opens on the current status, Sent, so one Down reaches the partially paid one.
    // Return both stores it and closes the list.
    QTest::keyClick(popUp()->view(), Qt::Key_Down);
    QTest::keyClick(popUp()->view(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored(id)->status == InvoiceStatus::PartiallyPaid; }));
}

TEST_F(InvoicesViewTest, SelectionFollowsTheInvoicesAcrossRefreshes) {
    const QUuid a = addInvoice(QStringLiteral("1"));
    addInvoice(QStringLiteral("2"));
    const QUuid c = addInvoice(QStringLiteral("3"));
    // Emitting the header's signal stands for a click on it. Sorted by comment, the filled comment
    // comes before the empty ones, which is what brings the edited invoice to row 0.
    list->table()->horizontalHeader()->sectionClicked(InvoiceListModel::Comment);
    select({a, c});

    // A new comment moves the first selected invoice to another row.
    Invoice edited = *stored(a);
    edited.comment = QStringLiteral("в начало");
    Store::shared()->updateInvoice(edited);
    EXPECT_EQ(rowOf(a), 0);
    QList<QUuid> expected{a, c};
    // selectedIds gives its ids sorted, so the expected pair is sorted as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selectedIds(), expected);

    // A selected invoice that leaves the list leaves the selection; the other stays.
    list->searchField()->setFocus();
    // The filter leaves invoice 1 alone in the list. Invoice 3 drops out of the selection with its
    // row.
    typeText(list->searchField(), QStringLiteral("в начало"));
    EXPECT_EQ(shownNumbers(*list), QStringList{QStringLiteral("1")});
    EXPECT_EQ(selectedIds(), QList<QUuid>{a});
}

TEST_F(InvoicesViewTest, DeleteAsksThenRemovesAndClosesTheEditorsWithoutTheirQuestion) {
    const QUuid kept = addInvoice(QStringLiteral("1"));
    const QUuid doomed = addInvoice(QStringLiteral("2"));
    InvoiceEditorWindowController* editor = open(doomed);
    ASSERT_NE(editor, nullptr);
    // An edit the editor would ask about on closing.
    Invoice changed = *stored(doomed);
    changed.comment = QStringLiteral("правка");
    // Written to the store while the editor is open, so the invoice now differs from the one the
    // editor opened with.
    Store::shared()->updateInvoice(changed);

    select({doomed});
    dialogs.answers = {1}; // "Отмена"
    list->deleteSelected();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Удалить счёт 2?"));
    // The default button is kept as an index into the button titles, so its title is looked up to
    // show that Return means "Отмена".
    EXPECT_EQ(dialogs.questions[0].buttons.value(dialogs.questions[0].defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";
    EXPECT_TRUE(dialogs.questions[0].informativeText.isEmpty());
    EXPECT_EQ(dialogs.questions[0].buttons,
              (QStringList{QStringLiteral("Удалить"), QStringLiteral("Отмена")}));
    EXPECT_TRUE(stored(doomed).has_value());
    // A cancelled deletion leaves the editor as it was, not just the invoice.
    EXPECT_EQ(delegate->editorWindow(doomed), editor);

    dialogs.answers = {0}; // "Удалить"
    list->deleteSelected();
    // One question for each call of deleteSelected. A third would be the editor asking about its
    // unsaved edit while the invoice goes away.
    EXPECT_EQ(dialogs.questions.size(), 2); // the editor asked nothing
    EXPECT_FALSE(stored(doomed).has_value());
    EXPECT_TRUE(stored(kept).has_value());
    EXPECT_EQ(delegate->editorWindow(doomed), nullptr);
    EXPECT_EQ(shownNumbers(*list), QStringList{QStringLiteral("1")});
}

TEST_F(InvoicesViewTest, DeletingTenNamesTheCountAndEightNumbers) {
    QList<QUuid> ids;
    for (int i = 1; i <= 10; ++i) {
        ids.append(addInvoice(QString::number(i)));
    }
    // Sorted by number first, so the names in the question come as 1, 2, 3 and not in the list's
    // usual order. Numbers compare by value, which puts 10 last.
    list->headerClicked(InvoiceListModel::Number);
    select(ids);
    dialogs.answers = {0};
    list->deleteSelected();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Удалить счета (10)?"));
    // Eight numbers are named and the ellipsis stands for 9 and 10; the full count is in the
    // question itself.
    EXPECT_EQ(dialogs.questions[0].informativeText,
              QStringLiteral("счёт 1, счёт 2, счёт 3, счёт 4, счёт 5, счёт 6, счёт 7, счёт 8 …"));
    EXPECT_TRUE(Store::shared()->data().invoices.isEmpty());
    // With the last invoice gone, the placeholder text takes the place of the rows.
    EXPECT_EQ(list->emptyLabel()->text(), QStringLiteral("Счетов пока нет — создайте первый"));
    EXPECT_FALSE(list->emptyLabel()->isHidden());
}

TEST_F(InvoicesViewTest, MenuFollowsTheSelection) {
    const QUuid a = addInvoice(QStringLiteral("1"));
    const QUuid b = addInvoice(QStringLiteral("2"));
    struct Case {
        QList<QUuid> selected;
        QList<bool> visible;
        QList<bool> enabled;
        QString exportTitle;
        QString deleteTitle;
    };
    // The flags go by the position of the action in the menu. With two invoices the first two
    // actions are hidden, the next three are shown disabled, and the last two, export and
    // deletion, stay usable and carry the count.
    const Case cases[] = {
        {{}, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, "Экспорт в XLS…", "Удалить счёт"},
        {{a}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, "Экспорт в XLS…", "Удалить счёт"},
        {{a, b}, {0, 0, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 1, 1}, "Экспорт в XLS (2)…", "Удалить счета (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.size());
        select(c.selected);
        // Brings the actions in line with the selection, since the menu is not actually opened
        // here.
        list->updateMenu();
        const QList<QAction*> items = list->contextMenu()->actions();
        ASSERT_EQ(items.size(), 7);
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[i]->isVisible(), c.visible[i]);
            if (c.visible[i]) {
                // A hidden action is not checked for being enabled, so the first two enabled flags
                // of the third case are placeholders.
                EXPECT_EQ(items[i]->isEnabled(), c.enabled[i]);
            }
        }
        EXPECT_EQ(items[5]->text(), c.exportTitle);
        EXPECT_EQ(items[6]->text(), c.deleteTitle);
    }
}

TEST_F(InvoicesViewTest, DuplicateOpensTheCopysEditor) {
    const QUuid id = addInvoice(QStringLiteral("5"));
    select({id});
    list->duplicateSelected();
    ASSERT_EQ(Store::shared()->data().invoices.size(), 2);
    // The copy is appended to the store, so it is the last invoice whatever the list's sorting.
    const QUuid copy = Store::shared()->data().invoices.last().id;
    ASSERT_NE(delegate->editorWindow(copy), nullptr);
    EXPECT_EQ(list->rows().size(), 2);
    delegate->editorWindow(copy)->close();
    // The copy is stored as soon as it is made; closing its editor untouched does not take it
    // back.
    EXPECT_TRUE(stored(copy).has_value());
}

// "Открыть", "Товарная накладная (ТОРГ-12)…" and "Акт сверки…" act on the selected invoice.
TEST_F(InvoicesViewTest, TheSelectedInvoiceOpensItsEditorItsNoteAndItsCounterpartysAct) {
    const QUuid id = addInvoice(QStringLiteral("5"), InvoiceStatus::Sent);
    select({id});
    // Nothing is open beforehand, so the window found after the command is the one the command
    // made.
    ASSERT_EQ(delegate->editorWindow(id), nullptr);
    list->openSelected();
    ASSERT_NE(delegate->editorWindow(id), nullptr);
    EXPECT_TRUE(delegate->editorWindow(id)->isVisible());
    delegate->closeAllEditors();

    ASSERT_EQ(window().findChild<Torg12SheetController*>(), nullptr);
    list->torg12Selected();
    auto* note = window().findChild<Torg12SheetController*>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->windowTitle(), QStringLiteral("Товарная накладная ТОРГ-12 — счёт 5"));
    // The sheet is deleted by hand, so it does not stay over the list when the next command is
    // tried.
    delete note;

    ASSERT_EQ(window().findChild<ActSheetController*>(), nullptr);
    list->showAct();
    auto* act = window().findChild<ActSheetController*>();
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(act->selectedCP().has_value());
    // The act opens with the counterparty of the selected invoice already chosen.
    EXPECT_EQ(act->selectedCP()->id, customerId);
    delete act;
}

TEST_F(InvoicesViewTest, FooterCountsTheListOrTheSelectionOfTwoOrMore) {
    const QUuid a = addInvoice(QStringLiteral("1")); // 100 each
    const QUuid b = addInvoice(QStringLiteral("2"));
    addInvoice(QStringLiteral("3"));
    EXPECT_EQ(list->footer()->countLabel()->text(), QStringLiteral("3 счета"));
    EXPECT_EQ(list->footer()->sumLabel()->text(), QStringLiteral("300,00 ₽"));
    // One selected row is not a subtotal worth showing, so the footer still speaks of all three.
    // From two rows on it counts the selection: 2 × 100 = 200.
    select({a});
    EXPECT_EQ(list->footer()->countLabel()->text(), QStringLiteral("3 счета"));
    select({a, b});
    EXPECT_EQ(list->footer()->countLabel()->text(), QStringLiteral("2 счета"));
    EXPECT_EQ(list->footer()->sumLabel()->text(), QStringLiteral("200,00 ₽"));
    // A change of currency reaches the footer and the cells at once, and the footer keeps counting
    // the two selected rows.
    Store::shared()->change([](AppData& data) { data.settings.currency = Currency::Kzt; });
    EXPECT_EQ(list->footer()->sumLabel()->text(), QStringLiteral("200,00 ₸"));
    EXPECT_EQ(list->model()->index(0, InvoiceListModel::Sum).data().toString(), QStringLiteral("100,00 ₸"));
}

// At the window's first size, the count and the sum show whole at every count, inside the footer and
// apart from each other.
TEST_F(InvoicesViewTest, TheFootersTextsShowWholeAtEveryCount) {
    // The widths checked below hold for this size, so the test stops if the window opens at
    // another.
    ASSERT_EQ(window().size(), MainWindow::kFirstSize);
    struct Case {
        qsizetype count;
        double sum;
    };
    InvoiceListFooterView* footer = list->footer();
    for (const Case& c : {Case{1, 3228.30}, Case{10000, 32283000}, Case{200000, 645660000.5},
                          Case{12345678, 98765432109.99}}) {
        SCOPED_TRACE(c.count);
        // The texts are set directly, so that counts up to 12 345 678 can be tried without making
        // the invoices.
        footer->update(c.count, c.sum, QStringLiteral("₽"));
        const QRect count = footer->countLabel()->geometry();
        const QRect sum = footer->sumLabel()->geometry();
        for (const QLabel* label : {footer->countLabel(), footer->sumLabel()}) {
            SCOPED_TRACE(label->text().toStdString());
            // A label at least as wide as its size hint shows its text uncut.
            EXPECT_GE(label->width(), label->sizeHint().width());
            EXPECT_TRUE(footer->rect().contains(label->geometry()));
        }
        // Two labels can each be whole and inside the footer and still overlap, so that is checked
        // apart.
        EXPECT_FALSE(count.intersects(sum));
        // Each centred on its column.
        const QHeaderView* header = list->table()->horizontalHeader();
        for (const auto& [label, column] :
             {std::pair{footer->countLabel(), InvoiceListFooterView::kCountColumn},
              std::pair{footer->sumLabel(), InvoiceListFooterView::kSumColumn}}) {
            // The middle of the column as the header sees it, in viewport coordinates, which take
            // horizontal scrolling into account.
            const int centre = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            // The table and the footer are different widgets, so the point goes through global
            // coordinates. Two pixels are allowed for rounding the halves.
            const QPoint inFooter =
                footer->mapFromGlobal(list->table()->viewport()->mapToGlobal(QPoint(centre, 0)));
            EXPECT_LE(std::abs(label->geometry().center().x() - inFooter.x()), 2)
                << label->text().toStdString();
        }
    }
}

TEST_F(InvoicesViewTest, ASwitchBackRecomputesTheListOnlyAfterChangesItMissed) {
    addInvoice(QStringLiteral("1"));
    // Listens from here on, so the row made above is not counted.
    ModelSignals signals(list->model());
    window().split()->select(SidebarSection::Counterparties);
    window().split()->select(SidebarSection::Invoices);
    EXPECT_TRUE(signals.none()) << "nothing changed meanwhile";

    window().split()->select(SidebarSection::Counterparties);
    addInvoice(QStringLiteral("2"));
    addInvoice(QStringLiteral("3"));
    EXPECT_TRUE(signals.none()) << "a hidden list waits";
    window().split()->select(SidebarSection::Invoices);
    // Two invoices were added while the list was hidden. It catches up with both in one reset when
    // it comes back, not with one for each.
    EXPECT_EQ(signals.resets, 1);
    EXPECT_EQ(shownNumbers(*list), (QStringList{"3", "2", "1"}));
}

TEST_F(InvoicesViewTest, ASearchKeystrokeNarrowsTheRowsInTheirOrderWithoutMakingThemAnew) {
    // Added out of order, so the sorted list cannot come out right by chance.
    for (const char* number : {"21", "1", "12", "2"}) {
        addInvoice(QString::fromUtf8(number));
    }
    list->table()->horizontalHeader()->sectionClicked(InvoiceListModel::Number);
    ASSERT_EQ(shownNumbers(*list), (QStringList{"1", "2", "12", "21"}));
    // Row 2 is invoice 12. It survives the keystroke but moves up to row 1, so the selection has
    // to follow the invoice and not the row number.
    select({list->rows()[2].id});
    ModelSignals signals(list->model());
    QTest::keyClicks(list->searchField(), QStringLiteral("1"));
    EXPECT_EQ(shownNumbers(*list), (QStringList{"1", "12", "21"}));
    EXPECT_EQ(signals.resets, 0);
    // Of 1, 2, 12 and 21, only "2" lacks a "1", so exactly one removal is expected and the other
    // rows stay as they are.
    EXPECT_EQ(signals.removed, 1);
    EXPECT_EQ(selectedIds(), QList<QUuid>{list->rows()[1].id}) << "the selected row stays selected";
    QTest::keyClicks(list->searchField(), QStringLiteral("2"));
    EXPECT_EQ(shownNumbers(*list), (QStringList{"12"}));
    // Widening the search inserts the missing rows back at their sorted places, again without a
    // reset.
    QTest::keyClick(list->searchField(), Qt::Key_Backspace);
    QTest::keyClick(list->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(shownNumbers(*list), (QStringList{"1", "2", "12", "21"}));
    EXPECT_EQ(signals.resets, 0) << "no keystroke makes the rows anew";
    EXPECT_EQ(list->footer()->countLabel()->text(), InvoiceListTexts::countText(4));
}

TEST_F(InvoicesViewTest, ASearchFindsItsTextWithinOneFieldOrAcrossTheLineBreaksBetweenThem) {
    const QUuid a = addInvoice(QStringLiteral("А-17"));
    const QUuid b = addInvoice(QStringLiteral("Б-2"));
    addInvoice(QStringLiteral("В-3"));
    // Changed after the list was made: the list takes the new texts in as it follows.
    Store::shared()->change([&](AppData& data) {
        for (Invoice& invoice : data.invoices) {
            if (invoice.id == a) {
                invoice.comment = QStringLiteral("Срочно\nдо пятницы");
            }
            if (invoice.id == b) {
                invoice.lines[0].name = QStringLiteral("Лента клейкая");
            }
        }
    });
    // The cases fit one text per invoice: number, comment, counterparty and line names, each after
    // a line break. For А-17 it starts "А-17\nСрочно\nдо пятницы\nООО Ромашка", so "17\nсроч" runs
    // from the number into the comment. An empty comment still leaves its own line break.
    const struct {
        QString search;
        QStringList numbers;
    } cases[] = {
        {QString(), {"А-17", "Б-2", "В-3"}},
        {QStringLiteral("ПАКЕТ"), {"А-17", "В-3"}},         // a line name two invoices share
        {QStringLiteral("лента"), {"Б-2"}},                 // the line's new name
        {QStringLiteral("ромашк"), {"А-17", "Б-2", "В-3"}}, // the counterparty
        {QStringLiteral("-"), {"А-17", "Б-2", "В-3"}},
        {QStringLiteral("17\nсроч"), {"А-17"}},     // from the number into the comment
        {QStringLiteral("срочно\nдо"), {"А-17"}},   // a line break of the comment
        {QStringLiteral("пятницы\nооо"), {"А-17"}}, // from the comment into the name
        {QStringLiteral("2\n\nооо"), {"Б-2"}},      // an empty comment between
        {QStringLiteral("ромашка\nпакет"), {"А-17", "В-3"}},
        {QStringLiteral("\n"), {"А-17", "Б-2", "В-3"}},
        {QStringLiteral("пакет\n"), {}}, // the last text is followed by nothing
        {QStringLiteral("пакетлента"), {}},
    };
    for (const auto& [search, numbers] : cases) {
        // As pasted: a typed line break would not reach the field.
        list->searchField()->setText(search);
        // QLineEdit emits textEdited for a user's edits and not for setText, so the signal is sent
        // by hand.
        Q_EMIT list->searchField()->textEdited(search);
        QStringList shown = shownNumbers(*list);
        // Sorted because the cases are about which invoices are found, not their order; the
        // expected lists are written in sorted order.
        shown.sort();
        EXPECT_EQ(shown, numbers) << search.toStdString();
    }
}

TEST_F(InvoicesViewTest, HeaderClicksSortAndReverse) {
    addInvoice(QStringLiteral("10"));
    addInvoice(QStringLiteral("9"));
    addInvoice(QStringLiteral("100"));
    QHeaderView* header = list->table()->horizontalHeader();
    header->sectionClicked(InvoiceListModel::Number);
    // Numbers are compared by value: as plain text, "10" and "100" would come before "9".
    EXPECT_EQ(shownNumbers(*list), (QStringList{"9", "10", "100"}));
    EXPECT_EQ(header->sortIndicatorSection(), int(InvoiceListModel::Number));
    header->sectionClicked(InvoiceListModel::Number);
    EXPECT_EQ(shownNumbers(*list), (QStringList{"100", "10", "9"}));
    // The first click on a column picks that column's own direction: ascending for the number,
    // descending for the date.
    header->sectionClicked(InvoiceListModel::Date);
    EXPECT_EQ(list->sortColumn(), int(InvoiceListModel::Date));
    EXPECT_FALSE(list->sortAscending()); // newest first
    // The spacer is not a column to sort by, so a click on it leaves the sorting as it was.
    header->sectionClicked(InvoiceListModel::Spacer);
    EXPECT_EQ(list->sortColumn(), int(InvoiceListModel::Date));
}

TEST_F(InvoicesViewTest, ColumnWidthsAreRememberedAboveForty) {
    // A resize of a section is stored at once under the column's own key. The spacer's width just
    // fills the table and is not stored.
    list->table()->horizontalHeader()->resizeSection(InvoiceListModel::Sum, 150);
    list->table()->horizontalHeader()->resizeSection(InvoiceListModel::Spacer, 77);
    {
        // The block closes these settings before the second list is made, so the values written
        // here are stored by the time it reads them.
        const std::unique_ptr<QSettings> defaults = UserDefaults::open();
        EXPECT_EQ(defaults->value(QStringLiteral("invoiceListColWidth.sum")).toDouble(), 150.0);
        EXPECT_FALSE(defaults->contains(QStringLiteral("invoiceListColWidth.spacer")));
        // The two sides of the limit: 40 is refused and the column falls back to its default of
        // 200, while 41 is taken.
        defaults->setValue(QStringLiteral("invoiceListColWidth.cp"), 40.0);
        defaults->setValue(QStringLiteral("invoiceListColWidth.date"), 41.0);
    }
    // A second list on the same delegate stands for the next start and takes its widths from the
    // settings.
    InvoicesViewController again(*delegate);
    EXPECT_EQ(again.table()->columnWidth(InvoiceListModel::Sum), 150);
    EXPECT_EQ(again.table()->columnWidth(InvoiceListModel::Cp), 200);
    EXPECT_EQ(again.table()->columnWidth(InvoiceListModel::Date), 41);
    // Nothing was stored for this column, so it has its default width.
    EXPECT_EQ(again.table()->columnWidth(InvoiceListModel::Wb), 46);
}

TEST_F(InvoicesViewTest, MoneyColumnsWidenToTheLargestAmountsWithoutRememberingThem) {
    const int money[] = {InvoiceListModel::Sum, InvoiceListModel::Paid};
    // Qt's own measure of what the cells need, the delegate's size hint (public on the base view).
    const auto needed = [](const QAbstractItemView* view, int column) {
        // The call goes through the base class, where this function is public.
        return view->sizeHintForColumn(column);
    };
    const auto fits = [&](const QTableView* view, int column) {
        return view->columnWidth(column) >= needed(view, column);
    };
    QTableView* table = list->table();
    addInvoice(QStringLiteral("1"));
    EXPECT_EQ(table->columnWidth(InvoiceListModel::Sum), 104) << "ordinary amounts keep the defaults";
    EXPECT_EQ(table->columnWidth(InvoiceListModel::Paid), 92);

    Invoice big;
    big.number = QStringLiteral("2");
    big.counterpartyId = customerId;
    big.lines = {makeInvoiceLine(QStringLiteral("Товар"), QStringLiteral("шт"), 1, 1e9)};
    Payment over;
    over.date = big.date;
    // More than the invoice's 1 000 000 000, so the paid column has a long amount of its own to
    // fit.
    over.amount = 1234567890.12;
    big.payments = QList<Payment>{over};
    Store::shared()->change([&](AppData& data) { data.invoices.append(big); });
    for (int column : money) {
        SCOPED_TRACE(column);
        // Guards the test itself: if the amounts fitted the default widths, the next check would
        // pass without any widening.
        EXPECT_GT(needed(table, column), column == InvoiceListModel::Sum ? 104 : 92) << "the case needs more";
        EXPECT_TRUE(fits(table, column)) << "a changed invoice widens the column";
    }
    const std::unique_ptr<QSettings> defaults = UserDefaults::open();
    // The widening also changes a section's size, as a user's drag does, but must not be stored.
    // Otherwise a later list would start with a width nobody chose.
    EXPECT_FALSE(defaults->contains(QStringLiteral("invoiceListColWidth.sum")))
        << "the data's width, not the user's";
    EXPECT_FALSE(defaults->contains(QStringLiteral("invoiceListColWidth.paid")));

    InvoicesViewController again(*delegate);
    again.resize(1200, 500);
    // The new list is shown and refreshed before it is measured, so its widths come from rows it
    // has really laid out.
    again.show();
    again.refresh();
    for (int column : money) {
        SCOPED_TRACE(column);
        EXPECT_TRUE(fits(again.table(), column)) << "a list made anew fits its amounts";
    }
}

TEST_F(InvoicesViewTest, DefaultOrganisationIsPreselectedOnceAndChoicesSurviveChanges) {
    Organization home;
    home.name = QStringLiteral("ООО Зарник");
    Organization other;
    other.name = QStringLiteral("ИП Второй");
    Store::shared()->change([&](AppData& data) {
        data.organizations = {home, other};
        data.defaultOrganizationId = home.id;
    });
    // Puts the organisations on disk before launch() makes the new main window.
    Store::shared()->writeNow();
    launch(); // a new main window sees the organisations at its first display
    window().split()->select(SidebarSection::Invoices);
    // The earlier pointer belongs to the window from SetUp, so the list is taken from the new one.
    list = qobject_cast<InvoicesViewController*>(window().split()->screen(SidebarSection::Invoices));
    addInvoice(QStringLiteral("1"));
    addInvoice(QStringLiteral("2"));
    // Invoice 2 now has an organisation of its own. Invoice 1 has none and counts as the default
    // one's, so the preselected filter shows just that one.
    Store::shared()->change([&](AppData& data) { data.invoices.last().organizationId = other.id; });
    EXPECT_EQ(list->orgFilter()->currentText(), QStringLiteral("ООО Зарник — по умолчанию"));
    EXPECT_EQ(shownNumbers(*list), QStringList{QStringLiteral("1")});

    list->orgFilter()->setCurrentIndex(0);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the signal is
    // sent by hand.
    list->orgFilter()->activated(0);
    EXPECT_EQ(list->rows().size(), 2);
    Store::shared()->change([&](AppData& data) { data.defaultOrganizationId = other.id; });
    // Index 0 is the entry for all organisations. A new default must not override a choice the
    // user has already made.
    EXPECT_EQ(list->orgFilter()->currentIndex(), 0);

    // The counterparty filter, then "Сбросить" puts it back and keeps the organisation.
    list->orgFilter()->setCurrentIndex(2);
    list->orgFilter()->activated(2);
    // The invoice without an organisation now belongs to the new default.
    EXPECT_EQ(shownNumbers(*list), (QStringList{"2", "1"}));
    list->showCounterparty(customerId);
    EXPECT_EQ(list->cpFilter()->currentText(), QStringLiteral("ООО Ромашка"));
    // A second filter is switched on, so the reset has more than the counterparty to undo.
    list->overdueCheck()->setChecked(true);
    list->resetFilters();
    EXPECT_EQ(list->cpFilter()->currentIndex(), 0);
    EXPECT_FALSE(list->overdueCheck()->isChecked());
    // The organisation is the one filter that outlives a reset.
    EXPECT_EQ(list->orgFilter()->currentIndex(), 2);
}

TEST_F(InvoicesViewTest, ExportWritesOneSheetPerSelectedInvoice) {
    for (const char* number : {"10", "2", "33", "9", "100"}) {
        addInvoice(QString::fromUtf8(number));
    }
    list->headerClicked(InvoiceListModel::Number);
    // The second click reverses the order. The rows picked next are 0, 2 and 4, invoices 100, 10
    // and 2, so the selection is not one block.
    list->headerClicked(InvoiceListModel::Number); // 100, 33, 10, 9, 2
    select({list->rows()[0].id, list->rows()[2].id, list->rows()[4].id});
    const QString path = filePath(QStringLiteral("счета.xlsx"));
    // The scripted answer to the save dialog; the export writes to this path without asking the
    // user.
    dialogs.fileAnswers = {path};
    list->exportXlsSelected();
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    // A slash in the suggested name would be read as a directory.
    EXPECT_FALSE(dialogs.saveRequests[0].suggestedName.contains(QLatin1Char('/')));
    // The workbook is opened by another library, openpyxl, so the sheet count does not rest on the
    // application's own reader.
    QProcess reader;
    reader.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import openpyxl,sys; print(len(openpyxl.load_workbook(sys.argv[1]).sheetnames))"),
         path});
    // Gives the interpreter up to thirty seconds to start and load the file before the test is
    // stopped.
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.readAllStandardOutput().trimmed(), QByteArray("3"));
    EXPECT_EQ(dialogs.openedUrls.size(), 1);
}

TEST_F(InvoicesViewTest, EmailEntryOpensTheLetterOfTheSelectedInvoiceOverTheList) {
    Store::shared()->change(
        [](AppData& data) { data.counterparties[0].email = QStringLiteral("buyer@romashka.ru"); });
    addInvoice(QStringLiteral("6"));
    const QUuid id = addInvoice(QStringLiteral("7"));
    // The actions are taken by position, so the title is asserted next; a reordered menu would
    // otherwise trigger something else.
    QAction* email = list->contextMenu()->actions()[3];
    ASSERT_EQ(email->text(), QStringLiteral("Отправить по почте…"));

    select({});
    // With nothing selected there is no invoice to send, so no sheet may appear.
    email->trigger();
    EXPECT_TRUE(window().findChildren<EmailSheetController*>().isEmpty());

    // Invoice 6 is in the list as well, so the 7 in the sheet's title shows that it follows the
    // selection.
    select({id});
    email->trigger();
    const QList<EmailSheetController*> sheets = window().findChildren<EmailSheetController*>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->windowTitle(), QStringLiteral("Отправка счёта по почте — 7"));
    EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);
    // The address comes from the invoice's counterparty, the one given an e-mail at the start.
    EXPECT_EQ(sheets[0]->toField()->text(), QStringLiteral("buyer@romashka.ru"));
    delete sheets[0];
}

// Invoices 1, 2 and 3 of the 1st, 2nd and 3rd of March: the list, newest first, shows 3, 2, 1.
class InvoicesFollowTest : public InvoicesViewTest {
protected:
    // Runs the parent's setup first, which provides the list, and then adds invoices 1, 2 and 3 in
    // that order, so position 0 in the store is invoice 1.
    void SetUp() override {
        InvoicesViewTest::SetUp();
        for (const char* number : {"1", "2", "3"}) {
            ids.append(addInvoice(QString::fromUtf8(number)));
        }
        Store::shared()->change([](AppData& data) {
            for (int day = 1; day <= 3; ++day) {
                data.invoices[day - 1].date = QDateTime(QDate(2025, 3, day), QTime(12, 0), Qt::UTC);
            }
        });
        // Copied after the dates are set, so a test can return to exactly this state, with the
        // same ids.
        initial = Store::shared()->data();
        ASSERT_EQ(shownNumbers(*list), (QStringList{"3", "2", "1"}));
    }

    // Points into the given data, so it is good until the invoices are next added to or removed.
    // It is null when no invoice has the number.
    static Invoice* invoiceOf(AppData& data, const QString& number) {
        for (Invoice& invoice : data.invoices) {
            if (invoice.number == number) {
                return &invoice;
            }
        }
        return nullptr;
    }

    // In order of adding, so ids[1] is invoice 2 whatever row it is on.
    QList<QUuid> ids;
    AppData initial;
};

TEST_F(InvoicesFollowTest, AChangeReachesOnlyTheRowsOfItsInvoices) {
    struct Case {
        const char* what;
        std::function<void()> change;
        QStringList shown;
        // The row as it stands after the change. Listeners are told of one row, which is what
        // keeps a long list from being redrawn for one edit.
        int changedRow; // the one row dataChanged names; -1: none
        int inserted;
        int removed;
        int moved;
    };
    const auto change = [](const std::function<void(AppData&)>& apply) { Store::shared()->change(apply); };
    const Case cases[] = {
        {"a comment",
         [&] { change([](AppData& d) { invoiceOf(d, "2")->comment = QStringLiteral("срочно"); }); },
         {"3", "2", "1"},
         1,
         0,
         0,
         0},
        {"a status through the editor's path",
         [] {
             // An edited copy goes through updateInvoice, not an edit in place. Invoice 1 is at
             // position 0 in the store and on row 2 of the list.
             Invoice edited = *Store::shared()->invoice(Store::shared()->data().invoices[0].id);
             edited.status = InvoiceStatus::Sent;
             Store::shared()->updateInvoice(edited);
         },
         {"3", "2", "1"},
         2,
         0,
         0,
         0},
        {"an invoice added",
         [&] {
             change([](AppData& d) {
                 Invoice added = d.invoices[0];
                 added.id = QUuid::createUuid();
                 added.number = QStringLiteral("4");
                 // The copy of invoice 1 moves from the 1st to the 2nd of March, the same day as
                 // invoice 2. It is expected just above that one, so a single row is inserted in
                 // the middle.
                 added.date = added.date.addDays(1);
                 d.invoices.append(added);
             });
         },
         {"3", "4", "2", "1"},
         -1,
         1,
         0,
         0},
        {"an invoice removed",
         [&] { change([](AppData& d) { d.invoices.removeAt(1); }); },
         {"3", "1"},
         -1,
         0,
         1,
         0},
        {"a date that moves its row",
         [&] { change([](AppData& d) { invoiceOf(d, "1")->date = d.invoices[2].date.addDays(2); }); },
         {"1", "3", "2"},
         0,
         0,
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data is put back before the listener is made. Replacing it resets the model, and
        // that reset must not be counted against the case.
        Store::shared()->replaceData(initial);
        ASSERT_EQ(shownNumbers(*list), (QStringList{"3", "2", "1"}));
        ModelSignals seen(list->model());
        c.change();
        EXPECT_EQ(shownNumbers(*list), c.shown);
        EXPECT_EQ(seen.resets, 0);
        // A negative row stands for no dataChanged at all. The case that moves a row expects both:
        // one move, and the change named at its new row, 0.
        EXPECT_EQ(seen.changedRows, c.changedRow < 0 ? QList<int>{} : QList<int>{c.changedRow});
        EXPECT_EQ(seen.inserted, c.inserted);
        EXPECT_EQ(seen.removed, c.removed);
        EXPECT_EQ(seen.moved, c.moved);
    }
    // The comment reads as stored, and the footer counts what is shown.
    Store::shared()->replaceData(initial);
    // The counts of signals say nothing about the contents, so the cell's text and the footer are
    // read as well.
    Store::shared()->change([](AppData& d) { invoiceOf(d, "2")->comment = QStringLiteral("срочно"); });
    EXPECT_EQ(list->model()->index(1, InvoiceListModel::Comment).data().toString(), QStringLiteral("срочно"));
    EXPECT_EQ(list->footer()->countLabel()->text(), InvoiceListTexts::countText(3));
}

TEST_F(InvoicesFollowTest, AHiddenListDoesNothingUntilItIsShownAgain) {
    window().split()->select(SidebarSection::Counterparties);
    ASSERT_FALSE(list->isVisible());
    ModelSignals seen(list->model());
    // A copy of the rows, to compare with after the store has changed behind the hidden list.
    const QList<InvoiceListRow> before = list->rows();
    ASSERT_EQ(before.size(), 3);
    Store::shared()->change([](AppData& d) {
        invoiceOf(d, "2")->comment = QStringLiteral("срочно");
        // Position 0 is invoice 1, so one change both edits a listed invoice and removes another.
        d.invoices.removeAt(0);
    });
    EXPECT_TRUE(seen.none());
    // Still the rows of before, the removed invoice's among them.
    EXPECT_EQ(list->rows(), before);

    window().split()->select(SidebarSection::Invoices);
    // Both missed changes arrive together on showing: invoice 1 is gone and invoice 2 carries its
    // comment.
    EXPECT_EQ(shownNumbers(*list), (QStringList{"3", "2"}));
    EXPECT_EQ(list->model()->index(1, InvoiceListModel::Comment).data().toString(), QStringLiteral("срочно"));
}

TEST_F(InvoicesFollowTest, TheSelectionStaysWithItsInvoicesAsRowsComeMoveAndGo) {
    // Invoice 2 is on the middle row, so rows can come and go above it and it can still move
    // itself.
    select({ids[1]});
    Store::shared()->change([](AppData& d) {
        Invoice added = d.invoices[2];
        added.id = QUuid::createUuid();
        added.number = QStringLiteral("4");
        // Dated the 4th of March, invoice 4 comes in at the top and pushes the selected row down.
        added.date = added.date.addDays(1);
        d.invoices.append(added);
    });
    // Position 2 in the store is invoice 3, whose row lies above the selected one.
    Store::shared()->change([](AppData& d) { d.invoices.removeAt(2); });
    // Now dated the 5th, invoice 2 moves from below invoice 4 to the top.
    Store::shared()->change([](AppData& d) { invoiceOf(d, "2")->date = invoiceOf(d, "4")->date.addDays(1); });
    EXPECT_EQ(shownNumbers(*list), (QStringList{"2", "4", "1"}));
    EXPECT_EQ(selectedIds(), QList<QUuid>{ids[1]});
    // The current cell has to follow too, or the arrow keys would go on from another invoice.
    EXPECT_EQ(list->table()->currentIndex().row(), 0);
}

TEST_F(InvoicesFollowTest, ARestoredDatabaseOrAnImportedFileMakesTheListAnew) {
    select({ids[0]});
    ModelSignals seen(list->model());
    AppData restored = initial;
    restored.invoices.removeAt(1);
    Store::shared()->replaceData(restored);
    // At least one reset, since the number of them is of no concern: after a replacement no row is
    // carried over one by one.
    EXPECT_GE(seen.resets, 1);
    EXPECT_EQ(shownNumbers(*list), (QStringList{"3", "1"}));
    // A reset drops a view's selection in Qt, so the list has to select the invoice again by its
    // id.
    EXPECT_EQ(selectedIds(), QList<QUuid>{ids[0]});

    seen.clear();
    // One appended invoice would normally be a single insertion. The WholeCollections scope makes
    // the list start over even for that, as an import may have touched anything.
    Store::shared()->change([&](AppData& d) { d.invoices.append(initial.invoices[1]); },
                            Store::Scope::WholeCollections);
    EXPECT_GE(seen.resets, 1);
    EXPECT_EQ(shownNumbers(*list), (QStringList{"3", "2", "1"}));
}
