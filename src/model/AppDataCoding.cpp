#include "model/RecordCoding.h"

QByteArray encodeAppData(const AppData& data, PasswordInFile password) {
    JsonWriter out;
    out.beginObject();
    out.field("bankDays", data.bankDays);
    out.field("counterparties", data.counterparties);
    out.field("defaultOrganizationId", data.defaultOrganizationId);
    out.field("expenses", data.expenses);
    out.field("invoices", data.invoices);
    out.field("items", data.items);
    // The legacy key always carries the current default organisation.
    out.field("organization", data.organizationFor(std::nullopt));
    out.field("organizations", data.organizations);
    out.field("partialPaidMigrationDone", data.partialPaidMigrationDone);
    out.field("paymentsMigrationDone", data.paymentsMigrationDone);
    out.key("settings");
    encode(out, data.settings, password);
    out.field("vatMigrationDone", data.vatMigrationDone);
    out.endObject();
    return out.bytes();
}

AppData decodeAppData(const QByteArray& bytes, bool* hadPasswordKey) {
    const auto document = parseJson(bytes);
    const JsonValue root(*document, QString());
    root.requireObject();

    AppData data;
    readLenient(root, "organization", data.organization);
    readLenient(root, "organizations", data.organizations);
    readOptional(root, "defaultOrganizationId", data.defaultOrganizationId);
    readLenient(root, "counterparties", data.counterparties);
    readLenient(root, "items", data.items);
    readLenient(root, "invoices", data.invoices);
    readOptional(root, "expenses", data.expenses);
    readOptional(root, "bankDays", data.bankDays);
    readLenient(root, "settings", data.settings);
    readLenient(root, "paymentsMigrationDone", data.paymentsMigrationDone);
    readLenient(root, "vatMigrationDone", data.vatMigrationDone);
    readLenient(root, "partialPaidMigrationDone", data.partialPaidMigrationDone);

    if (data.organizations.isEmpty() && !data.organization.name.isEmpty()) {
        data.organizations.append(data.organization);
    }
    if (!data.defaultOrganizationId && !data.organizations.isEmpty()) {
        data.defaultOrganizationId = data.organizations.first().id;
    }
    if (hadPasswordKey) {
        const auto settings = root.member("settings");
        const auto email = settings ? settings->member("email") : std::nullopt;
        *hadPasswordKey = email && email->member("password").has_value();
    }
    return data;
}
