#pragma once

#include <QHash>
#include <QPalette>
#include <QRgb>
#include <QStyledItemDelegate>

#include <utility>

// The status pop-up of the invoice list: the cell is drawn as a pop-up button in the status's
// colour; editing it opens a pop-up of the four statuses at once. A pick commits the status and
// closes the editor; dismissing the pop-up closes it without a change.
class InvoiceStatusDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // The palette `base` with the status's colour as the button text. Kept per base and colour, so that
    // the same palette comes each time and the style finds the button it drew before in its cache.
    const QPalette& paletteFor(const QPalette& base, QRgb colour) const;

    mutable QHash<std::pair<qint64, QRgb>, QPalette> m_palettes;
};
