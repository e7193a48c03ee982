/*
 * Checks, through tables of Russian requests and expected results, how numbers are read from text
 * and how a whole request turns into a waybill, export or act intent. The tests climb in layers:
 * the small readers in RequestNumbers come first, then the gathering of invoice numbers over a
 * full text, then the detection of an intent with all its fields. Today's date and the customers
 * are handed in as fixed values, so the expected months and ids are known beforehand. The customer
 * list is shared constant data, and no test depends on another having run.
 */
#include "assistant/AIDocIntents.h"
#include "assistant/RequestNumbers.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

// Mid-March makes both year rules visible: a month up to March belongs to 2025, while a later one
// such as November is expected in 2024.
const QDate march15(2025, 3, 15);

// Sets the name alone; the id stays whatever default construction gives it, so expected ids must
// be read back from the list and not written by hand.
Counterparty customer(const QString& name) {
    Counterparty cp;
    cp.name = name;
    return cp;
}

// The function-local static is built once, on the first call. Later calls return the same objects,
// so the ids passed to the detector and the ids in the expected values agree.
const QList<Counterparty>& customers() {
    static const QList<Counterparty> list{customer(QStringLiteral("ООО Вектор")),
                                          customer(QStringLiteral("ИП Васильев"))};
    return list;
}

// Initialised through the function call, which builds the list on demand, so this constant does
// not depend on the order in which other globals are set up.
const QUuid vector = customers()[0].id;

// Each entry must be a zero-terminated u"…" literal, because fromUtf16 is given no length and
// reads up to the terminator.
QStringList texts(std::initializer_list<const char16_t*> list) {
    QStringList result;
    for (const char16_t* text : list) {
        result.append(QString::fromUtf16(text));
    }
    return result;
}

// "from", "from + 1" … "to".
QStringList numbersFrom(int from, int to) {
    QStringList result;
    for (int n = from; n <= to; ++n) {
        result.append(QString::number(n));
    }
    return result;
}

// Lists are compared as text so that a failure prints both sides readably. Order and repeats
// count, and an empty list becomes "[]".
std::string shown(const QStringList& list) {
    return ("[" + list.join(QStringLiteral(", ")) + "]").toStdString();
}

// An absent number becomes "none", which no integer can print as, so a missing value cannot be
// mistaken for 0.
std::string shown(const std::optional<int>& n) {
    return n ? std::to_string(*n) : "none";
}

} // namespace

TEST(RequestParserTest, Numerals) {
    struct Case {
        QString text;
        std::optional<int> value;
    };
    // One numeral is read and words are not added up: «сто двадцать» gives 100, not 120, and
    // «двадцать пять» gives 20. Longer words must win over their own beginnings, as «семнадцать»
    // is 17 and not 7. Digits stop after three, so "1000" gives 100. The nominative «один» gives
    // nothing, while «одного» gives 1.
    const Case cases[] = {
        {QStringLiteral("сто двадцать"), 100},
        {QStringLiteral("двадцать пять"), 20},
        {QStringLiteral("один"), std::nullopt},
        {QStringLiteral("5 или 6"), 5},
        {QStringLiteral("1000"), 100},
        {QStringLiteral("двенадцати"), 12},
        {QStringLiteral("пятидесяти"), 50},
        {QStringLiteral("трёх"), 3},
        {QStringLiteral("последних двух"), 2},
        {QStringLiteral("одного"), 1},
        {QStringLiteral("ДЕСЯТЬ"), 10},
        {QStringLiteral("сотен"), 100},
        {QStringLiteral("семнадцать"), 17},
        {QStringLiteral("семь"), 7},
        {QStringLiteral("счета"), std::nullopt},
        {QString(), std::nullopt},
        // Digits of another script do not read; the words still do.
        {QStringLiteral("٣ три"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(shown(RequestNumbers::numeral(c.text)), shown(c.value));
    }
}

TEST(RequestParserTest, NumberReaders) {
    struct Trailing {
        QString text;
        std::optional<QString> number;
    };
    // The number must end the text, with at least one blank after it: "—32" gives nothing. What
    // stands before it matters too, since a letter, hyphen, dot or slash rules it out, while «№»
    // is accepted. Leading zeros are kept, so "032" comes back as written.
    const Trailing trailing[] = {
        {QStringLiteral("32 "), QStringLiteral("32")}, {QStringLiteral("для 032\t "), QStringLiteral("032")},
        {QStringLiteral("по 32-му "), std::nullopt},   {QStringLiteral("а-32 "), std::nullopt},
        {QStringLiteral("1.32 "), std::nullopt},       {QStringLiteral("1/32 "), std::nullopt},
        {QStringLiteral("а32 "), std::nullopt},        {QStringLiteral("№32 "), QStringLiteral("32")},
        {QStringLiteral("123456 "), std::nullopt},     {QStringLiteral("для "), std::nullopt},
        {QStringLiteral("—32"), std::nullopt},
    };
    for (const Trailing& c : trailing) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RequestNumbers::trailingNumber(c.text), c.number);
    }

    struct Chain {
        QString text;
        QStringList numbers;
    };
    // A chain is read from the start of the text, so «счетов 5 и 7» gives nothing. Leading zeros
    // are dropped here, and repeats are kept: " 5 и 5" yields 5 twice. A range that runs backwards
    // or is too long falls back to its first number: " 7-3" gives 7, and " 1-302", being 301
    // steps, gives 1.
    const Chain chains[] = {
        {QStringLiteral(" 5, 6 или 8"), texts({u"5", u"6", u"8"})},
        {QStringLiteral(" № 032"), texts({u"32"})},
        {QStringLiteral(" 5-7"), texts({u"5", u"6", u"7"})},
        {QStringLiteral(" 7-3"), texts({u"7"})},
        {QStringLiteral(" 1-400"), texts({u"1"})},
        {QStringLiteral(" 1 по 302"), texts({u"1"})},
        // A range of 300 steps is the longest expanded.
        {QStringLiteral(" 1-301"), numbersFrom(1, 301)},
        {QStringLiteral(" 0 по 300"), numbersFrom(0, 300)},
        {QStringLiteral(" 1-302"), texts({u"1"})},
        {QStringLiteral(" 1 по 3 и №9 # 10"), texts({u"1", u"2", u"3", u"9", u"10"})},
        {QStringLiteral(" 5 и 5"), texts({u"5", u"5"})},
        {QStringLiteral(" 5-"), texts({u"5"})},
        {QStringLiteral("счетов 5 и 7"), {}},
        {QStringLiteral(" ٣"), {}},
        // Five digits at most to a number; a digit of another script among them spoils it.
        {QStringLiteral(" 123456"), texts({u"12345", u"6"})},
        {QStringLiteral(" 12٣45"), {}},
        {QStringLiteral(" 5-") + QString::fromUcs4(U"\U0001D7CF"), texts({u"5"})},
        // Any Unicode blank around the numbers and separators.
        {QStringLiteral("\u00A05\u2003или\u3000№\u180E7\u2028и\t8"), texts({u"5", u"7", u"8"})},
        {QStringLiteral(" 5 иначе 7"), texts({u"5"})},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(shown(RequestNumbers::numberChain(c.text)), shown(c.numbers));
    }

    // Numbers count beside the invoice word or after «№» or "#", so «накладная 32» names none, and
    // neither does «пересчёт», where the word is part of a longer one. Repeats are dropped by
    // exact text, in order of first appearance. In «счёт 7 и 007 счёт, 7 счёт» the number before
    // the word keeps its zeros, so 007 stays beside 7, whereas «№0012» after #12 adds nothing.
    const Chain invoiceNumbers[] = {
        {QStringLiteral("экспорт счетов 5-7"), texts({u"5", u"6", u"7"})},
        {QStringLiteral("накладные для счетов 5, 6 или 8"), texts({u"5", u"6", u"8"})},
        {QStringLiteral("сделай накладную для счёта № 032"), texts({u"32"})},
        {QStringLiteral("накладная 32"), {}},
        {QStringLiteral("пересчёт 5 накладная"), {}},
        {QStringLiteral("32 счёт и счет 7, 32"), texts({u"32", u"7"})},
        {QStringLiteral("по 32-му счёту"), {}},
        {QStringLiteral("#12 и №0012"), texts({u"12"})},
        // A chain that starts inside another pairs its own numbers: 5-9 is a range of its own.
        {QStringLiteral("№1-№5-№9"), texts({u"1", u"2", u"3", u"4", u"5", u"9", u"6", u"7", u"8"})},
        {QStringLiteral("счета 3-5, №4-6 и 6"), texts({u"3", u"4", u"5", u"6"})},
        {QStringLiteral("счёт 7 и 007 счёт, 7 счёт"), texts({u"7", u"007"})},
        // Text that is not valid UTF-16 (a lone surrogate) names no numbers.
        {QStringLiteral("счёт 5 ") + QChar(0xD800), {}},
    };
    for (const Chain& c : invoiceNumbers) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(shown(AIDocIntents::invoiceNumbers(c.text)), shown(c.numbers));
    }

    // Every number of every range once, however often the ranges repeat.
    QStringList all;
    // The request below repeats 1-300 fifty times, which is 15000 numbers if fully expanded, yet
    // 300 are expected. Each range has 299 steps and so stays within the length limit.
    for (int n = 1; n <= 300; ++n) {
        all.append(QString::number(n));
    }
    EXPECT_EQ(shown(AIDocIntents::invoiceNumbers(QStringLiteral("счета ") +
                                                 QStringLiteral("1-300, ").repeated(50))),
              shown(all));
}

TEST(RequestParserTest, Intents) {
    using Waybill = AIDocIntent::Waybill;
    using Export = AIDocIntent::Export;
    using Act = AIDocIntent::Act;
    // The expectation starts from a default Export and the callback sets what the request should
    // change. Every field a case leaves out is therefore also checked, against its default.
    const auto exportOf = [](auto fill) {
        Export e;
        fill(e);
        return std::optional<AIDocIntent>(AIDocIntent{e});
    };
    const auto waybillOf = [](auto fill) {
        Waybill w;
        fill(w);
        return std::optional<AIDocIntent>(AIDocIntent{w});
    };
    // An act is given by position: counterparty, first day, last day. Passing std::nullopt demands
    // that the part be absent from the result.
    const auto actOf = [](std::optional<QUuid> cp, std::optional<QDate> from, std::optional<QDate> to) {
        return std::optional<AIDocIntent>(AIDocIntent{Act{cp, from, to}});
    };
    struct Case {
        QString request;
        std::optional<AIDocIntent> intent;
    };
    // An empty expectation means the request is not recognised as an intent. Naming documents is
    // not enough for an export: «выгрузи счета в excel» chooses no invoices and gives none, while
    // adding «все», a count, a period, numbers or a customer does.
    const Case cases[] = {
        {QStringLiteral("выгрузи счета в excel"), std::nullopt},
        {QStringLiteral("сделай счёт ООО Ромашка, 50 штук пакета 105х190"), std::nullopt},
        {QStringLiteral("выгрузи все счета в excel"), exportOf([](Export& e) { e.all = true; })},
        {QStringLiteral("выгрузи последние 5 счетов"), exportOf([](Export& e) {
             // The 5 belongs to the "last N" phrase, so it goes to lastCount and the list of
             // numbers stays at its default.
             e.useLast = true;
             e.lastCount = 5;
         })},
        {QStringLiteral("выгрузи последние счета"), exportOf([](Export& e) { e.useLast = true; })},
        {QStringLiteral("выгрузи накладные торг-12 за ноябрь"), exportOf([](Export& e) {
             // The 12 of «торг-12» is part of the form's name and must not appear among the
             // numbers. November has not begun by 15 March 2025, so the period falls in 2024.
             e.waybills = true;
             e.from = QDate(2024, 11, 1);
             e.to = QDate(2024, 11, 30);
         })},
        {QStringLiteral("экспорт счетов 5-7"), exportOf([](Export& e) {
             e.numbers = texts({u"5", u"6", u"7"});
         })},
        {QStringLiteral("Выгрузи счета Вектора в XLSX"), exportOf([](Export& e) { e.cpID = vector; })},
        // Both export patterns, but nothing chosen: left to the model.
        {QStringLiteral("выгрузи накладную"), std::nullopt},
        {QStringLiteral("экспорт накладных"), std::nullopt},
        {QStringLiteral("экспорт торг12 для счёта 4"), exportOf([](Export& e) {
             // Of the two numbers in the text, the 4 beside the invoice word is taken and the 12
             // in «торг12» is not.
             e.waybills = true;
             e.numbers = texts({u"4"});
         })},
        {QStringLiteral("накладные для счетов 5, 6 или 8"), waybillOf([](Waybill& w) {
             w.numbers = texts({u"5", u"6", u"8"});
         })},
        {QStringLiteral("сделай накладную для счёта № 032"),
         waybillOf([](Waybill& w) { w.numbers = texts({u"32"}); })},
        {QStringLiteral("накладная 32"), waybillOf([](Waybill&) {})},
        {QStringLiteral("пересчёт 5 накладная"), waybillOf([](Waybill&) {})},
        {QStringLiteral("ТОРГ-12 по счёту 9"), waybillOf([](Waybill& w) { w.numbers = texts({u"9"}); })},
        {QStringLiteral("торговля"), std::nullopt},
        {QStringLiteral("накладные по всем счетам кроме 5 и 7"), waybillOf([](Waybill& w) {
             w.all = true;
             w.except = texts({u"5", u"7"});
         })},
        {QStringLiteral("накладные кроме 5, 7, 5 и 6-8"), waybillOf([](Waybill& w) {
             // An except clause implies all invoices even without the word «всем». Repeats are
             // dropped across the list: 5 and 7 are stored, the second 5 is skipped, and 6-8 adds
             // just 6 and 8.
             w.all = true;
             w.except = texts({u"5", u"7", u"6", u"8"});
         })},
        {QStringLiteral("накладные кроме последних двух"), waybillOf([](Waybill& w) {
             w.all = true;
             // The number word is read as a count of the newest invoices to leave out; it does not
             // set useLast, which would select them instead.
             w.exceptLast = 2;
         })},
        {QStringLiteral("накладные для всех счетов кроме первого"), waybillOf([](Waybill& w) {
             w.all = true;
             w.exceptFirst = 1;
         })},
        // No except clause: the chain must start right after the except word.
        {QStringLiteral("накладные кроме счетов 5 и 7"), waybillOf([](Waybill& w) {
             w.numbers = texts({u"5", u"7"});
         })},
        {QStringLiteral("накладная без печати для счёта 3"),
         waybillOf([](Waybill& w) { w.numbers = texts({u"3"}); })},
        {QStringLiteral("накладные для всех счетов"), waybillOf([](Waybill&) {})},
        {QStringLiteral("накладные к каждому счёту"), waybillOf([](Waybill& w) { w.all = true; })},
        {QStringLiteral("накладная для последнего счёта Вектора"), waybillOf([](Waybill& w) {
             // «последнего» without a number leaves lastCount at its default, and the customer
             // filter is combined with it.
             w.useLast = true;
             w.cpID = vector;
         })},
        {QStringLiteral("накладные для последних 3 счетов"), waybillOf([](Waybill& w) {
             w.useLast = true;
             w.lastCount = 3;
         })},
        {QStringLiteral("акт сверки с Вектором"), actOf(vector, std::nullopt, std::nullopt)},
        {QStringLiteral("акт за ноябрь"), actOf(std::nullopt, QDate(2024, 11, 1), QDate(2024, 11, 30))},
        {QStringLiteral("Сверка с Васильевым за 2024 год"),
         actOf(customers()[1].id, QDate(2024, 1, 1), QDate(2024, 12, 31))},
        {QStringLiteral("акт"), std::nullopt},
        {QStringLiteral("контракт за ноябрь"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        const std::optional<AIDocIntent> intent = AIDocIntents::detect(c.request, customers(), march15);
        // ASSERT leaves the whole test on a mismatch, because the lines below dereference both
        // optionals. The cases after a mismatch are then not run.
        ASSERT_EQ(intent.has_value(), c.intent.has_value());
        if (intent) {
            // Comparing the variant index first shows whether the wrong kind of intent was chosen;
            // the full comparison that follows reports just true or false.
            EXPECT_EQ(intent->kind.index(), c.intent->kind.index());
            EXPECT_TRUE(*intent == *c.intent);
        }
    }
}

TEST(RequestParserTest, TheCountOfALastNPhraseIsNoInvoiceNumber) {
    // The 3 stands right before «счетов», the place where «32 счёт» would yield an invoice number,
    // so the "last N" phrase has to claim it first.
    const AIDocIntent::Waybill w =
        AIDocIntents::waybillTargets(QStringLiteral("накладные для последних 3 счетов"), customers());
    EXPECT_EQ(shown(w.numbers), "[]");
    EXPECT_TRUE(w.useLast);
    EXPECT_EQ(w.lastCount, 3);
    // A number after the keyword still counts.
    EXPECT_EQ(shown(AIDocIntents::waybillTargets(QStringLiteral("накладная для последнего счёта и счёта 8"),
                                                 customers())
                        .numbers),
              "[8]");
}
