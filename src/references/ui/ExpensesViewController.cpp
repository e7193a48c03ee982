/*
 * Runs the list of recorded expenses: builds the widgets, fills the table from the shared store
 * and turns buttons, filters and menus into store changes. The table is brought up to date in two
 * ways: refresh() recomputes everything from the whole list, while follow() places just the rows a
 * change touched. Both read the same filter widgets and must give the same rows in the same order.
 * Selections travel as ids, which stay right when rows move.
 */
#include "references/ui/ExpensesViewController.h"

#include "kit/ChangeFollower.h"
#include "kit/CommandRowLayout.h"
#include "kit/Dialogs.h"
#include "kit/ListScreen.h"
#include "kit/ListTable.h"
#include "kit/RightClickSelectingTableView.h"
#include "bank/ExpensePlan.h"
#include "bank/ui/BankImportWindowController.h"
#include "bank/ui/ScreenParts.h"
#include "model/Notifications.h"
#include "model/Store.h"
#include "references/ui/ExpenseFormSheet.h"
#include "references/ui/ExpenseList.h"
#include "references/ui/ExpensesModel.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

const QString kWidthPrefix = QStringLiteral("expensesListColWidth.");

QList<Expense> storedExpenses() {
    // A store without an expense list reads as an empty one, so callers need no check of their
    // own.
    return Store::shared()->data().expenses.value_or(QList<Expense>());
}

} // namespace

ExpensesViewController::ExpensesViewController(QWidget* parent)
    : QWidget(parent) {
    // The order matters: refresh() reads the widgets made by build() and ends with a call on
    // m_follower, so both must exist before it runs.
    build();
    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
    refresh();
}

void ExpensesViewController::importStatement() {
    const QStringList paths = ScreenParts::chooseStatements(
        this,
        QStringLiteral("Файл банковской выписки (1CClientBankExchange). На вкладке «Расходы» окна импорта "
                       "отмечаются исходящие платежи."));
    if (!paths.isEmpty()) {
        BankImportWindowController::present(paths, window());
    }
}

void ExpensesViewController::build() {
    m_searchField = ListScreen::searchField(QStringLiteral("Поиск по получателю, назначению, номеру"), 240);
    // textEdited reports typing only; text set from code would need its own refresh().
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { refresh(); });
    m_categoryPopup = new QComboBox;
    // Added first, so it is the current entry at the start; the filter knows it by its text, not
    // by its position.
    m_categoryPopup->addItem(ExpenseList::kAllCategories);
    m_categoryPopup->addItems(BankStatementImport::expenseCategories());
    m_categoryPopup->setAccessibleName(QStringLiteral("Статья"));
    // activated fires on a choice by the user, not when code sets the index.
    connect(m_categoryPopup, &QComboBox::activated, this, [this] { refresh(); });

    auto* add = new QPushButton(QStringLiteral("+ Расход"));
    connect(add, &QPushButton::clicked, this, [this] { addExpense(); });
    auto* import = new QPushButton(QStringLiteral("Импорт из выписки…"));
    connect(import, &QPushButton::clicked, this, [this] { importStatement(); });
    auto* remove = new QPushButton(QStringLiteral("Удалить"));
    connect(remove, &QPushButton::clicked, this, [this] { deleteSelected(); });

    // The heading and the commands at the left, the filter and the search at the right; in a
    // narrow window the filter and the search move to a second line rather than out of view.
    auto* top = new QWidget;
    auto* topLayout = new CommandRowLayout(top);
    for (QWidget* leading : std::initializer_list<QWidget*>{
             new QLabel(QStringLiteral("Расходы — куда уходили деньги (счёт и карта)")), add, import,
             remove}) {
        topLayout->addLeading(leading);
    }
    topLayout->addTrailing(m_categoryPopup);
    topLayout->addTrailing(m_searchField);

    m_table = new RightClickSelectingTableView;
    m_model = new ExpensesModel(this);
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Расходы"));
    m_table->setMinimumHeight(200);
    ListTable::setUp(m_table);
    ListTable::installWidths(m_table, kWidthPrefix, ExpensesModel::columnList());
    ListTable::keepWhole(m_table, {ExpensesModel::Sum});
    // A scroll area gives this position in the coordinates of its viewport, so the viewport maps
    // it to the screen; mapping from the table itself would shift the menu by the header.
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { makeContextMenu()->popup(m_table->viewport()->mapToGlobal(at)); });

    m_totalLabel = new QLabel;
    QFont small = m_totalLabel->font();
    // Scaled rather than fixed, so the line follows the application font: 13 points become 11, 26
    // become 22.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    m_totalLabel->setFont(small);
    m_totalLabel->setForegroundRole(QPalette::PlaceholderText);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);
    root->addWidget(top);
    root->addWidget(m_table, 1);
    root->addWidget(m_totalLabel);
}

void ExpensesViewController::refresh() {
    const QList<Expense> all = storedExpenses();
    // An index of -1 means no current entry, whose text would be empty and match no named
    // category; it counts as all categories instead.
    const QString category =
        m_categoryPopup->currentIndex() >= 0 ? m_categoryPopup->currentText() : ExpenseList::kAllCategories;
    const QList<Expense> shown = ExpenseList::rows(all, category, m_searchField->text());
    m_model->refill(m_table, shown);
    m_totalLabel->setText(ExpenseList::totalsText(shown, all));
    // Comes last, when rows and totals both reflect the store, so the follower can treat earlier
    // changes as dealt with.
    m_follower->caughtUp();
}

void ExpensesViewController::follow(const StoreChange& change) {
    // Changes to other parts of the data leave this table alone.
    if (change.expenses.isEmpty()) {
        return;
    }
    if (change.expenses.replaced) {
        refresh();
        return;
    }
    const Store* store = Store::shared();
    const QList<Expense> all = storedExpenses();
    const QString category =
        m_categoryPopup->currentIndex() >= 0 ? m_categoryPopup->currentText() : ExpenseList::kAllCategories;
    const QString search = m_searchField->text();
    // The index in the stored list, got by subtracting the list's start from the found pointer.
    // This holds only while findExpense() points into that same list and the expense is still
    // stored.
    const auto position = [&](const Expense& e) {
        return store->findExpense(e.id) - store->data().expenses->constData();
    };
    m_model->placeRows(
        change.expenses.touched(),
        [&](const QUuid& id) -> std::optional<Expense> {
            const Expense* found = store->findExpense(id);
            // A deleted expense and one that no longer passes the filter both give no value,
            // meaning no row: after a move to another category, an expense leaves a table filtered
            // by the old one.
            if (!found || !ExpenseList::listed(*found, category, search)) {
                return std::nullopt;
            }
            return *found;
        },
        [&](const Expense& a, const Expense& b) {
            const int order = ExpenseList::compare(ExpenseList::entry(a), ExpenseList::entry(b));
            // Equal date and number fall back to the stored order, as in ExpenseList::rows(): of
            // two such expenses at positions 3 and 7, the one at 3 comes first. Without this,
            // follow() and refresh() could order ties differently.
            return order != 0 ? order < 0 : position(a) < position(b);
        });
    // Must follow placeRows(), since the shown rows are read back from the model instead of being
    // filtered again.
    m_totalLabel->setText(ExpenseList::totalsText(m_model->rows(), all));
}

void ExpensesViewController::addExpense() {
    ExpenseFormSheet::present(this);
}

QList<QUuid> ExpensesViewController::selectedExpenses() const {
    QList<QUuid> ids;
    for (int row : ListTable::selectedRows(m_table)) {
        // Row numbers come from the view, so one beyond the model's rows is skipped rather than
        // read.
        if (row < m_model->rows().size()) {
            ids.append(m_model->rows().at(row).id);
        }
    }
    return ids;
}

void ExpensesViewController::applyCategory(const QString& category) {
    const QList<QUuid> selected = selectedExpenses();
    // The change below dereferences the optional list without a test, so its absence has to be
    // ruled out here.
    if (selected.isEmpty() || !Store::shared()->data().expenses) {
        return;
    }
    // A set makes the test for each stored expense a hash lookup instead of a search through the
    // selection.
    const QSet<QUuid> ids(selected.begin(), selected.end());
    Store::shared()->change([&ids, &category](AppData& data) {
        for (Expense& e : *data.expenses) {
            if (ids.contains(e.id)) {
                e.category = category;
            }
        }
    });
    // Under a category filter the changed expenses may no longer match, and they leave the table
    // here.
    refresh();
}

void ExpensesViewController::deleteSelected() {
    const QList<QUuid> selected = selectedExpenses();
    if (selected.isEmpty()) {
        return;
    }
    const QString text = selected.size() == 1 ? QStringLiteral("Удалить расход?")
                                              : QStringLiteral("Удалить расходы в количестве ") +
                                                    QString::number(selected.size()) + QLatin1Char('?');
    const int answer = Dialogs::current().ask(
        this, {QMessageBox::Question,
               QString(),
               text,
               QStringLiteral("Запись об этом платеже исчезнет из программы; в банке ничего не меняется."),
               {QStringLiteral("Удалить"), QStringLiteral("Отмена")},
               1,
               1});
    // The answer is a button's index in the list above: 0 is "Удалить", and anything else leaves
    // the store untouched.
    if (answer != 0) {
        return;
    }
    const QSet<QUuid> ids(selected.begin(), selected.end());
    Store::shared()->change([&ids](AppData& data) {
        // Removal works on a copy that then replaces the whole list; matching by id keeps it right
        // even if rows moved while the question was open.
        QList<Expense> kept = data.expenses.value_or(QList<Expense>());
        kept.removeIf([&ids](const Expense& e) { return ids.contains(e.id); });
        data.expenses = kept;
    });
    refresh();
}

QMenu* ExpensesViewController::makeCategoryMenu() {
    if (selectedExpenses().isEmpty()) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    // Each call makes a new menu owned by this widget; without this attribute closed menus would
    // pile up until the screen itself is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& category : BankStatementImport::expenseCategories()) {
        // The category is captured by value, because the loop's reference is gone by the time the
        // action is clicked.
        menu->addAction(category, this, [this, category] { applyCategory(category); });
    }
    return menu;
}

QMenu* ExpensesViewController::makeContextMenu() {
    // Without a selection the menu still opens, but both of its actions are disabled.
    const bool any = !selectedExpenses().isEmpty();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Сменить статью…"), this,
                    [this] {
                        // The selection is read again at the click, so the result can be null even
                        // though the action was enabled when the menu opened.
                        if (QMenu* categories = makeCategoryMenu()) {
                            categories->popup(QCursor::pos());
                        }
                    })
        ->setEnabled(any);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Удалить расход"), this, [this] { deleteSelected(); })->setEnabled(any);
    return menu;
}
