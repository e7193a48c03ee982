// The commands of the invoice list and its context menu.

#include "app/invoices/InvoicesViewController.h"

#include "app/invoices/InvoiceListModel.h"
#include "kit/DeleteQuestion.h"
#include "kit/ListTable.h"
#include "kit/Navigation.h"
#include "model/Store.h"
#include "settings/ui/EmailSheetController.h"

#include <QComboBox>
#include <QMenu>
#include <QSet>
#include <QTableView>
#include <QTimer>

namespace {

// The context menu's entries, in menu order.
enum MenuEntry { Open, Duplicate, Torg12, Email, Act, Export, Delete };

// The delete question names at most this many invoices; a longer selection ends in an ellipsis.
constexpr int kListedNumbers = 8;

} // namespace

// The entries must stay in the order of MenuEntry: updateMenu() picks the actions by those values,
// so an entry added or moved here has to be added or moved there too.
void InvoicesViewController::buildMenu() {
    m_menu = ListTable::contextMenu(
        m_table, this,
        {
            {QStringLiteral("Открыть"), [this] { openSelected(); }},
            {QStringLiteral("Дублировать"), [this] { duplicateSelected(); }},
            {QStringLiteral("Товарная накладная (ТОРГ-12)…"), [this] { torg12Selected(); }},
            {QStringLiteral("Отправить по почте…"), [this] { emailSelected(); }},
            {QStringLiteral("Акт сверки…"), [this] { showAct(); }},
            {QStringLiteral("Экспорт в XLS…"), [this] { exportXlsSelected(); }},
            {QStringLiteral("Удалить"), [this] { deleteSelected(); }},
        },
        [this] { updateMenu(); });
}

// Fits the entries to the number of selected rows. Opening and duplicating disappear for several
// rows, the commands for a single invoice are only greyed out, and exporting and deleting work on
// one or more.
void InvoicesViewController::updateMenu() {
    const qsizetype n = m_table->selectionModel()->selectedRows().size();
    const QList<QAction*> items = m_menu->actions();
    items[Open]->setVisible(n <= 1);
    items[Open]->setEnabled(n >= 1);
    items[Duplicate]->setVisible(n <= 1);
    items[Duplicate]->setEnabled(n == 1);
    for (MenuEntry single : {Torg12, Email, Act}) {
        items[single]->setEnabled(n == 1);
    }
    items[Export]->setEnabled(n >= 1);
    // From two rows on the title carries the count: three selected rows read «Экспорт в XLS (3)…».
    items[Export]->setText(n < 2 ? QStringLiteral("Экспорт в XLS…")
                                 : QStringLiteral("Экспорт в XLS (") + QString::number(n) +
                                       QStringLiteral(")…"));
    items[Delete]->setEnabled(n >= 1);
    items[Delete]->setText(n < 2 ? QStringLiteral("Удалить счёт")
                                 : QStringLiteral("Удалить счета (") + QString::number(n) + QLatin1Char(')'));
}

void InvoicesViewController::newInvoice() {
    m_navigation.newInvoice();
}

// With several rows selected, selectedRow() decides which one is opened: the current row if it is
// among them, else the topmost.
void InvoicesViewController::openSelected() {
    if (const std::optional<int> row = selectedRow()) {
        m_navigation.openEditor(rows()[*row].id, false);
    }
}

void InvoicesViewController::duplicateSelected() {
    const std::optional<int> row = selectedRow();
    if (!row) {
        return;
    }
    const std::optional<Invoice> copy = Store::shared()->duplicateInvoice(rows()[*row].id);
    // No copy means nothing to open, so the command ends quietly.
    if (copy) {
        m_navigation.openEditor(copy->id, false);
    }
}

void InvoicesViewController::torg12Selected() {
    if (const std::optional<int> row = selectedRow()) {
        m_navigation.openTorg12(rows()[*row].id, window());
    }
}

void InvoicesViewController::emailSelected() {
    if (const std::optional<int> row = selectedRow()) {
        // The row carries only what the list shows; the whole invoice comes from the store, and
        // nothing is sent when it is no longer there.
        if (const Invoice* invoice = Store::shared()->findInvoice(rows()[*row].id)) {
            EmailSheetController::present(*invoice, window());
        }
    }
}

// The act of the selected invoice's counterparty, else of the counterparty the filter shows.
void InvoicesViewController::showAct() {
    std::optional<QUuid> counterpartyId;
    if (const std::optional<int> row = selectedRow()) {
        // An invoice without a counterparty leaves this empty, so the filter below is asked just
        // as it is when no row is selected.
        counterpartyId = rows()[*row].counterpartyId;
    }
    const QVariant filtered = m_cpFilter->currentData();
    // The item for all counterparties holds a string instead of an id, so the type is checked
    // before the value is read. If neither source gives an id, the act is opened with none.
    if (!counterpartyId && filtered.metaType() == QMetaType::fromType<QUuid>()) {
        counterpartyId = filtered.value<QUuid>();
    }
    m_navigation.openAct(m_navigation.sheetWindow(this), counterpartyId);
}

void InvoicesViewController::exportXlsSelected() {
    QList<QUuid> ids;
    // selectedRows() is ascending, so the ids are passed on in the order the list shows them.
    for (const int row : selectedRows()) {
        ids.append(rows()[row].id);
    }
    m_navigation.exportXlsx(window(), ids, DocKind::Invoice);
}

void InvoicesViewController::deleteSelected() {
    // Copies, so that the question's texts and the ids deleted afterwards do not depend on the
    // store's array staying as it is while the question is open.
    QList<Invoice> doomed;
    for (const int row : selectedRows()) {
        if (const Invoice* invoice = Store::shared()->findInvoice(rows()[row].id)) {
            doomed.append(*invoice);
        }
    }
    if (doomed.isEmpty()) {
        return;
    }
    QString text;
    QString informativeText;
    if (doomed.size() == 1) {
        text = QStringLiteral("Удалить счёт ") + doomed.first().number + QLatin1Char('?');
    } else {
        text = QStringLiteral("Удалить счета (") + QString::number(doomed.size()) + QStringLiteral(")?");
        QStringList numbers;
        // With ten invoices selected, the first eight are named and " …" follows; with eight, all
        // are named and nothing follows.
        for (qsizetype i = 0; i < doomed.size() && i < kListedNumbers; ++i) {
            numbers.append(QStringLiteral("счёт ") + doomed[i].number);
        }
        informativeText = numbers.join(QStringLiteral(", ")) +
                          (doomed.size() > kListedNumbers ? QStringLiteral(" …") : QString());
    }
    // Up to here nothing has been changed, so declining leaves both the editors and the store as
    // they were.
    if (!DeleteQuestion::confirmed(window(), text, informativeText)) {
        return;
    }
    QSet<QUuid> ids;
    for (const Invoice& invoice : doomed) {
        ids.insert(invoice.id);
    }
    // An editor left open on a deleted invoice would edit nothing, or ask about changes that
    // cannot be kept: the deletion closes them first, without their question.
    for (const QUuid& id : ids) {
        m_navigation.closeEditorWithoutAsking(id);
    }
    Store::shared()->change([&](AppData& data) {
        // Deletion goes by id and in a single change, so shifted positions do not matter and the
        // list follows one change however many invoices go.
        data.invoices.removeIf([&](const Invoice& invoice) { return ids.contains(invoice.id); });
    });
}

void InvoicesViewController::showInvoice(const QUuid& invoiceId) {
    const int row = m_model->rowOf(invoiceId);
    // An invoice that the filters or the search hide has no row; the selection then stays as it
    // is.
    if (row < 0) {
        return;
    }
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
    // Scrolling waits for the event loop, and by then the list may have become shorter, so the row
    // is checked again.
    QTimer::singleShot(0, this, [this, row] {
        if (row < m_model->rowCount()) {
            m_table->scrollTo(m_model->index(row, 0));
        }
    });
}
