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
    inv.date = QDateTime(QDate(2025, 3, 5), QTime(12, 0), QTimeZone("Europe/Moscow")).toUTC();
    inv.vatRate = rate;
    for (int i = 1; i <= lines; ++i) {
        InvoiceLine numbered = line(QStringLiteral("Товар номер %1").arg(i), i, 100.5 * i);
        numbered.unit = QStringLiteral("шт");
        inv.lines.append(numbered);
    }
    return inv;
}

QImage solidImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace DocumentSamples
