/*
 * Lays out a row of four buttons at chosen widths and checks when the trailing pair drops to a
 * second line. The widths come from the layout's own hints rather than fixed pixels, so the tests
 * hold under any font or style. The host is never shown, so the fixture sizes it and applies the
 * geometry itself.
 */
#include "kit/CommandRowLayout.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Two buttons at the left and two at the right, in a host of a given width.
class CommandRowLayoutTest : public ::testing::Test {
protected:
    CommandRowLayoutTest() {
        layout->addLeading(remove);
        layout->addLeading(copy);
        layout->addTrailing(send);
        layout->addTrailing(save);
    }

    // Lays the row out at the width, at the height the row asks for it.
    void layOutAt(int width) {
        // The height depends on the width, so it has to be asked for this width before the
        // geometry is set.
        row.resize(width, layout->heightForWidth(width));
        layout->setGeometry(row.rect());
    }

    QWidget row;
    CommandRowLayout* layout = new CommandRowLayout(&row);
    QPushButton* remove = new QPushButton(QStringLiteral("Удалить счёт"));
    QPushButton* copy = new QPushButton(QStringLiteral("Дублировать"));
    QPushButton* send = new QPushButton(QStringLiteral("Отправить по почте…"));
    QPushButton* save = new QPushButton(QStringLiteral("Сохранить PDF"));
};

TEST_F(CommandRowLayoutTest, TrailingButtonsTakeASecondLineOnlyWhenTheRowIsTooNarrow) {
    struct Case {
        const char* name;
        int width;
        bool oneLine;
    };
    // The hint's width is the exact limit for one line: if it were 500, then 500 and 700 give one
    // line and 499 gives two.
    const int wide = layout->sizeHint().width();
    const int narrowest = layout->minimumSize().width();
    for (const Case& c : {Case{"roomy", wide + 200, true}, Case{"just wide enough", wide, true},
                          Case{"a pixel short", wide - 1, false}, Case{"the minimum", narrowest, false}}) {
        SCOPED_TRACE(c.name);
        layOutAt(c.width);
        for (QPushButton* button : {remove, copy, send, save}) {
            // Buttons keep their hinted width and are not stretched or squeezed. minimumSize()
            // gives the height of a single line, even though its width leads to two.
            EXPECT_EQ(button->size(), QSize(button->sizeHint().width(), layout->minimumSize().height()))
                << button->text().toStdString();
            EXPECT_TRUE(row.rect().contains(button->geometry())) << button->text().toStdString();
        }
        EXPECT_EQ(remove->x(), 0);
        EXPECT_LT(remove->geometry().right(), copy->x());
        // QRect::right() is the last pixel inside, so at a width of 500 it is 499; bottom() below
        // needs its 1 added back for the same reason.
        EXPECT_EQ(save->geometry().right(), c.width - 1) << "the trailing ones stay at the right";
        EXPECT_LT(send->geometry().right(), save->x());
        EXPECT_EQ(send->y() == remove->y(), c.oneLine);
        EXPECT_EQ(layout->heightForWidth(c.width),
                  c.oneLine ? remove->height() : save->geometry().bottom() + 1);
    }
}

TEST_F(CommandRowLayoutTest, HiddenButtonsTakeNoRoom) {
    const int wide = layout->sizeHint().width();
    copy->hide();
    send->hide();
    // With one button left on each side there are no gaps within the groups, so the two spacings
    // are the gap between the groups.
    EXPECT_EQ(layout->sizeHint().width(),
              remove->sizeHint().width() + save->sizeHint().width() + 2 * layout->spacing());
    layOutAt(layout->sizeHint().width());
    EXPECT_EQ(save->y(), remove->y());
    EXPECT_LT(layout->sizeHint().width(), wide);
}

} // namespace
