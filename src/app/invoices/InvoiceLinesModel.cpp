/*
 * Presents the lines of one stored invoice as an editable table without keeping a copy of them.
 * Reads look the invoice up in the store each time, while edits change a private copy of the whole
 * invoice and hand it to write(), which stores it and then announces linesWritten. Adding and
 * removing lines end in a model reset, whereas a cell edit reports only the amount that follows
 * from it. Check marks are the one piece of row state held here, keyed by line id and never
 * stored.
 */
#include "app/invoices/InvoiceLinesModel.h"

#include "app/invoices/InvoiceEditorTexts.h"
#include "model/DisplayText.h"
#include "model/Money.h"
#include "model/Store.h"

namespace {

// The check-box column has no title on screen; a reader hears what a mark is for.
const QString kMarkName = QStringLiteral("Отметить для удаления");

} // namespace

InvoiceLinesModel::InvoiceLinesModel(const QUuid& invoiceId, QObject* parent)
    : QAbstractTableModel(parent)
    , m_invoiceId(invoiceId) {}

const Invoice* InvoiceLinesModel::storedInvoice() const {
    // A closed editor waiting for deletion may still be asked after the store has gone.
    const Store* store = Store::shared();
    return store ? store->findInvoice(m_invoiceId) : nullptr;
}

// Gives the editing methods a copy of their own: nothing they change reaches the store until they
// pass it to write().
std::optional<Invoice> InvoiceLinesModel::invoice() const {
    const Invoice* found = storedInvoice();
    return found ? std::optional<Invoice>(*found) : std::nullopt;
}

void InvoiceLinesModel::write(const Invoice& invoice) {
    if (m_writer) {
        m_writer(invoice);
    } else {
        Store::shared()->updateInvoice(invoice);
    }
    // Sent after the store has been updated, so a slot that reads the invoice back sees the new
    // lines.
    Q_EMIT linesWritten();
}

int InvoiceLinesModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    // The count follows the store at once, but views learn of added or removed lines only through
    // reload().
    const Invoice* invoice = storedInvoice();
    return invoice ? static_cast<int>(invoice->lines.size()) : 0;
}

int InvoiceLinesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InvoiceLinesModel::data(const QModelIndex& index, int role) const {
    const Invoice* invoice = storedInvoice();
    // An index may outlive its line when the stored invoice gets shorter, so the row is checked
    // against the current lines on every read.
    if (!invoice || !index.isValid() || index.row() >= invoice->lines.size()) {
        return {};
    }
    const InvoiceLine& line = invoice->lines.at(index.row());
    if (index.column() == Sel) {
        if (role == Qt::AccessibleTextRole) {
            return kMarkName;
        }
        return role == Qt::CheckStateRole
                   ? QVariant(m_checked.contains(line.id) ? Qt::Checked : Qt::Unchecked)
                   : QVariant();
    }
    if (role == Qt::TextAlignmentRole) {
        // An invalid value leaves the name column to the view's default alignment; the other
        // columns are centred.
        return index.column() == Name ? QVariant() : QVariant(Qt::AlignCenter);
    }
    // Display and edit roles share one text, so a cell editor opens with the formatted number and
    // setData parses such text back through cellNumber.
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
    case Name:
        return line.name;
    case Unit:
        return line.unit;
    case Qty:
        return DisplayText::fmtNum(line.qty);
    case Price:
        return DisplayText::fmtPrice(line.price);
    case Sum:
        return DisplayText::fmtMoney(line.amount());
    default:
        return {};
    }
}

bool InvoiceLinesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    std::optional<Invoice> stored = invoice();
    if (!stored || !index.isValid() || index.row() >= stored->lines.size()) {
        return false;
    }
    // Refers into the local copy, so the early returns below leave the stored invoice as it was.
    InvoiceLine& line = stored->lines[index.row()];
    // A mark belongs to the line's id, not its row, so it stays with its line when rows above are
    // removed. Marking writes nothing to the store and sends no linesWritten.
    if (index.column() == Sel && role == Qt::CheckStateRole) {
        if (value.toInt() == Qt::Checked) {
            m_checked.insert(line.id);
        } else {
            m_checked.remove(line.id);
        }
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    if (role != Qt::EditRole) {
        return false;
    }
    const QString text = value.toString();
    switch (index.column()) {
    case Name:
        line.name = text;
        break;
    case Unit:
        line.unit = text;
        break;
    case Qty:
        line.qty = InvoiceEditorTexts::cellNumber(text);
        // Past the kopeck range, alone or times the price, a number reads as an unreadable one.
        line.qty = isLineWithinKopeckRange(line.qty, line.price) ? line.qty : 0.0;
        break;
    case Price:
        line.price = InvoiceEditorTexts::cellNumber(text);
        // Judged together with the quantity already in the line: a price that fits a quantity of 1
        // can still become 0 when the quantity is large.
        line.price = isLineWithinKopeckRange(line.qty, line.price) ? line.price : 0.0;
        break;
    default:
        // The amount is derived from quantity and price and takes no edit; leaving here also skips
        // the write.
        return false;
    }
    write(*stored);
    // The edited cell keeps its text as typed; only the amount follows.
    const QModelIndex sum = this->index(index.row(), Sum);
    Q_EMIT dataChanged(sum, sum, {Qt::DisplayRole});
    return true;
}

Qt::ItemFlags InvoiceLinesModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    switch (index.column()) {
    case Sel:
        return base | Qt::ItemIsUserCheckable;
    case Sum:
        return base;
    default:
        return base | Qt::ItemIsEditable;
    }
}

QVariant InvoiceLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant(Qt::AlignCenter);
    }
    if (role == Qt::AccessibleTextRole && section == Sel) {
        return kMarkName;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // The titles stand in the order of the Column enum, and value() gives an empty string for a
    // section outside the list.
    static const QStringList titles{QString(),
                                    QStringLiteral("Наименование"),
                                    QStringLiteral("Ед."),
                                    QStringLiteral("Кол."),
                                    QStringLiteral("Цена"),
                                    QStringLiteral("Сумма")};
    return titles.value(section);
}

void InvoiceLinesModel::addLine() {
    if (std::optional<Invoice> stored = invoice()) {
        stored->lines.append(makeInvoiceLine(QString(), QStringLiteral("шт"), 1.0, 0.0));
        write(*stored);
    }
    // Runs even when the invoice is gone, so that the views then drop to zero rows.
    reload();
}

void InvoiceLinesModel::addLineFrom(const Item& item) {
    if (std::optional<Invoice> stored = invoice()) {
        stored->lines.append(makeInvoiceLine(item.name, item.unit, 1.0, item.price));
        write(*stored);
    }
    reload();
}

bool InvoiceLinesModel::removeCheckedLines(int selectedRow) {
    std::optional<Invoice> stored = invoice();
    QSet<QUuid> marked;
    if (stored) {
        // Only marks on lines that still exist count. A mark left from a line removed elsewhere
        // would otherwise keep the selected row from being used.
        for (const InvoiceLine& line : stored->lines) {
            if (m_checked.contains(line.id)) {
                marked.insert(line.id);
            }
        }
    }
    // Marks win over the selection: with rows 0 and 2 marked and row 1 selected, rows 0 and 2 go
    // and row 1 stays. A non-empty set also implies that the invoice was found, so the copy can be
    // dereferenced.
    if (!marked.isEmpty()) {
        stored->lines.removeIf([&](const InvoiceLine& line) { return marked.contains(line.id); });
        write(*stored);
        m_checked.clear();
    } else {
        if (!stored || selectedRow < 0 || selectedRow >= stored->lines.size()) {
            return false;
        }
        // The id is taken along with the line, because the row number means another line, or none,
        // after the removal.
        const QUuid id = stored->lines.takeAt(selectedRow).id;
        write(*stored);
        m_checked.remove(id);
    }
    reload();
    return true;
}

// There is no cached data to refresh; the reset only makes the views ask for everything again.
// They lose their selection and current cell, while the check marks survive in m_checked.
void InvoiceLinesModel::reload() {
    beginResetModel();
    endResetModel();
}
