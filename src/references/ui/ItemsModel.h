#pragma once

#include "model/Enums.h"
#include "model/Item.h"
#include "references/ui/RecordTableModel.h"

// The rows of the items screen; the photo and "−" cells act on a click.
class ItemsModel : public RecordTableModel<Item> {
public:
    enum Column { Name, Unit, Price, Photo, Delete, Spacer };

    explicit ItemsModel(QObject* parent);

    static const QList<ListColumn>& columnList();
    void setCurrency(Currency currency) { m_currency = currency; }
    Currency currency() const { return m_currency; }

    QVariant data(const QModelIndex& index, int role) const override;

private:
    QVariant display(const Item& item, int column) const;

    Currency m_currency = Currency::Rub;
};
