/*
 * Drives the photo preview of the invoice line table with pointer moves, and checks whether a
 * panel appears and how large it is. The fixture puts catalogue items into the store and opens an
 * editor whose line names do or do not match them. A line is tied to its item by name alone, so
 * renaming a line changes the photo it previews.
 */
#include "InvoiceEditorFixture.h"
#include "PhotoPreviewProbe.h"

#include "app/invoices/InvoiceLinesModel.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Column = InvoiceLinesModel::Column;

// An invoice whose lines name catalogue items with and without photos, open in its editor.
class InvoiceLinePhotoTest : public InvoiceEditorFixture {
protected:
    // The rows end up as 0 "Пакет" with the 1000×500 photo, 1 "Лента" without a photo, 2 a name
    // outside the catalogue, and 3 "  коробка " with the 200×100 photo. The tests address them by
    // these numbers.
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        ASSERT_TRUE(outside.isValid());
        const QString wide = savedPhoto(*Store::shared(), outside, 1000, 500);
        const QString small = savedPhoto(*Store::shared(), outside, 200, 100);
        Store::shared()->change([&](AppData& data) {
            data.items.append(item(QStringLiteral("Пакет"), wide));
            data.items.append(item(QStringLiteral("Коробка"), small));
            data.items.append(item(QStringLiteral("Лента"), std::nullopt));
        });
        // The first line is "Пакет".
        id = addInvoice(QStringLiteral("1"));
        window = open(id);
        ASSERT_NE(window, nullptr);
        model = window->editor()->linesModel();
        table = window->editor()->controls().lines;
        for (const char* name : {"Лента", "Нет в каталоге", "  коробка "}) {
            // The new line goes last, so rowCount() - 1 is the row to name.
            window->editor()->addLine();
            model->setData(model->index(model->rowCount() - 1, Column::Name), QString::fromUtf8(name),
                           Qt::EditRole);
        }
        ASSERT_EQ(model->rowCount(), 4);
    }
    static Item item(const QString& name, const std::optional<QString>& photo) {
        Item item;
        item.name = name;
        item.photo = photo;
        return item;
    }

    QTemporaryDir outside;
    QUuid id;
    InvoiceEditorWindowController* window = nullptr;
    InvoiceLinesModel* model = nullptr;
    QTableView* table = nullptr;
};

TEST_F(InvoiceLinePhotoTest, NameCellShowsThePhotoOfTheItemOfThatName) {
    struct Case {
        const char* what;
        int row;
        Column column;
        // Expected panel size; nullopt means that no panel may be shown.
        std::optional<QSize> panel;
    };
    // The 1000×500 photo is scaled down to 340×170, keeping its 2:1 shape, while the 200×100 one
    // is not enlarged. The cases run in order on one table, so a panel left over from the row
    // before would fail the cases that expect none.
    const Case cases[] = {
        {"an item with a photo", 0, Column::Name, QSize(340, 170)},
        {"another line: its own item's photo, trimmed and in any case", 3, Column::Name, QSize(200, 100)},
        {"an item without a photo", 1, Column::Name, std::nullopt},
        {"a name that is no item", 2, Column::Name, std::nullopt},
        {"back on a line with a photo", 0, Column::Name, QSize(340, 170)},
        {"only the name cell previews", 0, Column::Unit, std::nullopt},
        {"and the line's amount does not", 3, Column::Sum, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pointTo(table, c.row, c.column);
        QWidget* panel = shownPhotoPanel();
        if (c.panel) {
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->size(), *c.panel);
        } else {
            EXPECT_EQ(panel, nullptr);
        }
    }

    pointTo(table, 0, Column::Name);
    ASSERT_NE(shownPhotoPanel(), nullptr);
    leave(table);
    EXPECT_EQ(shownPhotoPanel(), nullptr) << "leaving the table hides the preview";
}

TEST_F(InvoiceLinePhotoTest, TheNameAsTypedAndNoPreviewOverTheCellBeingEdited) {
    // Keyboard focus needs an active window; without this wait the hasFocus check below could
    // fail.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    enterAt(table, 0, Column::Name);
    ASSERT_NE(shownPhotoPanel(), nullptr);
    leave(table);

    table->edit(model->index(1, Column::Name));
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    retype(editor, QStringLiteral("Коробка"));
    // The typed text names an item with a photo, so the missing panel is not for want of a
    // picture.
    enterAt(table, 1, Column::Name);
    EXPECT_EQ(shownPhotoPanel(), nullptr) << "the cell is being edited";

    // The delegate closes its editor on Return from the event loop.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(stored(id)->lines[1].name, QStringLiteral("Коробка"));
    pointTo(table, 1, Column::Name);
    QWidget* panel = shownPhotoPanel();
    ASSERT_NE(panel, nullptr) << "the renamed line shows its new item's photo";
    EXPECT_EQ(panel->size(), QSize(200, 100));
}

} // namespace
