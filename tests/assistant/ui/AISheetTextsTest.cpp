/*
 * Checks, word for word, the Russian texts that AISheetTexts makes for past requests and for
 * confirming waybills and exports. Each test fills a plan by hand with invoices that carry just a
 * number, passes it to one function and compares the strings that come back. A changed word,
 * separator or order of lines therefore fails here.
 */
#include "assistant/ui/AISheetTexts.h"

#include <gtest/gtest.h>

namespace {

Invoice numbered(const QString& number) {
    Invoice invoice;
    invoice.number = number;
    return invoice;
}

} // namespace

TEST(AISheetTextsTest, HistoryTitles) {
    struct Case {
        QString text;
        std::optional<QString> number;
        QString title;
    };
    const QString e = QStringLiteral("е\u0301"); // two code points, one character
    // The limit is 48 characters: 48 letters stay whole, while 49 lose the last one and gain an
    // ellipsis. The accented text holds 120 code units and keeps 48 characters, or 96 units, so a
    // cut by QString length would leave half as many. The invoice number is appended after the cut
    // and does not count towards the limit.
    const Case cases[] = {
        {QStringLiteral("счёт\nРомашке"), std::nullopt, QStringLiteral("счёт Ромашке")},
        {QString(48, QChar(u'я')), std::nullopt, QString(48, QChar(u'я'))},
        {QString(49, QChar(u'я')), std::nullopt, QString(48, QChar(u'я')) + QStringLiteral("…")},
        {e.repeated(60), QStringLiteral("А-12"), e.repeated(48) + QStringLiteral("… → счёт А-12")},
        {QStringLiteral("накладная"), QStringLiteral("32"), QStringLiteral("накладная → счёт 32")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AISheetTexts::historyTitle({c.text, c.number, QDateTime::currentDateTimeUtc()}), c.title);
    }
}

TEST(AISheetTextsTest, WaybillConfirmationNamesEveryGroup) {
    WaybillPlan plan;
    plan.make = {numbered(QStringLiteral("1")), numbered(QStringLiteral("2"))};
    plan.excluded = {numbered(QStringLiteral("3"))};
    plan.existing = {numbered(QStringLiteral("4")), numbered(QStringLiteral("5"))};
    plan.drafts = {numbered(QStringLiteral("6"))};
    plan.missing = {QStringLiteral("7"), QStringLiteral("8")};
    const AISheetTexts::Confirmation full = AISheetTexts::waybills(plan, QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(full.text, QStringLiteral("Создать накладные ТОРГ-12: 2"));
    EXPECT_EQ(full.informativeText,
              QStringLiteral(
                  "Счета: 1, 2.\nТолько контрагент: ООО Ромашка.\nИсключены запросом: 3.\n"
                  "Накладная уже есть — не трогаем: 4, 5.\nЧерновики пропускаем: 6.\nНе найдены: 7, 8."));
    EXPECT_EQ(full.confirmButton, QStringLiteral("Создать 2"));

    // Groups left empty and an absent counterparty add no line at all, not even an empty label.
    WaybillPlan bare;
    bare.make = {numbered(QStringLiteral("9"))};
    EXPECT_EQ(AISheetTexts::waybills(bare, std::nullopt).informativeText, QStringLiteral("Счета: 9."));
}

TEST(AISheetTextsTest, ExportConfirmation) {
    ExportTargets targets;
    // The numbers print as 3, 10; sorted as text, 10 would come first.
    targets.list = {numbered(QStringLiteral("3")), numbered(QStringLiteral("10"))};
    targets.missing = {QStringLiteral("11")};
    AIDocIntent::Export e;
    e.waybills = true;
    e.from = QDate(2025, 11, 1);
    e.to = QDate(2025, 11, 30);
    e.useLast = true;
    e.lastCount = 2;
    const AISheetTexts::Confirmation text = AISheetTexts::exportXls(targets, e, QStringLiteral("ИП Сидоров"));
    EXPECT_EQ(text.text, QStringLiteral("Выгрузить в XLSX накладных: 2"));
    EXPECT_EQ(text.informativeText,
              QStringLiteral("Номера: 3, 10.\nКонтрагент: ИП Сидоров.\nПериод: 01.11.2025 — 30.11.2025.\n"
                             "Взяты последние 2 по дате.\nНе найдены: 11.\n"
                             "Каждый документ — отдельным листом файла XLSX."));
    EXPECT_EQ(text.confirmButton, QStringLiteral("Выбрать файл…"));

    // A period needs both ends.
    e.to.reset();
    // lastCount still holds 2, so it is the flag that removes the line about the latest documents.
    e.useLast = false;
    e.waybills = false;
    targets.missing.clear();
    EXPECT_EQ(AISheetTexts::exportXls(targets, e, std::nullopt).informativeText,
              QStringLiteral("Номера: 3, 10.\nКаждый документ — отдельным листом файла XLSX."));
}
