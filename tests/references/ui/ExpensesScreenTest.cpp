/*
 * Runs the expenses screen with its real table, search field and entry form over the fixture's
 * store. Tests change the data through change() or the form, then read the table's model, the
 * stored data or the labels to see what came of it. The screen follows the store while open, and
 * two tests watch how: one counts the model's signals, the other compares a long-open screen with
 * a fresh one. Dialog answers are queued beforehand, so a delete can be asked and answered without
 * a user.
 */
#include "ModelSignals.h"
#include "ReferenceScreenTest.h"

#include "kit/ListTable.h"
#include "references/ui/ExpensesModel.h"
#include "references/ui/ExpensesViewController.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

class ExpensesScreenTest : public ReferenceScreenTest {
protected:
    // The caller owns the screen, so several can be open on the same store at once, as the search
    // test needs.
    std::unique_ptr<ExpensesViewController> open() {
        auto screen = std::make_unique<ExpensesViewController>();
        screen->resize(1200, 500);
        screen->show();
        return screen;
    }
    // Callers check the result for null before using it, as the sheet may not have opened.
    QDialog* form(ExpensesViewController& screen) {
        buttonTitled(&screen, QStringLiteral("+ Расход"))->click();
        return openSheet(QStringLiteral("Расход"));
    }
    // Field captions are tied to their inputs as buddies, so the first label with text and no
    // buddy is taken for the error line. An empty result means no message is shown.
    static QString message(QDialog* sheet) {
        for (QLabel* label : sheet->findChildren<QLabel*>()) {
            if (!label->buddy() && !label->text().isEmpty()) {
                return label->text();
            }
        }
        return {};
    }
};

TEST_F(ExpensesScreenTest, AChangeReachesOnlyItsRowInTheOrderOfDates) {
    const auto paidOn = [](int day, const char* payee) {
        Expense expense;
        expense.date = QDateTime(QDate(2025, 3, day), QTime(12, 0));
        expense.payeeName = QString::fromUtf8(payee);
        expense.amount = 10;
        return expense;
    };
    // The expenses are an optional list. It is given a value here because the cases below
    // dereference it without a check.
    change([&](AppData& d) { d.expenses = QList<Expense>{paidOn(1, "Почта"), paidOn(3, "Связь")}; });
    const AppData initial = store().data();
    auto screen = open();
    const QAbstractItemModel* model = tableIn(screen.get())->model();
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        QStringList payees; // newest first
        QList<int> changedRows;
        int inserted;
        int removed;
        int moved;
    };
    // Row numbers are those of the table, newest first, not those of the stored list. Changing the
    // amount of expenses[0], the older "Почта", therefore reports row 1. Moving its date from 1 to
    // 6 March puts it above "Связь" of 3 March: one move, and a change reported at its new row 0.
    const Case cases[] = {
        {"an amount", [](AppData& d) { (*d.expenses)[0].amount = 20; }, {"Связь", "Почта"}, {1}, 0, 0, 0},
        {"one between them",
         [&](AppData& d) { d.expenses->append(paidOn(2, "Аренда")); },
         {"Связь", "Аренда", "Почта"},
         {},
         1,
         0,
         0},
        {"a later date",
         [](AppData& d) { (*d.expenses)[0].date = (*d.expenses)[0].date.addDays(5); },
         {"Почта", "Связь"},
         {0},
         0,
         0,
         1},
        {"removed", [](AppData& d) { d.expenses->removeAt(1); }, {"Почта"}, {}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().replaceData(initial);
        // Starts listening after the data has been put back, so the signals of that restore are
        // not counted.
        ModelSignals seen(model);
        change(c.change);
        EXPECT_EQ(columnTexts(model, ExpensesModel::Payee), c.payees);
        // A reset would also give the right texts, but views lose their selection and current row
        // on it, so the row signals themselves are checked.
        EXPECT_EQ(seen.resets, 0);
        EXPECT_EQ(seen.changedRows, c.changedRows);
        EXPECT_EQ(seen.inserted, c.inserted);
        EXPECT_EQ(seen.removed, c.removed);
        EXPECT_EQ(seen.moved, c.moved);
    }
}

// The rows a search keeps as the expenses change are those a screen opened afresh shows, whatever
// blanks the search text has around it.
TEST_F(ExpensesScreenTest, ASearchWithBlanksAroundFollowsChangesAsAFreshScreenShowsThem) {
    const auto paid = [](int day, const char* payee, const char* purpose) {
        Expense expense;
        expense.date = QDateTime(QDate(2025, 3, day), QTime(12, 0));
        expense.payeeName = QString::fromUtf8(payee);
        expense.purpose = QString::fromUtf8(purpose);
        expense.amount = 10 * day;
        return expense;
    };
    // Runs the setup at once and keeps a copy of the resulting data, to which the store returns
    // before each search text.
    const AppData initial = [&] {
        change([&](AppData& d) {
            d.expenses = QList<Expense>{paid(1, "Почта России", "марки"), paid(2, "Ростелеком", "связь"),
                                        paid(3, "Аренда", "офис")};
        });
        return store().data();
    }();
    // Collects what the user sees: the columns from Date up to but not including Spacer, then the
    // totals line. Looking up Payee in the result works because the columns are appended in the
    // model's order.
    const auto shownBy = [](ExpensesViewController& screen) {
        const QAbstractItemModel* model = tableIn(&screen)->model();
        QList<QStringList> columns;
        for (int column = ExpensesModel::Date; column < ExpensesModel::Spacer; ++column) {
            columns.append(columnTexts(model, column));
        }
        for (QLabel* label : screen.findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Показано"))) {
                columns.append({label->text()});
            }
        }
        return columns;
    };
    // The steps build on one another, as the store is restored per search and not per step. For
    // "связь" they edit a matching row, bring in another by its purpose, append one, change a date
    // so that the order shifts, and make a row stop matching. The sixth step creates a new match
    // for "Почта России", and the last removes an expense.
    const QList<std::function<void(AppData&)>> steps{
        [](AppData& d) { (*d.expenses)[1].amount = 99; },
        [](AppData& d) { (*d.expenses)[0].purpose = QStringLiteral("марки и связь"); },
        [&](AppData& d) { d.expenses->append(paid(4, "МТС", "Связь мобильная")); },
        [](AppData& d) { (*d.expenses)[1].date = (*d.expenses)[1].date.addDays(10); },
        [](AppData& d) { (*d.expenses)[1].purpose = QStringLiteral("интернет"); },
        [](AppData& d) { (*d.expenses)[2].payeeName = QStringLiteral("Почта России"); },
        [](AppData& d) { d.expenses->removeAt(0); },
    };
    // Blanks around the text must not count, while the one inside "Почта России" must. A search of
    // one blank behaves like no search.
    for (const QString& search : {QStringLiteral("  связь "), QStringLiteral("\tСВЯЗЬ\t"),
                                  QStringLiteral(" Почта России  "), QStringLiteral(" ")}) {
        SCOPED_TRACE(search.toStdString());
        store().replaceData(initial);
        auto screen = open();
        typeInto(fieldNamed(screen.get(), QStringLiteral("Поиск по получателю, назначению, номеру")), search);
        // Guards against a comparison of two empty tables, which would pass without proving
        // anything.
        ASSERT_FALSE(shownBy(*screen).value(ExpensesModel::Payee).isEmpty());
        for (qsizetype step = 0; step < steps.size(); ++step) {
            SCOPED_TRACE("after step " + std::to_string(step + 1));
            change(steps[step]);
            // The fresh screen filters the present data from scratch and so serves as the
            // reference for the one that has been updated step by step.
            auto fresh = open();
            typeInto(fieldNamed(fresh.get(), QStringLiteral("Поиск по получателю, назначению, номеру")),
                     search);
            EXPECT_EQ(shownBy(*screen), shownBy(*fresh));
        }
    }
}

TEST_F(ExpensesScreenTest, FormRecordsTheExpenseAndLinksTheCounterpartyByInn) {
    Counterparty supplier;
    supplier.name = QStringLiteral("Склад");
    supplier.inn = QStringLiteral("7701234567");
    change([&supplier](AppData& data) { data.counterparties.append(supplier); });
    auto screen = open();
    QDialog* sheet = form(*screen);
    ASSERT_NE(sheet, nullptr);
    typeInto(fieldNamed(sheet, QStringLiteral("Получатель")), QStringLiteral(" Склад "));
    typeInto(fieldNamed(sheet, QStringLiteral("Сумма")), QStringLiteral("12 000,50"));
    // The blanks are trimmed before the INN is compared and stored; otherwise it would not match
    // the supplier and no counterparty would be linked.
    typeInto(fieldNamed(sheet, QStringLiteral("ИНН")), QStringLiteral(" 7701234567 "));
    typeInto(fieldNamed(sheet, QStringLiteral("Дата")), QStringLiteral("05.03.2024"));
    buttonTitled(sheet, QStringLiteral("Добавить"))->click();
    EXPECT_FALSE(sheet->isVisible());

    const std::optional<QList<Expense>> expenses = saved().expenses;
    ASSERT_TRUE(expenses);
    ASSERT_EQ(expenses->size(), 1);
    const Expense& e = expenses->first();
    EXPECT_EQ(e.payeeName, QStringLiteral("Склад"));
    EXPECT_EQ(e.amount, 12000.5);
    EXPECT_EQ(e.payeeInn, QStringLiteral("7701234567"));
    EXPECT_EQ(e.counterpartyId, std::optional<QUuid>(supplier.id));
    // The category was not touched, so this is the one the form starts with. It differs from the
    // "Прочее" that readForm() uses when it is given none.
    EXPECT_EQ(e.category, QStringLiteral("Покупки по карте"));
    EXPECT_EQ(e.date.toLocalTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(columnTexts(tableIn(screen.get())->model(), 4), QStringList{"12 000,50"});
}

TEST_F(ExpensesScreenTest, FormShowsATenDigitInnWholeBesideTheWholeCategory) {
    auto screen = open();
    QDialog* sheet = form(*screen);
    ASSERT_NE(sheet, nullptr);
    // Widths are settled by the layout when the window is shown, so measuring earlier could give
    // other numbers.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QLineEdit* inn = fieldNamed(sheet, QStringLiteral("ИНН"));
    typeInto(inn, QStringLiteral(" 7701234567 "));
    EXPECT_GE(inn->width(), 110);
    // The typed text must fit with 8 pixels to spare. The blanks around the ten digits are
    // measured too, so the digits alone fit with more room.
    EXPECT_GE(inn->contentsRect().width() - 8, inn->fontMetrics().horizontalAdvance(inn->text()));
    EXPECT_GE(fieldNamed(sheet, QStringLiteral("Сумма"))->width(), 120);
    QComboBox* category = sheet->findChild<QComboBox*>();
    ASSERT_NE(category, nullptr);
    EXPECT_GE(category->width(), category->sizeHint().width());
}

TEST_F(ExpensesScreenTest, FormNamesWhyItRefusesAndStaysOpen) {
    auto screen = open();
    QDialog* sheet = form(*screen);
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char* amount;
        const char* date;
        const char* message;
    };
    typeInto(fieldNamed(sheet, QStringLiteral("Получатель")), QStringLiteral("Склад"));
    // The cases share one sheet, so each message has to replace the one before it, and a refusal
    // must leave the fields open for correction.
    for (const Case& c :
         {Case{"inf", "05.03.2024", "Укажите сумму больше нуля."},
          Case{"nan", "05.03.2024", "Укажите сумму больше нуля."},
          Case{"100", "пятое марта", "Дата не читается: «пятое марта». Введите её как дд.мм.гггг."}}) {
        SCOPED_TRACE(c.amount);
        typeInto(fieldNamed(sheet, QStringLiteral("Сумма")), QString::fromUtf8(c.amount));
        typeInto(fieldNamed(sheet, QStringLiteral("Дата")), QString::fromUtf8(c.date));
        buttonTitled(sheet, QStringLiteral("Добавить"))->click();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(message(sheet), QString::fromUtf8(c.message));
        // The optional itself stays unset: a refused form does not even create an empty list.
        EXPECT_FALSE(store().data().expenses);
    }
}

TEST_F(ExpensesScreenTest, CategoryChangeAndDeleteActOnTheSelection) {
    change([](AppData& data) {
        data.expenses = QList<Expense>();
        // The days rise with the number, so the table shows П4 first and rows 0 to 2 are П4, П3
        // and П2, the last three in the stored list.
        for (int i = 1; i <= 4; ++i) {
            Expense e;
            e.payeeName = QStringLiteral("П") + QString::number(i);
            e.amount = i;
            e.date = QDateTime(QDate(2024, 3, i), QTime(0, 0));
            data.expenses->append(e);
        }
    });
    auto screen = open();
    QTableView* table = tableIn(screen.get());
    EXPECT_EQ(columnTexts(table->model(), 2), (QStringList{"П4", "П3", "П2", "П1"}));
    selectRows(table, {0, 1, 2});
    screen->applyCategory(QStringLiteral("Аренда"));
    // The selection has to survive the category change, because the delete that follows acts on it
    // without selecting again.
    EXPECT_EQ(ListTable::selectedRows(table), (QList<int>{0, 1, 2}));
    // Answers are used one per question: the first delete gets 1 and keeps all four expenses, the
    // second gets 0 and goes through.
    dialogs.answers = {1, 0};
    screen->deleteSelected();
    EXPECT_EQ(saved().expenses->size(), 4);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions.first().text, QStringLiteral("Удалить расходы в количестве 3?"));
    EXPECT_EQ(dialogs.questions.first().buttons.value(dialogs.questions.first().defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";
    screen->deleteSelected();
    const QList<Expense> kept = *saved().expenses;
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().payeeName, QStringLiteral("П1"));
    // П1 lay outside the selection, so it outlives the delete and did not take "Аренда" either.
    EXPECT_EQ(kept.first().category, QStringLiteral("Прочее"));
}

} // namespace
