#include "InvoiceEditorFixture.h"
#include "KeyProbes.h"

#include "app/MainWindow.h"
#include "app/waybills/ActSheetController.h"
#include "app/waybills/Torg12SheetController.h"
#include "assistant/ui/AISheetController.h"
#include "bank/ui/BankImportWindowController.h"
#include "bank/ui/PaymentsSheet.h"
#include "references/ui/CounterpartyEditorController.h"
#include "references/ui/ExpenseFormSheet.h"
#include "references/ui/ItemEditorController.h"
#include "settings/ui/BackupSheetController.h"
#include "settings/ui/EmailSheetController.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {

class SheetKeysTest : public InvoiceEditorFixture {
protected:
    struct Case {
        const char* name;
        std::function<QDialog*()> open;
    };
    // Every sheet over the main window, of an invoice stored with that id.
    QList<Case> everySheet(const QUuid& invoiceID) {
        QWidget* over = &window();
        return {
            {"act", [over] { return ActSheetController::present(over); }},
            {"TORG-12", [=, this] { return Torg12SheetController::present(*stored(invoiceID), over); }},
            {"payments", [=] { return PaymentsSheet::present(invoiceID, over); }},
            {"e-mail", [=, this] { return EmailSheetController::present(*stored(invoiceID), over); }},
            {"archive", [over, this] { return BackupSheetController::present(over, *delegate); }},
            {"assistant", [over, this] { return AISheetController::present(over, *delegate); }},
            {"bank import", [over] { return BankImportWindowController::present({}, over); }},
            {"counterparty",
             [over] { return CounterpartyEditorController::present(over, std::nullopt, {}); }},
            {"item", [over] { return ItemEditorController::present(over, Item{}, {}); }},
            {"expense", [over] { return ExpenseFormSheet::present(over); }},
        };
    }
};

// Every sheet over the main window closes with Escape and with Ctrl+W, as its cancel button does.
TEST_F(SheetKeysTest, EverySheetClosesWithEscapeAndCtrlW) {
    const QUuid invoiceID = addInvoice(QStringLiteral("12"));
    for (const Case& c : everySheet(invoiceID)) {
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
              std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_W ? " Ctrl+W" : " Escape"));
            QPointer<QDialog> sheet = c.open();
            ASSERT_TRUE(sheet);
            sheet->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : sheet.data(), key, modifiers);
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() || !sheet->isVisible(); }))
                << "still open";
            delete sheet.data();
        }
    }
}

// The e-mail, assistant, archive and act sheets are titled, closable only where their cancel rule lets
// a close button through, and never resized, minimised or maximised.
TEST_F(SheetKeysTest, FixedSheetsOfferNoMinimiseMaximiseOrResize) {
    const QUuid invoiceID = addInvoice(QStringLiteral("12"));
    QWidget* over = &window();
    const struct {
        const char* name;
        std::function<QDialog*()> open;
        bool closeButton;
    } cases[] = {
        {"e-mail", [&] { return EmailSheetController::present(*stored(invoiceID), over); }, true},
        {"assistant", [&] { return AISheetController::present(over, *delegate); }, false},
        {"archive", [&] { return BackupSheetController::present(over, *delegate); }, false},
        {"act", [&] { return ActSheetController::present(over); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QDialog> sheet = c.open();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        const Qt::WindowFlags flags = sheet->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.closeButton);
        EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize()) << "a size of its own the user cannot change";
        delete sheet.data();
    }
}

// Tab goes through every sheet as its controls are read on the screen: the rows from the top, each from
// the left, then the buttons; a field added out of its place fails here.
TEST_F(SheetKeysTest, EverySheetsTabOrderFollowsItsRowsThenItsButtons) {
    const QUuid invoiceID = addInvoice(QStringLiteral("12"));
    for (const Case& c : everySheet(invoiceID)) {
        SCOPED_TRACE(c.name);
        QPointer<QDialog> sheet = c.open();
        ASSERT_TRUE(sheet);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        expectTabFollowsTheScreen(sheet);
        delete sheet.data();
    }
}

} // namespace
