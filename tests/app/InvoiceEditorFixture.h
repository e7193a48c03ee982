#pragma once

// A launched application with one stored invoice and helpers to open and close its editor.

#include "LaunchedAppTest.h"
#include "app/invoices/InvoiceEditorViewController.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "model/Store.h"

class QLineEdit;

// Types the text key by key (any alphabet).
void typeText(QWidget* widget, const QString& text);
// Replaces the field's text as a user does: select all, then type (or erase).
void retype(QLineEdit* field, const QString& text);

class InvoiceEditorFixture : public LaunchedAppTest {
protected:
    void SetUp() override;

    // Appends an invoice numbered `number` with one line and returns its id.
    QUuid addInvoice(const QString& number, InvoiceStatus status = InvoiceStatus::Draft);
    InvoiceEditorWindowController* open(const QUuid& id, bool isNew = false);
    std::optional<Invoice> stored(const QUuid& id) const { return Store::shared()->invoice(id); }
    QUuid customerId;
    QUuid otherCustomerId;
};
