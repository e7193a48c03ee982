/*
 * Runs the bank import dialog: it plans the files once, shows the plan in three tabs and writes
 * the ticked rows of the current tab. The window owns the plan, and the table model reads it by
 * reference, so each edit changes the plan first, then tells the model, then calls
 * refreshSummary(). That last call rewrites the status line, so a message meant to stay must be
 * set after it. Payments and expenses reach the store when the user presses the write button; an
 * order number is replaced there at once. Rows written or repaired leave the plan, which is not
 * built again.
 */
#include "bank/ui/BankImportWindowController.h"

#include "kit/Announcement.h"
#include "kit/Accessibility.h"
#include "kit/AppWindows.h"
#include "kit/Dialogs.h"
#include "kit/UI.h"
#include "bank/CounterpartyProposals.h"
#include "bank/ExpensePlan.h"
#include "bank/PaymentApply.h"
#include "bank/ui/BankImportTableModel.h"
#include "bank/ui/BankImportTexts.h"
#include "bank/ui/ScreenParts.h"
#include "bank/ui/SystemColors.h"
#include "model/Store.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

using namespace BankStatementImport;

namespace {

// Gives a pointer into the list itself, so that the caller can edit the row, or null for an
// unknown id. It must not be kept past a change to the list's length.
template <typename Row> Row* rowById(QList<Row>& rows, const QUuid& id) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

template <typename Row> bool anyChecked(const QList<Row>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.checked; });
}

template <typename Row> int checkedCount(const QList<Row>& rows) {
    return int(std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.checked; }));
}

// The label's grey text role in `colour`, or back in the palette's own grey (which follows a change
// of theme).
// The status line's text; an error is said as one to a screen reader, not by colour alone.
void tell(QLabel* line, const QString& text, bool error) {
    Accessibility::setError(line, error);
    line->setText(text);
}

void setTextColour(QLabel* label, const std::optional<QColor>& colour) {
    // A fresh palette overrides no role, so setting it unchanged removes a colour given earlier.
    QPalette palette;
    if (colour) {
        palette.setColor(label->foregroundRole(), *colour);
    }
    label->setPalette(palette);
}

} // namespace

// Creates the window on the heap and returns it already shown. It deletes itself when closed, so
// the caller must neither delete the pointer nor rely on it afterwards.
BankImportWindowController* BankImportWindowController::present(const QStringList& paths, QWidget* over) {
    auto* window = new BankImportWindowController(paths, over ? over->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Over another window it opens as a modal dialog of that window, and open() returns at once;
    // without one it stands on its own and is raised to the front.
    if (over) {
        UI::closeOnCtrlW(window);
        UI::returnKeysOnEnd(window);
        window->open();
    } else {
        AppWindows::adopt(window);
        window->show();
        window->raise();
        window->activateWindow();
    }
    return window;
}

// The files are read and planned in the initialiser, before any widget exists. A failure there
// does not stop the window from opening: it shows up as error lines in the plan.
BankImportWindowController::BankImportWindowController(const QStringList& paths, QWidget* parent)
    : QDialog(parent)
    , m_plan(planStatements(Store::shared()->data(), paths)) {
    // Titled, closable and resizable; no minimise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Импорт из банковской выписки"));
    setSizeGripEnabled(true);
    resize(1020, 620);

    m_tabs = new QTabBar;
    // The bar keeps this name as its tabs change: a reader hears each tab in it.
    m_tabs->setAccessibleName(QStringLiteral("Вкладки"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    for (int tab = 0; tab < kBankImportTabCount; ++tab) {
        m_tabs->addTab(bankImportTabTitle(BankImportTab(tab)));
    }
    // Connected after the tabs are added, because the first addTab() already changes the current
    // index, and tabChanged() uses the table, the model and buttons that do not exist yet.
    connect(m_tabs, &QTabBar::currentChanged, this, &BankImportWindowController::tabChanged);
    // Ctrl+Tab and Ctrl+Shift+Tab choose the next and the previous tab from anywhere in the window.
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this, [this] { stepTab(1); });
    auto* previousTab = new QShortcut(this);
    // With Shift held, Qt usually reports the Tab key as Backtab, so both forms are registered.
    previousTab->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    connect(previousTab, &QShortcut::activated, this, [this] { stepTab(-1); });

    m_summaryLabel = ScreenParts::footerLabel();
    // Named by their text, which a screen reader then reads as it changes; what they are is the description.
    m_summaryLabel->setAccessibleDescription(QStringLiteral("Сводка"));
    Accessibility::announceChanges(m_summaryLabel);
    // A long summary takes more lines rather than widening the window past a small screen.
    m_summaryLabel->setWordWrap(true);

    // The model keeps a reference to m_plan, so the plan has to be edited in place and the model
    // told of it.
    m_model = new BankImportTableModel(m_plan, this);
    connect(m_model, &BankImportTableModel::checkRequested, this,
            &BankImportWindowController::checkRequested);
    m_table = ScreenParts::table(QStringLiteral("Строки выписки"));
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setMinimumHeight(260);
    // Long texts end in an ellipsis on one line; the tooltips hold them whole.
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    // Matches the check column's width of 24; a larger minimum would force that column wider.
    m_table->horizontalHeader()->setMinimumSectionSize(24);
    // Rows keep the plan's order: the table does not sort.
    m_table->setSortingEnabled(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    // Must come after setModel(), which gives the table a new selection model. A new selection
    // also clears an old error from the status line through refreshSummary().
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BankImportWindowController::refreshSummary);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 14);
    root->setSpacing(8);
    root->addWidget(m_tabs, 0, Qt::AlignLeft);
    root->addWidget(m_summaryLabel);
    root->addWidget(m_table, 1);
    root->addWidget(buildBottomRow());

    // Both calls need the labels and buttons made by buildBottomRow(), so they come last.
    rebuildColumns();
    refreshSummary();
}

// Creates the status line and the buttons as members and returns the row that holds them; adding
// it to the window's layout gives it a parent.
QWidget* BankImportWindowController::buildBottomRow() {
    m_statusLabel = ScreenParts::footerLabel();
    m_statusLabel->setAccessibleDescription(QStringLiteral("Состояние"));
    Accessibility::announceChanges(m_statusLabel);
    m_statusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_statusLabel->setWordWrap(true);
    m_allBtn = new QPushButton(QStringLiteral("Отметить всё"));
    m_categoryPopup = new QComboBox;
    m_categoryPopup->setAccessibleName(QStringLiteral("Категория"));
    m_categoryPopup->addItems(expenseCategories());
    m_categoryPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Hidden at first, as is the repair button; rebuildColumns() decides what each tab shows.
    m_categoryPopup->hide();
    m_fixBtn = new QPushButton(QStringLiteral("Заменить номер поручения"));
    m_fixBtn->hide();
    auto* cancel = new QPushButton(QStringLiteral("Отмена"));
    m_applyBtn = new QPushButton(QStringLiteral("Записать"));
    // Buttons in a dialog are auto-default, and one with the focus would take over Enter.
    // Switching that off leaves Enter to the write button.
    for (QPushButton* button : {m_allBtn, m_fixBtn, cancel}) {
        button->setAutoDefault(false);
    }
    m_applyBtn->setDefault(true);
    connect(m_allBtn, &QPushButton::clicked, this, &BankImportWindowController::toggleAll);
    // activated is sent for the user's choice even when the item stays the same, so one category
    // can be given to one selection after another; a change made by code does not send it.
    connect(m_categoryPopup, &QComboBox::activated, this, &BankImportWindowController::reassignCategory);
    connect(m_fixBtn, &QPushButton::clicked, this, &BankImportWindowController::fixOrderNumber);
    // Escape rejects the dialog, as this button does; nothing is stored or undone.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_applyBtn, &QPushButton::clicked, this, &BankImportWindowController::applyTapped);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_statusLabel, 1);
    layout->addWidget(m_allBtn);
    layout->addWidget(m_categoryPopup);
    layout->addWidget(m_fixBtn);
    layout->addSpacing(10);
    layout->addWidget(cancel);
    layout->addWidget(m_applyBtn);
    return row;
}

void BankImportWindowController::stepTab(int step) {
    // Adding the count before the remainder keeps the value from going negative: of 3 tabs, a step
    // back from 0 gives (0 - 1 + 3) % 3 = 2, and a step on from 2 gives 0. The change of index
    // then runs tabChanged().
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + m_tabs->count()) % m_tabs->count());
    // The focus stays where it was (in the table, say): a reader is told the page by its name.
    Announcement::say(this, m_tabs->tabText(m_tabs->currentIndex()));
}

void BankImportWindowController::tabChanged(int index) {
    // A tab bar reports -1 when it has no current tab; that and any other index out of range fall
    // back to payments.
    m_tab = index >= 0 && index < kBankImportTabCount ? BankImportTab(index) : BankImportTab::Payments;
    // The selection belongs to the old tab's rows. Ticks are not lost by the switch, as they are
    // kept in the plan.
    m_table->clearSelection();
    rebuildColumns();
    refreshSummary();
}

void BankImportWindowController::rebuildColumns() {
    // The model switches first, because the widths below are set on the columns of the new tab.
    m_model->setTab(m_tab);
    const QList<BankImportTableModel::ColumnSpec> columns = BankImportTableModel::columns(m_tab);
    for (int i = 0; i < columns.size(); ++i) {
        m_table->setColumnWidth(i, columns.at(i).width);
    }
    // Marking applies to both writing tabs, the category to expenses alone and the repair button
    // to reconciliation alone.
    m_allBtn->setVisible(m_tab != BankImportTab::Recon);
    m_categoryPopup->setVisible(m_tab == BankImportTab::Expenses);
    m_fixBtn->setVisible(m_tab == BankImportTab::Recon);
}

void BankImportWindowController::refreshSummary() {
    // The proposals are worked out anew from the rows as they stand; with errors in the plan this
    // is skipped, as the summary then shows the errors alone.
    const QList<NewCounterparty> proposals =
        m_plan.errors.isEmpty()
            ? counterpartiesToCreate(Store::shared()->data(), m_plan.payRows, m_plan.expRows)
            : QList<NewCounterparty>{};
    Accessibility::setError(m_summaryLabel, !m_plan.errors.isEmpty());
    m_summaryLabel->setText(BankImportTexts::summary(m_plan, proposals));
    setTextColour(m_summaryLabel,
                  m_plan.errors.isEmpty() ? std::nullopt : std::optional(SystemColors::red()));
    // Overwrites whatever the status line said, an error included.
    tell(m_statusLabel, BankImportTexts::status(m_tab, m_plan), false);
    // Writing needs a plan without errors, a tab that writes and at least one ticked row on that
    // tab. Ticks on the other tab do not enable the button.
    m_applyBtn->setEnabled(m_plan.errors.isEmpty() && m_tab != BankImportTab::Recon && rowsToApply() >= 1);
}

int BankImportWindowController::rowsToApply() const {
    switch (m_tab) {
    case BankImportTab::Payments:
        return checkedCount(m_plan.payRows);
    case BankImportTab::Expenses:
        return checkedCount(m_plan.expRows);
    case BankImportTab::Recon:
        break;
    }
    return 0;
}

// A model reset drops the selection, so the ids are remembered before it and their rows selected
// again after it. Ids whose rows have left the plan are simply not found.
void BankImportWindowController::reloadTable() {
    const QList<QUuid> selected = selectedRowIds();
    m_model->reload();
    if (selected.isEmpty()) {
        return;
    }
    const QSet<QUuid> keep(selected.begin(), selected.end());
    QItemSelection selection;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (keep.contains(index.data(BankImportTableModel::RowIdRole).toUuid())) {
            // One cell per row is enough, because the Rows flag below widens it to the full row.
            selection.select(index, index);
        }
    }
    // Without the blocker, restoring the selection would run refreshSummary() as well; the callers
    // do that themselves once the table is reloaded.
    const QSignalBlocker blocker(m_table->selectionModel());
    m_table->selectionModel()->select(selection,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<QUuid> BankImportWindowController::selectedRowIds() const {
    QList<QUuid> ids;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        const QUuid id = index.data(BankImportTableModel::RowIdRole).toUuid();
        // Reconciliation rows give a null id and are skipped, so on that tab the result is empty
        // and reloadTable() restores no selection.
        if (!id.isNull()) {
            ids.append(id);
        }
    }
    return ids;
}

// Picks one row even if several are selected: the current one if it is part of the selection,
// otherwise the first that the selection model lists.
std::optional<qsizetype> BankImportWindowController::selectedIssue() const {
    const QItemSelectionModel* selection = m_table->selectionModel();
    QModelIndex index = selection->currentIndex();
    if (!index.isValid() || !selection->isRowSelected(index.row(), index.parent())) {
        const QModelIndexList rows = selection->selectedRows();
        index = rows.isEmpty() ? QModelIndex() : rows.first();
    }
    // An invalid index has row -1, so an empty selection also ends in no value here.
    const int row = index.row();
    if (row < 0 || row >= m_plan.issues.size()) {
        return std::nullopt;
    }
    return row;
}

// Decides on a click passed on by the model: changes the plan row, has it redrawn and refreshes
// the totals. An unknown id is ignored.
void BankImportWindowController::checkRequested(const QUuid& rowId, bool on) {
    if (m_tab == BankImportTab::Expenses) {
        // An expense may be ticked whatever its category; the test of the decision below applies
        // to payments.
        if (ExpenseRow* row = rowById(m_plan.expRows, rowId)) {
            row->checked = on;
            m_model->rowChanged(rowId);
            refreshSummary();
        }
        return;
    }
    if (m_tab != BankImportTab::Payments) {
        return;
    }
    PayRow* row = rowById(m_plan.payRows, rowId);
    if (!row) {
        return;
    }
    // Only a payment matched to an invoice can be ticked on; taking a mark off is allowed for any
    // row.
    if (on && row->decision.kind != DecisionKind::Invoice) {
        // The mark stays off, and the reason stays until the next refresh.
        m_model->rowChanged(rowId);
        tell(m_statusLabel,
             QStringLiteral("Это не оплата счёта: ") + BankImportTexts::decisionText(row->decision), true);
        return;
    }
    row->checked = on;
    m_model->rowChanged(rowId);
    refreshSummary();
}

void BankImportWindowController::toggleAll() {
    if (m_tab == BankImportTab::Payments) {
        // A single ticked row is enough to turn the click into "untick all". With 1 of 5 ticked,
        // the first click clears it and the second ticks all that may be ticked.
        const bool mark = !anyChecked(m_plan.payRows);
        for (PayRow& row : m_plan.payRows) {
            // Rows that pay no invoice are passed over, by the same rule as for a single click.
            if (row.decision.kind == DecisionKind::Invoice) {
                row.checked = mark;
            }
        }
    } else if (m_tab == BankImportTab::Expenses) {
        const bool mark = !anyChecked(m_plan.expRows);
        for (ExpenseRow& row : m_plan.expRows) {
            row.checked = mark;
        }
    }
    reloadTable();
    refreshSummary();
}

// Gives the chosen category to all selected expense rows; with nothing selected the plan stays as
// it was.
void BankImportWindowController::reassignCategory() {
    const QString category =
        m_categoryPopup->currentIndex() < 0 ? QStringLiteral("Прочее") : m_categoryPopup->currentText();
    for (const QUuid& id : selectedRowIds()) {
        if (ExpenseRow* row = rowById(m_plan.expRows, id)) {
            row->category = category;
            // Choosing a real expense category also ticks the row, while a category from
            // notExpenses() leaves the mark as it was.
            if (!notExpenses().contains(category)) {
                row->checked = true;
            }
        }
    }
    reloadTable();
    refreshSummary();
}

// Replaces the order number of the selected recorded payment with the one of a matching payment in
// the statement, then saves at once. Without a selected row or a matching payment it only says so
// in the status line.
void BankImportWindowController::fixOrderNumber() {
    const std::optional<qsizetype> row = selectedIssue();
    if (!row) {
        tell(m_statusLabel, QStringLiteral("Сначала выбери строку расхождения."), true);
        return;
    }
    // Copied, because the entry is removed from the plan below while the message still needs it.
    const ReconIssue issue = m_plan.issues.at(*row);
    const PayRow* source = repairSource(issue, m_plan.payRows);
    if (!source) {
        tell(m_statusLabel, BankImportTexts::noRepairSourceMessage(issue), true);
        return;
    }
    // The document is copied too, so the change to the store and the message do not depend on a
    // pointer into the plan.
    const BankDoc doc = source->doc;
    std::optional<QUuid> changed;
    Store::shared()->change([&](AppData& data) { changed = repairOrderNumber(data, issue, doc); });
    // No id means that nothing was repaired, so the issue stays in the list and nothing is saved.
    if (!changed) {
        return;
    }
    const bool saved = Store::shared()->writeNow();
    // The issue goes even if the save failed, since the store in memory already has the new
    // number; the status line then reports the failure.
    m_plan.issues.removeAt(*row);
    m_table->clearSelection();
    reloadTable();
    refreshSummary();
    // Set after refreshSummary(), which would otherwise replace it with the tab's usual text.
    tell(m_statusLabel, saved ? BankImportTexts::repairedMessage(issue, doc) : saveFailure(), !saved);
}

// Reads the store's error text, so it is meant for use right after a writeNow() that returned
// false.
QString BankImportWindowController::saveFailure() {
    return QStringLiteral("Не удалось сохранить данные: ") + Store::shared()->saveError();
}

void BankImportWindowController::applyTapped() {
    // A window that met an error writes nothing, even when asked directly.
    if (!m_plan.errors.isEmpty()) {
        return;
    }
    // Fixed at the start, so that the writing, the message and the clearing of rows below all
    // speak of the same tab.
    const BankImportTab tab = m_tab;
    // Asked now because disabling the button later moves the focus away from it.
    const bool hadFocus = window()->focusWidget() == m_applyBtn;
    PaymentOutcome outcome;
    ExpenseApply applied;
    Store* store = Store::shared();
    // The daily balances and the rows go into the store as one change. The balances are merged
    // whichever tab is written, and m_plan.days is kept, so writing the second tab passes the same
    // days again.
    store->change([&](AppData& data) {
        mergeBankDays(data, m_plan.days);
        if (tab == BankImportTab::Payments) {
            outcome = apply(data, m_plan.payRows);
        } else if (tab == BankImportTab::Expenses) {
            applied = applyExpenses(data, m_plan.expRows);
        }
    });
    // What was written is in the store either way; only a save that worked is announced.
    const bool saved = store->writeNow();
    // The message comes before the rows are removed below, because it also reports on the payment
    // rows.
    if (saved && tab != BankImportTab::Recon) {
        MessageRequest alert;
        if (tab == BankImportTab::Payments) {
            alert.text = QStringLiteral("Поступления записаны");
            alert.informativeText = BankImportTexts::paymentsMessage(outcome, m_plan.payRows);
        } else {
            alert.text = QStringLiteral("Расходы записаны");
            alert.informativeText = BankImportTexts::expensesMessage(applied);
        }
        Dialogs::current().showMessage(this, alert);
    }
    // Reconciliation has no ticked rows to write or remove, so only a failed save is left to
    // report.
    if (tab == BankImportTab::Recon) {
        if (!saved) {
            tell(m_statusLabel, saveFailure(), true);
        }
        return;
    }
    // The written tab keeps only its unticked rows; nothing is planned again.
    m_plan.payRows.removeIf([&](const PayRow& row) { return tab == BankImportTab::Payments && row.checked; });
    // Ticked expenses leave the plan only if expenses were written; ticks on a tab not yet written
    // survive and can be written later.
    m_plan.expRows.removeIf(
        [&](const ExpenseRow& row) { return tab == BankImportTab::Expenses && row.checked; });
    m_table->clearSelection();
    reloadTable();
    refreshSummary();
    // The error is set after the refresh, which has just rewritten the status line.
    if (!saved) {
        tell(m_statusLabel, saveFailure(), true);
    }
    // With nothing left to write the button is disabled; the focus goes to the rows left, not on to
    // the tabs.
    if (hadFocus && !m_applyBtn->isEnabled()) {
        m_table->setFocus(Qt::OtherFocusReason);
    }
}
