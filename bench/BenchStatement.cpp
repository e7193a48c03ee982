/*
 * Writes the text of a bank statement document by document, with everything derived from the
 * document's index, so equal arguments give equal text as long as the callbacks do. benchStatement
 * writes the header, then a section per document, then the closing line, and asks purposeFor for
 * the purpose of incoming payments only. Names, dates and INNs come through the callbacks in
 * `parties`, which lets the caller match them to its own store.
 */
#include "BenchStatement.h"

namespace {

QString purposeFor(int doc, const BenchStatementParties& parties) {
    // `parties.invoices` must be above zero, even for the purposes that name no invoice.
    const int invoice = doc % parties.invoices;
    const QString day = parties.invoiceDay(invoice).toString(QStringLiteral("dd.MM.yyyy"));
    // With 10 000 invoices, document 8 names invoice 8 by number and date, 9 gives only a date,
    // and 11 names contract 11.
    switch (doc % 4) {
    case 0:
        return QStringLiteral("Оплата по счету № %1 от %2").arg(parties.invoiceNumber(invoice), day);
    case 1:
        return QStringLiteral("Оплата по счёту от %1, без НДС").arg(day);
    case 2:
        return QStringLiteral("Оплата за товар");
    default:
        return QStringLiteral("Аванс по договору %1").arg(doc);
    }
}

} // namespace

QString benchStatement(int docs, const BenchStatementParties& parties) {
    constexpr int unknownPayers = 300;
    QString text = QStringLiteral("1CClientBankExchange\r\nВерсияФормата=1.03\r\nРасчСчет=%1\r\n")
                       .arg(parties.ourAccount);
    for (int d = 0; d < docs; ++d) {
        const bool in = d % 5 != 0;
        // Dates run from 1 March to 29 April 2025 and start over at document 60.
        const QString date = QDate(2025, 3, 1).addDays(d % 60).toString(QStringLiteral("dd.MM.yyyy"));
        text += QStringLiteral("СекцияДокумент=Платежное поручение\r\nНомер=%1\r\nДата=%2\r\nСумма=%3,00\r\n")
                    .arg(d + 1)
                    .arg(date)
                    .arg(1000 + d % 500);
        if (in) {
            // With 2 000 payers the divisor is 2 300: document 286 gives 2002, a payer past the
            // known ones.
            const int payer = (d * 7) % (parties.payers + unknownPayers);
            const QString inn = parties.payerInn(payer);
            text += QStringLiteral("Плательщик=ООО Клиент %1\r\nПлательщикИНН=%2\r\nПолучательСчет=%3\r\n"
                                   "НазначениеПлатежа=%4\r\n")
                        .arg(payer)
                        .arg(inn, parties.ourAccount, purposeFor(d, parties));
        } else {
            text +=
                QStringLiteral("ПлательщикСчет=%1\r\nПолучатель=ООО Поставщик %2\r\nПолучательИНН=%3\r\n"
                               "ПолучательСчет=40702810100000000555\r\nНазначениеПлатежа=Оплата за товары по "
                               "счету %4 от 01.02.2025\r\n")
                    .arg(parties.ourAccount)
                    .arg(d % 700)
                    .arg(6000000000LL + d % 700)
                    .arg(d);
        }
        text += QStringLiteral("КонецДокумента\r\n");
    }
    return text + QStringLiteral("КонецФайла\r\n");
}
