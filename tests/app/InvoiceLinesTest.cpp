/*
 * Tests the invoice line table from typed text to stored data: reading numbers, saving edits,
 * adding and removing lines, names for screen readers and column widths. Apart from the number
 * test, each test adds an invoice, opens its editor window and acts through the model or the
 * widgets; those that change data mostly read the result back from the store. The expected values
 * rely on the added invoice starting with one line, "Пакет", 2 × 50. Where a
 * QAbstractItemModelTester is attached, it runs in fatal mode, so a model that breaks Qt's rules
 * for row changes aborts the run.
 */
#include "InvoiceEditorFixture.h"

#include "KeyProbes.h"

#include "app/invoices/InvoiceEditorTexts.h"
#include "app/invoices/InvoiceLinesModel.h"
#include "model/DisplayText.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

using InvoiceLinesTest = InvoiceEditorFixture;
using Column = InvoiceLinesModel::Column;

// Spaces, the no-break one included, are skipped as group separators, and both comma and dot serve
// as the decimal mark. The text has to be one finite, non-negative number as a whole; otherwise
// the result is 0 and not an error. So "12 шт" gives 0, not 12, and 1e999, which overflows a
// double, gives 0 as well.
TEST(CellNumber, ReadsTypedQuantitiesAndPrices) {
    struct Case {
        QString typed;
        double value;
    };
    const Case cases[] = {
        {QStringLiteral("1 234,5"), 1234.5},
        {QStringLiteral("1\u00A0234,5"), 1234.5},
        {QStringLiteral("0,5"), 0.5},
        {QStringLiteral("12.25"), 12.25},
        {QStringLiteral("1e3"), 1000},
        {QStringLiteral("-3"), 0},
        {QStringLiteral("-"), 0},
        {QStringLiteral("12 шт"), 0},
        {QStringLiteral("1,2,3"), 0},
        {QString(), 0},
        {QStringLiteral("inf"), 0},
        {QStringLiteral("nan"), 0},
        {QStringLiteral("0x10"), 0},
        {QStringLiteral("1e999"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(InvoiceEditorTexts::cellNumber(c.typed), c.value);
    }
}

TEST_F(InvoiceLinesTest, CellEditsAreStoredAtEachKeystrokeAndTheAmountFollows) {
    const QUuid id = addInvoice(QStringLiteral("1"));
    InvoiceEditorWindowController* window = open(id);
    const auto& c = window->editor()->controls();
    InvoiceLinesModel* model = window->editor()->linesModel();
    const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    c.lines->edit(model->index(0, Column::Qty));
    auto* editor = c.lines->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // With the old quantity selected, the first key replaces it instead of adding to it.
    editor->selectAll();
    typeText(editor, QStringLiteral("2,5"));

    // Return has not been pressed: the store already holds the value while the editor is open, and
    // saving must not rewrite the text under the user's cursor.
    EXPECT_EQ(stored(id)->lines[0].qty, 2.5);
    EXPECT_EQ(editor->text(), QStringLiteral("2,5"));
    // 2.5 × 50 = 125; both the cell and the totals label follow the edit.
    EXPECT_EQ(model->index(0, Column::Sum).data().toString(), QStringLiteral("125,00"));
    EXPECT_EQ(c.totals->text(), QStringLiteral("Итого: 125,00 ₽   К оплате: 125,00 ₽"));
    EXPECT_TRUE(window->editor()->previewPending());

    struct Case {
        Column column;
        QString typed;
        std::function<bool(const InvoiceLine&)> holds;
    };
    // A name keeps its leading space as typed. An empty text and a lone minus, which a user passes
    // through while typing a price, are accepted and stored as 0.
    const Case cases[] = {
        {Column::Name, QStringLiteral(" Пакет большой"),
         [](const InvoiceLine& l) { return l.name == QStringLiteral(" Пакет большой"); }},
        {Column::Unit, QStringLiteral("уп"),
         [](const InvoiceLine& l) { return l.unit == QStringLiteral("уп"); }},
        {Column::Price, QString(), [](const InvoiceLine& l) { return l.price == 0; }},
        {Column::Price, QStringLiteral("-"), [](const InvoiceLine& l) { return l.price == 0; }},
        {Column::Price, QStringLiteral("1 000,10"), [](const InvoiceLine& l) { return l.price == 1000.1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        EXPECT_TRUE(model->setData(model->index(0, k.column), k.typed, Qt::EditRole));
        EXPECT_TRUE(k.holds(stored(id)->lines[0]));
    }
    // The amount is derived from quantity and price, so the model refuses to write it.
    EXPECT_FALSE(model->setData(model->index(0, Column::Sum), QStringLiteral("5"), Qt::EditRole));
}

TEST_F(InvoiceLinesTest, APriceShowsTheDecimalsItHasAsTheDocumentsPrintIt) {
    const QUuid id = addInvoice(QStringLiteral("3"));
    InvoiceEditorWindowController* window = open(id);
    const auto& c = window->editor()->controls();
    InvoiceLinesModel* model = window->editor()->linesModel();
    struct Case {
        double price;
        QString shown;
    };
    // A price shows at least two decimals and at most four: 12.5 becomes 12,50, 33.335 keeps its
    // three, and 0.12345 is rounded to 0,1235.
    const Case cases[] = {
        {0.0049, QStringLiteral("0,0049")},  {33.3333, QStringLiteral("33,3333")},
        {33.335, QStringLiteral("33,335")},  {12.5, QStringLiteral("12,50")},
        {7, QStringLiteral("7,00")},         {1234567.8901, QStringLiteral("1 234 567,8901")},
        {0.12345, QStringLiteral("0,1235")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown.toStdString());
        // The price is changed in the store while the window is open, so the model has to pick up
        // a change that did not come through its own setData.
        Store::shared()->change([&](AppData& data) {
            for (Invoice& invoice : data.invoices)
                if (invoice.id == id)
                    invoice.lines[0].price = k.price;
        });
        const QModelIndex cell = model->index(0, Column::Price);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), k.shown);
        EXPECT_EQ(cell.data(Qt::EditRole).toString(), k.shown);
        EXPECT_EQ(k.shown, DisplayText::fmtPrice(k.price)) << "as the invoice and the TORG-12 print it";

        c.lines->edit(cell);
        auto* editor = c.lines->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), k.shown);
        QTest::keyClick(editor, Qt::Key_Escape);
        // The closed editor is deleted later, from the event loop. Without this wait, findChild in
        // the next round could return the old editor with the previous price.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.lines->viewport()->findChild<QLineEdit*>(); }));
        // 0.12345 is the telling case: its editor shows 0,1235, so writing that text back on
        // closing would change the stored price.
        EXPECT_EQ(stored(id)->lines[0].price, k.price) << "opening the editor changes nothing";
    }
}

TEST_F(InvoiceLinesTest, ANumberBeyondTheKopeckRangeIsStoredAs0AndTheTotalsStayFinite) {
    const QUuid id = addInvoice(QStringLiteral("4"));
    // A rate that charges VAT brings the VAT amount into the totals line, so that it too is
    // checked at the end.
    Store::shared()->change([&](AppData& data) { data.invoices.last().vatRate = VatRate::R20; });
    InvoiceEditorWindowController* window = open(id);
    InvoiceLinesModel* model = window->editor()->linesModel();
    const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Typed one after the other into the line of 2 × 50.
    struct Case {
        Column column;
        QString typed;
        double qty;
        double price;
    };
    // When the amount leaves the range, the field being typed becomes 0 and the other one stays:
    // quantity 2 at 9.2e16 stores quantity 0 and keeps the price. A number too large by itself is
    // also stored as 0, even where the other factor is 0 and the amount would be 0 anyway. The
    // price 9.2e16 is kept and 9.3e16 is not; in kopecks these are 9.2e18 and 9.3e18, on either
    // side of the signed 64-bit maximum of about 9.22e18.
    const Case cases[] = {
        {Column::Qty, QStringLiteral("1e200"), 0, 50},
        {Column::Qty, QStringLiteral("1e9"), 1e9, 50},
        {Column::Price, QStringLiteral("1e9"), 1e9, 0}, // the amount 1e18 is past the range
        {Column::Qty, QStringLiteral("1"), 1, 0},
        {Column::Price, QStringLiteral("92 000 000 000 000 000"), 1, 9.2e16},
        {Column::Qty, QStringLiteral("2"), 0, 9.2e16},
        {Column::Price, QStringLiteral("93 000 000 000 000 000"), 0, 0},
        {Column::Qty, QStringLiteral("1e200"), 0, 0},
        {Column::Price, QStringLiteral("1e200"), 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed.toStdString());
        // setData reports success even when it stores 0 in place of the typed number.
        EXPECT_TRUE(model->setData(model->index(0, k.column), k.typed, Qt::EditRole));
        EXPECT_EQ(stored(id)->lines[0].qty, k.qty);
        EXPECT_EQ(stored(id)->lines[0].price, k.price);
    }
    EXPECT_EQ(window->editor()->controls().totals->text(),
              QStringLiteral("Итого: 0,00 ₽   НДС: 0,00 ₽   К оплате: 0,00 ₽"));
}

TEST_F(InvoiceLinesTest, AddingABlankLineAndOneFromTheCatalogue) {
    const QUuid id = addInvoice(QStringLiteral("2"));
    InvoiceEditorWindowController* window = open(id);
    const auto& c = window->editor()->controls();
    InvoiceLinesModel* model = window->editor()->linesModel();
    const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    window->editor()->addLine();
    ASSERT_EQ(stored(id)->lines.size(), 2);
    const InvoiceLine blank = stored(id)->lines[1];
    EXPECT_EQ(blank.name, QString());
    EXPECT_EQ(blank.unit, QStringLiteral("шт"));
    EXPECT_EQ(blank.qty, 1);
    EXPECT_EQ(blank.price, 0);
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, Column::Price).data().toString(), QStringLiteral("0,00"));
    EXPECT_EQ(model->index(1, Column::Sum).data().toString(), QStringLiteral("0,00"));

    // The search ignores case and accepts the beginning of a name. Down moves to the suggestion
    // and Return adds it as a line, with unit and price from the catalogue item and a quantity of
    // 1. The field is then emptied, ready for the next search.
    typeText(c.items, QStringLiteral("ПАКЕТ 105"));
    QTest::keyClick(c.items, Qt::Key_Down);
    QTest::keyClick(c.items, Qt::Key_Return);
    ASSERT_EQ(stored(id)->lines.size(), 3);
    const InvoiceLine fromCatalogue = stored(id)->lines[2];
    EXPECT_EQ(fromCatalogue.name, QStringLiteral("Пакет 105х190"));
    EXPECT_EQ(fromCatalogue.unit, QStringLiteral("уп"));
    EXPECT_EQ(fromCatalogue.qty, 1);
    EXPECT_EQ(fromCatalogue.price, 12.5);
    EXPECT_TRUE(c.items->text().isEmpty());

    // Nothing in the catalogue matches: no line.
    typeText(c.items, QStringLiteral("нет такого"));
    QTest::keyClick(c.items, Qt::Key_Down);
    QTest::keyClick(c.items, Qt::Key_Return);
    EXPECT_EQ(stored(id)->lines.size(), 3);
}

TEST_F(InvoiceLinesTest, RemovingCheckedLinesOrElseTheSelectedOne) {
    const QUuid id = addInvoice(QStringLiteral("3"));
    InvoiceEditorWindowController* window = open(id);
    InvoiceLinesModel* model = window->editor()->linesModel();
    const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView* table = window->editor()->controls().lines;
    for (const char* name : {"b", "c", "d"}) {
        window->editor()->addLine();
        model->setData(model->index(model->rowCount() - 1, Column::Name), QString::fromLatin1(name),
                       Qt::EditRole);
    }
    // Reads the names from the store and not from the model, so it shows what was saved. The local
    // copy keeps the lines alive during the loop even if stored returns a temporary.
    auto names = [&] {
        QStringList list;
        const Invoice invoice = *stored(id);
        for (const InvoiceLine& line : invoice.lines) {
            list.append(line.name);
        }
        return list;
    };
    ASSERT_EQ(names(), (QStringList{QStringLiteral("Пакет"), "b", "c", "d"}));

    // No mark and no selection: nothing goes.
    window->editor()->removeCheckedLines();
    EXPECT_EQ(names().size(), 4);

    // The marked rows are not adjacent, so the removal has to allow for shifting: once row 1 is
    // gone, "d" is no longer row 3 but row 2.
    model->setData(model->index(1, Column::Sel), Qt::Checked, Qt::CheckStateRole);
    model->setData(model->index(3, Column::Sel), Qt::Checked, Qt::CheckStateRole);
    window->editor()->removeCheckedLines();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Пакет"), "c"}));
    // "c" has moved into row 1, which was marked before; a mark must not stay behind on the row
    // number and catch the next line.
    EXPECT_TRUE(model->checkedLines().isEmpty());
    EXPECT_EQ(model->index(0, Column::Sel).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // With no marks left the selection decides, and row 1 is now "c".
    table->selectRow(1);
    window->editor()->removeCheckedLines();
    EXPECT_EQ(names(), QStringList{QStringLiteral("Пакет")});
}

// The mark column has no title on screen; a reader hears what its marks are for, in each row and in
// its header.
TEST_F(InvoiceLinesTest, TheMarkColumnIsNamedForAReader) {
    InvoiceEditorWindowController* window = open(addInvoice(QStringLiteral("4")));
    QTableView* table = window->editor()->controls().lines;
    const QString name = QStringLiteral("Отметить для удаления");
    EXPECT_EQ(accessibleCellName(table, 0, Column::Sel), name);
    EXPECT_EQ(accessibleColumnHeader(table, Column::Sel), name);
    // The visible header stays empty, so the spoken name cannot be taken from the title as it is
    // for the name column below.
    EXPECT_TRUE(table->model()->headerData(Column::Sel, Qt::Horizontal).toString().isEmpty());
    EXPECT_EQ(accessibleColumnHeader(table, Column::Name),
              table->model()->headerData(Column::Name, Qt::Horizontal).toString());
}

TEST_F(InvoiceLinesTest, ColumnsFitTheirContentAndTheNameTakesTheRest) {
    const QUuid id = addInvoice(QStringLiteral("4"));
    InvoiceEditorWindowController* window = open(id);
    window->editor()->addLine();
    QTableView* table = window->editor()->controls().lines;
    InvoiceLinesModel* model = window->editor()->linesModel();
    const QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model->setData(model->index(1, Column::Price), QStringLiteral("123456789"), Qt::EditRole);
    window->editor()->autosizeLineColumns();

    // Measured on the text as the cell shows it, grouped and with decimals, which is wider than
    // the digits typed. The column must exceed it by at least 26 pixels.
    const int priceText = table->fontMetrics().horizontalAdvance(QStringLiteral("123 456 789,00"));
    EXPECT_GE(table->columnWidth(Column::Price), priceText + 26);
    EXPECT_GE(table->columnWidth(Column::Unit), 44);
    EXPECT_GE(table->columnWidth(Column::Name), 180);
    window->resize(InvoiceEditorWindowController::kMinimumSize);
    // Lets the resize reach the table before the width is read. Even at the window's minimum size
    // the name column, which takes the remaining space, must not fall below 180 pixels.
    QCoreApplication::processEvents();
    EXPECT_GE(table->columnWidth(Column::Name), 180);
}

} // namespace
