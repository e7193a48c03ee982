#include "references/ui/ItemsModel.h"

#include "model/DisplayText.h"

ItemsModel::ItemsModel(QObject* parent)
    : RecordTableModel(columnList(), parent) {}

const QList<ListColumn>& ItemsModel::columnList() {
    static const QList<ListColumn> columns{
        {QStringLiteral("name"), QStringLiteral("Наименование"), 380},
        {QStringLiteral("unit"), QStringLiteral("Ед."), 60},
        {QStringLiteral("price"), QStringLiteral("Цена"), 130},
        {QStringLiteral("photo"), QStringLiteral("Фото"), 44},
        {QStringLiteral("del"), QString(), 30},
        {ListTable::kSpacer, QString(), 1},
    };
    return columns;
}

QVariant ItemsModel::display(const Item& item, int column) const {
    switch (column) {
    case Name:
        return item.name;
    case Unit:
        return item.unit;
    case Price:
        return DisplayText::fmtMoney(item.price) + QLatin1Char(' ') + currencySymbol(m_currency);
    case Photo:
        return item.photo ? QStringLiteral("🖼") : QStringLiteral("📷");
    case Delete:
        return QStringLiteral("−");
    default:
        return {};
    }
}

QVariant ItemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows().size()) {
        return {};
    }
    const Item& item = rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(item, index.column());
    case Qt::TextAlignmentRole:
        return index.column() == Photo || index.column() == Delete ? QVariant(Qt::AlignCenter) : QVariant();
    case Qt::ToolTipRole:
        if (index.column() == Photo) {
            return item.photo
                       ? QStringLiteral(
                             "Фото есть. Клик — заменить или удалить; наведение на наименование — просмотр")
                       : QStringLiteral("Добавить фото (выбрать файл)");
        }
        return index.column() == Delete ? QStringLiteral("Удалить позицию") : QVariant();
    case Qt::AccessibleTextRole:
        if (index.column() == Photo) {
            return item.photo ? QStringLiteral("Фото есть") : QStringLiteral("Добавить фото");
        }
        return index.column() == Delete ? QStringLiteral("Удалить") : QVariant();
    default:
        return {};
    }
}
