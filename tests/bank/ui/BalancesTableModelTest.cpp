#include "bank/ui/BalancesTableModel.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

Balances::Row row(const QString& name, double shipped, double paid) {
    Balances::Row r;
    r.cpId = QUuid::createUuid();
    r.name = name;
    r.invoiced = std::max(shipped, paid);
    r.shipped = shipped;
    r.paid = paid;
    return r;
}

} // namespace

// The debt columns differ on screen by colour: a reader hears which one an amount is in, and the
// explanation the pointer's tool tip gives is the cell's description.
TEST(BalancesTableModelTest, DebtCellsSayWhichDebtTheyAreAndWhy) {
    BalancesTableModel model;
    model.setRows({row(QStringLiteral("ООО Ромашка"), 1000, 400), row(QStringLiteral("ИП Сидоров"), 0, 500)});
    const auto said = [&](int r, int column) {
        return model.index(r, column).data(Qt::AccessibleTextRole).toString();
    };
    const auto explained = [&](int r, int column) {
        return model.index(r, column).data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(said(0, BalancesTableModel::Debt), QStringLiteral("Они должны: 600,00"));
    EXPECT_EQ(said(1, BalancesTableModel::Owe), QStringLiteral("Мы должны: 500,00"));
    EXPECT_EQ(explained(0, BalancesTableModel::Debt),
              QStringLiteral("отгружено 1 000,00 − оплачено 400,00: товар уехал, денег нет"));
    EXPECT_EQ(explained(1, BalancesTableModel::Owe),
              model.index(1, BalancesTableModel::Owe).data(Qt::ToolTipRole).toString());
    EXPECT_FALSE(explained(1, BalancesTableModel::Owe).isEmpty());
    // A dash or a plain amount reads as shown.
    EXPECT_EQ(said(0, BalancesTableModel::Owe), QString());
    EXPECT_EQ(model.index(0, BalancesTableModel::Owe).data().toString(), QStringLiteral("—"));
    EXPECT_EQ(said(0, BalancesTableModel::Counterparty), QString());
}
