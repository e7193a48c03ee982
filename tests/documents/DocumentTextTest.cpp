#include "documents/DocumentText.h"

#include "documents/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

TEST(DocumentTextTest, DatesAreLocalDayMonthYear) {
    // 21:30 UTC is already the next day in Moscow.
    EXPECT_EQ(DocumentText::dateText(QDateTime(QDate(2025, 3, 5), QTime(21, 30), QTimeZone::utc())),
              QStringLiteral("06.03.2025"));
    EXPECT_EQ(DocumentText::dateText(QDateTime(QDate(2025, 12, 31), QTime(0, 0), QTimeZone("Europe/Moscow"))),
              QStringLiteral("31.12.2025"));
    EXPECT_EQ(DocumentText::dateText(QDateTime()), QString());
}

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

} // namespace
