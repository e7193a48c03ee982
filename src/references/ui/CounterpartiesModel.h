/*
 * Declares the table model that shows counterparties, with one static column list and its own cell
 * lookup.
 */
#pragma once

#include "model/Counterparty.h"
#include "references/ui/RecordTableModel.h"

// The rows of the counterparties screen.
class CounterpartiesModel : public RecordTableModel<Counterparty> {
public:
    explicit CounterpartiesModel(QObject* parent);

    static const QList<ListColumn>& columnList();

    QVariant data(const QModelIndex& index, int role) const override;
};
