/*
 * Lays out one row at a wide and a narrow width and checks which widget gives way: the button
 * keeps at least its size hint, while the label shows a shortened text and still holds the whole
 * title in its tool tip and accessible name.
 */
#include "kit/ElidedLabel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

// A header row too narrow for its title keeps its buttons whole and cuts the title.
TEST(ElidedLabelTest, ANarrowRowCutsTheTitleAndKeepsItsButtons) {
    const QString title = QStringLiteral("Номенклатура — товары и услуги для быстрого добавления в счета");
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* label = new ElidedLabel(title);
    auto* button = new QPushButton(QStringLiteral("Заполнить из счетов"));
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(button);

    for (const int width : {1600, 300}) {
        SCOPED_TRACE(width);
        row.resize(width, 40);
        row.show();
        // Lays the row out at once, so the widths and texts read next belong to the new size.
        layout->activate();
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_LE(row.minimumSizeHint().width(), 300);
        EXPECT_EQ(label->toolTip(), title);
        EXPECT_EQ(label->accessibleName(), title);
    }
    row.resize(1600, 40);
    layout->activate();
    EXPECT_EQ(label->text(), title);
    row.resize(300, 40);
    layout->activate();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LT(label->text().size(), title.size());
}
