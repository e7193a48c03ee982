/*
 * Drives the counterparties list through its widgets and checks both what the table shows and what
 * the store then holds. Tests add records with change(), open the screen, then click buttons by
 * title, type into named fields or choose a filter. The filter has three positions: 0 shows
 * clients, 1 everyone and 2 only records marked as no client, so a marked record needs a switch
 * before its row can be selected. The mark is an optional bool, and taking it off stores an absent
 * value, not false. Filter and column widths outlive a screen in UserDefaults, which tests check
 * by destroying one screen and opening another.
 */
#include "ModelSignals.h"
#include "ReferenceScreenTest.h"

#include "kit/ListTable.h"
#include "model/UserDefaults.h"
#include "references/ui/CounterpartiesViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace {

class CounterpartiesScreenTest : public ReferenceScreenTest {
protected:
    // Returns the record as it was stored, id included, so a test can find it again after its name
    // or row has changed. Without a second argument the mark stays absent, as for an ordinary
    // client.
    Counterparty add(const QString& name, std::optional<bool> notClient = std::nullopt) {
        Counterparty c;
        c.name = name;
        c.notClient = notClient;
        change([&c](AppData& data) { data.counterparties.append(c); });
        return c;
    }
    // The screen must be shown, because a hidden one puts off its updates. The caller owns it, and
    // tests end its life early by closing a scope.
    std::unique_ptr<CounterpartiesViewController> open() {
        auto screen = std::make_unique<CounterpartiesViewController>();
        screen->resize(1000, 500);
        screen->show();
        return screen;
    }
    // The click returns while the sheet is still open, so the test can go on to fill it in. The
    // check here cannot stop the test, as ASSERT macros need a function returning void; callers
    // therefore assert on the pointer before they use it.
    QDialog* editorOf(CounterpartiesViewController& screen, const QString& button, const QString& title) {
        buttonTitled(&screen, button)->click();
        QDialog* sheet = openSheet(title);
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }
};

TEST_F(CounterpartiesScreenTest, AChangeReachesOnlyItsRowAndAHiddenScreenWaits) {
    add(QStringLiteral("Альфа"));
    add(QStringLiteral("Бета"));
    add(QStringLiteral("Гамма"));
    const AppData initial = store().data();
    auto screen = open();
    // The same model object is watched to the end of the test, so refreshes have to update it in
    // place and not put another in the table.
    const QAbstractItemModel* model = tableIn(screen.get())->model();
    selectRows(tableIn(screen.get()), {2});
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        QStringList shown;
        QList<int> changedRows;
        int inserted;
        int removed;
    };
    // Rows are counted as the filter shows them. Adding in front moves three rows but is reported
    // as one insertion without changed rows. Marking «Альфа» leaves all three records in the data,
    // yet the view loses one row.
    const Case cases[] = {
        {"renamed",
         [](AppData& d) { d.counterparties[1].name = QStringLiteral("Бета-2"); },
         {"Альфа", "Бета-2", "Гамма"},
         {1},
         0,
         0},
        {"added in front",
         [](AppData& d) {
             Counterparty stork;
             stork.name = QStringLiteral("Аист");
             d.counterparties.prepend(stork);
         },
         {"Аист", "Альфа", "Бета", "Гамма"},
         {},
         1,
         0},
        {"marked as no client: the filter hides it",
         [](AppData& d) { d.counterparties[0].notClient = true; },
         {"Бета", "Гамма"},
         {},
         0,
         1},
        {"removed", [](AppData& d) { d.counterparties.removeAt(1); }, {"Альфа", "Гамма"}, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Going back to the initial data also changes the model, so it happens before ModelSignals
        // starts to listen. «Гамма» is at row 2 again at this point and is selected afresh for
        // each case.
        store().replaceData(initial);
        selectRows(tableIn(screen.get()), {2});
        ModelSignals seen(model);
        change(c.change);
        EXPECT_EQ(columnTexts(model, 0), c.shown);
        // A reset would clear the selection of the view, so changes must arrive as separate row
        // signals.
        EXPECT_EQ(seen.resets, 0);
        EXPECT_EQ(seen.changedRows, c.changedRows);
        EXPECT_EQ(seen.inserted, c.inserted);
        EXPECT_EQ(seen.removed, c.removed);
        // «Гамма» stays selected wherever its row went.
        const QList<int> selected = ListTable::selectedRows(tableIn(screen.get()));
        ASSERT_EQ(selected.size(), 1);
        // The row differs by case: 2 after the renaming, 3 after the addition in front and 1 after
        // the marking or the removal. The name is therefore looked up through the row that is
        // selected now.
        EXPECT_EQ(model->index(selected[0], 0).data().toString(), QStringLiteral("Гамма"));
    }

    screen->hide();
    ModelSignals seen(model);
    // The last case left «Альфа» and «Гамма», so this renames the first visible row. The model
    // stays silent while the screen is hidden and has the new name as soon as it is shown.
    change([](AppData& d) { d.counterparties[0].name = QStringLiteral("Омега"); });
    EXPECT_TRUE(seen.none());
    screen->show();
    EXPECT_EQ(columnTexts(model, 0).first(), QStringLiteral("Омега"));
}

TEST_F(CounterpartiesScreenTest, FilterIsRememberedAndCountsTheMarked) {
    add(QStringLiteral("Клиент"));
    add(QStringLiteral("Из выписки 1"), true);
    add(QStringLiteral("Из выписки 2"), true);
    {
        auto screen = open();
        auto* filter = screen->findChild<QComboBox*>();
        // The first entry tells how many records it hides, the third how many it would show; both
        // count the two marked ones.
        EXPECT_EQ(filter->itemText(0), QStringLiteral("Клиенты (скрыто 2)"));
        EXPECT_EQ(filter->itemText(2), QStringLiteral("Только «не клиенты» (2)"));
        EXPECT_EQ(columnTexts(tableIn(screen.get())->model(), 0), QStringList{"Клиент"});
        // Setting the index in code does not emit activated(), which Qt sends only when a user
        // chooses an entry. The test emits it by hand to act as that user.
        filter->setCurrentIndex(1);
        Q_EMIT filter->activated(1);
        const QAbstractItemModel* model = tableIn(screen.get())->model();
        EXPECT_EQ(columnTexts(model, 0), (QStringList{"Клиент", "Из выписки 1", "Из выписки 2"}));
        EXPECT_EQ(columnTexts(model, 1), (QStringList{"", "не клиент", "не клиент"}));
    }
    // The first screen is gone by now, so the choice has to come from the stored settings. The new
    // screen must start at 1 and not at the first entry.
    EXPECT_EQ(UserDefaults::open()->value(QStringLiteral("cpListFilter")).toInt(), 1);
    auto again = open();
    EXPECT_EQ(again->findChild<QComboBox*>()->currentIndex(), 1);
}

TEST_F(CounterpartiesScreenTest, NewCounterpartyIsSavedAsTypedWithEmptyOptionalsAbsent) {
    auto screen = open();
    QDialog* sheet =
        editorOf(*screen, QStringLiteral("Добавить контрагента"), QStringLiteral("Новый контрагент"));
    ASSERT_NE(sheet, nullptr);
    // Nothing has been typed yet. The refused save must leave the sheet open and the store empty,
    // and the same sheet is then used for the save that succeeds.
    buttonTitled(sheet, QStringLiteral("Сохранить"))->click();
    EXPECT_TRUE(sheet->isVisible()) << "an empty name keeps the sheet open";
    EXPECT_TRUE(store().data().counterparties.isEmpty());

    // Two spaces are enough for a name: only a truly empty one is refused, and the text is not
    // trimmed first.
    typeInto(fieldNamed(sheet, QStringLiteral("Название")), QStringLiteral("  "));
    typeInto(fieldNamed(sheet, QStringLiteral("ИНН")), QStringLiteral(" 7701 234567 "));
    typeInto(fieldNamed(sheet, QStringLiteral("ОГРН")), QStringLiteral("   "));
    typeInto(fieldNamed(sheet, QStringLiteral("Телефон")), QStringLiteral("  "));
    typeInto(fieldNamed(sheet, QStringLiteral("Банк")), QStringLiteral(" Сбер "));
    buttonTitled(sheet, QStringLiteral("Сохранить"))->click();
    EXPECT_FALSE(sheet->isVisible());

    // Spaces are kept in the name, inside and around the ИНН, in the phone and around the bank.
    // Only the ОГРН, an optional field with nothing but spaces, becomes absent. The untouched
    // check box leaves the mark absent as well.
    const QList<Counterparty> stored = saved().counterparties;
    ASSERT_EQ(stored.size(), 1);
    const Counterparty& c = stored.first();
    EXPECT_EQ(c.name, QStringLiteral("  "));
    EXPECT_EQ(c.inn, QStringLiteral(" 7701 234567 "));
    EXPECT_EQ(c.phone, QStringLiteral("  "));
    EXPECT_EQ(c.ogrn, std::nullopt);
    EXPECT_EQ(c.bankName, std::optional<QString>(QStringLiteral(" Сбер ")));
    EXPECT_EQ(c.notClient, std::nullopt);
    EXPECT_EQ(columnTexts(tableIn(screen.get())->model(), 0), QStringList{"  "});
}

TEST_F(CounterpartiesScreenTest, EditingUnmarksToAbsentAndKeepsTheId) {
    Counterparty marked = add(QStringLiteral("Поставщик"), true);
    marked.bik = QStringLiteral("044525225");
    // Replaces the whole stored record with the local copy, so both have the same id and БИК for
    // the comparisons after saving.
    change([&marked](AppData& data) { data.counterparties.first() = marked; });
    auto screen = open();
    auto* filter = screen->findChild<QComboBox*>();
    // The record is marked and position 0 would hide it; with position 2 it is row 0 of the table.
    filter->setCurrentIndex(2);
    Q_EMIT filter->activated(2);
    selectRows(tableIn(screen.get()), {0});
    QDialog* sheet = editorOf(*screen, QStringLiteral("Изменить"), QStringLiteral("Изменить контрагента"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(fieldNamed(sheet, QStringLiteral("БИК"))->text(), QStringLiteral("044525225"));
    EXPECT_EQ(fieldNamed(sheet, QStringLiteral("ОКПО"))->text(), QString());
    // Both tell their digits; a wrong ОКПО is said to be wrong.
    EXPECT_EQ(fieldNamed(sheet, QStringLiteral("БИК"))->accessibleDescription(),
              QStringLiteral("БИК — 9 цифр"));
    // Four digits fit neither of the two allowed lengths, 8 and 10, so the description changes
    // from a hint to an error.
    typeInto(fieldNamed(sheet, QStringLiteral("ОКПО")), QStringLiteral("1234"));
    EXPECT_EQ(fieldNamed(sheet, QStringLiteral("ОКПО"))->accessibleDescription(),
              QStringLiteral("Неверно: нужно ОКПО — 8 цифр у организации, 10 у ИП"));
    // Emptying the field takes the wrong value back before the save, and the ОКПО must then be
    // stored as absent, not as an empty string.
    typeInto(fieldNamed(sheet, QStringLiteral("ОКПО")), QString());
    // Unchecking must bring back the absent state that a never marked record has; a stored false
    // would fail the check below.
    sheet->findChild<QCheckBox*>()->setChecked(false);
    buttonTitled(sheet, QStringLiteral("Сохранить"))->click();

    const QList<Counterparty> stored = saved().counterparties;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().id, marked.id);
    EXPECT_EQ(stored.first().notClient, std::nullopt);
    EXPECT_EQ(stored.first().okpo, std::nullopt);
    EXPECT_EQ(stored.first().bik, marked.bik);
}

TEST_F(CounterpartiesScreenTest, CancelWritesNothing) {
    add(QStringLiteral("Ромашка"));
    auto screen = open();
    selectRows(tableIn(screen.get()), {0});
    QDialog* sheet = editorOf(*screen, QStringLiteral("Изменить"), QStringLiteral("Изменить контрагента"));
    ASSERT_NE(sheet, nullptr);
    // The new name exists only in the sheet until it is saved, so cancelling must leave the old
    // one in the store.
    typeInto(fieldNamed(sheet, QStringLiteral("Название")), QStringLiteral("Лютик"));
    buttonTitled(sheet, QStringLiteral("Отмена"))->click();
    EXPECT_EQ(store().data().counterparties.first().name, QStringLiteral("Ромашка"));
}

TEST_F(CounterpartiesScreenTest, DeleteAsksAndKeepsTheInvoicesWithoutCounterparty) {
    const Counterparty gone = add(QStringLiteral("А"));
    add(QStringLiteral("Б"));
    // The invoice refers to the counterparty by id, which is the link that deleting has to undo.
    change([&gone](AppData& data) {
        Invoice invoice;
        invoice.counterpartyId = gone.id;
        data.invoices.append(invoice);
    });
    auto screen = open();
    selectRows(tableIn(screen.get()), {0});
    // An answer is the position of the button that the scripted dialog presses. Position 1 keeps
    // both records here, and position 0 further down confirms the deletion.
    dialogs.answers = {1};
    buttonTitled(screen.get(), QStringLiteral("Удалить"))->click();
    EXPECT_EQ(store().data().counterparties.size(), 2);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions.first().text, QStringLiteral("Удалить контрагента «А»?"));
    // The text is looked up through the default button's own position, so the check holds even if
    // the buttons change places.
    EXPECT_EQ(dialogs.questions.first().buttons.value(dialogs.questions.first().defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";

    dialogs.answers = {0};
    buttonTitled(screen.get(), QStringLiteral("Удалить"))->click();
    const AppData data = saved();
    ASSERT_EQ(data.counterparties.size(), 1);
    EXPECT_EQ(data.counterparties.first().name, QStringLiteral("Б"));
    // The invoice outlives its counterparty and loses the reference, so no id is left that points
    // to a missing record.
    EXPECT_EQ(data.invoices.first().counterpartyId, std::nullopt);
    EXPECT_EQ(columnTexts(tableIn(screen.get())->model(), 0), QStringList{"Б"});
}

TEST_F(CounterpartiesScreenTest, SelectionFollowsTheRecordThroughARefresh) {
    add(QStringLiteral("Б"));
    const Counterparty chosen = add(QStringLiteral("В"));
    auto screen = open();
    QTableView* table = tableIn(screen.get());
    selectRows(table, {1});
    // The new record moves «В» from row 1 to row 2. A selection remembered by row number would now
    // return «Б», which the comparison by id would catch.
    change([](AppData& data) {
        Counterparty first;
        first.name = QStringLiteral("А");
        data.counterparties.prepend(first);
    });
    const QList<Counterparty> selected = screen->selectedCounterparties();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().id, chosen.id);
}

TEST_F(CounterpartiesScreenTest, MarkingAMixedSelectionMarksAll) {
    add(QStringLiteral("А"), true);
    add(QStringLiteral("Б"));
    auto screen = open();
    auto* filter = screen->findChild<QComboBox*>();
    // Position 1 shows marked and unmarked records together; under position 0 only «Б» would be
    // there and row 1 would not exist.
    filter->setCurrentIndex(1);
    Q_EMIT filter->activated(1);
    selectRows(tableIn(screen.get()), {0, 1});
    // The menu is handed over to the caller, and the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(screen->makeContextMenu());
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles.append(action->text());
    }
    // The empty title is the separator. One unmarked record in the selection is enough for the
    // menu to offer marking instead of unmarking, and the titles give the number of selected
    // records.
    EXPECT_EQ(titles,
              (QStringList{"Поделиться", "Пометить «не клиент» (2)", "", "Удалить контрагентов (2)"}));
    screen->toggleNotClient();
    for (const Counterparty& c : saved().counterparties) {
        EXPECT_EQ(c.notClient, std::optional<bool>(true)) << c.name.toStdString();
    }
    // The rows are selected again so that the second call does not depend on what the first left
    // selected. Now both are marked, so the same call takes the mark off both and stores it as
    // absent.
    selectRows(tableIn(screen.get()), {0, 1});
    screen->toggleNotClient();
    for (const Counterparty& c : saved().counterparties) {
        EXPECT_EQ(c.notClient, std::nullopt) << c.name.toStdString();
    }
}

TEST_F(CounterpartiesScreenTest, ColumnWidthsAboveFortySurviveTheScreen) {
    {
        auto screen = open();
        QHeaderView* header = tableIn(screen.get())->horizontalHeader();
        header->resizeSection(0, 300);
        // 35 lies below the 40 that a width must exceed to be restored. It is still written to the
        // settings as it is, and only the next screen ignores it and gives the column 110.
        header->resizeSection(2, 35);
        header->resizeSection(6, 500);
    }
    // Widening section 6 must leave no entry for the spacer, while the width of the ИНН column is
    // kept under its own key.
    EXPECT_FALSE(UserDefaults::open()->contains(QStringLiteral("cpListColWidth.spacer")));
    EXPECT_EQ(UserDefaults::open()->value(QStringLiteral("cpListColWidth.inn")).toDouble(), 35);
    auto again = open();
    EXPECT_EQ(tableIn(again.get())->columnWidth(0), 300);
    EXPECT_EQ(tableIn(again.get())->columnWidth(2), 110);
}

} // namespace
