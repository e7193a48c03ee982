#pragma once

#include "model/Item.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QUuid>

#include <functional>

struct Invoice;

// The lines of one stored invoice, read from the store (through its id index) for every cell; cell
// edits are written to the store at once. The check marks live only here.
class InvoiceLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Sel, Name, Unit, Qty, Price, Sum, ColumnCount };

    explicit InvoiceLinesModel(const QUuid& invoiceId, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void addLine();
    void addLineFrom(const Item& item);
    // Removes the checked lines, or else the line at `selectedRow`; false when there was nothing to
    // remove (no checked line among the current ones and no valid selected row).
    bool removeCheckedLines(int selectedRow);
    const QSet<QUuid>& checkedLines() const { return m_checked; }
    // Shows the stored lines again.
    void reload();
    // Stores the invoice with its edited lines; by default through Store::updateInvoice.
    void setWriter(std::function<void(const Invoice&)> writer) { m_writer = std::move(writer); }

Q_SIGNALS:
    // A line was added, changed or removed in the store.
    void linesWritten();

private:
    // The stored invoice; null when it is gone.
    const Invoice* storedInvoice() const;
    std::optional<Invoice> invoice() const;
    void write(const Invoice& invoice);

    QUuid m_invoiceId;
    QSet<QUuid> m_checked;
    std::function<void(const Invoice&)> m_writer;
};
