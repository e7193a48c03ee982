/*
 * Holds an editable copy of the per-line texts of one invoice, keyed by line. Filling copies the
 * stored extras into rows; an edit changes only the row and then signals, and the owner reads the
 * rows back by key and writes them into extras itself. Column 0 is the line's name and has no
 * place among the texts, so column c shows text c - 1. The column enum, the column table and the
 * two conversions to and from an extra must therefore keep one order.
 */
#include "app/waybills/Torg12ExtrasModel.h"

namespace {

// Every column but the name: 8 columns give 7 texts.
constexpr int kTexts = Torg12ExtrasModel::ColumnCount - 1;

// Blanks and tabs only: a line break typed into a cell stays.
QString trimmedOfBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) {
        // No-break spaces are in this category too, while a line feed is a control character: "
        // a\n " becomes "a\n".
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace

const QList<Torg12ExtrasModel::ColumnInfo>& Torg12ExtrasModel::columns() {
    static const QList<ColumnInfo> all{
        {QStringLiteral("name"), QStringLiteral("Позиция"), 140},
        {QStringLiteral("productCode"), QStringLiteral("Код"), 64},
        {QStringLiteral("okoiCode"), QStringLiteral("ОКЕИ"), 44},
        {QStringLiteral("packaging"), QStringLiteral("Упаковка"), 64},
        {QStringLiteral("qtyInPlace"), QStringLiteral("В месте"), 44},
        {QStringLiteral("places"), QStringLiteral("Места"), 44},
        {QStringLiteral("gross"), QStringLiteral("Брутто"), 48},
        {QStringLiteral("netto"), QStringLiteral("Нетто"), 48},
    };
    return all;
}

Torg12ExtrasModel::Torg12ExtrasModel(QObject* parent)
    : QAbstractTableModel(parent) {}

QStringList Torg12ExtrasModel::textsOf(const Torg12LineExtra& extra) {
    return {extra.productCode, extra.okoiCode, extra.packaging, extra.qtyInPlace,
            extra.places,      extra.gross,    extra.netto};
}

// A list shorter than seven leaves the remaining fields as they were, and extra items are ignored.
void Torg12ExtrasModel::setTexts(Torg12LineExtra& into, const QStringList& texts) {
    QString* fields[] = {&into.productCode, &into.okoiCode, &into.packaging, &into.qtyInPlace,
                         &into.places,      &into.gross,    &into.netto};
    for (int i = 0; i < kTexts && i < texts.size(); ++i) {
        *fields[i] = texts[i];
    }
}

void Torg12ExtrasModel::fill(const Invoice& invoice) {
    beginResetModel();
    m_rows.clear();
    for (const InvoiceLine& line : invoice.lines) {
        const QString key = lineKey(line.id);
        // A line with nothing stored gets seven empty texts, so each row can be indexed by any
        // text column.
        Torg12LineExtra extra;
        if (invoice.torg12) {
            extra = invoice.torg12->lineExtras.value(key);
        }
        m_rows.append({key, line.name, textsOf(extra)});
    }
    endResetModel();
}

std::optional<QStringList> Torg12ExtrasModel::texts(const QString& lineKey) const {
    for (const Row& row : m_rows) {
        if (row.key == lineKey) {
            return row.texts;
        }
    }
    return std::nullopt;
}

int Torg12ExtrasModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int Torg12ExtrasModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant Torg12ExtrasModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)) {
        return {};
    }
    const Row& row = m_rows[index.row()];
    if (index.column() == Name) {
        return row.name;
    }
    // Only the name has a tooltip; the texts answer for display and editing alike.
    return role == Qt::ToolTipRole ? QVariant() : QVariant(row.texts[index.column() - 1]);
}

QVariant Torg12ExtrasModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return {};
    }
    return columns()[section].title;
}

Qt::ItemFlags Torg12ExtrasModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.column() == Name ? base : base | Qt::ItemIsEditable;
}

bool Torg12ExtrasModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() == Name || role != Qt::EditRole) {
        return false;
    }
    // The row is changed before the signals go out, so a listener that calls texts() already gets
    // the new value.
    m_rows[index.row()].texts[index.column() - 1] = trimmedOfBlanks(value.toString());
    Q_EMIT dataChanged(index, index);
    Q_EMIT cellEdited();
    return true;
}
