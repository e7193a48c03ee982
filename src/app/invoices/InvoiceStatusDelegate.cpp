/*
 * Draws the status cell as a combo box and edits it with a real one whose list opens at once. A
 * pick sends commitData, on which the view calls setModelData(), and then closeEditor; closing the
 * list without a pick sends closeEditor alone. The kPickedProperty mark on the editor keeps these
 * two endings from both closing it.
 */
#include "app/invoices/InvoiceStatusDelegate.h"

#include "app/invoices/InvoiceListModel.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// A combo box that tells when its list closes, picked or not.
class StatusPopUp : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // The signal goes out after the base class has closed the list, whether by a pick, Escape or a
    // click elsewhere.
    void hidePopup() override {
        QComboBox::hidePopup();
        Q_EMIT popupHidden();
    }
Q_SIGNALS:
    void popupHidden();
};

// Set on the editor once its closing has been announced, by a pick or by a dismissal.
const char* const kPickedProperty = "statusPicked";

} // namespace

void InvoiceStatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The item is drawn without its text, leaving the background and selection; the label is
    // painted later, on top of the button.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QStyleOptionComboBox box;
    box.initFrom(widget);
    box.rect = option.rect.adjusted(2, 1, -2, -1);
    // Only the enabled and hover states are passed on, so a selected or focused cell does not
    // change the look of the button.
    box.state = option.state & (QStyle::State_Enabled | QStyle::State_MouseOver);
    box.currentText = index.data(Qt::DisplayRole).toString();
    const QVariant colour = index.data(Qt::ForegroundRole);
    if (colour.canConvert<QColor>() && colour.value<QColor>().isValid()) {
        box.palette = paletteFor(box.palette, colour.value<QColor>().rgba());
    }
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, widget);
    painter->save();
    painter->setPen(box.palette.color(QPalette::ButtonText));
    // The text takes everything left of the arrow, so "Частично оплачен" fits the default width.
    const QRect arrow = style->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxArrow, widget);
    const QRect label = box.rect.adjusted(4, 0, -arrow.width(), 0);
    painter->drawText(label, Qt::AlignCenter,
                      painter->fontMetrics().elidedText(box.currentText, Qt::ElideRight, label.width()));
    painter->restore();
}

const QPalette& InvoiceStatusDelegate::paletteFor(const QPalette& base, QRgb colour) const {
    // A palette's cacheKey changes when the palette does, so a new desktop theme gets entries of
    // its own. The reference returned is good until the next insertion; paint() copies it at once.
    const std::pair<qint64, QRgb> key{base.cacheKey(), colour};
    auto found = m_palettes.find(key);
    if (found == m_palettes.end()) {
        QPalette palette = base;
        palette.setColor(QPalette::ButtonText, QColor::fromRgba(colour));
        found = m_palettes.insert(key, palette);
    }
    return *found;
}

QWidget* InvoiceStatusDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
    // Editors are made by a const call but announce through the delegate's signals.
    auto* self = const_cast<InvoiceStatusDelegate*>(this);
    auto* popUp = new StatusPopUp(parent);
    for (const InvoiceStatus status : allInvoiceStatuses()) {
        popUp->addItem(toText(status));
    }
    popUp->setAccessibleName(QStringLiteral("Статус"));
    // activated comes from the user's choice and not from setCurrentIndex(), so filling the editor
    // in setEditorData() commits nothing.
    connect(popUp, &QComboBox::activated, self, [self, popUp] {
        popUp->setProperty(kPickedProperty, true);
        Q_EMIT self->commitData(popUp);
        Q_EMIT self->closeEditor(popUp);
    });
    // The list may close before or after the pick is announced: decide once both have run.
    connect(popUp, &StatusPopUp::popupHidden, self, [self, popUp] {
        // If the list closes first, the pick sets the mark before this timer runs, and nothing
        // more happens. With popUp as the context, the call is dropped when the editor is
        // destroyed before it.
        QTimer::singleShot(0, popUp, [self, popUp] {
            if (!popUp->property(kPickedProperty).toBool()) {
                popUp->setProperty(kPickedProperty, true);
                Q_EMIT self->closeEditor(popUp);
            }
        });
    });
    // Put off to the event loop, because the view places and fills the editor only after this
    // method has returned it.
    QTimer::singleShot(0, popUp, &QComboBox::showPopup);
    return popUp;
}

void InvoiceStatusDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* popUp = static_cast<QComboBox*>(editor);
    // The statuses are matched by their text; a text not among them gives -1, which leaves no item
    // chosen.
    popUp->setCurrentIndex(popUp->findText(index.data(Qt::EditRole).toString()));
}

void InvoiceStatusDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    // The model receives the status as its displayed text, the same form in which setEditorData()
    // reads it.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

void InvoiceStatusDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

#include "InvoiceStatusDelegate.moc"
