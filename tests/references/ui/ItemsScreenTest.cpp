/*
 * Drives the item screen as a user would, typing into its fields, clicking its buttons and
 * answering its dialogs, and then checks what reached the store, the saved data and the photo
 * folder. A test usually puts items into the store first, opens the screen, acts on a row and
 * reads the result back through saved() or store(). Photo tests also compare files on disk, using
 * a second temporary folder that stands for places outside the data folder. The last tests measure
 * headings and the price column and compare shown prices with stored ones.
 */
#include "ReferenceScreenTest.h"

#include "kit/ListTable.h"
#include "references/ui/ItemPhotos.h"
#include "references/ui/ItemsModel.h"
#include "references/ui/ExpensesViewController.h"
#include "references/ui/ItemsViewController.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

class ItemsScreenTest : public ReferenceScreenTest {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the outside
    // folder without checking it again.
    void SetUp() override {
        ReferenceScreenTest::SetUp();
        ASSERT_TRUE(outside.isValid());
    }
    Item add(const QString& name, double price = 0, std::optional<QString> photo = std::nullopt) {
        Item i;
        i.name = name;
        i.price = price;
        i.photo = std::move(photo);
        change([&i](AppData& data) { data.items.append(i); });
        return i;
    }
    // The caller owns the screen, and it closes when the pointer goes out of scope. The fixed size
    // keeps the layout the same from test to test.
    std::unique_ptr<ItemsViewController> open() {
        auto screen = std::make_unique<ItemsViewController>();
        screen->resize(1000, 500);
        screen->show();
        return screen;
    }
    // Only builds the path. Whether the file exists is for the caller to check.
    QString photoFile(const QString& name) const { return QDir(dataDir()).filePath("itemphotos/" + name); }
    // The content is plain text whatever the suffix, so a photo accepted from such a file was
    // accepted by its name and not by decoding it. The same word is read back later to prove that
    // a file was copied, or left alone.
    QString writeOutside(const QString& name) const {
        const QString path = outside.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // The file is closed, and its text flushed, when the function returns.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
        return path;
    }
    // The editor works on the table's selection, so the row has to be selected before it is
    // opened. The result is null when no sheet with that title is open, which is why callers
    // assert it before use.
    QDialog* editorOn(ItemsViewController& screen, int row) {
        selectRows(tableIn(&screen), {row});
        screen.editSelected();
        return openSheet(QStringLiteral("Изменить номенклатуру"));
    }

    // Separate from the data folder and deleted together with the fixture.
    QTemporaryDir outside;
};

TEST_F(ItemsScreenTest, AddRowStoresReadablePricesAndZeroForTheRest) {
    auto screen = open();
    struct Case {
        const char* price;
        double stored;
    };
    // "-3" is a readable number but is stored as 0, just like the texts that are no finite number.
    // "1e999" is among those because it overflows a double.
    for (const Case& c : {Case{"12,5", 12.5}, Case{"-3", 0}, Case{"abc", 0}, Case{"inf", 0}, Case{"nan", 0},
                          Case{"1e999", 0}}) {
        SCOPED_TRACE(c.price);
        // The name is typed again in each round because a successful add clears it. The click near
        // the end of this test relies on the same thing to find an empty name.
        typeInto(fieldNamed(screen.get(), QStringLiteral("Наименование товара/услуги")),
                 QStringLiteral("Пакет"));
        typeInto(fieldNamed(screen.get(), QStringLiteral("Цена")), QString::fromUtf8(c.price));
        buttonTitled(screen.get(), QStringLiteral("Добавить"))->click();
        // Stops the test before last() is called on an empty list.
        ASSERT_FALSE(store().data().items.isEmpty());
        EXPECT_EQ(store().data().items.last().price, c.stored);
        EXPECT_EQ(fieldNamed(screen.get(), QStringLiteral("Цена"))->text(), QString());
    }
    // An emptied unit field does not store an empty unit: the item gets "шт".
    typeInto(fieldNamed(screen.get(), QStringLiteral("Единица измерения")), QString());
    typeInto(fieldNamed(screen.get(), QStringLiteral("Наименование товара/услуги")),
             QStringLiteral("Услуга"));
    buttonTitled(screen.get(), QStringLiteral("Добавить"))->click();
    EXPECT_EQ(saved().items.last().unit, QStringLiteral("шт"));
    // Six items from the loop and "Услуга" make seven.
    EXPECT_EQ(saved().items.size(), 7);
    buttonTitled(screen.get(), QStringLiteral("Добавить"))->click();
    EXPECT_EQ(saved().items.size(), 7) << "an empty name adds nothing";
    // The first row holds the first case: "12,5" was read as 12.5 and is shown with two decimals,
    // a comma and the currency sign.
    EXPECT_EQ(columnTexts(tableIn(screen.get())->model(), 2).first(), QStringLiteral("12,50 ₽"));
}

// Whether added by the button or by Return in the price, the next name is typed into the name field.
TEST_F(ItemsScreenTest, AfterAddingTheFocusIsBackInTheNameField) {
    auto screen = open();
    screen->activateWindow();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // focus checks below would fail without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QLineEdit* name = fieldNamed(screen.get(), QStringLiteral("Наименование товара/услуги"));
    QLineEdit* price = fieldNamed(screen.get(), QStringLiteral("Цена"));
    QPushButton* add = buttonTitled(screen.get(), QStringLiteral("Добавить"));
    // Return goes first and the button second, and the items add up over the rounds, hence the
    // expected sizes of 1 and then 2.
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton ? "the button" : "Return in the price");
        typeInto(name, QStringLiteral("Пакет"));
        // Focus has to leave the name field first, otherwise finding it there after the add would
        // prove nothing.
        price->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(price, QStringLiteral("5"));
        if (byButton) {
            add->setFocus(Qt::TabFocusReason);
            // Space presses the focused button from the keyboard, so the focus really starts on
            // the button and has to be moved back by the screen.
            QTest::keyClick(add, Qt::Key_Space);
        } else {
            QTest::keyClick(price, Qt::Key_Return);
        }
        EXPECT_EQ(store().data().items.size(), byButton ? 2 : 1);
        EXPECT_EQ(QApplication::focusWidget(), name);
    }
}

TEST_F(ItemsScreenTest, EditorKeepsTheOldPriceForUnreadableText) {
    add(QStringLiteral("Болт"), 150);
    add(QStringLiteral("Гайка"), 150.5);
    auto screen = open();
    QDialog* sheet = editorOn(*screen, 1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(fieldNamed(sheet, QStringLiteral("Цена"))->text(), QStringLiteral("150.50"));
    // Closes the sheet without saving, so the item at 150.5 stays as it was and the rounds below
    // start with no editor open.
    sheet->reject();

    struct Case {
        const char* text;
        double stored;
    };
    // The rounds build on each other and their order matters. The first opens on "150" and saves
    // 7.25; the next four open on "7.25", get unreadable text and keep 7.25; the last types "-1",
    // which is readable and is stored as 0.
    double previous = 150;
    for (const Case& c : {Case{" 7,25 ", 7.25}, Case{"x", 7.25}, Case{"inf", 7.25}, Case{"nan", 7.25},
                          Case{"1e999", 7.25}, Case{"-1", 0}}) {
        SCOPED_TRACE(c.text);
        QDialog* editor = editorOn(*screen, 0);
        ASSERT_NE(editor, nullptr);
        // A whole price is shown without decimals and others here with two. asprintf writes a
        // point whatever the locale, which matches the field: 7.25 gives "7.25".
        EXPECT_EQ(fieldNamed(editor, QStringLiteral("Цена"))->text(),
                  previous == 150 ? QStringLiteral("150") : QString::asprintf("%.2f", previous));
        typeInto(fieldNamed(editor, QStringLiteral("Цена")), QString::fromUtf8(c.text));
        buttonTitled(editor, QStringLiteral("Сохранить"))->click();
        EXPECT_EQ(saved().items.first().price, c.stored);
        previous = c.stored;
    }
}

TEST_F(ItemsScreenTest, EditorRefusesABlankName) {
    add(QStringLiteral("Болт"), 1);
    auto screen = open();
    QDialog* sheet = editorOn(*screen, 0);
    ASSERT_NE(sheet, nullptr);
    // Spaces and a tab count as blank. The sheet then stays open and the stored name is untouched,
    // so the user can correct the field and save from the same sheet.
    typeInto(fieldNamed(sheet, QStringLiteral("Наименование")), QStringLiteral("  \t"));
    buttonTitled(sheet, QStringLiteral("Сохранить"))->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(store().data().items.first().name, QStringLiteral("Болт"));
    // The outer spaces of an accepted name are removed on saving, and a blank unit becomes "шт" as
    // it does in the add row.
    typeInto(fieldNamed(sheet, QStringLiteral("Наименование")), QStringLiteral(" Болт М8 "));
    typeInto(fieldNamed(sheet, QStringLiteral("Ед. изм.")), QStringLiteral(" \t"));
    buttonTitled(sheet, QStringLiteral("Сохранить"))->click();
    EXPECT_EQ(saved().items.first().name, QStringLiteral("Болт М8"));
    EXPECT_EQ(saved().items.first().unit, QStringLiteral("шт"));
}

TEST_F(ItemsScreenTest, DuplicateCopiesThePhotoFileAndSelectsTheCopy) {
    const QString source = writeOutside(QStringLiteral("Фото.JPG"));
    const std::optional<QString> photo = ItemPhotos::save(store(), source);
    ASSERT_TRUE(photo);
    EXPECT_TRUE(photo->endsWith(QStringLiteral(".jpg")));
    // The stored name is 36 characters plus the four of ".jpg". The source's own name, "Фото", is
    // not kept, and its suffix is written in lower case.
    EXPECT_EQ(photo->size(), 36 + 4);
    add(QStringLiteral("Болт"), 5, photo);
    add(QStringLiteral("Гайка"));
    auto screen = open();
    selectRows(tableIn(screen.get()), {0});
    screen->duplicateSelected();

    const QList<Item> items = saved().items;
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(1).name, QStringLiteral("Болт"));
    ASSERT_TRUE(items.at(1).photo);
    // The copy must have a photo file of its own. If both items named the same file, deleting one
    // of them would take the photo from the other, which the deletion below checks.
    EXPECT_NE(*items.at(1).photo, *photo);
    EXPECT_TRUE(QFileInfo::exists(photoFile(*items.at(1).photo)));
    // The copy goes right below its original, so duplicating row 0 moves the selection to row 1
    // and "Гайка" down to row 2.
    EXPECT_EQ(ListTable::selectedRows(tableIn(screen.get())), QList<int>{1});

    screen->deleteItemRow(0);
    EXPECT_FALSE(QFileInfo::exists(photoFile(*photo)));
    EXPECT_TRUE(QFileInfo::exists(photoFile(*items.at(1).photo)));
}

TEST_F(ItemsScreenTest, ChosenPhotoIsCopiedInAndTheOldOneRemoved) {
    const std::optional<QString> old = ItemPhotos::save(store(), writeOutside(QStringLiteral("old.png")));
    ASSERT_TRUE(old);
    add(QStringLiteral("Болт"), 1, old);
    add(QStringLiteral("Гайка"));
    auto screen = open();
    // The answers are used in order: the picture goes to the replacement on the first item, the
    // text file to the attempt on the second.
    dialogs.fileAnswers = {writeOutside(QStringLiteral("new.PNG")),
                           writeOutside(QStringLiteral("notes.txt"))};
    screen->replacePhoto(store().data().items.first().id);
    const std::optional<QString> replaced = saved().items.first().photo;
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->endsWith(QStringLiteral(".png")));
    // The old file is gone once the item names the new one, so replacing a photo leaves no orphan
    // in the folder.
    EXPECT_FALSE(QFileInfo::exists(photoFile(*old)));
    QFile copied(photoFile(*replaced));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("precious"));

    screen->setPhoto(1); // no photo yet: straight to the file panel, which offers a text file
    EXPECT_EQ(saved().items.at(1).photo, std::nullopt);
    // Exactly one message means that the replacement before it passed silently and only the text
    // file was refused.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages.first().title, QStringLiteral("Неподдерживаемый формат"));

    // Deleting a photo clears the item's field and removes the file, but the item itself stays in
    // the list.
    screen->deletePhoto(store().data().items.first().id);
    EXPECT_EQ(saved().items.first().photo, std::nullopt);
    EXPECT_EQ(saved().items.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(photoFile(*replaced)));
}

// Photo names come from the data file: one that reaches outside the photo folder is no photo.
TEST_F(ItemsScreenTest, PhotoNamesOutsideThePhotoFolderAreNeverTouched) {
    const QString victim = writeOutside(QStringLiteral("victim.png"));
    const QString relative =
        QDir(QDir(dataDir()).filePath(QStringLiteral("itemphotos"))).relativeFilePath(victim);
    // The names try a relative path out of the folder, an absolute path, the parent folder, the
    // data file itself and a path with backslashes. For each, path() gives an empty string and
    // duplicate() gives no name.
    const QStringList names{relative, victim, QStringLiteral(".."), QStringLiteral("../data.json"),
                            QStringLiteral("a\\..\\..\\b")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ItemPhotos::path(store(), name), QString());
        EXPECT_EQ(ItemPhotos::duplicate(store(), name), std::nullopt);
    }
    // Each bad name is stored as an item's photo, so the screen's own actions are tried on it as
    // well: item 0 has its photo replaced, item 1 has it deleted, and item 2 is duplicated.
    for (const QString& name : names) {
        add(name, 1, name);
    }
    auto screen = open();
    dialogs.fileAnswers = {writeOutside(QStringLiteral("fresh.jpg"))};
    screen->replacePhoto(store().data().items.first().id);
    screen->deletePhoto(store().data().items.at(1).id);
    selectRows(tableIn(screen.get()), {2});
    screen->duplicateSelected();
    // The copy of item 2 lands at index 3 and has no photo, since there was nothing valid to copy.
    EXPECT_EQ(saved().items.at(3).photo, std::nullopt);
    while (!store().data().items.isEmpty()) {
        // Row 0 each time, because the remaining rows move up after a deletion. Deleting an item
        // also removes its photo file, so this is where a bad name could cost a file outside the
        // folder.
        screen->deleteItemRow(0);
    }
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(filePath(QStringLiteral("data.json"))));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Existing is not enough: the content must also be what was written at the start.
    EXPECT_EQ(file.readAll(), QByteArray("precious"));
}

TEST_F(ItemsScreenTest, FillFromInvoicesReportsWhatItAdded) {
    // The line has no unit of its own, and the invoice is in the store before the screen opens.
    change([](AppData& data) {
        Invoice invoice;
        InvoiceLine line;
        line.name = QStringLiteral("Пакет");
        line.price = 12;
        invoice.lines = {line};
        data.invoices.append(invoice);
    });
    auto screen = open();
    buttonTitled(screen.get(), QStringLiteral("Заполнить из счетов"))->click();
    // The second click finds the item added by the first, so it reports that there is nothing to
    // add and the table keeps a single row.
    buttonTitled(screen.get(), QStringLiteral("Заполнить из счетов"))->click();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages.at(0).informativeText, QStringLiteral("Добавлено позиций: 1."));
    EXPECT_EQ(dialogs.messages.at(1).informativeText,
              QStringLiteral("Все позиции из счетов уже есть в номенклатуре."));
    EXPECT_EQ(columnTexts(tableIn(screen.get())->model(), 0), QStringList{"Пакет"});
}

// The screen and its open editor are left to the fixture, which closes each window once.
TEST_F(ItemsScreenTest, EditorLeftOpenAtTheEndIsClosedByTheFixture) {
    add(QStringLiteral("Болт"));
    auto* screen = new ItemsViewController;
    screen->show();
    ASSERT_NE(editorOn(*screen, 0), nullptr);
}

// The heading of a reference screen reads whole at the main window's first size (1150 wide, less
// the sidebar) and at its smallest: a narrow row wraps it instead of cutting it.
TEST_F(ItemsScreenTest, ScreenHeadingsShowTheirWholeText) {
    struct Case {
        QString heading;
        // A factory and not a widget, so that each width gets a newly built screen with no layout
        // left from the other.
        std::function<std::unique_ptr<QWidget>()> make;
    };
    const Case cases[] = {
        {QStringLiteral("Номенклатура — товары и услуги для быстрого добавления в счета"),
         [] { return std::make_unique<ItemsViewController>(); }},
        {QStringLiteral("Расходы — куда уходили деньги (счёт и карта)"),
         [] { return std::make_unique<ExpensesViewController>(); }},
    };
    for (const Case& c : cases) {
        // The two widths come to 939 and 709 pixels. That the screen keeps the width it was given
        // is checked for the first one only.
        constexpr int kFirstWidth = 1150 - 210 - 1;
        for (int width : {kFirstWidth, 900 - 190 - 1}) {
            SCOPED_TRACE(c.heading.toStdString() + ", " + std::to_string(width));
            std::unique_ptr<QWidget> screen = c.make();
            screen->resize(width, 560);
            screen->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
            if (width == kFirstWidth) {
                EXPECT_EQ(screen->width(), width) << "the heading does not widen the screen";
            }
            QLabel* label = nullptr;
            for (QLabel* candidate : screen->findChildren<QLabel*>()) {
                // The text must match in full, so a heading shortened with an ellipsis would not
                // be found and the assertion below would fail.
                if (candidate->text() == c.heading)
                    label = candidate;
            }
            ASSERT_NE(label, nullptr) << "the heading's text is shown whole";
            const QRect room = label->contentsRect();
            // Measures the wrapped heading in the width the label really has. Too many lines show
            // up as excess height, and a single word that is too long shows up as excess width.
            const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap, c.heading);
            EXPECT_LE(needed.height(), room.height());
            EXPECT_LE(needed.width(), room.width());
        }
    }
}

} // namespace

TEST_F(ItemsScreenTest, ThePriceColumnShowsTheLargestPriceWhole) {
    add(QStringLiteral("Болт"), 12.5);
    const std::unique_ptr<ItemsViewController> screen = open();
    QTableView* table = tableIn(screen.get());
    // Qt's own measure of what the cells need, the delegate's size hint (public on the base view).
    const QAbstractItemView& view = *table;
    // Both sides are measured anew at each call, so the same check serves before and after the
    // wide price is added.
    const auto fits = [&] {
        return table->columnWidth(ItemsModel::Price) >= view.sizeHintForColumn(ItemsModel::Price);
    };
    EXPECT_TRUE(fits());
    // Added while the screen is open, so the column has to follow a change in the store and not
    // just be sized once at the start.
    add(QStringLiteral("Станок"), 999999999999.99);
    EXPECT_GT(view.sizeHintForColumn(ItemsModel::Price), 130) << "the case needs a wider column";
    EXPECT_TRUE(fits()) << "an added item widens the column";
}

// A price is shown with the decimals it is stored with, as the invoice editor writes it, and the
// item editor's field opens on it, so that saving the editor unchanged keeps the price.
TEST_F(ItemsScreenTest, APriceIsShownAsStored) {
    struct Case {
        double price;
        const char* cell;
        const char* field;
    };
    // The cell and the field differ on purpose: 150 is "150,00 ₽" in the table but "150" in the
    // editor, and the cell uses a comma where the field uses a point.
    const QList<Case> cases{{45.125, "45,125 ₽", "45.125"},
                            {12.5, "12,50 ₽", "12.50"},
                            {0.3333, "0,3333 ₽", "0.3333"},
                            {150, "150,00 ₽", "150"}};
    for (const Case& c : cases) {
        // Each item is named after its expected price text, so a row can be traced to its case
        // whatever order the table uses.
        add(QString::fromUtf8(c.cell), c.price);
    }
    const std::unique_ptr<ItemsViewController> screen = open();
    QTableView* table = tableIn(screen.get());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QString name = table->model()->index(row, ItemsModel::Name).data().toString();
        const auto found = std::find_if(cases.begin(), cases.end(),
                                        [&](const Case& c) { return QString::fromUtf8(c.cell) == name; });
        ASSERT_NE(found, cases.end());
        SCOPED_TRACE(found->cell);
        EXPECT_EQ(table->model()->index(row, ItemsModel::Price).data().toString(), name);
        QDialog* editor = editorOn(*screen, row);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(fieldNamed(editor, QStringLiteral("Цена"))->text(), QString::fromUtf8(found->field));
        buttonTitled(editor, QStringLiteral("Сохранить"))->click();
        const QList<Item> items = saved().items;
        // Looked up by name and not by row, since the saved order need not be the order of the
        // table.
        const Item& item =
            *std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.name == name; });
        EXPECT_EQ(item.price, found->price) << "saved unchanged";
    }
}
