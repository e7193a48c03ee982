/*
 * Edits the TORG-12 note of one invoice beside a live preview of the printed form. The sheet keeps
 * only the invoice's id and reads the invoice from the store each time it needs it. An edit in a
 * field, the date or a table cell runs commit, which collects the whole form into the note, stores
 * it and starts a short timer; when that fires, the preview is drawn from the store. Saving,
 * printing and closing first push an open cell editor through the same path. Saving and printing
 * then render at once and use the bytes and cut texts that rendering left in the members.
 */
#include "app/waybills/Torg12SheetController.h"

#include "app/invoices/InvoiceFileNames.h"
#include "kit/KeyboardTableView.h"
#include "kit/CutTextsNotice.h"
#include "kit/PDFPrintJob.h"
#include "kit/PopoverDatePicker.h"
#include "kit/UI.h"
#include "app/waybills/PdfPreview.h"
#include "app/waybills/SavedDocument.h"
#include "app/waybills/Torg12ExtrasModel.h"
#include "documents/DocumentData.h"
#include "documents/Torg12PDF.h"
#include "model/Store.h"

#include <QAbstractItemDelegate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each commit restarts the single-shot timer, so the note is drawn once typing has paused this
// long, not on every key.
constexpr int kPreviewDelayMs = 250;

// Reads one text of the note through a pointer to member; empty when the invoice or its note does
// not exist.
QString stored(const std::optional<Invoice>& invoice, QString Torg12Data::*field) {
    return invoice && invoice->torg12 ? (*invoice->torg12).*field : QString();
}

} // namespace

Torg12SheetController* Torg12SheetController::present(const Invoice& invoice, QWidget* over) {
    // The parent is the top-level window around `over`, so a nested widget may be passed.
    auto* sheet = new Torg12SheetController(invoice.id, over ? over->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    UI::presentSheet(sheet, sheet->parentWidget());
    return sheet;
}

Torg12SheetController::Torg12SheetController(const QUuid& invoiceID, QWidget* parent)
    : QDialog(parent)
    , m_invoiceID(invoiceID) {
    const std::optional<Invoice> invoice = Store::shared()->invoice(invoiceID);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Товарная накладная ТОРГ-12 — счёт ") +
                   (invoice ? invoice->number : QString()));
    setSizeGripEnabled(true);

    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &Torg12SheetController::renderPreview);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(10);
    // Nothing may reach commit while these two are being built: it reads every field, the date
    // picker and the table's model, and the model is made only after the form.
    leftLayout->addWidget(buildForm(invoice));
    leftLayout->addWidget(buildTable(invoice), 1);
    // 430 points hold the form in narrower fonts; the desktop's font needs a little more.
    left->setFixedWidth(std::max(430, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 72));

    m_preview = new PdfPreview;
    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(12);
    mainRow->addWidget(left);
    mainRow->addWidget(m_preview, 1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);
    root->setSpacing(12);
    root->addLayout(mainRow, 1);
    root->addWidget(buildButtons());
    resize(1080, 660);

    // The first drawing is made directly, without the delay, so the sheet opens with its pages
    // loaded.
    renderPreview();
}

QString Torg12SheetController::suggestedName(const QString& invoiceNumber) {
    // The extension is added before the clean-up, so the whole name goes through it: number 15
    // enters as "ТОРГ-12_счёт_15.pdf".
    return InvoiceFileNames::safeComponent(QStringLiteral("ТОРГ-12_счёт_") + invoiceNumber +
                                           QStringLiteral(".pdf"));
}

QString Torg12SheetController::jobTitle(const Invoice& invoice) {
    // A note number made only of blanks counts as none, and the invoice's own number takes its
    // place.
    const QString number = invoice.torg12 ? invoice.torg12->number.trimmed() : QString();
    return QStringLiteral("ТОРГ-12 № ") + (number.isEmpty() ? invoice.number : number);
}

QLineEdit* Torg12SheetController::textField(const QString& placeholder, const QString& text) {
    QLineEdit* field = UI::field(placeholder, text);
    // textEdited comes only from the user's typing, not from setText, so filling a field in code
    // stores nothing.
    connect(field, &QLineEdit::textEdited, this, &Torg12SheetController::commit);
    return field;
}

QWidget* Torg12SheetController::buildForm(const std::optional<Invoice>& invoice) {
    m_numberField = textField(QStringLiteral("Номер"), stored(invoice, &Torg12Data::number));
    // With no basis stored, the field stays empty and shows the automatic one as its placeholder;
    // that text is not collected into the note.
    m_basisField = textField(invoice ? invoice->torg12AutoBasis() : QStringLiteral("Основание"),
                             stored(invoice, &Torg12Data::basis));
    m_releaseToField = textField(QStringLiteral("Кому"), stored(invoice, &Torg12Data::releaseTo));
    m_proxyDateField = textField(QStringLiteral("дат. довер."), stored(invoice, &Torg12Data::proxyDate));
    m_proxyNumField = textField(QStringLiteral("№ довер."), stored(invoice, &Torg12Data::proxyNumber));
    m_proxyToField = textField(QStringLiteral("довер. выдана"), stored(invoice, &Torg12Data::proxyIssuedTo));
    m_operationKindField =
        textField(QStringLiteral("Вид операции"), stored(invoice, &Torg12Data::operationKind));
    m_okdpField = textField(QStringLiteral("ОКДП"), stored(invoice, &Torg12Data::okdp));
    m_transportNumField =
        textField(QStringLiteral("тр. накладная №"), stored(invoice, &Torg12Data::transportNumber));
    m_transportDateField = textField(QStringLiteral("дата"), stored(invoice, &Torg12Data::transportDate));
    m_appendixField = textField(QStringLiteral("приложение, листов"), stored(invoice, &Torg12Data::appendix));

    m_datePicker = new PopoverDatePicker;
    // Three cases: without a note the picker starts at the current moment, a note without a date
    // takes the invoice's, and a stored date is turned from UTC to local time for display.
    QDateTime date = QDateTime::currentDateTime();
    if (invoice && invoice->torg12) {
        date = invoice->torg12->date.value_or(invoice->date).toLocalTime();
    }
    // Set before the signal is connected, so putting in the first value cannot run commit on a
    // half-built form.
    m_datePicker->setDateValue(date);
    m_datePicker->setMinimumWidth(m_datePicker->sizeHint().width());
    // A picked or typed date is stored at once, so no way of closing can lose it.
    connect(m_datePicker, &PopoverDatePicker::dateEdited, this, &Torg12SheetController::commit);

    // The first labels line up, as wide as the longest in the desktop's font.
    const int labelWidth =
        std::max(90, fontMetrics().horizontalAdvance(QStringLiteral("Доверенность выдана")) + 8);
    const auto row = [labelWidth](const QList<UI::FormItem>& items) {
        return UI::formRow(items, labelWidth, 8, 0);
    };
    QList<QWidget*> rows{
        row({{QStringLiteral("Номер напр."), m_numberField, std::nullopt, std::nullopt},
             {QStringLiteral("Дата"), m_datePicker, std::nullopt, std::nullopt}}),
        row({{QStringLiteral("Основание"), m_basisField, std::nullopt, std::nullopt}}),
        row({{QStringLiteral("Вид операции"), m_operationKindField, std::nullopt, std::nullopt},
             {QStringLiteral("ОКДП"), m_okdpField, 90, std::nullopt}}),
        row({{QStringLiteral("Тр. накладная"), m_transportNumField, std::nullopt, std::nullopt},
             {QStringLiteral("Дата"), m_transportDateField, 70, std::nullopt}}),
        row({{QStringLiteral("Приложение, листов"), m_appendixField, std::nullopt, std::nullopt}}),
        row({{QStringLiteral("Доверенность №"), m_proxyNumField, std::nullopt, std::nullopt},
             {QStringLiteral("от"), m_proxyDateField, std::nullopt, std::nullopt}}),
        row({{QStringLiteral("Доверенность выдана"), m_proxyToField, std::nullopt, std::nullopt}}),
        row({{QStringLiteral("Кому отпустить"), m_releaseToField, std::nullopt, std::nullopt}}),
    };
    auto* hint =
        new QLabel(QStringLiteral("Колонки накладной по позициям (пустое «Нетто» = количество из счёта):"));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    QFont small = hint->font();
    // Scales with the desktop's font: 13 points become 11.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    hint->setFont(small);
    rows.append(hint);
    return UI::vstack(rows, 10, std::nullopt);
}

QWidget* Torg12SheetController::buildTable(const std::optional<Invoice>& invoice) {
    m_model = new Torg12ExtrasModel(this);
    if (invoice) {
        // Filled before the signal is connected, and only here, so the rows stay those of the
        // lines present when the sheet opened.
        m_model->fill(*invoice);
    }
    connect(m_model, &Torg12ExtrasModel::cellEdited, this, &Torg12SheetController::commit);
    m_table = new KeyboardTableView;
    m_table->setModel(m_model);
    m_table->setAccessibleName(QStringLiteral("Колонки накладной по позициям"));
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->horizontalHeader()->setSectionsMovable(false);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_table->setMinimumHeight(140);
    const QList<Torg12ExtrasModel::ColumnInfo>& columns = Torg12ExtrasModel::columns();
    for (int i = 0; i < columns.size(); ++i) {
        // Never narrower than the column's title.
        const int titleWidth =
            m_table->horizontalHeader()->fontMetrics().horizontalAdvance(columns[i].title) + 14;
        m_table->setColumnWidth(i, std::max(columns[i].width, titleWidth));
    }
    return m_table;
}

QWidget* Torg12SheetController::buildButtons() {
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    // A push button in a dialog is auto-default and would take over Return when focused; switching
    // that off here and on the save button leaves Return to printing.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &Torg12SheetController::closeSheet);
    auto* save = new QPushButton(QStringLiteral("Сохранить PDF…"));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &Torg12SheetController::savePDF);
    auto* print = new QPushButton(QStringLiteral("Печать…"));
    print->setDefault(true);
    connect(print, &QPushButton::clicked, this, &Torg12SheetController::printPDF);
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(close);
    row->addStretch(1);
    row->addWidget(save);
    row->addWidget(print);
    return buttons;
}

QList<QLineEdit*> Torg12SheetController::textFields() const {
    return {m_numberField,       m_basisField,         m_releaseToField,     m_proxyDateField,
            m_proxyNumField,     m_proxyToField,       m_operationKindField, m_okdpField,
            m_transportNumField, m_transportDateField, m_appendixField};
}

// Takes the text from a cell editor that is still open. The delegate passes it to the model's
// setData, whose cellEdited signal runs commit. Without this step, text typed but not yet
// confirmed with Return or a change of focus would be missing from the saved or printed note. With
// no current cell or no open editor, nothing happens.
void Torg12SheetController::finishCellEdit() {
    const QModelIndex current = m_table->currentIndex();
    // The open editor of a cell is the table's index widget there.
    if (QWidget* editor = current.isValid() ? m_table->indexWidget(current) : nullptr) {
        m_table->itemDelegateForIndex(current)->setModelData(editor, m_model, current);
    }
}

void Torg12SheetController::commit() {
    // A fresh copy is taken each time and only its note is replaced, so changes made to the rest
    // of the invoice while the sheet is open are kept. If the invoice is gone, nothing is stored.
    std::optional<Invoice> invoice = Store::shared()->invoice(m_invoiceID);
    if (!invoice) {
        return;
    }
    invoice->torg12 = collect(*invoice);
    Store::shared()->updateInvoice(*invoice);
    m_previewTimer.start();
}

Torg12Data Torg12SheetController::collect(const Invoice& invoice) const {
    // Starts from the stored note, so whatever it holds that the sheet has no field for survives
    // the edit.
    Torg12Data note = invoice.torg12.value_or(Torg12Data{});
    note.number = m_numberField->text();
    note.basis = m_basisField->text();
    note.releaseTo = m_releaseToField->text();
    note.proxyDate = m_proxyDateField->text();
    note.proxyNumber = m_proxyNumField->text();
    note.proxyIssuedTo = m_proxyToField->text();
    note.operationKind = m_operationKindField->text();
    note.okdp = m_okdpField->text();
    note.transportNumber = m_transportNumField->text();
    note.transportDate = m_transportDateField->text();
    note.appendix = m_appendixField->text();
    // Stored in UTC, the reverse of the conversion made when the picker was filled.
    note.date = m_datePicker->dateValue().toUTC();
    for (const InvoiceLine& line : invoice.lines) {
        const QString key = lineKey(line.id);
        const std::optional<QStringList> texts = m_model->texts(key);
        if (!texts) {
            continue; // a line added after the sheet opened keeps what is stored
        }
        // The stored entry is the base, because setTexts overwrites only the seven shown texts and
        // leaves the country and customs number in place.
        Torg12LineExtra extra = note.lineExtras.value(key);
        Torg12ExtrasModel::setTexts(extra, *texts);
        const bool anyText =
            std::any_of(texts->cbegin(), texts->cend(), [](const QString& t) { return !t.isEmpty(); });
        // An entry that still carries a country or customs number is kept: the sheet never shows them.
        if (anyText || !extra.country.isEmpty() || !extra.gtd.isEmpty()) {
            note.lineExtras.insert(key, extra);
        } else {
            // Clearing the last text of a row drops its entry, so lines without extras leave no
            // empty records in the note.
            note.lineExtras.remove(key);
        }
    }
    return note;
}

// Draws the stored note, not the fields, so unsaved input must go through commit first. It also
// sets the bytes and cut texts that saving and printing use. When the invoice is gone, the last
// result stays.
void Torg12SheetController::renderPreview() {
    const std::optional<Invoice> invoice = Store::shared()->invoice(m_invoiceID);
    if (!invoice) {
        return;
    }
    const AppData& data = Store::shared()->data();
    InvoicePDF::DrawnDocument note =
        Torg12PDF::render(*invoice, data.organizationFor(invoice->organizationId),
                          DocumentData::buyerOf(data, *invoice), data.settings, invoice->torg12);
    m_lastPDF = std::move(note.pdf);
    m_lastCut = std::move(note.cut);
    // Empty bytes leave the earlier pages on screen, but m_lastPDF is empty by then, so a save
    // reports a failure instead of writing the old pages.
    m_preview->show(m_lastPDF);
}

void Torg12SheetController::savePDF() {
    // This copy is older than the commit below; only the invoice number is taken from it, and the
    // sheet does not change that.
    const std::optional<Invoice> invoice = Store::shared()->invoice(m_invoiceID);
    if (!invoice) {
        return;
    }
    // The order matters: the open cell goes into the model, commit stores everything, and the
    // drawing reads the store. Commit has started the timer, so it is stopped before drawing
    // directly; otherwise the same note would be drawn again a moment later.
    finishCellEdit();
    commit();
    m_previewTimer.stop();
    renderPreview();
    const std::optional<QString> path = UI::savePanelPDF(this, suggestedName(invoice->number));
    // A cancelled file panel or a failed write ends here; the notice about cut texts follows only
    // a file that was written.
    if (path && SavedDocument::writeAndOpen(this, *path, m_lastPDF)) {
        CutTextsNotice::tell(this, InvoicePDF::cutNotice(m_lastCut));
    }
}

void Torg12SheetController::printPDF() {
    finishCellEdit();
    commit();
    m_previewTimer.stop();
    renderPreview();
    // Read after the commit, unlike in savePDF, because the job title uses the note's number,
    // which may have just been typed.
    const std::optional<Invoice> invoice = Store::shared()->invoice(m_invoiceID);
    if (PDFPrintJob::present(this, m_lastPDF, invoice ? jobTitle(*invoice) : QStringLiteral("ТОРГ-12"),
                             QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()))) {
        CutTextsNotice::tell(this, InvoicePDF::cutNotice(m_lastCut));
    }
}

void Torg12SheetController::closeSheet() {
    // Leads to done(), as Escape and the window's close button do, so the last edits are stored in
    // one place for all of them.
    reject();
}

void Torg12SheetController::done(int result) {
    m_previewTimer.stop();
    finishCellEdit();
    commit();
    // Commit has just started the timer again; stopping it keeps the preview from being redrawn
    // for a sheet that is closing.
    m_previewTimer.stop();
    QDialog::done(result);
}

void Torg12SheetController::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return pressed in the table or its cell editor would otherwise reach QDialog, which clicks
    // the default button, and finishing a cell would open printing. Elsewhere in the sheet Return
    // keeps that meaning.
    if (isReturn && m_table->isAncestorOf(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
