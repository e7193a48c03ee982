/*
 * Builds the fixed records and images that the document tests draw and compare. The invoices share
 * two helpers: line fills the name, quantity and price, after which each builder sets the unit
 * itself, and stressInvoice fills the header of the two money-rule invoices. Values are constants
 * or follow from the line index, so totals can be worked out by hand. Changing a quantity, a price
 * or their order changes the sums that the header describes.
 */
#include "documents/DocumentSamples.h"

#include "model/Samples.h"

#include <QTimeZone>

namespace DocumentSamples {

Organization company() {
    return Samples::organization();
}

Counterparty buyer() {
    return Samples::counterparty();
}

Counterparty longBuyer() {
    // Only the name, address and bank details are replaced; the other fields stay as buyer() gives
    // them.
    Counterparty cp = buyer();
    cp.name = QStringLiteral("Общество с ограниченной ответственностью «Торговый дом «Северо-Запад»»");
    cp.address =
        QStringLiteral("196084, г. Санкт-Петербург, вн. тер. г. муниципальный округ Московская застава, "
                       "ул. Заставская, д. 33, литера Б, пом. 4-Н");
    cp.bankAccount = QStringLiteral("40702810955000012345");
    cp.bankName = QStringLiteral("ПАО «Банк «Санкт-Петербург»");
    cp.bik = QStringLiteral("044030790");
    cp.corrAccount = QStringLiteral("30101810900000000790");
    return cp;
}

InvoiceLine line(const QString& name, double qty, double price) {
    InvoiceLine result;
    result.name = name;
    result.qty = qty;
    result.price = price;
    return result;
}

Invoice invoice(int lines, VatRate rate) {
    Invoice inv;
    inv.number = QStringLiteral("42");
    // Dates are kept in UTC: noon in Moscow is 09:00 UTC, far enough from midnight for both zones
    // to show 5 March.
    inv.date = QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone("Europe/Moscow")).toUTC();
    inv.vatRate = rate;
    for (int i = 1; i <= lines; ++i) {
        InvoiceLine numbered = line(QStringLiteral("Товар номер %1").arg(i), i, 100.5 * i);
        numbered.unit = QStringLiteral("шт");
        inv.lines.append(numbered);
    }
    return inv;
}

namespace {

Invoice stressInvoice(const QString& number, VatRate rate) {
    Invoice inv;
    inv.number = number;
    inv.date = QDateTime(QDate(2025, 12, 1), QTime(10, 0), QTimeZone("Europe/Moscow")).toUTC();
    inv.vatRate = rate;
    return inv;
}

} // namespace

Invoice stressInvoice12() {
    Invoice inv = stressInvoice(QStringLiteral("12"), VatRate::R20);
    const double quantities[] = {0.333, 1, 3, 2.5, 1, 12};
    const double prices[] = {10.005, 33.335, 14.285, 1234.565, 10.03, 10.03,
                             99.99,  0.05,   2.675,  333.33,   0.08,  5.13};
    // Steps of five through twelve prices reach each of them, since 5 and 12 share no factor.
    // Quantity and price pairs repeat after twelve lines, so sixty lines hold five full rounds;
    // index 1 pairs quantity 1 with prices[5], 10.03.
    for (int i = 0; i < 60; ++i) {
        InvoiceLine numbered = line(QStringLiteral("Пакет «Майка» \"Эко\" <%1> & ручки").arg(i + 1),
                                    quantities[i % 6], prices[(i * 5) % 12]);
        numbered.unit = QStringLiteral("шт");
        inv.lines.append(numbered);
    }
    return inv;
}

Invoice stressInvoice13() {
    Invoice inv = stressInvoice(QStringLiteral("13"), VatRate::Inside20);
    struct Line {
        const char16_t* name;
        double qty;
        double price;
    };
    const Line lines[] = {{u"Коробка 40×30×20", 3, 333.335},        {u"Скотч «Прозрачный»", 7, 14.285},
                          {u"Плёнка, кг", 0.333, 1234.565},         {u"Лента \"Бумажная\"", 2.5, 100.01},
                          {u"Наклейка <хрупкое> & верх", 12, 0.05}, {u"Доставка", 1, 498.99}};
    for (const Line& l : lines) {
        InvoiceLine made = line(QString::fromUtf16(l.name), l.qty, l.price);
        made.unit = QStringLiteral("шт");
        inv.lines.append(made);
    }
    return inv;
}

// Prices keep their fractions of a kopeck, amounts are rounded to whole kopecks: 3 × 33.335 =
// 100.005 prints as "100,01", and 3 × 0.0005 = 0.0015 prints as "0,00".
QList<PricedLine> pricedLines() {
    return {{u"Коробка", 3, 33.335, "33,335", "100,01"},
            {u"Скотч", 7, 14.285, "14,285", "100,00"},
            {u"Плёнка", 2, 1234.565, "1 234,565", "2 469,13"},
            {u"Пломба", 3, 0.0005, "0,0005", "0,00"},
            {u"Лента", 2, 12.34, "12,34", "24,68"}};
}

QImage solidImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    // QImage leaves new pixels uninitialised, so the fill has to cover the image before anyone
    // reads it.
    image.fill(color);
    return image;
}

} // namespace DocumentSamples
