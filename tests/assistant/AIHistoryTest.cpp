/*
 * Checks the request history kept under the "aiHistory" key of the user settings: its order, its
 * limit, its exact stored bytes and its handling of unreadable values. The fixture points the
 * native user settings at the test's temporary directory, and the tests fill them through add() or
 * by storing raw values. They read back through load() or look at the raw value itself. encode()
 * and decode() are also checked directly, without the settings in between.
 */
#include "TestSupport.h"
#include "assistant/AIHistory.h"
#include "model/UserDefaults.h"

#include <QSettings>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

class AIHistoryTest : public TempDataDirTest {
protected:
    // The path has to be set before a test first opens the settings, because QSettings::setPath()
    // does not affect QSettings objects that already exist.
    void SetUp() override {
        TempDataDirTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, filePath(QStringLiteral("config")));
    }

    static QVariant stored() { return UserDefaults::open()->value(QStringLiteral("aiHistory")); }
    static void store(const QVariant& value) {
        UserDefaults::open()->setValue(QStringLiteral("aiHistory"), value);
    }
};

} // namespace

TEST_F(AIHistoryTest, NewestFirstAtMostFifty) {
    EXPECT_TRUE(AIHistory::load().isEmpty());
    // A second of slack on both sides allows for rounding when the date passes through its stored
    // form.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // One request more than the limit of 50, with a number only for odd i. So 51 comes first with
    // its number, 50 follows without one, and 1 is dropped, which leaves 2 at the end.
    for (int i = 1; i <= 51; ++i) {
        AIHistory::add(QStringLiteral("  запрос %1\n").arg(i),
                       i % 2 ? std::optional<QString>(QString::number(i)) : std::nullopt);
    }
    const QList<AIHistory::Entry> entries = AIHistory::load();
    ASSERT_EQ(entries.size(), 50);
    EXPECT_EQ(entries.first().text, QStringLiteral("запрос 51"));
    EXPECT_EQ(entries.first().invoiceNumber, QStringLiteral("51"));
    EXPECT_EQ(entries[1].invoiceNumber, std::nullopt);
    EXPECT_EQ(entries.last().text, QStringLiteral("запрос 2")) << "the oldest fell away";
    EXPECT_GE(entries.first().date, before);
    EXPECT_LE(entries.first().date, QDateTime::currentDateTimeUtc().addSecs(1));
}

TEST_F(AIHistoryTest, RepeatsAreKeptAndAnEntryWithoutNumberHasNoKey) {
    AIHistory::add(QStringLiteral("акт сверки с Ромашкой"), std::nullopt);
    AIHistory::add(QStringLiteral("акт сверки с Ромашкой"), std::nullopt);
    EXPECT_EQ(AIHistory::load().size(), 2);
    // The raw bytes are needed because a loaded entry doesn't show whether the key was left out or
    // written as null.
    const QByteArray data = stored().toByteArray();
    EXPECT_FALSE(data.contains("invoiceNumber"));
    EXPECT_FALSE(data.contains('\n')) << "compact JSON";
    EXPECT_TRUE(data.startsWith("[{\"date\":"));
}

TEST_F(AIHistoryTest, StoredForm) {
    // Dates are stored as seconds since the start of 2001 in UTC: one day and 1.5 seconds make
    // 86400 + 1.5 = 86401.5.
    const QDateTime date(QDate(2001, 1, 2), QTime(0, 0, 1, 500), QTimeZone::utc());
    const QList<AIHistory::Entry> entries{
        {QStringLiteral("счёт «Ромашке» \"5\""), QStringLiteral("5"), date}};
    EXPECT_EQ(
        AIHistory::encode(entries),
        QByteArray("[{\"date\":86401.5,\"invoiceNumber\":\"5\",\"text\":\"счёт «Ромашке» \\\"5\\\"\"}]"));
    EXPECT_EQ(AIHistory::decode(AIHistory::encode(entries)), entries);
    // Unknown keys are ignored; an integer date reads.
    const std::optional<QList<AIHistory::Entry>> read =
        AIHistory::decode("[{\"text\":\"a\",\"date\":0,\"extra\":[1]}]");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first().date, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

TEST_F(AIHistoryTest, UnreadableValuesGiveAnEmptyHistoryThatTheNextRequestReplaces) {
    // One bad entry spoils the whole list: the third value begins with a good entry, yet nothing
    // of it is loaded.
    const QVariant values[] = {
        QByteArray("not json"),
        QByteArray("{\"text\":\"a\",\"date\":1}"),
        QByteArray("[{\"text\":\"a\",\"date\":1},{\"date\":2}]"),
        QByteArray("[{\"text\":5,\"date\":1}]"),
        QByteArray("[{\"text\":\"a\",\"date\":\"вчера\"}]"),
        QStringLiteral("[{\"text\":\"a\",\"date\":1}]"), // text, not data
    };
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        store(value);
        EXPECT_TRUE(AIHistory::load().isEmpty());
    }
    // The settings still hold the last unreadable value here, so add() has to start from an empty
    // list and overwrite it.
    AIHistory::add(QStringLiteral("накладные по всем счетам"), std::nullopt);
    EXPECT_EQ(AIHistory::load().size(), 1);
}

TEST_F(AIHistoryTest, ClearRemovesTheKey) {
    AIHistory::add(QStringLiteral("выгрузи все счета"), std::nullopt);
    AIHistory::clear();
    EXPECT_FALSE(UserDefaults::open()->contains(QStringLiteral("aiHistory")));
    EXPECT_TRUE(AIHistory::load().isEmpty());
    AIHistory::add(QStringLiteral("акт за ноябрь"), std::nullopt);
    ASSERT_EQ(AIHistory::load().size(), 1);
    EXPECT_EQ(AIHistory::load().first().text, QStringLiteral("акт за ноябрь"));
}
