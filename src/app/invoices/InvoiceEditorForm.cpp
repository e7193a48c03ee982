// The editor's form: five groups and the command row on the left, the preview on the right.

#include "app/invoices/InvoiceEditorViewController.h"

#include "app/invoices/InvoiceEditorTexts.h"
#include "app/invoices/InvoiceLinesModel.h"
#include "kit/CommandRowLayout.h"
#include "kit/KeyboardTableView.h"
#include "kit/PdfPagesView.h"
#include "kit/PopoverDatePicker.h"
#include "kit/SearchDropdown.h"
#include "kit/UI.h"
#include "bank/ui/PaymentsSheet.h"
#include "model/DisplayText.h"
#include "model/Store.h"
#include "references/ui/ItemPhotos.h"
#include "references/ui/PhotoHoverTracker.h"
#include "settings/ui/EmailSheetController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

using namespace InvoiceEditorTexts;

namespace {

// Line cells are written at every keystroke, as the other fields are.
class KeystrokeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Named by its column and row, as the cell it edits ("Кол., строка 2").
        editor->setAccessibleName(index.model()->headerData(index.column(), Qt::Horizontal).toString() +
                                  QStringLiteral(", строка ") + QString::number(index.row() + 1));
        // Only line edits get centring and writing at each keystroke; an editor of another class
        // keeps the delegate's usual commit when editing ends.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (index.column() != InvoiceLinesModel::Name) {
                line->setAlignment(Qt::AlignCenter);
            }
            // createEditor() is const, but commitData() is a non-const signal, so the cast is
            // needed to emit it. textEdited fires for the user's typing only, so text the view
            // loads from the model is not written straight back. commitData() stores the text and
            // leaves the editor open.
            auto* self = const_cast<KeystrokeDelegate*>(this);
            connect(line, &QLineEdit::textEdited, self, [self, line] { Q_EMIT self->commitData(line); });
        }
        return editor;
    }
};

// A line's name cell previews the photo of the catalogue item of that name.
std::optional<HoverSpot> lineNameSpot(const QTableView* table, const QPoint& at) {
    // `at` must be in the viewport's coordinates, which both indexAt() and visualRect() use. A
    // point outside the rows gives an invalid index and so no spot.
    const QModelIndex index = table->indexAt(at);
    const Store* store = Store::shared();
    if (!store || !index.isValid() || index.column() != InvoiceLinesModel::Name) {
        return std::nullopt;
    }
    return HoverSpot{table->visualRect(index),
                     ItemPhotos::imageForItemNamed(*store, index.data(Qt::EditRole).toString())};
}

QComboBox* popup(const QStringList& titles, const QString& current) {
    auto* box = new QComboBox;
    box->addItems(titles);
    // Selects the entry whose text equals `current`; with no such entry the first one stays
    // selected. The caller connects its slot afterwards, so filling the box triggers nothing.
    box->setCurrentText(current);
    return box;
}

template <typename Enum> QStringList texts(const QList<Enum>& values) {
    QStringList list;
    // The order of the values is kept, so a row number in the box is also an index into the list
    // it was made from.
    for (const Enum value : values) {
        list.append(toText(value));
    }
    return list;
}

QSpinBox* stepper(int value, int step) {
    auto* box = new QSpinBox;
    // The range has to come before the value: a new QSpinBox ends at 99, so setting 120 first
    // would leave 99.
    box->setRange(0, 365);
    box->setSingleStep(step);
    box->setValue(value);
    box->setFixedWidth(64);
    return box;
}

QPushButton* button(const QString& title) {
    auto* push = new QPushButton(title);
    // Inside a dialog a push button is auto-default unless told otherwise, and would take Return
    // whenever it had the focus.
    push->setAutoDefault(false);
    return push;
}

UI::FormItem item(const QString& label, QWidget* control) {
    UI::FormItem formItem;
    formItem.label = label;
    formItem.control = control;
    return formItem;
}

// The chevron that opens or closes a picker's list, a Tab stop of its own; the list takes the keys
// from the field, where the focus goes.
QToolButton* listButton(const QString& name) {
    auto* chevron = new QToolButton;
    chevron->setArrowType(Qt::DownArrow);
    chevron->setAccessibleName(name);
    chevron->setToolTip(name);
    // A mouse click must not move the focus here. It would end editing in the field, whose
    // editingFinished closes the list, and the click would then find it closed and open it again
    // instead of closing it.
    chevron->setFocusPolicy(Qt::TabFocus);
    chevron->setMinimumWidth(28);
    return chevron;
}

// The field takes the spare width; its buttons follow it.
QWidget* fieldWithButtons(QLineEdit* field, const QList<QWidget*>& buttons) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(field, 1);
    for (QWidget* button : buttons) {
        layout->addWidget(button);
    }
    return row;
}

// A label and its stepper sharing a form row's width, never narrower than the label's longest
// text and the stepper: the row's share alone clips "Действителен: без срока".
void keepWholeTexts(QWidget* pair, QLabel* label, const QStringList& texts) {
    // The label itself measures the candidate texts, so its font and margins count, and the text
    // it showed is put back afterwards.
    const QString shown = label->text();
    int widest = 0;
    for (const QString& text : texts) {
        label->setText(text);
        widest = std::max(widest, label->sizeHint().width());
    }
    label->setText(shown);
    label->setMinimumWidth(widest);
    // Comes after the label's minimum is set, because the pair's own minimum is worked out from
    // those of its children.
    pair->setMinimumWidth(pair->minimumSizeHint().width());
}

QLabel* smallHint(const QString& text) {
    return UI::hint(text, 2, 10000);
}

} // namespace

// Builds the whole form once and fills m_controls on the way. `invoice` supplies only the starting
// values; later edits go through writeBack() or the commit slots. A widget takes only one layout
// and this installs it, so a second call on the same controller would not replace the form.
void InvoiceEditorViewController::buildForm(const Invoice& invoice) {
    QWidget* form = UI::vstack({UI::groupBox(QStringLiteral("Документ"), documentGroup(invoice)),
                                UI::groupBox(QStringLiteral("Покупатель"), buyerGroup(invoice)),
                                UI::groupBox(QStringLiteral("Позиции"), linesGroup()),
                                UI::groupBox(QStringLiteral("Печать и подпись"), overlaysGroup(invoice)),
                                UI::groupBox(QStringLiteral("Текст на документе"), finePrintGroup(invoice))},
                               12, std::nullopt);
    auto* formColumn = new QWidget;
    auto* formLayout = new QVBoxLayout(formColumn);
    formLayout->setContentsMargins(10, 8, 10, 10);
    formLayout->setSpacing(8);
    // A narrow window scrolls the form sideways too rather than cutting its right side off.
    QScrollArea* formScroll = UI::scroll(form);
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    formLayout->addWidget(formScroll, 1);
    // The command row is outside the scroll area, so it stays in view however far the form is
    // scrolled.
    formLayout->addWidget(commandRow());
    formColumn->setMinimumWidth(440);

    QWidget* preview = previewColumn();
    preview->setMinimumWidth(420);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(formColumn);
    split->addWidget(preview);
    // Dragging the handle stops at the two minimum widths, 440 and 420, instead of folding a side
    // away. Equal stretch factors share out further width evenly.
    split->setChildrenCollapsible(false);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(split);

    // These come last because the totals label and the preview they work on are made by
    // linesGroup() and previewColumn().
    updateTotals();
    showPreview();
}

QWidget* InvoiceEditorViewController::documentGroup(const Invoice& invoice) {
    // The shared store must exist by now: its settings supply the default payment term.
    const AppSettings& settings = Store::shared()->data().settings;
    Controls& c = m_controls;
    c.number = UI::field(QStringLiteral("Номер"), invoice.number);
    // textEdited reports typing only, so setting the text from code does not write back. The inner
    // lambda holds `text` by reference, so writeBack() has to run it before returning; the same
    // goes for the other fields written this way.
    connect(c.number, &QLineEdit::textEdited, this,
            [this](const QString& text) { writeBack([&](Invoice& i) { i.number = text; }); });
    c.date = new PopoverDatePicker;
    // The picker shows the local day of the stored moment: 31 March 21:30 UTC appears as 1 April
    // at UTC+3.
    c.date->setDateValue(invoice.date.toLocalTime());
    connect(c.date, &PopoverDatePicker::dateEdited, this, &InvoiceEditorViewController::commitDate);
    c.status = popup(texts(allInvoiceStatuses()), toText(invoice.status));
    // activated fires when the user picks an entry, not when code changes the selection, so
    // refreshing the box does not commit. It also fires when the current entry is picked again.
    connect(c.status, &QComboBox::activated, this, &InvoiceEditorViewController::commitStatus);
    c.vat = popup(texts(allVatRates()), toText(invoice.vatRate));
    connect(c.vat, &QComboBox::activated, this, &InvoiceEditorViewController::commitVat);

    c.pay = new QLabel;
    QFont payFont = c.pay->font();
    // Scales the desktop's own size instead of fixing one: a 13-point font becomes 12 points, a
    // 26-point one 24.
    payFont.setPointSizeF(payFont.pointSizeF() * 12.0 / 13.0);
    c.pay->setFont(payFont);
    QPushButton* payments = button(QStringLiteral("Отметить оплату…"));
    // The sheet gets the invoice's id at the click, not the copy this form was built from.
    connect(payments, &QPushButton::clicked, this, [this] { PaymentsSheet::present(m_invoiceID, this); });
    refreshPayments();

    // An invoice without its own term shows the default from the settings; showing it stores
    // nothing in the invoice.
    const qint64 terms = invoice.paymentTermsDays.value_or(settings.defaultPaymentDays);
    c.termsLabel = new QLabel(termsText(terms));
    // The label shows the stored number while the stepper is held to 0–365: a term of 400 reads as
    // 400 beside a stepper at 365. Clamping before the cast keeps a very large number from being
    // cut to some other int.
    c.terms = stepper(static_cast<int>(std::clamp<qint64>(terms, 0, 365)), 1);
    c.terms->setAccessibleName(QStringLiteral("Срок оплаты"));
    // Unlike textEdited, valueChanged also fires when code sets the value. It is connected after
    // the starting value is in place, so building the form commits nothing; a later setValue()
    // from code needs the signals blocked to stay silent.
    connect(c.terms, &QSpinBox::valueChanged, this, &InvoiceEditorViewController::commitTerms);
    // An absent validity and a stored 0 look the same here: both show the text for 0.
    const qint64 valid = invoice.validDays.value_or(0);
    c.validLabel = new QLabel(validText(valid));

    // The arrows move by 5, but other numbers can be typed: 12 is kept, and one step up makes it
    // 17.
    c.valid = stepper(static_cast<int>(std::clamp<qint64>(valid, 0, 365)), 5);
    c.valid->setAccessibleName(QStringLiteral("Срок действия"));
    connect(c.valid, &QSpinBox::valueChanged, this, &InvoiceEditorViewController::commitValidDays);

    c.organization = new QComboBox;
    rebuildOrgPopup(invoice.organizationId);
    connect(c.organization, &QComboBox::activated, this, &InvoiceEditorViewController::commitOrg);

    QWidget* termsRow = UI::lead({c.termsLabel, c.terms}, 4);
    QWidget* validRow = UI::lead({c.validLabel, c.valid}, 4);
    // Measured at both ends of the stepper's range, 0 and 365, since the wording can differ at 0
    // and the number is longest at the top.
    keepWholeTexts(termsRow, c.termsLabel, {termsText(0), termsText(365)});
    keepWholeTexts(validRow, c.validLabel, {validText(0), validText(365)});
    const QList<QList<UI::FormItem>> rows{
        {item(QStringLiteral("Номер"), c.number), item(QStringLiteral("Дата"), c.date)},
        {item(QStringLiteral("Статус"), c.status), item(QStringLiteral("НДС"), c.vat)},
        {item(QStringLiteral("Оплаты"), UI::lead({c.pay, payments}, 8))},
        // A row each: side by side they need more than the form has beside the preview on a small
        // screen.
        {item(QStringLiteral("Срок оплаты"), termsRow)},
        {item(QStringLiteral("Срок действия"), validRow)},
        {item(QStringLiteral("Организация"), c.organization)},
    };
    // As wide as the longest label in the desktop's font, and at least 90; any wider and a narrow
    // window scrolls sideways sooner.
    const QFontMetrics metrics(font());
    // All rows share one label width so that their controls line up. A longest label of 70 pixels
    // needs 76 and leaves the width at 90; one of 100 makes it 106.
    int labelWidth = 90;
    for (const QList<UI::FormItem>& items : rows) {
        for (const UI::FormItem& pair : items) {
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(pair.label) + 6);
        }
    }
    QList<QWidget*> built;
    for (const QList<UI::FormItem>& items : rows) {
        built.append(UI::formRow(items, labelWidth, 8, 0));
    }
    return UI::vstack(built, 8, std::nullopt);
}

QWidget* InvoiceEditorViewController::buyerGroup(const Invoice& invoice) {
    Controls& c = m_controls;
    c.counterparty = UI::field(QStringLiteral("поиск по названию или ИНН"), QString());
    // The row's label names the field with its buttons; the field itself is named by it too.
    c.counterparty->setAccessibleName(QStringLiteral("Контрагент"));
    rebuildCPList(invoice.counterpartyId);
    // The list has to exist before the connection to its close() below.
    m_cpDrop = new SearchDropdown(this);
    connect(c.counterparty, &QLineEdit::textEdited, this, &InvoiceEditorViewController::cpTextEdited);
    // Return reaches the field only when no row of the list is selected.
    connect(c.counterparty, &QLineEdit::returnPressed, this, &InvoiceEditorViewController::commitCP);
    // Editing ends on Return as well as on loss of focus, so either closes the list. On Return the
    // line edit emits returnPressed first, so commitCP() runs while the list has not yet been
    // closed by this.
    connect(c.counterparty, &QLineEdit::editingFinished, m_cpDrop, &SearchDropdown::close);
    c.counterpartyList = listButton(QStringLiteral("Список контрагентов"));
    connect(c.counterpartyList, &QToolButton::clicked, this, &InvoiceEditorViewController::toggleCPDrop);
    c.newCounterparty = new QPushButton(QStringLiteral("Новый…"));
    connect(c.newCounterparty, &QPushButton::clicked, this, &InvoiceEditorViewController::newCounterparty);
    c.note = UI::field(QStringLiteral("Основание — печатается в счёте"), invoice.note);
    connect(c.note, &QLineEdit::textEdited, this,
            [this](const QString& text) { writeBack([&](Invoice& i) { i.note = text; }); });
    c.comment = UI::field(QStringLiteral("Только в программе — в печать не попадает"),
                          invoice.comment.value_or(QString()));
    // An emptied comment is stored as absent, not as an empty string. The basis field above has no
    // such absent state and keeps the text as typed.
    connect(c.comment, &QLineEdit::textEdited, this, [this](const QString& text) {
        writeBack(
            [&](Invoice& i) { i.comment = text.isEmpty() ? std::nullopt : std::optional<QString>(text); });
    });
    auto row = [](const QString& label, QWidget* control) {
        return UI::formRow({item(label, control)}, 120, 8, 0);
    };
    return UI::vstack({row(QStringLiteral("Контрагент"),
                           fieldWithButtons(c.counterparty, {c.counterpartyList, c.newCounterparty})),
                       row(QStringLiteral("Основание"), c.note),
                       row(QStringLiteral("Примечание"), c.comment)},
                      8, std::nullopt);
}

QWidget* InvoiceEditorViewController::linesGroup() {
    Controls& c = m_controls;
    // The model knows the invoice by id and hands its edited copy to the writer. Only the lines
    // are taken from that copy, so its other fields cannot overwrite newer values in the stored
    // invoice.
    m_linesModel = new InvoiceLinesModel(m_invoiceID, this);
    // Line edits are this editor's edits like any other field's.
    m_linesModel->setWriter(
        [this](const Invoice& edited) { writeBack([&](Invoice& i) { i.lines = edited.lines; }); });
    c.lines = new KeyboardTableView;
    c.lines->setModel(m_linesModel);
    // A view does not own its delegate, so the table is made its parent to have it deleted along
    // with the table.
    c.lines->setItemDelegate(new KeystrokeDelegate(c.lines));
    c.lines->setAlternatingRowColors(true);
    c.lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    c.lines->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing on a cell opens its editor directly, besides a double click, a click on a selected
    // row and the edit key.
    c.lines->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    c.lines->verticalHeader()->hide();
    c.lines->horizontalHeader()->setMinimumSectionSize(30);
    c.lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.lines->setMinimumHeight(170);
    c.lines->setAccessibleName(QStringLiteral("Позиции"));
    // One starting width for each column, in the model's order. The loop runs to ColumnCount, so a
    // column added to InvoiceLinesModel needs a width here, or the loop reads past the array.
    const int widths[] = {30, 300, 48, 75, 95, 110};
    for (int column = 0; column < InvoiceLinesModel::ColumnCount; ++column) {
        c.lines->setColumnWidth(column, widths[column]);
    }
    // The viewport receives the mouse and paint events of the table's cells, so the filter is put
    // there and not on the table itself.
    c.lines->viewport()->installEventFilter(this);
    // Tracking on the viewport yields positions in the coordinates lineNameSpot() expects. The
    // table pointer is copied into the lambda because it is called long after the local `c` is
    // gone.
    new PhotoHoverTracker(c.lines->viewport(),
                          [table = c.lines](const QPoint& at) { return lineNameSpot(table, at); });

    QPushButton* add = button(QStringLiteral("+ Строка"));
    connect(add, &QPushButton::clicked, this, &InvoiceEditorViewController::addLine);
    QPushButton* remove = button(QStringLiteral("− Удалить строки"));
    connect(remove, &QPushButton::clicked, this, &InvoiceEditorViewController::removeCheckedLines);
    c.items = UI::field(QStringLiteral("добавить из номенклатуры…"), QString());
    c.items->setMinimumWidth(230);
    m_itemDrop = new SearchDropdown(this);
    m_itemDrop->setWidthToFitContent(true);
    connect(c.items, &QLineEdit::textEdited, this, &InvoiceEditorViewController::itemsTextEdited);
    // Leaving the field closes its list, as with the buyer. Return has no slot of its own on this
    // field; it only ends editing and so closes the list too.
    connect(c.items, &QLineEdit::editingFinished, m_itemDrop, &SearchDropdown::close);
    c.itemList = listButton(QStringLiteral("Список номенклатуры"));
    connect(c.itemList, &QToolButton::clicked, this, &InvoiceEditorViewController::toggleItemDrop);
    c.totals = new QLabel;
    c.totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* toolbar = new QWidget;
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(add);
    layout->addWidget(remove);
    layout->addWidget(c.items);
    layout->addWidget(c.itemList);
    layout->addStretch(1);
    // Under the toolbar: beside it the totals of a VAT invoice do not fit the form's width.
    return UI::vstack({c.lines, toolbar, c.totals}, 8, std::nullopt);
}

QWidget* InvoiceEditorViewController::overlaysGroup(const Invoice& invoice) {
    const AppSettings& settings = Store::shared()->data().settings;
    Controls& c = m_controls;
    c.stamp = new QCheckBox(QStringLiteral("Печать на документе"));
    // Without an override of its own the invoice shows the setting, and an override wins in both
    // directions: false hides a stamp that the settings enable.
    c.stamp->setChecked(invoice.applyStampOverride.value_or(settings.stamp.enabled));
    // clicked comes from the user only, so setChecked() in code never reaches commitOverlays() and
    // cannot turn a shown default into an override.
    connect(c.stamp, &QCheckBox::clicked, this, &InvoiceEditorViewController::commitOverlays);
    c.signature = new QCheckBox(QStringLiteral("Подпись на документе"));
    c.signature->setChecked(invoice.applySignatureOverride.value_or(settings.signature.enabled));
    connect(c.signature, &QCheckBox::clicked, this, &InvoiceEditorViewController::commitOverlays);
    return UI::vstack(
        {c.stamp, c.signature,
         smallHint(QStringLiteral(
             "Изображения и положение настраиваются в Настройках (Ctrl+,) — там же живой предпросмотр."))},
        6, std::nullopt);
}

QWidget* InvoiceEditorViewController::finePrintGroup(const Invoice& invoice) {
    Controls& c = m_controls;
    c.finePrint = new QPlainTextEdit;
    // Tab moves on to the next control instead of typing a tab character.
    c.finePrint->setTabChangesFocus(true);
    QFont font = c.finePrint->font();
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    c.finePrint->setFont(font);
    c.finePrint->setMinimumHeight(90);
    c.finePrint->setAccessibleName(QStringLiteral("Текст на документе"));
    {
        // This control has no signal for typing alone: textChanged also fires when code sets the
        // text. Any later setPlainText() needs such a blocker too, or the slot below writes the
        // text back as an edit.
        const QSignalBlocker blocker(c.finePrint);
        c.finePrint->setPlainText(invoice.finePrint.value_or(QString()));
    }
    // Trimming only decides whether there is any text. Spaces and line breaks alone are stored as
    // absent, while "  a" is stored with its spaces.
    connect(c.finePrint, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_controls.finePrint->toPlainText();
        writeBack([&](Invoice& i) {
            i.finePrint = text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
    });
    return UI::vstack(
        {c.finePrint, smallHint(QStringLiteral("Мелким шрифтом в счёте, под подписями и печатями "
                                               "(например, условия договора-оферты)."))},
        4, std::nullopt);
}

QWidget* InvoiceEditorViewController::commandRow() {
    QPushButton* remove = button(QStringLiteral("Удалить счёт"));
    connect(remove, &QPushButton::clicked, this, &InvoiceEditorViewController::deleteInvoice);
    QPushButton* duplicate = button(QStringLiteral("Дублировать"));
    connect(duplicate, &QPushButton::clicked, this, &InvoiceEditorViewController::duplicateInvoice);
    QPushButton* mail = button(QStringLiteral("Отправить по почте…"));
    // Asks for the invoice at the click, so the sheet starts from its present state and not from
    // what the form was built with. If the invoice is gone, the click does nothing.
    connect(mail, &QPushButton::clicked, this, [this] {
        if (const std::optional<Invoice> i = invoice())
            EmailSheetController::present(*i, window());
    });
    QPushButton* xls = button(QStringLiteral("Сохранить XLS"));
    connect(xls, &QPushButton::clicked, this, &InvoiceEditorViewController::saveXLS);
    // The only default button of the row: button() switched auto-default off for it and the
    // others, so focus on another one does not take the role over.
    QPushButton* pdf = button(QStringLiteral("Сохранить PDF"));
    pdf->setDefault(true); // Return presses it: see pressDefaultButton()
    connect(pdf, &QPushButton::clicked, this, &InvoiceEditorViewController::savePDF);
    m_controls.savePDF = pdf;

    auto* row = new QWidget;
    auto* layout = new CommandRowLayout(row);
    layout->addLeading(remove);
    layout->addLeading(duplicate);
    layout->addTrailing(mail);
    layout->addTrailing(xls);
    layout->addTrailing(pdf);
    return row;
}

// The view takes m_previewDocument as it stands here, so the document has to be set up before
// buildForm() is called. The view also goes into m_controls, which is why buildForm() calls
// showPreview() only after this.
QWidget* InvoiceEditorViewController::previewColumn() {
    auto* view = new PdfPagesView;
    view->setDocument(m_previewDocument);
    view->setAccessibleName(QStringLiteral("Предпросмотр счёта"));
    m_controls.preview = view;

    QPushButton* print = button(QStringLiteral("Печать…"));
    connect(print, &QPushButton::clicked, this, &InvoiceEditorViewController::printPDF);
    QPushButton* viewer = button(QStringLiteral("Открыть в просмотрщике PDF"));
    connect(viewer, &QPushButton::clicked, this, &InvoiceEditorViewController::openInViewer);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    // The view takes all spare height, and the buttons under it keep their own.
    layout->addWidget(view, 1);
    auto* commands = new QHBoxLayout;
    commands->addWidget(print);
    commands->addStretch(1);
    commands->addWidget(viewer);
    layout->addLayout(commands);
    return column;
}
