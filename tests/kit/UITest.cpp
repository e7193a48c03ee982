/*
 * Checks the widget helpers shared by the forms: labelled rows and stacks by their measured
 * geometry, small factories by the texts and settings they apply, file panels through scripted
 * answers, and sheets through window activation and focus. Geometry is read after the widget has
 * been shown and the events processed, because layouts place their children only then. The panel
 * tests set up a ScriptedDialogs object before calling the panel, then read back the requests and
 * messages it recorded. A separate fixture drives the table view whose right click can change the
 * selection.
 */
#include "kit/RightClickSelectingTableView.h"
#include "kit/UI.h"

#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A form row shown at a fixed width, so the layout has placed its controls.
struct ShownRow {
    explicit ShownRow(const QList<UI::FormItem>& items, int width = 600) {
        // The arguments after the items are the label width 100, the gap 8 and the font size 0,
        // which leaves the fonts alone. The row is owned here, and the controls created by the
        // tests go with it.
        row.reset(UI::formRow(items, 100, 8, 0));
        row->resize(width, 40);
        row->show();
        QCoreApplication::processEvents();
    }
    std::unique_ptr<QWidget> row;
};

TEST(UITest, OneControlWithoutWidthRunsFromItsLabelToTheRowsEnd) {
    auto* edit = new QLineEdit;
    ShownRow shown({{QStringLiteral("Имя"), edit, {}, {}}});
    EXPECT_EQ(edit->x(), 100 + 8);
    // QRect's right edge is the last pixel inside, so a control reaching the end of a row 600 wide
    // has its right edge at 599.
    EXPECT_EQ(edit->geometry().right(), 599);
    EXPECT_EQ(edit->accessibleName(), QStringLiteral("Имя"));
}

TEST(UITest, ControlWidthsDecideAndFreeOnesShareEqually) {
    struct Case {
        const char* name;
        QList<std::optional<int>> widths;
        QList<int> expected; // -1: not checked (stretches)
    };
    // An empty width means a free control. A free one in the middle takes the width of the fixed
    // one before it, hence 120 twice in the third case, while a free last one takes the rest. A
    // fixed width of 30 is raised to 55.
    const Case cases[] = {
        {"all fixed", {120, 80}, {120, 80}},
        {"fixed first, free last stretches", {120, std::nullopt}, {120, -1}},
        {"fixed middle after a fixed first, free last", {120, std::nullopt, std::nullopt}, {120, 120, -1}},
        {"two free share", {std::nullopt, std::nullopt}, {-1, -1}},
        {"min width", {30}, {55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<UI::FormItem> items;
        QList<QLineEdit*> edits;
        for (const std::optional<int>& width : c.widths) {
            edits.append(new QLineEdit);
            items.append({QStringLiteral("Поле"), edits.last(), {}, width});
        }
        ShownRow shown(items, 800);
        for (qsizetype i = 0; i < edits.size(); ++i) {
            if (c.expected[i] >= 0) {
                EXPECT_EQ(edits[i]->width(), c.expected[i]);
            }
        }
        // True for the case with two free controls, where the exact width is left open and
        // equality is what counts.
        if (c.expected.count(-1) == 2) {
            EXPECT_EQ(edits[0]->width(), edits[1]->width());
        }
        // A free last control reaches the row's end; otherwise the row leaves room after the last.
        if (c.expected.last() == -1) {
            EXPECT_EQ(edits.last()->geometry().right(), 799);
        } else {
            EXPECT_LT(edits.last()->geometry().right(), 799);
        }
    }
}

// The label column has a set width, so neither the length of the text nor the second control's own
// width of 200 may shift where a control starts.
TEST(UITest, RowsWithTheSameLabelWidthLineUpTheirControls) {
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    ShownRow a({{QStringLiteral("Короткая"), first, {}, {}}});
    ShownRow b({{QStringLiteral("Гораздо более длинная подпись"), second, {}, 200}});
    EXPECT_EQ(first->x(), second->x());
}

TEST(UITest, FontSizeZeroKeepsTheFonts) {
    auto* edit = new QLineEdit;
    const QFont before = edit->font();
    std::unique_ptr<QWidget> plain(UI::formRow({{QStringLiteral("А"), edit, {}, {}}}, 80, 8, 0));
    EXPECT_EQ(edit->font(), before);

    auto* big = new QLineEdit;
    std::unique_ptr<QWidget> sized(UI::formRow({{QStringLiteral("Б"), big, {}, {}}}, 80, 8, 14));
    EXPECT_EQ(big->font().pointSizeF(), 14);
    // The size applies to the label as well as to the control, so the two stay matched.
    EXPECT_EQ(sized->findChild<QLabel*>()->font().pointSizeF(), 14);
}

TEST(UITest, VstackInsetsNarrowEveryView) {
    auto* top = new QLabel(QStringLiteral("верх"));
    auto* bottom = new QLineEdit;
    std::unique_ptr<QWidget> stack(UI::vstack({top, bottom}, 6, QMargins(20, 10, 20, 10)));
    stack->resize(400, 300);
    stack->show();
    QCoreApplication::processEvents();
    // The side insets come off the stack's width: 400 - 20 - 20 = 360, for a label and a field
    // alike.
    EXPECT_EQ(top->width(), 360);
    EXPECT_EQ(bottom->width(), 360);
    EXPECT_EQ(top->y(), 10); // packed to the top
}

TEST(UITest, FieldsHintsGroupsAndChecksCarryTheirTexts) {
    std::unique_ptr<QLineEdit> field(UI::field(QStringLiteral("Поиск"), QStringLiteral("ООО")));
    EXPECT_EQ(field->text(), QStringLiteral("ООО"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Поиск"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Поиск"));

    std::unique_ptr<QLabel> hint(UI::hint(QStringLiteral("Подсказка"), 2, 480));
    EXPECT_EQ(hint->maximumWidth(), 480);
    // Compared with a fresh label's font and not with a number, as the default size depends on the
    // platform.
    EXPECT_LT(hint->font().pointSizeF(), QLabel().font().pointSizeF());
    EXPECT_TRUE(hint->wordWrap());

    std::unique_ptr<QGroupBox> box(UI::groupBox(QStringLiteral("Реквизиты"), new QLabel));
    EXPECT_EQ(box->title(), QStringLiteral("Реквизиты"));

    std::unique_ptr<QWidget> on(UI::cellCheck(true, QStringLiteral("Оплачен")));
    std::unique_ptr<QWidget> off(UI::cellCheck(false, QStringLiteral("Оплачен")));
    const QLabel* onMark = on->findChild<QLabel*>();
    EXPECT_EQ(onMark->accessibleName(), QStringLiteral("Оплачен"));
    EXPECT_EQ(onMark->toolTip(), QStringLiteral("Оплачен"));
    // The mark's colour has to differ between the two states, while the text passed in is the
    // same.
    EXPECT_NE(onMark->palette().color(QPalette::WindowText),
              off->findChild<QLabel*>()->palette().color(QPalette::WindowText));

    auto* document = new QWidget;
    std::unique_ptr<QScrollArea> area(UI::scroll(document));
    EXPECT_EQ(area->widget(), document);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST(UITest, SavePanelsStartInDocumentsAndEndInTheirExtension) {
    struct Case {
        bool xlsx;
        QString chosen;
        QString result;
    };
    // The extension is compared without regard to case, so ".XLSX" stays as typed. A different one
    // is not replaced: "книга.xls" does not end in ".xlsx" and becomes "книга.xls.xlsx".
    const Case cases[] = {
        {true, QStringLiteral("/d/книга.xlsx"), QStringLiteral("/d/книга.xlsx")},
        {true, QStringLiteral("/d/книга.XLSX"), QStringLiteral("/d/книга.XLSX")},
        {true, QStringLiteral("/d/книга"), QStringLiteral("/d/книга.xlsx")},
        {true, QStringLiteral("/d/книга.xls"), QStringLiteral("/d/книга.xls.xlsx")},
        {false, QStringLiteral("/d/Счёт 7.pdf"), QStringLiteral("/d/Счёт 7.pdf")},
        {false, QStringLiteral("/d/Счёт 7"), QStringLiteral("/d/Счёт 7.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // A new object for each case, so its list of requests starts empty and one call gives
        // exactly one entry.
        ScriptedDialogs dialogs;
        dialogs.fileAnswers = {c.chosen};
        const std::optional<QString> path = c.xlsx ? UI::savePanelXLS(nullptr, QStringLiteral("имя"))
                                                   : UI::savePanelPDF(nullptr, QStringLiteral("имя"));
        EXPECT_EQ(path, c.result);
        ASSERT_EQ(dialogs.saveRequests.size(), 1);
        EXPECT_EQ(dialogs.saveRequests[0].suggestedName, QStringLiteral("имя"));
        EXPECT_EQ(dialogs.saveRequests[0].folder,
                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }
    // No answer is scripted here, which the panel has to report as an empty optional and not as an
    // empty path with ".pdf" added.
    ScriptedDialogs cancelled;
    EXPECT_EQ(UI::savePanelPDF(nullptr, QStringLiteral("имя")), std::nullopt);
}

TEST(UITest, ImagePanelAcceptsImagesIgnoringCaseAndRefusesOthersWithAnAlert) {
    ScriptedDialogs dialogs;
    // The answers are used in order, one for each of the two calls below.
    dialogs.fileAnswers = {QStringLiteral("/p/печать.JPG"), QStringLiteral("/p/скан.pdf")};
    EXPECT_EQ(UI::imagePanel(nullptr), QStringLiteral("/p/печать.JPG"));
    EXPECT_TRUE(dialogs.messages.isEmpty());

    EXPECT_EQ(UI::imagePanel(nullptr), std::nullopt);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Неподдерживаемый формат"));
    // The alert names the chosen file without its folder: "/p/скан.pdf" appears as "скан.pdf".
    EXPECT_EQ(dialogs.messages[0].informativeText,
              QStringLiteral("Можно загрузить изображение PNG, JPEG, TIFF или HEIC, а выбрано: «скан.pdf»."));
    // The dialog is opened without name filters, so an unsuitable file can be chosen and the check
    // has to come after the choice.
    EXPECT_TRUE(dialogs.openRequests[0].nameFilters.isEmpty());
}

// Holds a table of four rows and two columns and counts the context menus it asks for. model is
// declared before table, so the view is destroyed first and never outlives its model.
class RightClickTest : public ::testing::Test {
protected:
    RightClickTest()
        : model(4, 2) {
        table.setModel(&model);
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        // With this policy the view emits customContextMenuRequested instead of showing a menu,
        // and the handler counts those signals.
        table.setContextMenuPolicy(Qt::CustomContextMenu);
        connect();
        table.resize(400, 400);
        table.show();
        QCoreApplication::processEvents();
    }

    void connect() {
        QObject::connect(&table, &QWidget::customContextMenuRequested, &table, [this] { ++menus; });
    }
    QList<int> selectedRows() const {
        QList<int> rows;
        for (const QModelIndex& index : table.selectionModel()->selectedRows()) {
            rows.append(index.row());
        }
        // The selection model promises no order, so the rows are sorted before being compared with
        // a list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Plays a right click as press, menu request, release. The mouse events sent by QTest bring no
    // context menu event with them, so it is built by hand, with the point both in viewport and in
    // screen coordinates.
    void rightClick(const QPoint& point) {
        QTest::mousePress(table.viewport(), Qt::RightButton, {}, point);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, point, table.viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(table.viewport(), &menu);
        QTest::mouseRelease(table.viewport(), Qt::RightButton, {}, point);
    }
    QPoint rowPoint(int row) const { return table.visualRect(model.index(row, 0)).center(); }
    // Covers both columns, because the selection model's selectedRows() reports a row only when
    // all its columns are selected.
    void selectRows(int first, int last) {
        table.selectionModel()->select(QItemSelection(model.index(first, 0), model.index(last, 1)),
                                       QItemSelectionModel::ClearAndSelect);
    }

    QStandardItemModel model;
    RightClickSelectingTableView table;
    int menus = 0;
};

TEST_F(RightClickTest, UnselectedRowBecomesTheOnlySelection) {
    selectRows(0, 1);
    rightClick(rowPoint(3));
    EXPECT_EQ(selectedRows(), QList<int>{3});
    // The selection changes, yet the click must still lead to a menu.
    EXPECT_EQ(menus, 1);
}

TEST_F(RightClickTest, InsideTheSelectionOrBelowTheRowsNothingChanges) {
    selectRows(0, 1);
    rightClick(rowPoint(1));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1}));
    // Five pixels above the viewport's lower edge there is no row, as four rows do not fill a view
    // 400 high.
    rightClick(QPoint(50, table.viewport()->height() - 5));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1}));
    EXPECT_EQ(menus, 2);
}

// While a sheet is open the window it covers hands an activation on to it (a window manager may
// activate the covered window when a dialog over the sheet closes); when the sheet ends, its window
// is active again, wherever the window manager put the keys meanwhile.
TEST(UITest, ASheetTakesItsWindowsActivationAndGivesItBackWhenItEnds) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    QLineEdit other;
    window.show();
    other.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    auto* sheet = new QDialog(&window);
    // reject() deletes a dialog that has this attribute, so the pointer must not be used after the
    // sheet ends.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    UI::presentSheet(sheet, &window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QApplication::setActiveWindow(&window);
    // The activation is handed on through events, so the test waits for it instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }))
        << "the covered window kept the activation";

    // Another window is made active before the sheet ends, so window can become active again only
    // by being asked to.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    sheet->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// A sheet's default button made in a row of buttons before the row is placed in the sheet, as the sheets
// build them: once the focus has been on that button and gone on to a field, Return still presses it.
TEST(UITest, ReturnPressesASheetsDefaultButtonAfterTheFocusPassedOverIt) {
    QWidget window;
    window.show();
    auto* sheet = new QDialog(&window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* field = new QLineEdit;
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    // An auto-default button becomes the dialog's default while it has the focus; switching that
    // off keeps this one from taking over Return.
    close->setAutoDefault(false);
    auto* add = new QPushButton(QStringLiteral("Добавить"));
    // The button has no parent yet, so at this call no dialog can learn which button is its
    // default. Placing the row in the sheet comes later.
    add->setDefault(true);
    auto* row = new QWidget;
    auto* buttons = new QHBoxLayout(row);
    buttons->addWidget(close);
    buttons->addWidget(add);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(field);
    layout->addWidget(row);
    int pressed = 0;
    QObject::connect(add, &QPushButton::clicked, [&pressed] { ++pressed; });
    UI::presentSheet(sheet, &window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

    // The focus walks from the field over the default button to the other one and back, so the
    // default button both gains and loses it before Return is sent.
    field->setFocus(Qt::TabFocusReason);
    add->setFocus(Qt::TabFocusReason);
    close->setFocus(Qt::TabFocusReason);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    // One press alone could come from a button that was default for a moment; the flag must also
    // still be set.
    EXPECT_TRUE(add->isDefault());
    sheet->reject();
}

} // namespace
