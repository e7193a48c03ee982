#include "kit/Announcement.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// News is told on the line of the window it comes from: a window's own, never that of a dialog it
// owns (a child of the window too), nor the other way round.
TEST(AnnouncementTest, NewsGoesToTheLineOfItsOwnWindow) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* dialog = new QDialog(&window);
    auto* inDialog = new QLineEdit(dialog);
    window.show();
    dialog->show();

    const struct {
        const char* name;
        QWidget* near;
        QString text;
    } steps[] = {
        {"the dialog first", inDialog, QStringLiteral("выбран контрагент «Ромашка»")},
        {"then its window", field, QStringLiteral("Расходы")},
        {"the dialog again", dialog, QStringLiteral("Сверка")},
    };
    QString windowSaid;
    QString dialogSaid;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Announcement::say(step.near, step.text);
        (step.near->window() == dialog ? dialogSaid : windowSaid) = step.text;
        QLabel* windowLine = Announcement::line(&window);
        QLabel* dialogLine = Announcement::line(dialog);
        ASSERT_TRUE(dialogLine);
        EXPECT_EQ(dialogLine->text(), dialogSaid);
        EXPECT_EQ(dialogLine->parentWidget(), dialog);
        if (windowSaid.isEmpty()) {
            EXPECT_EQ(windowLine, nullptr) << "a window without news has no line";
        } else {
            ASSERT_TRUE(windowLine);
            EXPECT_NE(windowLine, dialogLine);
            EXPECT_EQ(windowLine->text(), windowSaid);
            EXPECT_EQ(windowLine->parentWidget(), &window);
        }
    }
}

} // namespace
