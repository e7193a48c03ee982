#include "kit/QtDialogs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(QtDialogsTest, DialogsStartInTheNearestFolderThatExists) {
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Загрузки")));
    const QString root = QDir(tmp.path()).canonicalPath();
    const struct {
        QString asked;
        QString expected;
    } cases[] = {
        {root + QStringLiteral("/Загрузки"), root + QStringLiteral("/Загрузки")},
        {root + QStringLiteral("/Downloads"), root},
        {root + QStringLiteral("/Downloads/Архивы/2026"), root},
        {root + QStringLiteral("/Загрузки/нет/"), root + QStringLiteral("/Загрузки")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.toStdString());
        EXPECT_EQ(QtDialogs::existingStart(c.asked), c.expected);
    }
}
