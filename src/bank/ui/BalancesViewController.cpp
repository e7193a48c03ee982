/*
 * Shows the settlements table with a search field above it and totals below it, and leads from a
 * row to its invoices or its reconciliation act. Each recomputation goes through refresh(),
 * whether it comes from typing, from a store change passed to follow(), or from showing the screen
 * on a later day. Row actions arrive by double click, Return or context menu, and all end in
 * openInvoices() or showAct(), which check the row number themselves. The constructor creates the
 * follower before its first refresh(), because refresh() uses it.
 */
#include "bank/ui/BalancesViewController.h"

#include "bank/Balances.h"
#include "bank/ui/BalancesTableModel.h"
#include "bank/ui/ScreenParts.h"
#include "kit/KeyboardTableView.h"
#include "kit/Navigation.h"
#include "kit/ChangeFollower.h"
#include "kit/ListTable.h"
#include "model/Notifications.h"
#include "model/Store.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>

namespace {

constexpr int kCounterpartyWidth = 220;
constexpr int kAmountWidth = 110;

} // namespace

BalancesViewController::BalancesViewController(Navigation& navigation, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation) {
    auto* title = new QLabel(QStringLiteral("Взаиморасчёты"));
    QFont bold = title->font();
    bold.setBold(true);
    // Scales the title relative to the default font: 13 points become 14.
    bold.setPointSizeF(bold.pointSizeF() * 14.0 / 13.0);
    title->setFont(bold);
    m_searchField = new QLineEdit;
    m_searchField->setPlaceholderText(QStringLiteral("Поиск по контрагенту"));
    m_searchField->setAccessibleName(QStringLiteral("Поиск по контрагенту"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setFixedWidth(220);
    // Each edit recomputes the rows. The slot needs m_follower, which is created further down, so
    // the text must not be set before then.
    connect(m_searchField, &QLineEdit::textChanged, this, &BalancesViewController::refresh);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_searchField);

    m_model = new BalancesTableModel(this);
    m_table = ScreenParts::table(QStringLiteral("Взаиморасчёты"));
    m_table->setModel(m_model);
    m_table->setColumnWidth(BalancesTableModel::Counterparty, kCounterpartyWidth);
    QList<int> amounts;
    // Relies on the amount columns standing next to each other in the enum, from Invoiced to Owe:
    // six columns.
    for (int column = BalancesTableModel::Invoiced; column <= BalancesTableModel::Owe; ++column) {
        m_table->setColumnWidth(column, kAmountWidth);
        amounts.append(column);
    }
    ListTable::keepWhole(m_table, amounts);
    ScreenParts::endWithSpacer(m_table, BalancesTableModel::Spacer);
    // Item views receive their mouse events on the viewport, so the filter has to sit there and
    // not on the table.
    m_table->viewport()->installEventFilter(this);
    // As a list, the table gives Return on a row as a double-click on it.
    if (auto* keyboard = qobject_cast<KeyboardTableView*>(m_table)) {
        keyboard->setActsAsList(true);
    }
    // Mouse double clicks are consumed by eventFilter(), so this connection serves the Return key
    // and does not open the invoices a second time.
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openInvoices(index.row()); });
    m_menu = new QMenu(this);
    connect(m_menu->addAction(QStringLiteral("Акт сверки…")), &QAction::triggered, this,
            [this] { showAct(m_menuRow); });
    connect(m_menu->addAction(QStringLiteral("Открыть счета контрагента")), &QAction::triggered, this,
            [this] { openInvoices(m_menuRow); });
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // popup() returns at once and the actions run later, so the row is remembered here. The
        // position is already in viewport coordinates, as indexAt() expects.
        m_menuRow = actionRow(at);
        m_menu->popup(m_table->viewport()->mapToGlobal(at));
    });

    m_footerLabel = ScreenParts::footerLabel();
    ScreenParts::layOut(this, header, m_table, m_footerLabel);

    // A hidden screen waits: showing it again recomputes it once when the data changed meanwhile.
    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
    refresh();
}

void BalancesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What is overdue counts from today: rows computed on another day are computed anew.
    if (m_builtOn != QDate::currentDate()) {
        refresh();
    }
}

void BalancesViewController::refresh() {
    m_follower->caughtUp();
    // Noted before the rows are computed: if midnight falls in between, the older day stays on
    // record and the next showing recomputes.
    m_builtOn = QDate::currentDate();
    const AppData& data = Store::shared()->data();
    const QList<Balances::Row> rows =
        Balances::rows(data, QDateTime::currentDateTime(), m_searchField->text());
    // Rows that stay keep their selection; a first fill makes them at once.
    if (m_model->rowCount() == 0) {
        m_model->setRows(rows);
    } else {
        m_model->updateRows(rows);
    }
    // The totals are taken from the rows left by the search, so the footer changes with it.
    m_footerLabel->setText(Balances::footer(Balances::totals(rows), data.settings.currency));
}

void BalancesViewController::follow(const StoreChange& change) {
    if (change.invoices.replaced || change.counterparties.replaced) {
        // Emptying the model makes refresh() find no rows and take the setRows() path, so nothing
        // of the old collection is carried over.
        m_model->setRows({});
        refresh();
    } else if (!change.invoices.isEmpty() || !change.counterparties.isEmpty() || change.settings) {
        refresh();
    }
}

int BalancesViewController::actionRow(const QPoint& at) const {
    const QModelIndex clicked = m_table->indexAt(at);
    // With no current row this gives -1, which openInvoices() and showAct() turn away.
    return clicked.isValid() ? clicked.row() : m_table->currentIndex().row();
}

bool BalancesViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The event was sent to the viewport, so its position needs no conversion.
        openInvoices(actionRow(static_cast<QMouseEvent*>(event)->position().toPoint()));
        // Stops the event here, or the view would emit doubleClicked as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BalancesViewController::openInvoices(int row) {
    // The range is tested before the row is read; -1 comes from a menu or click with no row to act
    // on.
    if (row < 0 || row >= m_model->rows().size() || !m_model->rows().at(row).cpId) {
        return;
    }
    m_navigation.showInvoices(*m_model->rows().at(row).cpId);
}

void BalancesViewController::showAct(int row) {
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    // The id is passed on as an optional, so a row without a counterparty still opens the act.
    m_navigation.openAct(m_navigation.sheetWindow(this), m_model->rows().at(row).cpId);
}
