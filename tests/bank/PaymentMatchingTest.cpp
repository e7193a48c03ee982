/*
 * Checks how an incoming bank document is tied to an invoice. The first tests cover the pieces:
 * reading an invoice number or date from the free text of a purpose, and recognising transfers
 * that are not customer payments. The fixture tests then run whole documents through plan, which
 * combines these pieces with the stored invoices, payments and payer INNs into one verdict per
 * row. The expected texts are compared in full, so a change of wording in the verdicts must be
 * made here too.
 */
#include "bank/PaymentMatching.h"

#include "BankTestData.h"

#include <gtest/gtest.h>

using namespace BankStatementImport;
using namespace BankTestData;

TEST(PaymentMatching, ExtractInvoiceNumber) {
    struct Case {
        const char* purpose;
        std::optional<const char*> number;
    };
    // A bare number followed by a dot is refused, which also keeps 12.03.2024 from being read as
    // invoice 12. With a sign before it, А-7 is taken and its final dot dropped. Seven digits
    // without a sign are refused, and so is Б/Н, which has no digit. Leading zeros and inner
    // slashes are kept as written.
    const Case cases[] = {
        {"Оплата по счету № 123 от 05.03.2024", "123"},
        {"Оплата по СЧЁТУ №15 от 01.03.2025", "15"},
        {"Оплата по счету от 05.03.2024", std::nullopt},
        {"Аванс, счёт на оплату 45 без НДС", "45"},
        {"по счету 7.", std::nullopt},
        {"по счету 12.03.2024", std::nullopt},
        {"оплата по сч. 12", std::nullopt},
        {"СЧЁТ А-15/2 от 01.01.2025", "А-15/2"},
        {"счёт #А-7. от 01.01.2025", "А-7"},
        {"Оплата счета № Б/Н от 01.02.2025", std::nullopt},
        {"по счету №  0042 за март", "0042"},
        {"счет 1234567", std::nullopt},
        {"Оплата за товар", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        const std::optional<QString> number = extractInvoiceNumber(QString::fromUtf8(c.purpose));
        // An assertion rather than an expectation, because the value is dereferenced below.
        ASSERT_EQ(number.has_value(), c.number.has_value());
        if (c.number) {
            EXPECT_EQ(*number, QString::fromUtf8(*c.number));
        }
    }
}

TEST(PaymentMatching, LongPurposesGiveTheNumberTheyName) {
    // Runs of letters full of "сч" before the number, and numbers at the length limit.
    const QString letters = QStringLiteral("счетА").repeated(16000);
    // Two characters and 48 digits make exactly 50, and the number must come back whole, not cut.
    const QString fifty = QStringLiteral("А-") + QString(48, u'7');
    struct Case {
        QString purpose;
        std::optional<QString> number;
    };
    const Case cases[] = {
        {letters + QStringLiteral(" Оплата по счету № 77 от 01.03.2025"), QStringLiteral("77")},
        {letters + QStringLiteral(" счёт на оплату 45"), QStringLiteral("45")},
        {letters, std::nullopt},
        {QStringLiteral("Оплата по счёту ") + fifty + QStringLiteral(" от 01.03.2025"), fifty},
    };
    for (const Case& c : cases) {
        // The trace shows the last 60 characters, since the long purposes would flood the failure
        // message.
        SCOPED_TRACE(c.purpose.right(60).toStdString());
        EXPECT_EQ(extractInvoiceNumber(c.purpose), c.number);
    }
}

TEST(PaymentMatching, ExtractInvoiceDate) {
    struct Case {
        const char* purpose;
        std::optional<QDate> day;
    };
    // Commas work like dots, and the years 24 and 024 both mean 2024. A purpose that names a
    // number gives no date here. 31.02.2024 rolls over: February 2024 has 29 days, so the two
    // extra days lead to 2 March. Day 0 and unknown month names are refused instead.
    const Case cases[] = {
        {"Оплата по счету от 05.03.2024", QDate(2024, 3, 5)},
        {"по СЧЁТУ от 5,3,24 аванс", QDate(2024, 3, 5)},
        {"по счету от 5.3.024", QDate(2024, 3, 5)},
        {"Оплата по счету № 123 от 05.03.2024", std::nullopt},
        {"счёт от 5 мая 2024", QDate(2024, 5, 5)},
        {"Счет от 1 марта 2024", QDate(2024, 3, 1)},
        {"счет от 12 ДЕКАБРЯ 2023", QDate(2023, 12, 12)},
        {"счет от 1 брюмера 2024", std::nullopt},
        {"счет от 0 мая 2024", std::nullopt},
        {"счёт от 31.02.2024", QDate(2024, 3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        const std::optional<QDateTime> date = extractInvoiceDate(QString::fromUtf8(c.purpose));
        ASSERT_EQ(date.has_value(), c.day.has_value());
        if (c.day) {
            // The date comes back as local noon of that day, so code that compares it with an
            // invoice's date must compare days, not moments.
            EXPECT_EQ(*date, QDateTime(*c.day, QTime(12, 0), Qt::LocalTime));
        }
    }
}

TEST(PaymentMatching, NoiseRules) {
    struct Case {
        const char* purpose;
        const char* payer;
        const char* payerInn;
        double amount;
        std::optional<const char*> reason;
    };
    // Where several rules fit, the more specific reason wins: the confirmation code for 1 rouble
    // is not reported as a small amount, and a returned fee from the bank is not reported as a
    // plain refund. The own INN is recognised despite the spaces around it. The small amount rule
    // stops just below 10, so 9.99 is noise and 10 is not.
    const Case cases[] = {
        {"Оплата по счету 5", "ООО Наше", " 7701234567 ", 500, "перевод со своего счёта"},
        {"Код подтверждения 1234", "Банк", "", 1, "проверочный перевод (код подтверждения)"},
        {"Пополнение своего счета", "ИП Я", "", 500, "пополнение своего счёта"},
        {"Отмена покупки", "", "", 500, "отмена покупки по карте"},
        {"Возврат по ст. 79 НК РФ", "", "", 500, "возврат из бюджета"},
        {"Уточнение платежа", "", "", 500, "возврат из бюджета"},
        {"Перечисление", "УФК по г. Москве", "", 500, "поступление из бюджета"},
        {"Возврат комиссии", "ПАО Сбербанк", "", 500, "техническая операция банка"},
        {"Комиссия за обслуживание счёта", "ПАО СБЕРБАНК", "", 500, "техническая операция банка"},
        // A bank fee needs both the bank and a fee word.
        {"Оплата за обслуживание сайта по счету № 7", "ООО Клиент", "", 500, std::nullopt},
        {"Комиссия по договору", "ООО Клиент", "", 500, std::nullopt},
        {"Оплата по счету № 7", "ПАО Сбербанк", "", 500, std::nullopt},
        {"Оплата по счету 5", "ООО Клиент", "", 9.99,
         "техническая операция (меньше 10 ₽)"},
        {"Оплата по счету 5", "ООО Клиент", "", 10, std::nullopt},
        {"Возврат аванса", "ООО Клиент", "", 500, "возврат денег"},
        {"Оплата по счету 5", "ООО Клиент", "5001112223", 500, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.purpose);
        BankDoc doc =
            incoming(QStringLiteral("1"), QStringLiteral("01.03.2025"), c.amount,
                     QString::fromUtf8(c.purpose), QString::fromUtf8(c.payerInn), QString::fromUtf8(c.payer));
        const std::optional<QString> reason = noiseReason(doc, {kOurInn});
        // On a mismatch the message prints the reason that was returned, which shows which rule
        // fired unexpectedly.
        ASSERT_EQ(reason.has_value(), c.reason.has_value()) << reason.value_or(QString()).toStdString();
        if (c.reason) {
            EXPECT_EQ(*reason, QString::fromUtf8(*c.reason));
        }
    }
}

// The store is laid out so that each verdict has an invoice to provoke it. Petrov has two open
// invoices and Lutik one. Numbers 50 and 51 share a day, 60 has a total of 0, 40 is closed by
// order 77, and number 15 occurs twice. Adding an invoice for an existing payer or day can change
// the verdicts expected below.
class PlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = withOrganization();
        const QUuid romashka =
            addCounterparty(data, QStringLiteral("ООО Ромашка"), QStringLiteral("5001112223")).id;
        // The stored INN has spaces around it, while the documents below carry it without them, so
        // matching has to trim it.
        const QUuid petrov =
            addCounterparty(data, QStringLiteral("ИП Петров"), QStringLiteral(" 500900112233 ")).id;
        const QUuid lutik =
            addCounterparty(data, QStringLiteral("ООО Лютик"), QStringLiteral("5003334445")).id;
        const QUuid closed =
            addCounterparty(data, QStringLiteral("ООО Закрыто"), QStringLiteral("5004445556")).id;
        addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1, 10), 1500, romashka);
        addInvoice(data, QStringLiteral("А-15"), localDay(2025, 3, 2, 10), 500);
        addInvoice(data, QStringLiteral("20"), localDay(2025, 2, 10, 10), 1000, petrov);
        addInvoice(data, QStringLiteral("21"), localDay(2025, 2, 11, 23), 2000, petrov);
        // Dated at midnight, while a date read from a purpose is noon, so finding this invoice by
        // date proves that calendar days are compared.
        addInvoice(data, QStringLiteral("30"), localDay(2025, 3, 4, 0), 700, lutik);
        // The reference is used up before the next addInvoice call, because appending to the list
        // may move its elements and leave the reference dangling.
        Invoice& paid = addInvoice(data, QStringLiteral("40"), localDay(2025, 2, 5, 9), 300, closed);
        paid.payments = QList<Payment>{payment(300, localDay(2025, 2, 6), QStringLiteral("77"))};
        paid.status = InvoiceStatus::Paid;
        addInvoice(data, QStringLiteral("50"), localDay(2025, 2, 20, 9), 100);
        addInvoice(data, QStringLiteral("51"), localDay(2025, 2, 20, 18), 100);
        // With a total of 0 this invoice is passed over by the date search: a purpose naming
        // 21.02.2025 is told that there is no such invoice.
        addInvoice(data, QStringLiteral("60"), localDay(2025, 2, 21, 9), 0);
        addInvoice(data, QStringLiteral("15"), localDay(2025, 1, 1, 9), 99);
        addInvoice(data, QStringLiteral("7"), localDay(2025, 1, 15, 9), 4000);
        // Part paid by hand: the payment carries no order number.
        Invoice& handPaid = addInvoice(data, QStringLiteral("70"), localDay(2025, 2, 25, 9), 1000);
        handPaid.payments = QList<Payment>{payment(200, localDay(2025, 2, 26), QString())};
        const QUuid noInn = addCounterparty(data, QStringLiteral("ООО Без ИНН"), QString()).id;
        addInvoice(data, QStringLiteral("90"), localDay(2025, 1, 24, 9), 900, noInn);
    }

    // Returns the first match in stored order, so 15 means the invoice for 1500. An unknown number
    // throws, which fails the test instead of comparing with a wrong invoice.
    const Invoice& invoiceNumbered(const QString& number) const {
        for (const Invoice& invoice : data.invoices) {
            if (invoice.number == number) {
                return invoice;
            }
        }
        throw std::logic_error("no invoice");
    }

    AppData data;
};

// The number in the purpose is tried first, then the date, then the payer's INN if it has a single
// open invoice. Number 99 is unknown, yet the payer with INN 5003334445 has just invoice 30 open,
// so that one is taken. With two open invoices, 20 and 21, the row stays unmatched. When the
// number or date finds an invoice but the payer's INN contradicts its client, the row is also left
// unmatched and the text names both sides.
TEST_F(PlanTest, VerdictsFromPurposes) {
    struct Case {
        const char* purpose;
        const char* payerInn;
        const char* number;
        const char* date;
        double amount;
        DecisionKind kind;
        const char* invoice; // for an invoice verdict
        const char* text;
    };
    // Invoice 40 was closed by 300 on 06.02.2025 under order 77. A document numbered 77 is a
    // duplicate even with the amount 50, and one without a number is a duplicate when both day and
    // amount agree. Number 78 on another day is neither, so it is overpaid. Invoice 70 has 200
    // paid of 1000, so 800 still fits.
    const Case cases[] = {
        {"Оплата по счёту № 15 от 01.03.2025", "5001112223", "101", "03.03.2025", 1500, DecisionKind::Invoice,
         "15", "счёт № 15 из назначения"},
        {"оплата по СЧЕТУ 15", "", "101", "03.03.2025", 1500, DecisionKind::Invoice, "15",
         "счёт № 15 из назначения"},
        {"Оплата по счету а-15 от 02.03.2025", "", "1", "03.03.2025", 500, DecisionKind::Invoice, "А-15",
         "счёт № а-15 из назначения"},
        {"Оплата по счету 20", "500900112233", "2", "03.03.2025", 1000, DecisionKind::Invoice, "20",
         "счёт № 20 из назначения"},
        {"Оплата по счету 15", "5009998887", "3", "03.03.2025", 1500, DecisionKind::Unmatched, "",
         "в назначении счёт № 15, но платит не ООО Ромашка (ИНН 5001112223), а контрагент с ИНН 5009998887 — "
         "счёт 15"},
        {"Оплата по счету № 99 от 01.03.2025", "5003334445", "4", "05.03.2025", 700, DecisionKind::Invoice,
         "30", "по ИНН плательщика"},
        {"Оплата по счету от 04.03.2025", "", "5", "05.03.2025", 700, DecisionKind::Invoice, "30",
         "счёт от 04.03.2025 по дате из назначения"},
        {"Оплата по счету от 04.03.2025", "5001112223", "5", "05.03.2025", 700, DecisionKind::Unmatched, "",
         "в назначении счёт от 04.03.2025, но платит не ООО Лютик (ИНН 5003334445), а контрагент с ИНН "
         "5001112223 "
         "— счёт 30"},
        {"Оплата по счёту от 20.02.2025", "", "6", "05.03.2025", 100, DecisionKind::Unmatched, "",
         "на дату 20.02.2025 из назначения в базе 2 счетов — не угадать; ИНН плательщика в выписке не "
         "указан"},
        {"Оплата по счету от 21.02.2025", "", "6", "05.03.2025", 100, DecisionKind::Unmatched, "",
         "в назначении счёт от 21.02.2025, в базе такого нет; ИНН плательщика в выписке не указан"},
        {"Оплата за товар", "500900112233", "7", "05.03.2025", 100, DecisionKind::Unmatched, "",
         "у этого ИНН 2 неоплаченных счетов (#20, #21) — в назначении номера нет"},
        {"Оплата по счету 99", "5000000000", "8", "05.03.2025", 100, DecisionKind::Unmatched, "",
         "в назначении счёт № 99, в базе такого нет; у плательщика с этим ИНН нет незакрытых счетов"},
        {"Оплата", "5004445556", "8", "05.03.2025", 100, DecisionKind::Unmatched, "",
         "у плательщика с этим ИНН нет незакрытых счетов"},
        {"Оплата по счету 40", "5004445556", "78", "05.03.2025", 300, DecisionKind::Overpaid, "",
         "счёт 40 уже закрыт деньгами (счёт № 40 из назначения)"},
        {"Оплата по счету 40", "5004445556", "77", "05.03.2025", 50, DecisionKind::Duplicate, "",
         "уже учтено (поручение № 77)"},
        {"Оплата по счету 40", "", "", "06.02.2025", 300, DecisionKind::Duplicate, "",
         "уже учтено (поручение № )"},
        {"Оплата за обслуживание сайта по счету № 7", "", "9", "05.03.2025", 4000, DecisionKind::Invoice, "7",
         "счёт № 7 из назначения"},
        // Neither the line nor the hand-typed payment has a number: no repeat by number.
        {"Оплата по счету 70", "", "", "05.03.2025", 800, DecisionKind::Invoice, "70",
         "счёт № 70 из назначения"},
        // A counterparty without an INN contradicts no payer.
        {"Оплата по счету 90", "5001112223", "11", "05.03.2025", 900, DecisionKind::Invoice, "90",
         "счёт № 90 из назначения"},
        // The number wins over a date in the same purpose (that of invoice 30, another payer's).
        {"Оплата по счету 20 (счёт от 04.03.2025)", "500900112233", "12", "05.03.2025", 1000,
         DecisionKind::Invoice, "20", "счёт № 20 из назначения"},
    };
    for (const Case& c : cases) {
        // Purposes repeat between rows, so the payer and document number are added to the trace to
        // tell them apart.
        SCOPED_TRACE(std::string(c.purpose) + " / " + c.payerInn + " / " + c.number);
        const BankDoc doc = incoming(QString::fromUtf8(c.number), QString::fromUtf8(c.date), c.amount,
                                     QString::fromUtf8(c.purpose), QString::fromUtf8(c.payerInn));
        const QList<PayRow> rows = plan(data, {doc});
        ASSERT_EQ(rows.size(), 1);
        const Decision& decision = rows[0].decision;
        EXPECT_EQ(decision.kind, c.kind);
        EXPECT_EQ(decision.text, QString::fromUtf8(c.text));
        // Rows matched to an invoice come checked, ready to be applied; other verdicts come
        // unchecked.
        EXPECT_EQ(rows[0].checked, c.kind == DecisionKind::Invoice);
        if (c.kind == DecisionKind::Invoice) {
            const Invoice& expected = invoiceNumbered(QString::fromUtf8(c.invoice));
            EXPECT_EQ(decision.invoiceId, expected.id);
            EXPECT_EQ(decision.invoiceNumber, expected.number);
            const QString how = QString::fromUtf8(c.text);
            // The expected match kind is derived from the opening words of the expected text,
            // which saves a column in the table. A new wording for INN or date matches would fall
            // through to Number here and must be added.
            const MatchedBy by = how.startsWith(QStringLiteral("по ИНН"))    ? MatchedBy::PayerInn
                                 : how.startsWith(QStringLiteral("счёт от")) ? MatchedBy::Date
                                                                             : MatchedBy::Number;
            EXPECT_EQ(decision.matchedBy, by);
        } else {
            EXPECT_FALSE(decision.matchedBy);
        }
    }
}

// The store has two invoices numbered 15. The second is dated 1 January, before the first one's 1
// March, so picking the oldest by date would give a different result from stored order.
TEST_F(PlanTest, NumberMatchTakesTheFirstInvoiceInStoredOrder) {
    const QList<PayRow> rows = plan(
        data, {incoming(QStringLiteral("1"), QStringLiteral("03.03.2025"), 1500, QStringLiteral("счет 15"))});
    EXPECT_EQ(rows[0].decision.invoiceId, data.invoices[0].id);
}

TEST_F(PlanTest, SameAmountSameDayWithoutNumberIsDuplicateOnlyOnThatDay) {
    BankDoc doc =
        incoming(QString(), QStringLiteral("07.02.2025"), 300, QStringLiteral("Оплата по счету 40"));
    // The received date is compared with the stored payment's day when it is present. 06.02 and
    // 300 repeat the payment of invoice 40, so this is a duplicate. Once the field is cleared, the
    // document's own 07.02 is used, the days differ, and the closed invoice makes the row
    // overpaid.
    doc.receivedStr = QStringLiteral("06.02.2025");
    EXPECT_EQ(plan(data, {doc})[0].decision.kind, DecisionKind::Duplicate);
    doc.receivedStr.clear();
    EXPECT_EQ(plan(data, {doc})[0].decision.kind, DecisionKind::Overpaid);
}

TEST_F(PlanTest, OnlyIncomingPositiveDocumentsGiveRows) {
    BankDoc zero = incoming(QStringLiteral("1"), QStringLiteral("03.03.2025"), 0, QStringLiteral("счет 15"));
    BankDoc negative = zero;
    negative.amount = -5;
    BankDoc out = zero;
    out.amount = 100;
    out.incoming = false;
    BankDoc noise = zero;
    noise.amount = 5;
    // Zero, negative and outgoing documents give no row at all. The amount of 5 does give one, but
    // it is judged noise before its purpose is matched, although that purpose names the existing
    // invoice 15.
    const QList<PayRow> rows = plan(data, {zero, negative, out, noise});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].decision.kind, DecisionKind::Noise);
    EXPECT_FALSE(rows[0].checked);
}
