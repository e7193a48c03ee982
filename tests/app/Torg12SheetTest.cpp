// The TORG-12 sheet: what it stores, and that every way of closing it keeps what was typed.

#include "InvoiceEditorFixture.h"
#include "TestCupsd.h"
#include "documents/PdfReadBack.h"
#include "kit/PopoverDatePicker.h"
#include "app/waybills/Torg12ExtrasModel.h"
#include "app/waybills/Torg12SheetController.h"

#include <QFile>
#include <QLineEdit>
#include <QPdfDocument>
#include <QAbstractItemModelTester>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

// Drives the sheet against the shared store: SetUp adds a draft invoice without a note, open()
// presents the sheet on what is stored for it, and the tests type, print, save or close and then
// read the result back through stored() and storedExtra(). Expected values come from the store and
// from written or printed PDFs as well as from the sheet's widgets. Dialogs are answered from
// lists filled beforehand, so an answer has to be queued before the command that asks for it. A
// test that opens several sheets deletes one before opening the next, because the fixture tracks a
// single sheet.
class Torg12SheetTest : public InvoiceEditorFixture {
protected:
    void SetUp() override {
        InvoiceEditorFixture::SetUp();
        invoiceId = addInvoice(QStringLiteral("105"), InvoiceStatus::Draft);
    }
    void TearDown() override {
        // The tester watches the sheet's model, so it goes first. The sheet goes before the base
        // fixture is torn down, and deleting it is harmless when it is already gone, since the
        // QPointer then gives null.
        tester.reset();
        delete sheet.data();
        InvoiceEditorFixture::TearDown();
    }
    Torg12SheetController* open() {
        // The invoice must still be in the store, as the optional is dereferenced unchecked. The
        // sheet gets no parent, which leaves its deletion to the test.
        sheet = Torg12SheetController::present(*stored(invoiceId), nullptr);
        // Checks the model's consistency while the test runs; in Fatal mode a broken index or
        // signal aborts the whole test process instead of failing one expectation.
        tester = std::make_unique<QAbstractItemModelTester>(
            sheet->extrasModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return sheet;
    }
    QPushButton* button(const QString& title) const {
        // Searches nested children too and matches the visible title exactly, so a renamed button
        // gives null here.
        for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
            if (b->text() == title) {
                return b;
            }
        }
        return nullptr;
    }
    // Opens the editor of a cell and types into it without ending the edit.
    void typeIntoCell(int column, const QString& text) {
        // Row 0 is the invoice's first line, the same one storedExtra() reads back.
        QTableView* table = sheet->extrasTable();
        const QModelIndex index = sheet->extrasModel()->index(0, column);
        table->setCurrentIndex(index);
        table->edit(index);
        // While a cell is being edited, indexWidget() returns its editor. The assertion leaves
        // only this helper when there is none, and the calling test goes on.
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        // With everything selected, the typed text replaces what the cell held instead of being
        // added to it.
        editor->selectAll();
        typeText(editor, text);
    }
    Torg12LineExtra storedExtra() const {
        const Invoice invoice = *stored(invoiceId);
        // The note must exist, as torg12 is not checked. A line without an entry reads as an extra
        // with empty texts, so this alone cannot tell a missing entry from a blank one.
        return invoice.torg12->lineExtras.value(lineKey(invoice.lines[0].id));
    }

    QUuid invoiceId;
    // Turns null by itself if the sheet is deleted on closing, which is why tests ask isNull()
    // before isVisible().
    QPointer<Torg12SheetController> sheet;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(Torg12SheetTest, APrintJobIsTitledWithTheNumberTheNotePrints) {
    TestCupsd cups;
    const std::optional<QString> failure = cups.start({QStringLiteral("Store")});
    // The streamed text is evaluated only when the assertion fails, so the empty optional is not
    // dereferenced after a good start.
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    open();
    const auto toStore = [](QPrinter& printer) { printer.setPrinterName(QStringLiteral("Store")); };
    // Typed just before printing; then cleared, the note prints the invoice's number.
    typeText(sheet->numberField(), QStringLiteral("Т-7"));
    dialogs.printerChoices = {toStore};
    sheet->printPDF();
    retype(sheet->numberField(), QString());
    dialogs.printerChoices = {toStore};
    sheet->printPDF();

    // Printing returns before the server has finished, so both jobs must have ended before their
    // attributes and the device's file are read.
    ASSERT_TRUE(cups.waitForEndedJobs(QStringLiteral("Store"), 2)) << cups.log().toStdString();
    const QList<TestCupsd::Job> jobs = cups.jobs(QStringLiteral("Store"));
    ASSERT_EQ(jobs.size(), 2);
    // Jobs come oldest first: index 0 is the print with the typed number, index 1 the one after
    // clearing it.
    EXPECT_EQ(jobs[0].value("job-name"), QStringLiteral("ТОРГ-12 № Т-7"));
    EXPECT_EQ(jobs[1].value("job-name"), QStringLiteral("ТОРГ-12 № 105"));
    EXPECT_EQ(jobs[1].value("orientation-requested"), QStringLiteral("landscape"));
    EXPECT_TRUE(readPdf(cups.arrived(QStringLiteral("Store"))).allText().contains(QStringLiteral("105")));
}

TEST_F(Torg12SheetTest, PrintingToAFileKeepsTheNotesText) {
    open();
    // No answer is queued yet, so this print is cancelled; the dialog still records its
    // resolution, which is why the second print is entry 1.
    sheet->printPDF();
    EXPECT_EQ(dialogs.printResolutions.size(), 1) << "cancelled";
    const QString path = filePath(QStringLiteral("printed.pdf"));
    dialogs.printAnswers = {path};
    sheet->printPDF();
    ASSERT_EQ(dialogs.printResolutions.size(), 2);
    EXPECT_GE(dialogs.printResolutions[1], 600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    // An image in the file would mean that the page, or part of it, was painted as pixels rather
    // than as text and lines.
    EXPECT_TRUE(pdfImages(printed).isEmpty());
    const PdfReadBack back = readPdf(printed);
    ASSERT_EQ(back.pageCount(), 1);
    // The long side of A4 in points: 297 mm / 25.4 × 72 = 841.89, so the page is landscape.
    EXPECT_NEAR(back.pageSizes[0].width(), 841.89, 0.5);
    EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ")))
        << back.pageText(0).toStdString();
    EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("счёт № 105"))) << back.pageText(0).toStdString();
}

TEST_F(Torg12SheetTest, EveryWayOfClosingKeepsTheDateAndTheOpenCell) {
    struct Case {
        const char* name;
        std::function<void(Torg12SheetController&, QPushButton*)> close;
    };
    const Case cases[] = {
        {"Закрыть", [](Torg12SheetController&, QPushButton* closeButton) { closeButton->click(); }},
        {"Escape", [](Torg12SheetController& s, QPushButton*) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"window close", [](Torg12SheetController& s, QPushButton*) { s.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a note; otherwise the date and places stored by the previous
        // way of closing would satisfy the checks.
        Store::shared()->change([&](AppData& data) { data.invoices.last().torg12.reset(); });
        open();
        // Local midnight, stored as UTC: at UTC+3 it becomes 21:00 on 13 February, so the checks
        // compare with toUTC() and not with the calendar day.
        const QDateTime picked(QDate(2026, 2, 14), QTime(0, 0));
        sheet->datePicker()->showCalendar();
        sheet->datePicker()->setDateValue(picked);
        // Setting the value from code stands for the calendar's choice, and the signal is emitted
        // by hand to report it as the user's edit.
        Q_EMIT sheet->datePicker()->dateEdited(picked);
        ASSERT_TRUE(stored(invoiceId)->torg12.has_value()) << "a picked date is stored at once";
        EXPECT_EQ(stored(invoiceId)->torg12->date, picked.toUTC());

        typeIntoCell(Torg12ExtrasModel::Places, QStringLiteral(" 3 "));
        // The entry can be read at this point because the picked date has already created the
        // note.
        EXPECT_EQ(storedExtra().places, QString()) << "the cell is still being edited";
        c.close(*sheet, button(QStringLiteral("Закрыть")));
        // Lets events queued by the closing run. The sheet may then be deleted or merely hidden,
        // and either counts as closed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
        // Closing had to commit the open editor, and the blanks typed around the 3 were trimmed on
        // the way.
        EXPECT_EQ(storedExtra().places, QStringLiteral("3"));
        EXPECT_EQ(stored(invoiceId)->torg12->date, picked.toUTC());
        // Must happen before the next open(), which would overwrite the pointer and lose a sheet
        // that was only hidden.
        delete sheet.data();
    }
}

TEST_F(Torg12SheetTest, ClosingUntouchedMakesTheInvoiceAWaybillWithTodaysDate) {
    const QDate before = QDate::currentDate();
    open();
    // Opening shows a preview but stores nothing; the note appears when the sheet is closed.
    EXPECT_FALSE(stored(invoiceId)->torg12.has_value());
    EXPECT_FALSE(sheet->lastPDF().isEmpty());
    const QDate shown = sheet->datePicker()->dateValue().date();
    sheet->closeSheet();
    // Today as the sheet saw it: midnight may pass meanwhile.
    EXPECT_LE(before, shown);
    EXPECT_LE(shown, QDate::currentDate());
    const std::optional<Torg12Data> note = stored(invoiceId)->torg12;
    ASSERT_TRUE(note.has_value());
    // Number and basis stay empty rather than being filled with the automatic texts, so a later
    // print still takes them from the invoice.
    EXPECT_EQ(note->number, QString());
    EXPECT_EQ(note->basis, QString());
    // The stored moment is turned back to local time first, since its UTC day can differ from the
    // day shown.
    EXPECT_EQ(note->date->toLocalTime().date(), shown);
    EXPECT_EQ(stored(invoiceId)->status, InvoiceStatus::Draft);
}

TEST_F(Torg12SheetTest, HeaderTextsAreStoredAsTypedAndCellsTrimmed) {
    open();
    // Field 1 is the basis: left empty, it shows as a hint the text the invoice supplies by
    // itself.
    EXPECT_EQ(sheet->textFields()[1]->placeholderText(), stored(invoiceId)->torg12AutoBasis());
    const QList<QLineEdit*> fields = sheet->textFields();
    for (int i = 0; i < fields.size(); ++i) {
        typeText(fields[i], QStringLiteral(" т%1 ").arg(i));
    }
    const Torg12Data note = *stored(invoiceId)->torg12;
    // Listed in the order of textFields(), because the two are compared by index. A field added to
    // the sheet needs its member here at the same position.
    const QStringList storedTexts{note.number,        note.basis,       note.releaseTo,
                                  note.proxyDate,     note.proxyNumber, note.proxyIssuedTo,
                                  note.operationKind, note.okdp,        note.transportNumber,
                                  note.transportDate, note.appendix};
    for (int i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(storedTexts[i], QStringLiteral(" т%1 ").arg(i));
    }
    // Typing reaches the store at once, while the preview is redrawn later.
    EXPECT_TRUE(sheet->isPreviewPending());

    // The column number doubles as the text, so ProductCode gives "1" and Netto "7". The tab and
    // the blank around it must be gone from the stored texts.
    for (int column = Torg12ExtrasModel::ProductCode; column <= Torg12ExtrasModel::Netto; ++column) {
        sheet->extrasModel()->setData(sheet->extrasModel()->index(0, column),
                                      QStringLiteral("\t%1 ").arg(column), Qt::EditRole);
    }
    EXPECT_EQ(Torg12ExtrasModel::textsOf(storedExtra()), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(Torg12SheetTest, ClearedCellsRemoveTheEntryUnlessItCarriesCustomsData) {
    const QString key = lineKey(stored(invoiceId)->lines[0].id);
    struct Case {
        const char* name;
        QString gtd;
        bool kept;
    };
    for (const Case& c :
         {Case{"plain entry", QString(), false}, Case{"with a customs number", "10702070", true}}) {
        SCOPED_TRACE(c.name);
        Store::shared()->change([&](AppData& data) {
            Torg12Data note;
            Torg12LineExtra extra;
            extra.places = QStringLiteral("2");
            extra.gtd = c.gtd;
            note.lineExtras.insert(key, extra);
            // This key belongs to no line of the invoice; editing another line's cells must not
            // sweep it away.
            note.lineExtras.insert(QStringLiteral("GONE-LINE"), extra);
            data.invoices.last().torg12 = note;
        });
        open();
        // Places is the one cell text the entry holds, so clearing it leaves either nothing at all
        // or just the customs number, which no cleared cell may take along.
        sheet->extrasModel()->setData(sheet->extrasModel()->index(0, Torg12ExtrasModel::Places), QString(),
                                      Qt::EditRole);
        const Torg12Data note = *stored(invoiceId)->torg12;
        EXPECT_EQ(note.lineExtras.contains(key), c.kept);
        if (c.kept) {
            EXPECT_EQ(note.lineExtras.value(key).gtd, c.gtd);
        }
        EXPECT_TRUE(note.lineExtras.contains(QStringLiteral("GONE-LINE")));
        delete sheet.data();
    }
}

TEST_F(Torg12SheetTest, SavesTheNoteUnderTheInvoiceNumberWithoutChangingTheStatus) {
    open();
    typeText(sheet->numberField(), QStringLiteral("Н-7"));
    const QString path = filePath(QStringLiteral("note.pdf"));
    dialogs.fileAnswers.append(path);
    sheet->savePDF();
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    // The file is named after the invoice, 105, although the note itself is numbered Н-7.
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName, QStringLiteral("ТОРГ-12_счёт_105.pdf"));
    ASSERT_EQ(dialogs.openedUrls.size(), 1);
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    EXPECT_TRUE(document.getAllText(0).text().contains(QStringLiteral("Н-7")));
    EXPECT_EQ(stored(invoiceId)->status, InvoiceStatus::Draft);
    // The slash becomes an underscore and the dots stay, so "../5" yields one file name and no
    // path to another folder.
    EXPECT_EQ(Torg12SheetController::suggestedName(QStringLiteral("../5")),
              QStringLiteral("ТОРГ-12_счёт_.._5.pdf"));
}

// A note that cut a text says so when it is saved or printed: which field, and that the paper shows
// it shortened; a note that cut nothing says nothing.
TEST_F(Torg12SheetTest, SavingOrPrintingANoteThatCutATextSaysWhichField) {
    open();
    const QString longNumber = QStringLiteral("ТН-2025/12/25-0001-СКЛАД-СЕВЕР-17");
    const struct Case {
        const char* name;
        QString number;
        bool print;
        bool said;
    } cases[] = {
        {"saved, long number", longNumber, false, true},
        {"printed, long number", longNumber, true, true},
        {"saved, short number", QStringLiteral("Т-7"), false, false},
        {"printed, short number", QStringLiteral("Т-7"), true, false},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        retype(sheet->numberField(), c.number);
        // The same sheet serves all the cases, so messages of an earlier one must not be counted
        // here.
        dialogs.messages.clear();
        // A new name for each case, note1.pdf to note4.pdf, keeps an earlier file from passing the
        // existence check.
        const QString path = filePath(QStringLiteral("note%1.pdf").arg(++file));
        if (c.print) {
            dialogs.printAnswers = {path};
            sheet->printPDF();
        } else {
            dialogs.fileAnswers.append(path);
            sheet->savePDF();
        }
        ASSERT_TRUE(QFile::exists(path));
        if (!c.said) {
            EXPECT_TRUE(dialogs.messages.isEmpty());
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("Текст сокращён"));
        EXPECT_EQ(dialogs.messages[0].informativeText,
                  QStringLiteral("Текст поля «Номер документа» не поместился: на бумаге он сокращён («…»)."));
    }
}

TEST_F(Torg12SheetTest, AnInvoiceRemovedWhileOpenStoresNothingAndStillCloses) {
    open();
    Store::shared()->change([](AppData& data) { data.invoices.clear(); });
    // Typing tries to store into an invoice that no longer exists; it must neither crash nor bring
    // the invoice back.
    typeText(sheet->numberField(), QStringLiteral("1"));
    sheet->closeSheet();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    EXPECT_TRUE(Store::shared()->data().invoices.isEmpty());
}

// The sheet's note belongs to the sheet: the invoice's editor, open all along, neither asks about it
// nor takes it back when its own edits are undone.
TEST_F(Torg12SheetTest, WhatTheSheetStoredSurvivesTheInvoiceEditorsClose) {
    struct Case {
        const char* name;
        bool editNote;
        bool asks;
    };
    for (const Case& c : {Case{"untouched editor", false, false}, Case{"edited editor, Нет", true, true}}) {
        SCOPED_TRACE(c.name);
        dialogs.questions.clear();
        Store::shared()->change([&](AppData& data) { data.invoices.last().torg12.reset(); });
        // Taken before the editor opens, to show at the end that the editor's own change to the
        // note field was dropped.
        const Invoice opened = *stored(invoiceId);
        // Named with the base class because this fixture's open(), which shows the sheet, hides
        // the one that opens the editor.
        InvoiceEditorWindowController* editor = InvoiceEditorFixture::open(invoiceId);
        if (c.editNote) {
            retype(editor->editor()->controls().note, QStringLiteral("правка"));
        }
        open();
        typeText(sheet->numberField(), QStringLiteral("Н-7"));
        // The cell is left in editing, so closing the sheet also has to commit it while the editor
        // is open.
        typeIntoCell(Torg12ExtrasModel::Gross, QStringLiteral("12,5"));
        sheet->closeSheet();
        QCoreApplication::processEvents();
        ASSERT_TRUE(stored(invoiceId)->torg12.has_value());
        const Torg12Data note = *stored(invoiceId)->torg12;
        EXPECT_EQ(note.number, QStringLiteral("Н-7"));
        EXPECT_EQ(storedExtra().gross, QStringLiteral("12,5"));
        // Button 1 is «Нет», which discards the editor's edits. The untouched editor asks nothing
        // and leaves the answer unused.
        dialogs.answers = {1};

        editor->close();

        EXPECT_EQ(dialogs.questions.size(), c.asks ? 1 : 0);
        EXPECT_EQ(delegate->editorWindow(invoiceId), nullptr);
        ASSERT_TRUE(stored(invoiceId).has_value());
        // The whole note is compared, so the editor may not write back even one field from the
        // copy it opened with.
        EXPECT_EQ(stored(invoiceId)->torg12, std::optional<Torg12Data>(note));
        EXPECT_EQ(stored(invoiceId)->note, opened.note);
        delete sheet.data();
    }
}
