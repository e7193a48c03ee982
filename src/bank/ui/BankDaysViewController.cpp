/*
 * Shows the money movement by day and imports daily balances from statement files the user picks.
 * An import reads the days first, merges them into the store in one change, and then saves and
 * reports. The table follows the store through ChangeFollower, so rows are not edited here
 * directly: refresh() recomputes them from the store's data, for an import as for any other
 * change. refresh() needs the model, the footer and the follower, so the constructor calls it
 * last.
 */
#include "bank/ui/BankDaysViewController.h"

#include "kit/Dialogs.h"
#include "bank/BankDays.h"
#include "bank/PaymentApply.h"
#include "bank/ui/BankDaysTableModel.h"
#include "bank/ui/ScreenParts.h"
#include "kit/ChangeFollower.h"
#include "kit/ListTable.h"
#include "model/Notifications.h"
#include "model/Store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

// One width per column in enum order, from Date to Compare. The constructor's loop runs up to
// Spacer, so a column added before Spacer needs an entry here too.
constexpr int kWidths[] = {110, 150, 140, 140, 150, 170};

} // namespace

BankDaysViewController::BankDaysViewController(QWidget* parent)
    : QWidget(parent) {
    auto* import = new QPushButton(QStringLiteral("Импорт выписки…"));
    connect(import, &QPushButton::clicked, this, &BankDaysViewController::importStatement);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Движение денег — по дням из банковской выписки")));
    header->addStretch(1);
    header->addWidget(import);

    m_model = new BankDaysTableModel(this);
    m_table = ScreenParts::table(QStringLiteral("Движение денег"));
    m_table->setModel(m_model);
    m_table->setMinimumHeight(200);
    ScreenParts::endWithSpacer(m_table, BankDaysTableModel::Spacer);
    for (int column = 0; column < BankDaysTableModel::Spacer; ++column) {
        m_table->setColumnWidth(column, kWidths[column]);
    }
    ListTable::keepWhole(m_table,
                         {BankDaysTableModel::Start, BankDaysTableModel::Income, BankDaysTableModel::Expense,
                          BankDaysTableModel::End, BankDaysTableModel::Compare});

    m_footerLabel = ScreenParts::footerLabel();
    ScreenParts::layOut(this, header, m_table, m_footerLabel);

    m_follower = new ChangeFollower(
        this, [this](const StoreChange& change) { follow(change); }, [this] { refresh(); });
    refresh();
}

void BankDaysViewController::refresh() {
    m_follower->caughtUp();
    const QList<BankDays::Row> rows = BankDays::rows(Store::shared()->data());
    // An empty table is filled anew; otherwise the update touches the rows that differ.
    if (m_model->rowCount() == 0) {
        m_model->setRows(rows);
    } else {
        m_model->updateRows(rows);
    }
    m_footerLabel->setText(BankDays::footer(rows));
}

void BankDaysViewController::follow(const StoreChange& change) {
    if (change.bankDays.replaced || change.invoices.replaced) {
        // Clearing first sends refresh() down the setRows() path, so a replaced collection is not
        // compared with the old rows.
        m_model->setRows({});
        refresh();
    } else if (!change.bankDays.isEmpty() || !change.invoices.isEmpty()) {
        refresh(); // the books' payments of each day come from the invoices
    }
}

void BankDaysViewController::importStatement() {
    const QStringList paths = ScreenParts::chooseStatements(
        this, QStringLiteral("Файл банковской выписки (1CClientBankExchange): дневные остатки возьмутся из "
                             "секций с остатками."));
    // With no files chosen the import ends without a message.
    if (paths.isEmpty()) {
        return;
    }
    const BankDays::DaysRead read = BankDays::readDays(paths);
    // Checked before the store is touched, so files without balances change nothing and cause no
    // save.
    if (read.days.isEmpty()) {
        Dialogs::current().showMessage(this, {QMessageBox::Information, QString(),
                                              QStringLiteral("Дневных остатков не найдено"),
                                              BankDays::noDaysText(read)});
        return;
    }
    Store* store = Store::shared();
    // The reading is finished by now, so the change itself does no file work and merges days
    // already in memory.
    store->change([&](AppData& data) { BankStatementImport::mergeBankDays(data, read.days); });
    // On a visible screen the follower may have refreshed the table already; this covers changes
    // it has put off.
    if (m_follower->missedChanges()) {
        refresh(); // its own import shows, even on a screen not shown
    }
    // A failed save has its own alert; the days stay in memory until a later save.
    if (!store->writeNow()) {
        return;
    }
    // Reached only after a successful save, so the message does not announce days that are not yet
    // on disk.
    Dialogs::current().showMessage(this, {QMessageBox::Information, QString(),
                                          QStringLiteral("Движение денег обновлено"),
                                          BankDays::storedText(store->data(), read.days)});
}
