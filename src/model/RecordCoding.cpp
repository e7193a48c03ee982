#include "model/RecordCoding.h"

// Keys below are written in sorted (byte) order, so saves are stable and diffs stay small.

void encode(JsonWriter& out, VatRate rate) { out.value(toText(rate)); }
void encode(JsonWriter& out, InvoiceStatus status) { out.value(toText(status)); }
void encode(JsonWriter& out, Currency currency) { out.value(toText(currency)); }

void decode(const JsonValue& v, VatRate& out) {
    const QString text = v.toString();
    const auto rate = vatRateFromText(text);
    if (!rate) {
        v.fail(QStringLiteral("неизвестная ставка НДС «%1»").arg(text));
    }
    out = *rate;
}

void decode(const JsonValue& v, InvoiceStatus& out) {
    const QString text = v.toString();
    const auto status = invoiceStatusFromText(text);
    if (!status) {
        v.fail(QStringLiteral("неизвестный статус «%1»").arg(text));
    }
    out = *status;
}

void decode(const JsonValue& v, Currency& out) {
    // Any text but the tenge reads as roubles; a value that is not a text fails.
    out = v.toString() == toText(Currency::Kzt) ? Currency::Kzt : Currency::Rub;
}

void encode(JsonWriter& out, const Organization& org) {
    out.beginObject();
    out.field("actualAddress", org.actualAddress);
    out.field("bankAccount", org.bankAccount);
    out.field("bankName", org.bankName);
    out.field("bik", org.bik);
    out.field("corrAccount", org.corrAccount);
    out.field("defaultVatRate", org.defaultVatRate);
    out.field("directorName", org.directorName);
    out.field("directorPost", org.directorPost);
    out.field("email", org.email);
    out.field("id", org.id);
    out.field("inn", org.inn);
    out.field("kpp", org.kpp);
    out.field("legalAddress", org.legalAddress);
    out.field("logoFileName", org.logoFileName);
    out.field("name", org.name);
    out.field("ogrn", org.ogrn);
    out.field("okpo", org.okpo);
    out.field("phone", org.phone);
    out.endObject();
}

void decode(const JsonValue& v, Organization& out) {
    out = Organization();
    readLenient(v, "id", out.id);
    readLenient(v, "name", out.name);
    readLenient(v, "directorPost", out.directorPost);
    readLenient(v, "directorName", out.directorName);
    readLenient(v, "inn", out.inn);
    readLenient(v, "kpp", out.kpp);
    readLenient(v, "ogrn", out.ogrn);
    readLenient(v, "okpo", out.okpo);
    readLenient(v, "legalAddress", out.legalAddress);
    readLenient(v, "actualAddress", out.actualAddress);
    readLenient(v, "phone", out.phone);
    readLenient(v, "email", out.email);
    readLenient(v, "bankName", out.bankName);
    readLenient(v, "bankAccount", out.bankAccount);
    readLenient(v, "bik", out.bik);
    readLenient(v, "corrAccount", out.corrAccount);
    readOptional(v, "logoFileName", out.logoFileName);
    readLenient(v, "defaultVatRate", out.defaultVatRate);
}

void encode(JsonWriter& out, const Counterparty& cp) {
    out.beginObject();
    out.field("accountComment", cp.accountComment);
    out.field("address", cp.address);
    out.field("bankAccount", cp.bankAccount);
    out.field("bankName", cp.bankName);
    out.field("bik", cp.bik);
    out.field("comment", cp.comment);
    out.field("corrAccount", cp.corrAccount);
    out.field("email", cp.email);
    out.field("id", cp.id);
    out.field("inn", cp.inn);
    out.field("kpp", cp.kpp);
    out.field("name", cp.name);
    out.field("notClient", cp.notClient);
    out.field("ogrn", cp.ogrn);
    out.field("okpo", cp.okpo);
    out.field("phone", cp.phone);
    out.endObject();
}

void decode(const JsonValue& v, Counterparty& out) {
    readRequired(v, "id", out.id);
    readRequired(v, "name", out.name);
    readRequired(v, "inn", out.inn);
    readRequired(v, "kpp", out.kpp);
    readRequired(v, "address", out.address);
    readRequired(v, "phone", out.phone);
    readRequired(v, "email", out.email);
    readOptional(v, "ogrn", out.ogrn);
    readOptional(v, "okpo", out.okpo);
    readOptional(v, "comment", out.comment);
    readOptional(v, "bankName", out.bankName);
    readOptional(v, "bankAccount", out.bankAccount);
    readOptional(v, "bik", out.bik);
    readOptional(v, "corrAccount", out.corrAccount);
    readOptional(v, "accountComment", out.accountComment);
    readOptional(v, "notClient", out.notClient);
}

void encode(JsonWriter& out, const Item& item) {
    out.beginObject();
    out.field("id", item.id);
    out.field("name", item.name);
    out.field("photo", item.photo);
    out.field("price", item.price);
    out.field("unit", item.unit);
    out.endObject();
}

void decode(const JsonValue& v, Item& out) {
    readRequired(v, "id", out.id);
    readRequired(v, "name", out.name);
    readRequired(v, "unit", out.unit);
    readRequired(v, "price", out.price);
    readOptional(v, "photo", out.photo);
}

void encode(JsonWriter& out, const InvoiceLine& line) {
    out.beginObject();
    out.field("id", line.id);
    out.field("name", line.name);
    out.field("price", line.price);
    out.field("qty", line.qty);
    out.field("unit", line.unit);
    out.endObject();
}

void decode(const JsonValue& v, InvoiceLine& out) {
    readRequired(v, "id", out.id);
    readRequired(v, "name", out.name);
    readRequired(v, "unit", out.unit);
    readRequired(v, "qty", out.qty);
    readRequired(v, "price", out.price);
}

void encode(JsonWriter& out, const Payment& payment) {
    out.beginObject();
    out.field("amount", payment.amount);
    out.field("date", payment.date);
    out.field("id", payment.id);
    out.field("note", payment.note);
    out.field("orderDate", payment.orderDate);
    out.field("orderNumber", payment.orderNumber);
    out.field("payerName", payment.payerName);
    out.field("purpose", payment.purpose);
    out.endObject();
}

void decode(const JsonValue& v, Payment& out) {
    readRequired(v, "id", out.id);
    readRequired(v, "amount", out.amount);
    readRequired(v, "date", out.date);
    readRequired(v, "orderNumber", out.orderNumber);
    readOptional(v, "orderDate", out.orderDate);
    readRequired(v, "note", out.note);
    readOptional(v, "purpose", out.purpose);
    readOptional(v, "payerName", out.payerName);
}

void encode(JsonWriter& out, const Expense& expense) {
    out.beginObject();
    out.field("amount", expense.amount);
    out.field("category", expense.category);
    out.field("counterpartyId", expense.counterpartyId);
    out.field("date", expense.date);
    out.field("id", expense.id);
    out.field("note", expense.note);
    out.field("orderNumber", expense.orderNumber);
    out.field("payeeInn", expense.payeeInn);
    out.field("payeeName", expense.payeeName);
    out.field("purpose", expense.purpose);
    out.endObject();
}

void decode(const JsonValue& v, Expense& out) {
    readRequired(v, "id", out.id);
    readRequired(v, "date", out.date);
    readRequired(v, "orderNumber", out.orderNumber);
    readRequired(v, "payeeName", out.payeeName);
    readRequired(v, "payeeInn", out.payeeInn);
    readRequired(v, "amount", out.amount);
    readRequired(v, "category", out.category);
    readRequired(v, "purpose", out.purpose);
    readOptional(v, "counterpartyId", out.counterpartyId);
    readRequired(v, "note", out.note);
}

void encode(JsonWriter& out, const BankDay& day) {
    out.beginObject();
    out.field("date", day.date);
    out.field("end", day.end);
    out.field("expense", day.expense);
    out.field("income", day.income);
    out.field("start", day.start);
    out.endObject();
}

void decode(const JsonValue& v, BankDay& out) {
    readRequired(v, "date", out.date);
    readRequired(v, "start", out.start);
    readRequired(v, "income", out.income);
    readRequired(v, "expense", out.expense);
    readRequired(v, "end", out.end);
}

void encode(JsonWriter& out, const Torg12LineExtra& extra) {
    out.beginObject();
    out.field("country", extra.country);
    out.field("gross", extra.gross);
    out.field("gtd", extra.gtd);
    out.field("netto", extra.netto);
    out.field("okoiCode", extra.okoiCode);
    out.field("packaging", extra.packaging);
    out.field("places", extra.places);
    out.field("productCode", extra.productCode);
    out.field("qtyInPlace", extra.qtyInPlace);
    out.endObject();
}

void decode(const JsonValue& v, Torg12LineExtra& out) {
    out = Torg12LineExtra();
    readLenient(v, "productCode", out.productCode);
    readLenient(v, "okoiCode", out.okoiCode);
    readLenient(v, "packaging", out.packaging);
    readLenient(v, "qtyInPlace", out.qtyInPlace);
    readLenient(v, "places", out.places);
    readLenient(v, "gross", out.gross);
    readLenient(v, "netto", out.netto);
    readLenient(v, "country", out.country);
    readLenient(v, "gtd", out.gtd);
}

void encode(JsonWriter& out, const Torg12Data& torg) {
    out.beginObject();
    out.field("appendix", torg.appendix);
    out.field("basis", torg.basis);
    out.field("date", torg.date);
    out.field("lineExtras", torg.lineExtras);
    out.field("number", torg.number);
    out.field("okdp", torg.okdp);
    out.field("operationKind", torg.operationKind);
    out.field("place", torg.place);
    out.field("proxyDate", torg.proxyDate);
    out.field("proxyIssuedTo", torg.proxyIssuedTo);
    out.field("proxyNumber", torg.proxyNumber);
    out.field("releaseTo", torg.releaseTo);
    out.field("transport", torg.transport);
    out.field("transportDate", torg.transportDate);
    out.field("transportNumber", torg.transportNumber);
    out.endObject();
}

void decode(const JsonValue& v, Torg12Data& out) {
    out = Torg12Data();
    readLenient(v, "number", out.number);
    readOptional(v, "date", out.date);
    readLenient(v, "place", out.place);
    readLenient(v, "basis", out.basis);
    readLenient(v, "releaseTo", out.releaseTo);
    readLenient(v, "proxyDate", out.proxyDate);
    readLenient(v, "proxyNumber", out.proxyNumber);
    readLenient(v, "proxyIssuedTo", out.proxyIssuedTo);
    readLenient(v, "transport", out.transport);
    readLenient(v, "operationKind", out.operationKind);
    readLenient(v, "okdp", out.okdp);
    readLenient(v, "transportNumber", out.transportNumber);
    readLenient(v, "transportDate", out.transportDate);
    readLenient(v, "appendix", out.appendix);
    readLenient(v, "lineExtras", out.lineExtras);
}

void encode(JsonWriter& out, const Invoice& invoice) {
    out.beginObject();
    out.field("applySignatureOverride", invoice.applySignatureOverride);
    out.field("applyStampOverride", invoice.applyStampOverride);
    out.field("comment", invoice.comment);
    out.field("counterpartyId", invoice.counterpartyId);
    out.field("date", invoice.date);
    out.field("finePrint", invoice.finePrint);
    out.field("id", invoice.id);
    out.field("lines", invoice.lines);
    out.field("note", invoice.note);
    out.field("number", invoice.number);
    out.field("organizationId", invoice.organizationId);
    out.field("paidOrderDate", invoice.paidOrderDate);
    out.field("paidOrderNumber", invoice.paidOrderNumber);
    out.field("paymentTermsDays", invoice.paymentTermsDays);
    out.field("payments", invoice.payments);
    out.field("status", invoice.status);
    out.field("torg12", invoice.torg12);
    out.field("validDays", invoice.validDays);
    out.field("vatRate", invoice.vatRate);
    out.endObject();
}

void decode(const JsonValue& v, Invoice& out) {
    readRequired(v, "id", out.id);
    readRequired(v, "number", out.number);
    readRequired(v, "date", out.date);
    readOptional(v, "organizationId", out.organizationId);
    readOptional(v, "counterpartyId", out.counterpartyId);
    readRequired(v, "note", out.note);
    readOptional(v, "comment", out.comment);
    readRequired(v, "lines", out.lines);
    readRequired(v, "vatRate", out.vatRate);
    readOptional(v, "paymentTermsDays", out.paymentTermsDays);
    readOptional(v, "validDays", out.validDays);
    readRequired(v, "status", out.status);
    readOptional(v, "payments", out.payments);
    readOptional(v, "paidOrderNumber", out.paidOrderNumber);
    readOptional(v, "paidOrderDate", out.paidOrderDate);
    readOptional(v, "applyStampOverride", out.applyStampOverride);
    readOptional(v, "applySignatureOverride", out.applySignatureOverride);
    readOptional(v, "finePrint", out.finePrint);
    readOptional(v, "torg12", out.torg12);
}
