/*
 * Turns the item records held by the base model into what a table view asks for: cell text, photo
 * signs, alignment, tooltips and accessible texts. data() checks the index, picks by role and
 * leaves the text role to display(), which picks by column. The photo and delete cells are only
 * drawn here; reacting to a click is left to the owner of the view. The photo signs come from a
 * picture cache shared by all models.
 */
#include "references/ui/ItemsModel.h"

#include "model/DisplayText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// The sign drawn once into a picture: shaping a colour-emoji glyph decodes its bitmap each time the
// cell is painted, which made a repaint of the list several times slower.
QPixmap signPicture(const QString& sign) {
    // Filled on demand, because a QPixmap and the application font need a running QApplication.
    static QHash<QString, QPixmap> pictures;
    const auto found = pictures.constFind(sign);
    if (found != pictures.cend()) {
        return *found;
    }
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(sign), metrics.height());
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is sized in physical pixels but drawn in logical ones: at ratio 2 a 20 × 16 sign
    // gets 40 × 32 pixels, and the ratio set on it makes the painter and the view still treat it
    // as 20 × 16.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(), size), Qt::AlignCenter, sign);
    painter.end();
    pictures.insert(sign, picture);
    return picture;
}

} // namespace

ItemsModel::ItemsModel(QObject* parent)
    : RecordTableModel(columnList(), parent) {}

const QList<ListColumn>& ItemsModel::columnList() {
    // The order must match the Column enum, since display() and data() address the columns by enum
    // value.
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
        return DisplayText::fmtPrice(item.price) + QLatin1Char(' ') + currencySymbol(m_currency);
    case Delete:
        return QStringLiteral("−");
    default:
        // Photo shows a picture through the decoration role instead, and Spacer stays blank.
        return {};
    }
}

QVariant ItemsModel::data(const QModelIndex& index, int role) const {
    // An index past the end of the list gets an empty value, as at() must not be called with it.
    if (!index.isValid() || index.row() >= rows().size()) {
        return {};
    }
    const Item& item = rows().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(item, index.column());
    case Qt::DecorationRole:
        return index.column() == Photo
                   ? QVariant(signPicture(item.photo ? QStringLiteral("🖼") : QStringLiteral("📷")))
                   : QVariant();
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
