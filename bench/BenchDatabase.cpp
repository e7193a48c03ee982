/*
 * Builds a repeatable in-memory database and sets the environment of a benchmark process.
 * benchDatabase seeds one generator with 42 and hands it by reference to counterparty for all
 * parties first, then to invoice, so the order of the draws is part of the result: an extra draw
 * anywhere shifts every random value after it. The counterparties must be complete before the
 * first invoice, which takes its party's id from that list. Line ids come from QUuid::createUuid
 * and do not follow the seed.
 */
#include "BenchDatabase.h"

#include <QRandomGenerator>
#include <QUuid>

namespace {

constexpr int kCounterparties = 500;

const QStringList kGoods{
    QStringLiteral("Пакет полиэтиленовый 105х190 мм, 1000 шт."),
    QStringLiteral("Монтаж системы видеонаблюдения на объекте заказчика"),
    QStringLiteral("Доска обрезная 50×150×6000, сорт 1"),
    QStringLiteral("Техническое обслуживание кондиционера (ежемесячное)"),
    QStringLiteral("Бумага офисная А4, 80 г/м², 500 листов"),
    QStringLiteral("Доставка груза по г. Москве"),
};

Counterparty counterparty(int i, QRandomGenerator& random) {
    Counterparty cp;
    cp.name = QStringLiteral("ООО «Торговый дом Северо-Запад %1»").arg(i);
    // The sum stays within 7700000000 … 7799999998, so the text has ten digits for every draw.
    cp.inn = QString::number(7700000000LL + random.bounded(99999999));
    cp.kpp = QStringLiteral("770101001");
    cp.address =
        QStringLiteral("119021, г. Москва, ул. Льва Толстого, д. %1, офис %2").arg(i % 90 + 1).arg(i);
    cp.phone = QStringLiteral("+7 (495) 123-45-%1").arg(i % 100, 2, 10, QChar(u'0'));
    cp.email = QStringLiteral("buh%1@example.ru").arg(i);
    cp.bankName = QStringLiteral("ПАО Сбербанк");
    // Fifteen fixed digits and the index padded to five make a 20-digit account: i = 42 ends in
    // 00042.
    cp.bankAccount = QStringLiteral("407028100380000%1").arg(i, 5, 10, QChar(u'0'));
    return cp;
}

// `parties` must not be empty, since its size is the divisor that picks the party.
Invoice invoice(int i, int lines, const QList<Counterparty>& parties, QRandomGenerator& random) {
    Invoice inv;
    inv.number = QStringLiteral("А-%1").arg(i + 1);
    inv.date = QDateTime::fromSecsSinceEpoch(1'600'000'000 + i * 3600LL, Qt::UTC);
    inv.counterpartyId = parties[i % parties.size()].id;
    inv.note = QStringLiteral("Договор поставки № %1 от 01.02.2024").arg(i % 300);
    inv.vatRate = VatRate::Inside20;
    inv.status = InvoiceStatus::Paid;
    for (int line = 0; line < lines; ++line) {
        // Braces evaluate left to right, so the quantity (1 … 49) is drawn before the price
        // (100.00 … 4999.99).
        inv.lines.append(InvoiceLine{QUuid::createUuid(), kGoods[(i + line) % kGoods.size()],
                                     QStringLiteral("шт"), double(random.bounded(1, 50)),
                                     random.bounded(10000, 500000) / 100.0});
    }
    Payment payment;
    // Taken once every line is in, so the single payment covers the whole sum and agrees with the
    // Paid status.
    payment.amount = inv.total();
    payment.date = inv.date.addDays(3);
    payment.orderNumber = QString::number(1000 + i);
    payment.note = QStringLiteral("банк-выписка");
    payment.purpose = QStringLiteral("Оплата по счёту %1, в т.ч. НДС 20%").arg(inv.number);
    inv.payments = QList<Payment>{payment};
    return inv;
}

} // namespace

AppData benchDatabase(int invoices, int lines) {
    QRandomGenerator random(42);
    AppData data;
    data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
    Organization org;
    org.name = QStringLiteral("ООО «Зарник Трейд»");
    org.bankAccount = QStringLiteral("40702810900000012345");
    data.organizations = {org};
    data.defaultOrganizationId = org.id;
    for (int i = 0; i < kCounterparties; ++i) {
        data.counterparties.append(counterparty(i, random));
    }
    for (int i = 0; i < invoices; ++i) {
        data.invoices.append(invoice(i, lines, data.counterparties, random));
    }
    return data;
}

void useBenchFolder(const QString& folder) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("ZARNIK_DATA_DIR", folder.toUtf8());
    // The Id128 form has neither braces nor hyphens, and a new id on each call keeps runs from
    // sharing preferences.
    qputenv("ZARNIK_DEFAULTS_DOMAIN",
            ("zarnik-bench-" + QUuid::createUuid().toString(QUuid::Id128)).toUtf8());
}
