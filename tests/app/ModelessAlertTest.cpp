#include "app/ModelessAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

int shownAlerts() {
    const QWidgetList tops = QApplication::topLevelWidgets();
    return int(std::count_if(tops.begin(), tops.end(), [](QWidget* top) {
        return qobject_cast<QMessageBox*>(top) && top->isVisible();
    }));
}

// A holder shows one alert at a time: the next takes the place of the one open, over the window or on
// its own, and the holder's end closes the last.
TEST(ModelessAlertTest, ANewAlertOfTheSameHolderClosesTheOneOpen) {
    QWidget window;
    window.show();
    QPointer<QMessageBox> last;
    {
        ModelessAlert holder;
        const struct {
            const char* name;
            QWidget* over;
            QString text;
        } alerts[] = {
            {"over the window", &window, QStringLiteral("Первое")},
            {"again over the window", &window, QStringLiteral("Второе")},
            {"on its own", nullptr, QStringLiteral("Третье")},
        };
        for (const auto& alert : alerts) {
            SCOPED_TRACE(alert.name);
            const QPointer<QMessageBox> before = holder.alert();
            QMessageBox* shown = holder.tell(alert.over, QStringLiteral("Зарник"), alert.text);
            ASSERT_TRUE(shown);
            EXPECT_EQ(holder.alert(), shown);
            EXPECT_TRUE(shown->isVisible());
            EXPECT_EQ(shown->text(), alert.text);
            EXPECT_TRUE(before.isNull()) << "the alert before is gone";
            EXPECT_EQ(shownAlerts(), 1);
        }
        last = holder.alert();
        ASSERT_FALSE(last.isNull());
    }
    EXPECT_TRUE(last.isNull()) << "the holder's end closes its alert";
    EXPECT_EQ(shownAlerts(), 0);
}

} // namespace
