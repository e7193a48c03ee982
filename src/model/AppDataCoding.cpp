/*
 * Turns the whole database into JSON and back through one table of fields, so both directions
 * share the same keys. Decoding fills a fresh AppData leniently, then derives the organisation
 * list and the default id where the file has none.
 */
#include "model/RecordCoding.h"

#include "model/JsonFields.h"

namespace {

// The legacy key always carries the current default organisation.
constexpr JsonField<AppData> organizationField() {
    // Only the write side is replaced: reading still fills the legacy field, which decodeAppData
    // needs to build a list from an old file.
    JsonField<AppData> field = jsonField<&AppData::organization>("organization");
    field.write = [](JsonWriter& out, std::string_view key, const AppData& data) {
        out.key(key);
        out.write(data.organizationFor(std::nullopt));
    };
    return field;
}

// Keys in sorted (byte) order.
constexpr std::array kAppDataFields{
    jsonField<&AppData::bankDays>("bankDays"),
    jsonField<&AppData::counterparties>("counterparties"),
    jsonField<&AppData::defaultOrganizationId>("defaultOrganizationId"),
    jsonField<&AppData::expenses>("expenses"),
    jsonField<&AppData::invoices>("invoices"),
    jsonField<&AppData::items>("items"),
    organizationField(),
    jsonField<&AppData::organizations>("organizations"),
    jsonField<&AppData::partialPaidMigrationDone>("partialPaidMigrationDone"),
    jsonField<&AppData::paymentsMigrationDone>("paymentsMigrationDone"),
    jsonField<&AppData::settings>("settings"),
    jsonField<&AppData::vatMigrationDone>("vatMigrationDone"),
};
// A key added out of order stops the build.
static_assert(keysAscending(kAppDataFields));

} // namespace

QByteArray encodeAppData(const AppData& data, PasswordInFile password) {
    return encodeAppData(data, password, QByteArray());
}

QByteArray encodeAppData(const AppData& data, PasswordInFile password, QByteArray buffer) {
    JsonWriter out;
    if (buffer.capacity() > 0) {
        out.writeInto(std::move(buffer));
    }
    // Must come before writeRecord, which produces the output.
    out.setWritesSecrets(password == PasswordInFile::Write);
    writeRecord(out, data, kAppDataFields);
    return out.bytes();
}

AppData decodeAppData(const QByteArray& bytes, bool* hadPasswordKey) {
    return decodeAppData(*jsonText(bytes), hadPasswordKey);
}

AppData decodeAppData(JsonDocument& text, bool* hadPasswordKey) {
    text.parse();
    JsonTexts texts;
    const JsonValue root(text, QString(), &texts);
    AppData data;
    readRecord(root, data, kAppDataFields, Reading::Lenient);

    // The order matters: a file with only a named legacy organisation first gets a list of one,
    // and the next step then takes its id as the default. An unnamed one leaves the list empty.
    if (data.organizations.isEmpty() && !data.organization.name.isEmpty()) {
        data.organizations.append(data.organization);
    }
    if (!data.defaultOrganizationId && !data.organizations.isEmpty()) {
        data.defaultOrganizationId = data.organizations.first().id;
    }
    // Reports that the key is present, whatever its value; missing settings or email give false.
    if (hadPasswordKey) {
        const auto settings = root.member("settings");
        const auto email = settings ? settings->member("email") : std::nullopt;
        *hadPasswordKey = email && email->member("password").has_value();
    }
    return data;
}
