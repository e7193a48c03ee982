#include "documents/DocumentSamples.h"

#include <QTimeZone>

namespace DocumentSamples {

Organization company() {
    Organization org;
    org.name = QStringLiteral("ООО «Северный ветер»");
    org.inn = QStringLiteral("7701234567");
    org.kpp = QStringLiteral("770101001");
    org.legalAddress = QStringLiteral("г. Москва, ул. Лесная, д. 5");
    org.bankName = QStringLiteral("ПАО «Банк Пример», г. Москва");
    org.bik = QStringLiteral("044525225");
    org.corrAccount = QStringLiteral("30101810400000000225");
    org.bankAccount = QStringLiteral("40702810938000012345");
    org.directorPost = QStringLiteral("Генеральный директор");
    org.directorName = QStringLiteral("Иванов И. И.");
    return org;
}

Counterparty buyer() {
    Counterparty cp;
    cp.name = QStringLiteral("ООО «Покупатель»");
    cp.inn = QStringLiteral("5001234567");
    cp.kpp = QStringLiteral("500101001");
    cp.address = QStringLiteral("г. Химки, ул. Заводская, д. 1");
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
