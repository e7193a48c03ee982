#include "kit/QtDialogs.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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

// Alerts carry the application's name as their title; an address in the informative text keeps to
// one line, a long text still wraps within bounds.
TEST(QtDialogsTest, AlertsAreTitledWithTheProgramAndWideEnoughForTheirText) {
    const QString before = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Зарник"));
    const QString sent =
        QStringLiteral("Письмо с PDF ушло на buyer@romashka.ru. Копия — вам (shop@romashka.test).");
    const struct {
        QString text;
        int maxLines;
    } cases[] = {
        {sent, 1},
        {sent.repeated(6), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QMessageBox box(QMessageBox::Information, QStringLiteral("Счёт 12 отправлен"),
                        QStringLiteral("Счёт 12 отправлен"), QMessageBox::Ok);
        box.setInformativeText(c.text);
        QtDialogs::dress(box);
        box.show();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Зарник"));
        const QList<QLabel*> labels = box.findChildren<QLabel*>();
        const auto informative = std::find_if(labels.begin(), labels.end(),
                                              [&](const QLabel* label) { return label->text() == c.text; });
        ASSERT_NE(informative, labels.end());
        const QFontMetrics metrics = (*informative)->fontMetrics();
        const int lines = metrics
                              .boundingRect(QRect(0, 0, (*informative)->contentsRect().width(), 10000),
                                            Qt::TextWordWrap, c.text)
                              .height() /
                          metrics.lineSpacing();
        EXPECT_LE(lines, c.maxLines);
        EXPECT_LE(box.width(), 800);
    }
    QGuiApplication::setApplicationDisplayName(before);
}
