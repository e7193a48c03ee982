/*
 * Builds sample records in memory, with fixed texts and numbers; members that are not assigned
 * keep the defaults of their type. Each call makes a fresh record, so a caller may change what it
 * gets.
 */
#include "model/Samples.h"

namespace Samples {

Organization organization() {
    Organization org;
    org.name = QStringLiteral("ООО «Тест»");
    org.directorPost = QStringLiteral("Генеральный директор");
    org.directorName = QStringLiteral("Смирнов А. В.");
    org.inn = QStringLiteral("7712345678");
    org.kpp = QStringLiteral("770101001");
    org.ogrn = QStringLiteral("1157746000000");
    org.legalAddress = QStringLiteral("125009, г. Москва, ул. Тверская, д. 10, офис 205");
    org.phone = QStringLiteral("+7 495 123-45-67");
    org.email = QStringLiteral("info@test-org.ru");
    org.bankName = QStringLiteral("АО «Тест-Банк»");
    // These details belong together: the last three digits of corrAccount, 225, repeat those of
    // bik, so change them as a pair.
    org.bankAccount = QStringLiteral("40702810100000000123");
    org.bik = QStringLiteral("044525225");
    org.corrAccount = QStringLiteral("30101810400000000225");
    return org;
}

Counterparty counterparty() {
    Counterparty cp;
    cp.name = QStringLiteral("ООО «Ромашка»");
    cp.inn = QStringLiteral("7701234567");
    cp.kpp = QStringLiteral("770101001");
    cp.address = QStringLiteral("123001, г. Москва, ул. Тестовая, д. 1");
    return cp;
}

// The id is stored as given, so passing nullopt yields an invoice without a counterparty.
Invoice invoice(const std::optional<QUuid>& counterpartyId) {
    Invoice sample;
    sample.number = QStringLiteral("ОБРАЗЕЦ");
    sample.counterpartyId = counterpartyId;
    sample.vatRate = VatRate::None;
    sample.status = InvoiceStatus::Draft;
    // The lines come to 1 × 15000 and 2 × 3000, 21000 together, with no VAT to add.
    sample.lines = {
        makeInvoiceLine(QStringLiteral("Установка и настройка ПО"), QStringLiteral("шт"), 1, 15000),
        makeInvoiceLine(QStringLiteral("Техническая поддержка (месяц)"), QStringLiteral("мес"), 2, 3000)};
    return sample;
}

} // namespace Samples
