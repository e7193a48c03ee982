// The commands of the waybill list and its context menu.

#include "app/waybills/WaybillsViewController.h"

#include "kit/CutTextsNotice.h"
#include "kit/PDFPrintJob.h"
#include "kit/DeleteQuestion.h"
#include "kit/ListTable.h"
#include "kit/Navigation.h"
#include "kit/UI.h"
#include "app/waybills/SavedDocument.h"
#include "app/waybills/Torg12SheetController.h"
#include "app/waybills/WaybillListModel.h"
#include "documents/DocumentData.h"
#include "documents/Torg12PDF.h"
#include "model/Store.h"

#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QSet>
#include <QTableView>

namespace {

// The context menu's entries, in menu order.
enum MenuEntry { Edit, Print, SavePDF, SaveXLS, OpenInvoice, Delete };

} // namespace

// The entries must stay in the order of MenuEntry: updateMenu finds each action by its position in
// the menu, so an entry moved here alone would get another one's title and visibility.
void WaybillsViewController::buildMenu() {
    m_menu = ListTable::contextMenu(m_table, this,
                                    {
                                        {QStringLiteral("Изменить…"), [this] { editSelected(); }},
                                        {QStringLiteral("Печать…"), [this] { printSelected(); }},
                                        {QStringLiteral("Сохранить PDF…"), [this] { savePDFSelected(); }},
                                        {QStringLiteral("Сохранить XLS…"), [this] { saveXLSSelected(); }},
                                        {QStringLiteral("Открыть счёт…"), [this] { openInvoiceSelected(); }},
                                        {QStringLiteral("Удалить накладную"), [this] { deleteSelected(); }},
                                    },
                                    [this] { updateMenu(); });
}

// With no row selected the entries stay visible but disabled, under their singular titles. With
// three rows the single-invoice entries disappear and the export reads "Сохранить XLS (3)…".
void WaybillsViewController::updateMenu() {
    const qsizetype n = selectedRows().size();
    const QList<QAction*> items = m_menu->actions();
    for (QAction* item : items) {
        item->setEnabled(n > 0);
    }
    // These commands work on the one invoice that selected() returns, so they are hidden as soon
    // as two rows are selected.
    for (MenuEntry single : {Edit, Print, SavePDF, OpenInvoice}) {
        items[single]->setVisible(n < 2);
    }
    items[SaveXLS]->setText(n < 2 ? QStringLiteral("Сохранить XLS…")
                                  : QStringLiteral("Сохранить XLS (") + QString::number(n) +
                                        QStringLiteral(")…"));
    items[Delete]->setText(n < 2 ? QStringLiteral("Удалить накладную")
                                 : QStringLiteral("Удалить накладные (") + QString::number(n) +
                                       QLatin1Char(')'));
}

// Printing and saving both draw through here, so they give the same note. Organization, buyer and
// settings are read from the store at the time of the call; the invoice is the copy the caller
// passes in.
InvoicePDF::DrawnDocument WaybillsViewController::renderPDF(const Invoice& invoice) const {
    const AppData& data = Store::shared()->data();
    return Torg12PDF::render(invoice, data.organizationFor(invoice.organizationId),
                             DocumentData::buyerOf(data, invoice), data.settings, invoice.torg12);
}

void WaybillsViewController::editSelected() {
    if (const std::optional<Invoice> invoice = selected()) {
        Torg12SheetController::present(*invoice, window());
    }
}

void WaybillsViewController::openInvoiceSelected() {
    if (const std::optional<Invoice> invoice = selected()) {
        m_navigation.openEditor(invoice->id, false);
    }
}

void WaybillsViewController::printSelected() {
    const std::optional<Invoice> invoice = selected();
    if (!invoice) {
        return;
    }
    const InvoicePDF::DrawnDocument note = renderPDF(*invoice);
    // The page is A4 landscape with zero margins, so the layout adds none of its own around the
    // drawn note. The notice about cut texts follows only when present returns true.
    if (PDFPrintJob::present(window(), note.pdf, Torg12SheetController::jobTitle(*invoice),
                             QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()))) {
        CutTextsNotice::tell(window(), InvoicePDF::cutNotice(note.cut));
    }
}

void WaybillsViewController::savePDFSelected() {
    const std::optional<Invoice> invoice = selected();
    if (!invoice) {
        return;
    }
    // The path is asked for before anything is drawn, so cancelling costs no rendering. The
    // suggested name is built from the invoice's number, even when the note has a number of its
    // own.
    const std::optional<QString> path =
        UI::savePanelPDF(window(), Torg12SheetController::suggestedName(invoice->number));
    if (!path) {
        return;
    }
    const InvoicePDF::DrawnDocument note = renderPDF(*invoice);
    if (SavedDocument::writeAndOpen(window(), *path, note.pdf)) {
        CutTextsNotice::tell(window(), InvoicePDF::cutNotice(note.cut));
    }
}

// Takes every selected row, not just the current one, which is why its menu entry stays visible
// for several rows and carries their count.
void WaybillsViewController::saveXLSSelected() {
    m_navigation.exportXlsx(window(), idsOf(ListTable::rowsAt(rows(), selectedRows())), DocKind::Waybill);
}

void WaybillsViewController::deleteSelected() {
    // Copies are taken before the question is asked, so the invoices acted on are the ones it
    // counted, even if the list changes while it is open.
    const QList<Invoice> doomed = ListTable::rowsAt(rows(), selectedRows());
    if (doomed.isEmpty()) {
        return;
    }
    const QString text =
        doomed.size() == 1
            ? QStringLiteral("Удалить накладную к счёту ") + doomed.first().number + QLatin1Char('?')
            : QStringLiteral("Удалить накладные (") + QString::number(doomed.size()) + QStringLiteral(")?");
    if (!DeleteQuestion::confirmed(
            window(), text,
            QStringLiteral("Счета останутся нетронутыми — удалится только накладная (её доп. поля)."))) {
        return;
    }
    // A set makes the test below a hash lookup for each stored invoice instead of a search through
    // the selected rows.
    QSet<QUuid> ids;
    for (const Invoice& invoice : doomed) {
        ids.insert(invoice.id);
    }
    // All notes are removed in one store change, not one per invoice. Resetting torg12 leaves the
    // invoice in place but takes it out of this list, whose filter requires that data. An id that
    // has left the store meanwhile matches nothing.
    Store::shared()->change([&](AppData& data) {
        for (Invoice& invoice : data.invoices) {
            if (ids.contains(invoice.id)) {
                invoice.torg12.reset();
            }
        }
    });
}
