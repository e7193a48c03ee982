#pragma once

#include "model/Invoice.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The TORG-12 columns of each line of one invoice: the line's name (read only) and seven free texts,
// taken from the note's stored extras when the model is filled. Edited texts are kept trimmed of
// blanks and tabs at both ends, line breaks kept.
class Torg12ExtrasModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, ProductCode, OkoiCode, Packaging, QtyInPlace, Places, Gross, Netto, ColumnCount };

    struct ColumnInfo {
        QString id;
        QString title;
        int width = 0;
    };
    static const QList<ColumnInfo>& columns();

    explicit Torg12ExtrasModel(QObject* parent = nullptr);

    void fill(const Invoice& invoice);
    // The seven texts of the row in column order; none for a line the model does not hold.
    std::optional<QStringList> texts(const QString& lineKey) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The seven texts of an extra in column order, and back (country and GTD kept from `into`).
    static QStringList textsOf(const Torg12LineExtra& extra);
    static void setTexts(Torg12LineExtra& into, const QStringList& texts);

Q_SIGNALS:
    void cellEdited();

private:
    struct Row {
        QString key;
        QString name;
        QStringList texts;
    };
    QList<Row> m_rows;
};
