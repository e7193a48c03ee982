#pragma once

// What screens and sheets ask of the application around them: other windows, other sections of the
// main window, the sheets of other folders. The shell implements it and hands it to what it makes.

#include "documents/DocXlsx.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

class QWidget;

class Navigation {
public:
    virtual ~Navigation() = default;

    // Brings the invoice's open editor to the front (its isNew stays as it was), else opens one.
    virtual void openEditor(const QUuid& invoiceID, bool isNew) = 0;
    // A new draft invoice in a new editor.
    virtual void newInvoice() = 0;
    // The window of the invoice's open editor; null when none is open.
    virtual QWidget* editorWindow(const QUuid& invoiceID) const = 0;
    // Closes the invoice's editor, when one is open, without its question.
    virtual void closeEditorWithoutAsking(const QUuid& invoiceID) = 0;
    // Closes every editor without any question; nothing is reverted or removed.
    virtual void closeAllEditors() = 0;
    virtual void openSettings() = 0;

    // Shows "Счета" filtered to that counterparty.
    virtual void showInvoices(const QUuid& counterpartyId) = 0;
    // Shows "Счета" and selects that invoice when the list's filters show it.
    virtual void showInvoiceInList(const QUuid& invoiceId) = 0;
    // Shows the waybill list, refreshed even when it was showing already.
    virtual void showWaybills() = 0;

    // The window for a sheet asked for from `screen`: its own window while shown, else the main
    // window while shown; null otherwise, as a sheet over a hidden window would stay hidden.
    virtual QWidget* sheetWindow(QWidget* screen) const = 0;
    // The act sheet over `over` (a free window when null).
    virtual void openAct(QWidget* over, const std::optional<QUuid>& counterpartyId = std::nullopt,
                         const std::optional<QDateTime>& from = std::nullopt,
                         const std::optional<QDateTime>& to = std::nullopt) = 0;
    // The invoice's TORG-12 sheet over `over` (a free window when null).
    virtual void openTorg12(const QUuid& invoiceId, QWidget* over) = 0;
    // The invoices, or their TORG-12 notes, saved as a workbook chosen in a save panel; an invoice
    // no longer stored is passed over.
    virtual void exportXlsx(QWidget* parent, const QList<QUuid>& invoiceIds, DocKind kind) = 0;
};
