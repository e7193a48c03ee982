/*
 * Pins down the short texts that documents print for tax numbers and VAT rates, using tables of
 * inputs and expected strings.
 */
#include "documents/DocumentText.h"

#include "documents/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// An empty value takes its label with it, and with both empty the list itself is empty, so joining
// the parts leaves no stray label or separator.
TEST(DocumentTextTest, InnAndKppPartsLeaveOutEmptyValues) {
    struct Case {
        const char* inn;
        const char* kpp;
        QStringList parts;
    };
    const Case cases[] = {
        {"7701234567", "770101001", {QStringLiteral("ИНН 7701234567"), QStringLiteral("КПП 770101001")}},
        {"770123456789", "", {QStringLiteral("ИНН 770123456789")}},
        {"", "770101001", {QStringLiteral("КПП 770101001")}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inn) + "/" + c.kpp);
        EXPECT_EQ(DocumentText::innKppParts(QString::fromLatin1(c.inn), QString::fromLatin1(c.kpp)), c.parts);
    }
}

// The text alone cannot tell an added rate from an included one, nor None from Zero: R20 and
// Inside20 both give "20%".
TEST(DocumentTextTest, VatPercentIsTheSameOnTopAndIncludedAndZeroWithoutVat) {
    struct RateCase {
        VatRate rate;
        const char* text;
    };
    const RateCase cases[] = {
        {VatRate::None, "0%"},      {VatRate::Zero, "0%"},      {VatRate::R10, "10%"},
        {VatRate::R20, "20%"},      {VatRate::R22, "22%"},      {VatRate::Inside10, "10%"},
        {VatRate::Inside20, "20%"}, {VatRate::Inside22, "22%"},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(toText(c.rate).toStdString());
        EXPECT_EQ(DocumentText::vatPercent(c.rate), QString::fromLatin1(c.text));
    }
}

} // namespace
