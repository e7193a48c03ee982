/*
 * Turns the records of the data model into JSON and back, with an encode and a decode overload for
 * each type. For a record the two overloads hand the same constexpr field table to writeRecord and
 * readRecord, so a key cannot be written under one name and read under another. Enums travel as
 * their text. How strictly a record is read is chosen in its decode overload, not in its table, so
 * a record nested in another keeps its own choice.
 */
#include "model/RecordCoding.h"

#include "model/JsonFields.h"

// The file holds the text from toText(), not the enumerator's number, so reordering the
// enumerators leaves old files readable. A changed text does not, unless vatRateFromText() still
// knows the former one.
void encode(JsonWriter& out, VatRate rate) {
    out.value(toText(rate));
}
void encode(JsonWriter& out, InvoiceStatus status) {
    out.value(toText(status));
}
void encode(JsonWriter& out, Currency currency) {
    out.value(toText(currency));
}

void decode(const JsonValue& v, VatRate& out) {
    const QString text = v.toString();
    const auto rate = vatRateFromText(text);
    // fail() has to leave the function by throwing, since the optional is dereferenced right after
    // this block.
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
    // Reached only with a recognised status, so a failed decode leaves `out` as it was.
    out = *status;
}

// Unlike an unknown VAT rate or status, an unknown currency is no error: `out` is assigned either
// way, and a later encode writes the rouble text in place of the one that was read.
void decode(const JsonValue& v, Currency& out) {
    // Any text but the tenge reads as roubles; a value that is not a text fails.
    out = v.toString() == toText(Currency::Kzt) ? Currency::Kzt : Currency::Rub;
}

namespace {

// Keys in sorted (byte) order, the order they are written in, so saves are stable and diffs stay small.

constexpr std::array kOrganizationFields{
    jsonField<&Organization::actualAddress>("actualAddress"),
    jsonField<&Organization::bankAccount>("bankAccount"),
    jsonField<&Organization::bankName>("bankName"),
    jsonField<&Organization::bik>("bik"),
    jsonField<&Organization::corrAccount>("corrAccount"),
    jsonField<&Organization::defaultVatRate>("defaultVatRate"),
    jsonField<&Organization::directorName>("directorName"),
    jsonField<&Organization::directorPost>("directorPost"),
    jsonField<&Organization::email>("email"),
    jsonField<&Organization::id>("id"),
    jsonField<&Organization::inn>("inn"),
    jsonField<&Organization::kpp>("kpp"),
    jsonField<&Organization::legalAddress>("legalAddress"),
    jsonField<&Organization::logoFileName>("logoFileName"),
    jsonField<&Organization::name>("name"),
    jsonField<&Organization::ogrn>("ogrn"),
    jsonField<&Organization::okpo>("okpo"),
    jsonField<&Organization::phone>("phone"),
};
// A new field needs one row at its sorted place; the array takes its length from the rows. The
// table is constexpr so that a row out of order stops the build here rather than changing the
// saved files.
static_assert(keysAscending(kOrganizationFields));

// Counterparty is read strictly, so a new row for a member that is not optional makes decode
// refuse files written before the row existed.
constexpr std::array kCounterpartyFields{
    jsonField<&Counterparty::accountComment>("accountComment"),
    jsonField<&Counterparty::address>("address"),
    jsonField<&Counterparty::bankAccount>("bankAccount"),
    jsonField<&Counterparty::bankName>("bankName"),
    jsonField<&Counterparty::bik>("bik"),
    jsonField<&Counterparty::comment>("comment"),
    jsonField<&Counterparty::corrAccount>("corrAccount"),
    jsonField<&Counterparty::email>("email"),
    jsonField<&Counterparty::id>("id"),
    jsonField<&Counterparty::inn>("inn"),
    jsonField<&Counterparty::kpp>("kpp"),
    jsonField<&Counterparty::name>("name"),
    jsonField<&Counterparty::notClient>("notClient"),
    jsonField<&Counterparty::ogrn>("ogrn"),
    jsonField<&Counterparty::okpo>("okpo"),
    jsonField<&Counterparty::phone>("phone"),
};
static_assert(keysAscending(kCounterpartyFields));

// The strings are the names in the file, the member pointers matter only to the compiler. Renaming
// a member keeps old files readable; renaming a key does not.
constexpr std::array kItemFields{
    jsonField<&Item::id>("id"),       jsonField<&Item::name>("name"), jsonField<&Item::photo>("photo"),
    jsonField<&Item::price>("price"), jsonField<&Item::unit>("unit"),
};
static_assert(keysAscending(kItemFields));

constexpr std::array kInvoiceLineFields{
    jsonField<&InvoiceLine::id>("id"),       jsonField<&InvoiceLine::name>("name"),
    jsonField<&InvoiceLine::price>("price"), jsonField<&InvoiceLine::qty>("qty"),
    jsonField<&InvoiceLine::unit>("unit"),
};
static_assert(keysAscending(kInvoiceLineFields));

constexpr std::array kPaymentFields{
    jsonField<&Payment::amount>("amount"),
    jsonField<&Payment::date>("date"),
    jsonField<&Payment::id>("id"),
    jsonField<&Payment::note>("note"),
    jsonField<&Payment::orderDate>("orderDate"),
    jsonField<&Payment::orderNumber>("orderNumber"),
    jsonField<&Payment::payerName>("payerName"),
    jsonField<&Payment::purpose>("purpose"),
};
static_assert(keysAscending(kPaymentFields));

constexpr std::array kExpenseFields{
    jsonField<&Expense::amount>("amount"),
    jsonField<&Expense::category>("category"),
    jsonField<&Expense::counterpartyId>("counterpartyId"),
    jsonField<&Expense::date>("date"),
    jsonField<&Expense::id>("id"),
    jsonField<&Expense::note>("note"),
    jsonField<&Expense::orderNumber>("orderNumber"),
    jsonField<&Expense::payeeInn>("payeeInn"),
    jsonField<&Expense::payeeName>("payeeName"),
    jsonField<&Expense::purpose>("purpose"),
};
static_assert(keysAscending(kExpenseFields));

// The rows follow the alphabet, not the course of the day: "end" comes before "expense" because n
// is less than x, and "start" comes last.
constexpr std::array kBankDayFields{
    jsonField<&BankDay::date>("date"),       jsonField<&BankDay::end>("end"),
    jsonField<&BankDay::expense>("expense"), jsonField<&BankDay::income>("income"),
    jsonField<&BankDay::start>("start"),
};
static_assert(keysAscending(kBankDayFields));

// This record is read leniently, so a row can be added without shutting out older files: where the
// key is missing, the member keeps its default.
constexpr std::array kTorg12LineExtraFields{
    jsonField<&Torg12LineExtra::country>("country"),
    jsonField<&Torg12LineExtra::gross>("gross"),
    jsonField<&Torg12LineExtra::gtd>("gtd"),
    jsonField<&Torg12LineExtra::netto>("netto"),
    jsonField<&Torg12LineExtra::okoiCode>("okoiCode"),
    jsonField<&Torg12LineExtra::packaging>("packaging"),
    jsonField<&Torg12LineExtra::places>("places"),
    jsonField<&Torg12LineExtra::productCode>("productCode"),
    jsonField<&Torg12LineExtra::qtyInPlace>("qtyInPlace"),
};
static_assert(keysAscending(kTorg12LineExtraFields));

constexpr std::array kTorg12DataFields{
    jsonField<&Torg12Data::appendix>("appendix"),
    jsonField<&Torg12Data::basis>("basis"),
    jsonField<&Torg12Data::date>("date"),
    jsonField<&Torg12Data::lineExtras>("lineExtras"),
    jsonField<&Torg12Data::number>("number"),
    jsonField<&Torg12Data::okdp>("okdp"),
    jsonField<&Torg12Data::operationKind>("operationKind"),
    jsonField<&Torg12Data::place>("place"),
    jsonField<&Torg12Data::proxyDate>("proxyDate"),
    jsonField<&Torg12Data::proxyIssuedTo>("proxyIssuedTo"),
    jsonField<&Torg12Data::proxyNumber>("proxyNumber"),
    jsonField<&Torg12Data::releaseTo>("releaseTo"),
    jsonField<&Torg12Data::transport>("transport"),
    jsonField<&Torg12Data::transportDate>("transportDate"),
    jsonField<&Torg12Data::transportNumber>("transportNumber"),
};
// A key that begins another one comes first: "transport", then "transportDate", then
// "transportNumber", as D is less than N.
static_assert(keysAscending(kTorg12DataFields));

constexpr std::array kInvoiceFields{
    jsonField<&Invoice::applySignatureOverride>("applySignatureOverride"),
    jsonField<&Invoice::applyStampOverride>("applyStampOverride"),
    jsonField<&Invoice::comment>("comment"),
    jsonField<&Invoice::counterpartyId>("counterpartyId"),
    jsonField<&Invoice::date>("date"),
    jsonField<&Invoice::finePrint>("finePrint"),
    jsonField<&Invoice::id>("id"),
    jsonField<&Invoice::lines>("lines"),
    jsonField<&Invoice::note>("note"),
    jsonField<&Invoice::number>("number"),
    jsonField<&Invoice::organizationId>("organizationId"),
    jsonField<&Invoice::paidOrderDate>("paidOrderDate"),
    jsonField<&Invoice::paidOrderNumber>("paidOrderNumber"),
    jsonField<&Invoice::paymentTermsDays>("paymentTermsDays"),
    jsonField<&Invoice::payments>("payments"),
    jsonField<&Invoice::status>("status"),
    jsonField<&Invoice::torg12>("torg12"),
    jsonField<&Invoice::validDays>("validDays"),
    jsonField<&Invoice::vatRate>("vatRate"),
};
// Order goes by byte, so capitals come before small letters. "paymentTermsDays" and "payments"
// agree up to "payment"; then T (0x54) is less than s (0x73), so "paymentTermsDays" goes first.
// Sorting without regard to case would swap them and fail here.
static_assert(keysAscending(kInvoiceFields));

} // namespace

void encode(JsonWriter& out, const Organization& record) {
    writeRecord(out, record, kOrganizationFields);
}

// A missing key is no error here: an object without "logoFileName" still gives an organisation,
// with that member at its default.
void decode(const JsonValue& v, Organization& out) {
    readRecord(v, out, kOrganizationFields, Reading::Lenient);
}

void encode(JsonWriter& out, const Counterparty& record) {
    writeRecord(out, record, kCounterpartyFields);
}

// A missing required key fails the decoding. Under Lenient the record would come in with defaults,
// and the next save would write them out like entered data.
void decode(const JsonValue& v, Counterparty& out) {
    readRecord(v, out, kCounterpartyFields, Reading::Strict);
}

void encode(JsonWriter& out, const Item& record) {
    writeRecord(out, record, kItemFields);
}

void decode(const JsonValue& v, Item& out) {
    readRecord(v, out, kItemFields, Reading::Strict);
}

void encode(JsonWriter& out, const InvoiceLine& record) {
    writeRecord(out, record, kInvoiceLineFields);
}

void decode(const JsonValue& v, InvoiceLine& out) {
    readRecord(v, out, kInvoiceLineFields, Reading::Strict);
}

void encode(JsonWriter& out, const Payment& record) {
    writeRecord(out, record, kPaymentFields);
}

void decode(const JsonValue& v, Payment& out) {
    readRecord(v, out, kPaymentFields, Reading::Strict);
}

void encode(JsonWriter& out, const Expense& record) {
    writeRecord(out, record, kExpenseFields);
}

void decode(const JsonValue& v, Expense& out) {
    readRecord(v, out, kExpenseFields, Reading::Strict);
}

void encode(JsonWriter& out, const BankDay& record) {
    writeRecord(out, record, kBankDayFields);
}

void decode(const JsonValue& v, BankDay& out) {
    readRecord(v, out, kBankDayFields, Reading::Strict);
}

void encode(JsonWriter& out, const Torg12LineExtra& record) {
    writeRecord(out, record, kTorg12LineExtraFields);
}

// Lenient even though the invoice that holds these extras is strict, so an incomplete extra does
// not make the invoice unreadable.
void decode(const JsonValue& v, Torg12LineExtra& out) {
    readRecord(v, out, kTorg12LineExtraFields, Reading::Lenient);
}

void encode(JsonWriter& out, const Torg12Data& record) {
    writeRecord(out, record, kTorg12DataFields);
}

void decode(const JsonValue& v, Torg12Data& out) {
    readRecord(v, out, kTorg12DataFields, Reading::Lenient);
}

// The lines, payments and torg12 data are written by their own overloads, so a change to one of
// those tables changes the JSON of the invoice too.
void encode(JsonWriter& out, const Invoice& record) {
    writeRecord(out, record, kInvoiceFields);
}

// Strict covers the invoice's own keys. InvoiceLine and Payment are strict as well, so one payment
// without a required key fails the whole invoice, while gaps inside torg12 are filled with
// defaults.
void decode(const JsonValue& v, Invoice& out) {
    readRecord(v, out, kInvoiceFields, Reading::Strict);
}
