/*
 * Simulates typing into Qt widgets and fills the launched application's store with two customers
 * and one item for the editor tests. The base SetUp and launch come before the store is filled.
 * SetUp leaves the customers' ids in members, and addInvoice links its invoices to the first, so
 * it must run after SetUp.
 */
#include "InvoiceEditorFixture.h"

#include <QLineEdit>
#include <QTest>

void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // The character travels as the event's text under Key_unknown, so letters such as Cyrillic
        // ones need no key code.
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    // Typing an empty text would send no event and leave the selection standing, so it is erased
    // with Backspace.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        typeText(field, text);
    }
}

void InvoiceEditorFixture::SetUp() {
    LaunchedAppTest::SetUp();
    launch();
    Store::shared()->change([&](AppData& data) {
        Counterparty customer;
        customer.name = QStringLiteral("ООО Ромашка");
        customer.inn = QStringLiteral("7701234567");
        customerId = customer.id;
        Counterparty other;
        other.name = QStringLiteral("ИП Сидоров");
        otherCustomerId = other.id;
        data.counterparties = {customer, other};
        Item item;
        item.name = QStringLiteral("Пакет 105х190");
        item.unit = QStringLiteral("уп");
        item.price = 12.5;
        data.items = {item};
    });
}

QUuid InvoiceEditorFixture::addInvoice(const QString& number, InvoiceStatus status) {
    Invoice invoice;
    invoice.number = number;
    invoice.status = status;
    invoice.counterpartyId = customerId;
    invoice.lines = {makeInvoiceLine(QStringLiteral("Пакет"), QStringLiteral("шт"), 2, 50)};
    Store::shared()->change([&](AppData& data) { data.invoices.append(invoice); });
    return invoice.id;
}

InvoiceEditorWindowController* InvoiceEditorFixture::open(const QUuid& id, bool isNew) {
    delegate->openEditor(id, isNew);
    return delegate->editorWindow(id);
}
