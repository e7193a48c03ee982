/*
 * Supplies the columns of the counterparties table and the content of its cells. data finds the
 * column's identifier and picks the matching field, so the order in columnList can change without
 * touching data.
 */
#include "references/ui/CounterpartiesModel.h"

#include <QColor>

CounterpartiesModel::CounterpartiesModel(QObject* parent)
    : RecordTableModel(columnList(), parent) {}

// One shared list, so the model and the code that sets the column widths use the same columns.
const QList<ListColumn>& CounterpartiesModel::columnList() {
    static const QList<ListColumn> columns{
        {QStringLiteral("name"), QStringLiteral("Название"), 240},
        {QStringLiteral("client"), QStringLiteral("Не клиент"), 90},
        {QStringLiteral("inn"), QStringLiteral("ИНН"), 110},
        {QStringLiteral("kpp"), QStringLiteral("КПП"), 100},
        {QStringLiteral("account"), QStringLiteral("Расчётный счёт"), 160},
        {QStringLiteral("address"), QStringLiteral("Адрес"), 220},
        {ListTable::kSpacer, QString(), 1},
    };
    return columns;
}

QVariant CounterpartiesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows().size()) {
        return {};
    }
    const Counterparty& c = rows().at(index.row());
    const QString column = columnId(index.column());
    // Has to come before the display-only check below. The colour is given for clients too, but
    // their cell is empty and shows none of it.
    if (role == Qt::ForegroundRole && column == QStringLiteral("client")) {
        return QColor(0xFF, 0x3B, 0x30);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (column == QStringLiteral("name")) {
        return c.name;
    }
    if (column == QStringLiteral("client")) {
        return c.isClient() ? QString() : QStringLiteral("не клиент");
    }
    if (column == QStringLiteral("inn")) {
        return c.inn;
    }
    if (column == QStringLiteral("kpp")) {
        return c.kpp;
    }
    if (column == QStringLiteral("account")) {
        return c.bankAccount.value_or(QString());
    }
    if (column == QStringLiteral("address")) {
        return c.address;
    }
    // The spacer column ends up here and stays blank.
    return {};
}
