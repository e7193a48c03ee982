#pragma once

// JSON coding of the records, in the form of the data file: keys written in sorted order,
// strict records need every non-optional key, lenient ones take their defaults.

#include "model/AppData.h"
#include "model/JsonDocument.h"
#include "model/JsonValue.h"
#include "model/JsonWriter.h"

#include <QByteArray>

void encode(JsonWriter& out, const Organization& org);
void encode(JsonWriter& out, const Counterparty& cp);
void encode(JsonWriter& out, const Item& item);
void encode(JsonWriter& out, const InvoiceLine& line);
void encode(JsonWriter& out, const Payment& payment);
void encode(JsonWriter& out, const Expense& expense);
void encode(JsonWriter& out, const BankDay& day);
void encode(JsonWriter& out, const Torg12LineExtra& extra);
void encode(JsonWriter& out, const Torg12Data& torg);
void encode(JsonWriter& out, const Invoice& invoice);
void encode(JsonWriter& out, VatRate rate);
void encode(JsonWriter& out, InvoiceStatus status);
void encode(JsonWriter& out, Currency currency);

void decode(const JsonValue& v, Organization& out);
void decode(const JsonValue& v, Counterparty& out);
void decode(const JsonValue& v, Item& out);
void decode(const JsonValue& v, InvoiceLine& out);
void decode(const JsonValue& v, Payment& out);
void decode(const JsonValue& v, Expense& out);
void decode(const JsonValue& v, BankDay& out);
void decode(const JsonValue& v, Torg12LineExtra& out);
void decode(const JsonValue& v, Torg12Data& out);
void decode(const JsonValue& v, Invoice& out);
void decode(const JsonValue& v, VatRate& out);
void decode(const JsonValue& v, InvoiceStatus& out);
void decode(const JsonValue& v, Currency& out);

// Settings records. The e-mail password is written only by a writer that writes secrets.
void encode(JsonWriter& out, const OverlaySettings& overlay);
void encode(JsonWriter& out, const EmailSettings& email);
void encode(JsonWriter& out, const AutoBackupSettings& backup);
void encode(JsonWriter& out, const AppSettings& settings);
void encode(JsonWriter& out, ThemeMode mode);
void encode(JsonWriter& out, SmtpSecurity security);

void decode(const JsonValue& v, OverlaySettings& out);
void decode(const JsonValue& v, EmailSettings& out);
void decode(const JsonValue& v, AutoBackupSettings& out);
void decode(const JsonValue& v, AppSettings& out);
void decode(const JsonValue& v, ThemeMode& out);
void decode(const JsonValue& v, SmtpSecurity& out);

// Whether the e-mail password goes into the data file.
enum class PasswordInFile { Omit, Write };

// The whole data file. Encoding throws EncodeError (a number that is not finite); decoding throws
// DecodeError. `hadPasswordKey` tells whether the file still carried the legacy e-mail password.
QByteArray encodeAppData(const AppData& data, PasswordInFile password = PasswordInFile::Omit);
// The same, written into the memory of `buffer` (JsonWriter::writeInto).
QByteArray encodeAppData(const AppData& data, PasswordInFile password, QByteArray buffer);
AppData decodeAppData(const QByteArray& bytes, bool* hadPasswordKey = nullptr);
// The same of a document's text (readJsonText), parsed in place.
AppData decodeAppData(JsonDocument& text, bool* hadPasswordKey = nullptr);
