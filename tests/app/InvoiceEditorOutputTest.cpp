/*
 * Checks what leaves the invoice editor: saved PDFs and workbooks, print jobs, copies, deletions
 * and the preview. An editor test queues the user's choices in `dialogs`, calls an editor action,
 * then reads back the recorded messages, the stored status and the files. The answers must be
 * queued before the action, because the action consumes them while it runs. The PDFPrintJob tests
 * skip the application and print generated pages to files, while the CUPS tests start a TestCupsd
 * with named queues and read the jobs it received.
 */
#include "InvoiceEditorFixture.h"
#include "TestCupsd.h"

#include "app/invoices/InvoiceFileNames.h"
#include "app/waybills/Torg12SheetController.h"
#include "kit/PDFPrintJob.h"
#include "documents/PdfReadBack.h"
#include "documents/QtPrinters.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTest>

namespace {

using InvoiceEditorOutputTest = InvoiceEditorFixture;

// Returns -1 for a file that is missing or cannot be read as a PDF, so a comparison with an
// expected page count fails in those cases too.
int pdfPages(const QString& path) {
    QPdfDocument document;
    document.load(path);
    return document.status() == QPdfDocument::Status::Ready ? document.pageCount() : -1;
}

// The status may move from Draft to Sent only after a successful write: a cancelled panel and a
// failed write both leave Draft. Paid must stay Paid, since saving again must not take the status
// back to Sent.
TEST_F(InvoiceEditorOutputTest, SavingAPdfIssuesTheDraftOnlyOnceTheFileIsWritten) {
    struct Case {
        const char* name;
        InvoiceStatus status;
        std::optional<QString> answer; // relative to the data folder; none: cancel
        bool written;
        InvoiceStatus after;
    };
    // The first answer has no extension and checks that one is added. The third names folders that
    // are never created, which makes the write fail after the user has already chosen a file.
    const Case cases[] = {
        {"draft saved", InvoiceStatus::Draft, QStringLiteral("out/счёт"), true, InvoiceStatus::Sent},
        {"draft, panel cancelled", InvoiceStatus::Draft, std::nullopt, false, InvoiceStatus::Draft},
        {"draft, folder missing", InvoiceStatus::Draft, QStringLiteral("нет/такой/папки/счёт.pdf"), false,
         InvoiceStatus::Draft},
        {"paid saved", InvoiceStatus::Paid, QStringLiteral("out/оплачен.pdf"), true, InvoiceStatus::Paid},
    };
    QDir(dataDir()).mkpath(QStringLiteral("out"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded messages and URLs pile up across cases, so they are cleared here. The
        // recorded questions are not cleared, so the check at the end of the loop covers the
        // earlier cases as well.
        dialogs.messages.clear();
        dialogs.openedUrls.clear();
        const QUuid id = addInvoice(QStringLiteral("7"), c.status);
        InvoiceEditorWindowController* window = open(id);
        // The list always holds one entry: a path stands for a chosen file, and an empty optional
        // for a cancelled panel.
        dialogs.fileAnswers = {c.answer ? std::optional<QString>(filePath(*c.answer)) : std::nullopt};

        window->editor()->savePDF();

        EXPECT_EQ(stored(id)->status, c.after);
        EXPECT_EQ(window->editor()->controls().status->currentText(), toText(c.after));
        if (c.written) {
            // The expected path follows the answer: `out/счёт` becomes `out/счёт.pdf`, while
            // `out/оплачен.pdf` already ends in the extension and must not get a second one.
            const QString path = filePath(*c.answer).endsWith(QStringLiteral(".pdf"))
                                     ? filePath(*c.answer)
                                     : filePath(*c.answer) + QStringLiteral(".pdf");
            EXPECT_EQ(pdfPages(path), 1);
            EXPECT_EQ(dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(path)});
            EXPECT_TRUE(dialogs.messages.isEmpty());
        } else {
            EXPECT_TRUE(dialogs.openedUrls.isEmpty());
        }
        // An answer without a written file is the failed write, which must give exactly one
        // message. A cancelled panel also writes nothing but has no answer, so it does not come
        // here.
        if (c.answer && !c.written) {
            ASSERT_EQ(dialogs.messages.size(), 1);
            EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось сохранить PDF"));
            EXPECT_TRUE(dialogs.messages[0].informativeText.contains(QStringLiteral("счёт.pdf")));
        }
        // Issuing is no unsaved change: the untouched editor closes without a question.
        window->close();
        EXPECT_TRUE(dialogs.questions.isEmpty());
        EXPECT_TRUE(stored(id).has_value());
    }
}

// The editor is opened with isNew set and nothing is typed. Saving the PDF issues the invoice, and
// after that the close must neither drop the record nor undo its Sent status.
TEST_F(InvoiceEditorOutputTest, AnIssuedNewInvoiceIsKeptWhenItsEditorClosesUntouched) {
    const QUuid id = addInvoice(QStringLiteral("8"));
    InvoiceEditorWindowController* window = open(id, true);
    dialogs.fileAnswers = {filePath(QStringLiteral("счёт.pdf"))};
    window->editor()->savePDF();
    window->close();
    ASSERT_TRUE(stored(id).has_value());
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
}

// A written PDF that no program opens is said in an alert naming the file; the file stays written.
TEST_F(InvoiceEditorOutputTest, APdfNoProgramOpensIsSaidInAnAlert) {
    struct Case {
        const char* name;
        // Each case brings its own action, because two of them go through the editor and the third
        // through a separate sheet that needs the stored invoice, found by its id.
        std::function<void(InvoiceEditorWindowController*, const QUuid&)> run;
        InvoiceStatus after;
    };
    const Case cases[] = {
        {"save as PDF",
         [&](InvoiceEditorWindowController* w, const QUuid&) {
             dialogs.fileAnswers = {filePath(QStringLiteral("счёт.pdf"))};
             w->editor()->savePDF();
         },
         InvoiceStatus::Sent},
        {"open in the viewer",
         [](InvoiceEditorWindowController* w, const QUuid&) { w->editor()->openInViewer(); },
         InvoiceStatus::Draft},
        {"TORG-12 saved from its sheet",
         [&](InvoiceEditorWindowController*, const QUuid& id) {
             dialogs.fileAnswers = {filePath(QStringLiteral("торг.pdf"))};
             // The guarded pointer becomes null if the sheet is destroyed during the save, and
             // deleting null does nothing. If the sheet is still there, it is deleted here.
             QPointer<Torg12SheetController> sheet = Torg12SheetController::present(*stored(id), nullptr);
             sheet->savePDF();
             delete sheet.data();
         },
         InvoiceStatus::Draft},
    };
    // With this flag off the request to open a file is still recorded but reported as failed,
    // which is the condition all three cases need.
    dialogs.opensUrls = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.openedUrls.clear();
        const QUuid id = addInvoice(QStringLiteral("18"));
        InvoiceEditorWindowController* window = open(id);

        c.run(window, id);

        ASSERT_EQ(dialogs.openedUrls.size(), 1);
        // The path is taken from the recorded request, not from the queued answer, because the
        // viewer case has no answer and the program picks that path itself.
        const QString path = dialogs.openedUrls[0].toLocalFile();
        EXPECT_EQ(pdfPages(path), 1);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось открыть PDF"));
        EXPECT_TRUE(dialogs.messages[0].informativeText.contains(QFileInfo(path).fileName()));
        EXPECT_TRUE(dialogs.messages[0].informativeText.contains(QFileInfo(path).absolutePath()));
        EXPECT_EQ(stored(id)->status, c.after);
        delegate->closeAllEditors();
    }
}

// The invoice number and the customer's name are free text that ends up in file names. Both ways
// out are checked: the name suggested in the save panel and the name of the copy made for the
// viewer.
TEST_F(InvoiceEditorOutputTest, FileNamesFromRecordTextsAreOnePlainName) {
    struct Case {
        const char* name;
        QString number;
        QString counterparty;
    };
    // The texts cover path separators, a climb to parent folders, line breaks, a null character
    // and an escape, a number made only of dots with no customer name, and a name of 500 letters
    // that has to be cut.
    const Case cases[] = {
        {"separators", QStringLiteral("12/3"), QStringLiteral("../../etc/passwd")},
        {"control characters", QStringLiteral("1\n2\t3"), QStringLiteral("ООО\u0000\u001bРомашка")},
        {"leading dot", QStringLiteral(".."), QString()},
        {"very long", QStringLiteral("5"), QString(500, QChar(u'Я'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.saveRequests.clear();
        dialogs.openedUrls.clear();
        const QUuid id = addInvoice(c.number);
        // The first customer is renamed in place and the last invoice, the one just added, is
        // linked to it, so the case's text is what the editor sees when it opens.
        Store::shared()->change([&](AppData& data) {
            data.counterparties[0].name = c.counterparty;
            data.invoices.last().counterpartyId = data.counterparties[0].id;
        });
        InvoiceEditorWindowController* window = open(id);
        // No file answer is queued, so this save writes nothing and only records the suggested
        // name. That is why the single opened URL below must be the viewer's copy and the status
        // must still be Draft.
        window->editor()->savePDF();
        window->editor()->openInViewer();

        ASSERT_EQ(dialogs.saveRequests.size(), 1);
        ASSERT_EQ(dialogs.openedUrls.size(), 1);
        const QFileInfo viewed(dialogs.openedUrls[0].toLocalFile());
        for (const QString& name : {dialogs.saveRequests[0].suggestedName, viewed.fileName()}) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(name.contains(QLatin1Char('/')));
            EXPECT_FALSE(name.startsWith(QLatin1Char('.')));
            // The limit includes the extension: the whole name is measured, and it must still end
            // in .pdf after the cut.
            EXPECT_LE(name.size(), InvoiceFileNames::kMaxNameLength);
            EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
            for (const QChar ch : name) {
                EXPECT_NE(ch.category(), QChar::Other_Control);
            }
        }
        // The viewer's copy is a PDF in a folder only this user can enter, not in the shared one.
        EXPECT_EQ(pdfPages(viewed.filePath()), 1);
        EXPECT_NE(viewed.absolutePath(), QDir::tempPath());
        const QFileDevice::Permissions folder = QFileInfo(viewed.absolutePath()).permissions();
        EXPECT_FALSE(folder & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft);
        delegate->closeAllEditors();
    }
}

// Two saves run in a row on one editor. The first answer lacks its extension and must produce
// `счёт.xlsx`; the second points into a missing folder and must produce the only message.
TEST_F(InvoiceEditorOutputTest, SavingAWorkbookWritesItAndLeavesTheStatus) {
    const QUuid id = addInvoice(QStringLiteral("9"));
    InvoiceEditorWindowController* window = open(id);
    dialogs.fileAnswers = {filePath(QStringLiteral("счёт")), filePath(QStringLiteral("нет/такой/счёт.xlsx"))};

    window->editor()->saveXLS();
    window->editor()->saveXLS();

    // A real reader opens the workbook.
    QProcess reader;
    // This needs python3 with openpyxl on the machine. The script prints the number of sheets, so
    // a workbook that cannot be read gives no output and the comparison with 1 fails.
    reader.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import openpyxl,sys; print(len(openpyxl.load_workbook(sys.argv[1]).sheetnames))"),
         filePath(QStringLiteral("счёт.xlsx"))});
    ASSERT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.readAllStandardOutput().trimmed(), QByteArray("1"));
    // A successful save opens the folder that holds the workbook, not the workbook itself. The
    // failed save opens nothing, so the list has one entry for the two calls.
    EXPECT_EQ(dialogs.openedUrls, QList<QUrl>{QUrl::fromLocalFile(dataDir())});
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось сохранить XLSX"));
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft);
    EXPECT_FALSE(dialogs.saveRequests[0].suggestedName.isEmpty());
}

TEST_F(InvoiceEditorOutputTest, DeleteAsksThenRemovesAndClosesWithoutTheCloseQuestion) {
    const QUuid id = addInvoice(QStringLiteral("12"));
    InvoiceEditorWindowController* window = open(id);
    // The typed note leaves an unsaved edit. Closing would then have a reason to ask, which is
    // what makes the count of two questions below meaningful: both are about deletion.
    typeText(window->editor()->controls().note, QStringLiteral("правка"));
    // Answers are indexes into the question's buttons, here delete at 0 and cancel at 1. The first
    // call is therefore refused and keeps the invoice and its window, and the second one deletes.
    dialogs.answers = {1, 0};

    window->editor()->deleteInvoice();
    EXPECT_TRUE(stored(id).has_value());
    EXPECT_EQ(delegate->editorWindow(id), window);

    window->editor()->deleteInvoice();
    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Удалить счёт 12?"));
    // The default button is stored as an index too, so its caption is looked up in the list of
    // buttons.
    EXPECT_EQ(dialogs.questions[0].buttons.value(dialogs.questions[0].defaultButton),
              QStringLiteral("Отмена"))
        << "Return keeps it";
    EXPECT_EQ(dialogs.questions[0].buttons,
              (QStringList{QStringLiteral("Удалить"), QStringLiteral("Отмена")}));
    EXPECT_FALSE(stored(id).has_value());
    EXPECT_EQ(delegate->editorWindow(id), nullptr);
}

// Duplicating must leave the source editor open and give the copy an editor of its own. Closing
// that editor untouched must not remove the copy.
TEST_F(InvoiceEditorOutputTest, DuplicateOpensTheCopyWhichStaysWhenClosedUntouched) {
    const QUuid id = addInvoice(QStringLiteral("15"));
    InvoiceEditorWindowController* window = open(id);
    window->editor()->duplicateInvoice();

    // The copy is found as the last invoice in the store, so this relies on duplicates being
    // appended at the end.
    const Invoice copy = Store::shared()->data().invoices.last();
    EXPECT_EQ(copy.number, QStringLiteral("16"));
    InvoiceEditorWindowController* copyWindow = delegate->editorWindow(copy.id);
    ASSERT_NE(copyWindow, nullptr);
    // The copy's editor must not count as one for a new invoice, although the record was made a
    // moment ago.
    EXPECT_FALSE(copyWindow->editor()->isNew());
    EXPECT_EQ(delegate->editorWindow(id), window);
    copyWindow->close();
    EXPECT_TRUE(stored(copy.id).has_value());
}

// Shows that redraws wait for a pause and are merged. The delay is first made far too long to run
// out, then cut to zero, so the result does not depend on how fast the test types.
TEST_F(InvoiceEditorOutputTest, ThePreviewIsRedrawnOnceTheEditsPause) {
    const QUuid id = addInvoice(QStringLiteral("17"));
    InvoiceEditorWindowController* window = open(id);
    InvoiceEditorViewController* editor = window->editor();
    EXPECT_EQ(editor->previewDocument()->pageCount(), 1);
    EXPECT_FALSE(editor->previewPending());
    int redraws = 0;
    // The document reports Ready each time it has loaded new data, so counting those reports
    // counts the redraws. The connection is made after the first load, which is therefore not
    // counted.
    QObject::connect(editor->previewDocument(), &QPdfDocument::statusChanged, editor,
                     [&](QPdfDocument::Status status) { redraws += status == QPdfDocument::Status::Ready; });

    // The test holds the pause: nothing can be redrawn while the edits go on.
    editor->setPreviewDelay(std::chrono::hours(1));
    typeText(editor->controls().note, QStringLiteral("abcde"));
    EXPECT_TRUE(editor->previewPending());
    // A redraw that was already due would run here, so the zero below means that the delay is
    // holding it back and not merely that no events were handled.
    QCoreApplication::processEvents();
    EXPECT_EQ(redraws, 0);
    EXPECT_FALSE(editor->previewDocument()->getAllText(0).text().contains(QStringLiteral("abcde")));

    // The edits pause: one redraw shows all of them.
    editor->setPreviewDelay(std::chrono::milliseconds(0));
    // One more key is typed after the delay is cut. The single redraw that follows must show it
    // together with the five letters typed before, giving `abcdef`.
    typeText(editor->controls().note, QStringLiteral("f"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return redraws > 0; }, 30000));
    EXPECT_FALSE(editor->previewPending());
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(editor->previewDocument()->getAllText(0).text().contains(QStringLiteral("abcdef")));
}

// Builds a PDF with one page per entry, each carrying its own number as text so that it can be
// recognised after printing. Both lists need the same length and at least one entry, as they are
// indexed together and the first entry is read before the loop.
QByteArray pagesOfSizes(const QList<QPageSize>& sizes, const QList<QPageLayout::Orientation>& orientations) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The first page begins when the painter starts on the writer, so its layout has to be set
    // before that.
    writer.setPageLayout(QPageLayout(sizes[0], orientations[0], QMarginsF()));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            // A new layout applies from the next page on, so it is set before newPage. The other
            // way round, each page would get the size of the one before it.
            writer.setPageLayout(QPageLayout(sizes[i], orientations[i], QMarginsF()));
            writer.newPage();
        }
        painter.drawText(100, 100, QStringLiteral("стр %1").arg(i + 1));
    }
    // Ending the painter finishes the document. Bytes read from the buffer earlier would lack the
    // closing part of the PDF.
    painter.end();
    return buffer.data();
}

// A printer that writes a PDF file of the given pages (all when `ranges` is empty).
void printToFile(QPrinter& printer, const QString& out, const QString& ranges) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    if (!ranges.isEmpty()) {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setPageRanges(QPageRanges::fromString(ranges));
    }
}

// The printed file holds `pages` (1-based numbers of the source's pages, each of its size in
// `sizes`), as text, not as pictures of them.
void expectPrintedPages(const QString& out, const QList<int>& pages, const QList<QSizeF>& sizes) {
    QFile file(out);
    // A failed ASSERT leaves only this helper, and the calling test goes on with its next case.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const PdfReadBack back = readPdf(bytes);
    ASSERT_EQ(back.pageCount(), pages.size());
    for (int page = 0; page < back.pageCount(); ++page) {
        SCOPED_TRACE(page);
        // The loop counts printed pages from 0 while `pages` holds source numbers from 1. For
        // `pages` {2, 3} the first printed page is compared with sizes[1] and the text `стр 2`.
        const QSizeF expected = sizes[pages[page] - 1];
        // The expected sizes are whole points, while A4 is about 595.28 by 841.89, so a small
        // difference is allowed. It is far too small to hide a swapped orientation or another
        // format.
        EXPECT_NEAR(back.pageSizes[page].width(), expected.width(), 1.5);
        EXPECT_NEAR(back.pageSizes[page].height(), expected.height(), 1.5);
        EXPECT_EQ(back.pageText(page), QStringLiteral("стр %1").arg(pages[page]));
    }
    EXPECT_TRUE(pdfImages(bytes).isEmpty());
}

// The three source pages differ in size or orientation, so a page printed on its neighbour's paper
// shows up as a wrong size as well as a wrong text.
TEST(PDFPrintJob, PrintsTheChosenPagesEachAtItsOwnSize) {
    const QByteArray source =
        pagesOfSizes({QPageSize(QPageSize::A4), QPageSize(QPageSize::A4), QPageSize(QPageSize::A5)},
                     {QPageLayout::Portrait, QPageLayout::Landscape, QPageLayout::Portrait});
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString ranges;   // none: all pages
        QList<int> pages; // 1-based
    };
    // Sizes in points, in source order: A4 upright, A4 on its side, A5 upright.
    const QList<QSizeF> sizes = {QSizeF(595, 842), QSizeF(842, 595), QSizeF(420, 595)};
    // Ranges are merged and then cut to the document: `1-2,2-3` prints page 2 once, `2-9` ends at
    // page 3, and `1,5-7` keeps page 1 although the second range has no page at all.
    const Case cases[] = {
        {"all pages", QString(), {1, 2, 3}},
        {"pages 2 to 3", QStringLiteral("2-3"), {2, 3}},
        {"pages 1 and 3", QStringLiteral("1,3"), {1, 3}},
        {"overlapping ranges", QStringLiteral("1-2,2-3"), {1, 2, 3}},
        {"past the last page", QStringLiteral("2-9"), {2, 3}},
        {"a page and a range past the end", QStringLiteral("1,5-7"), {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        QPrinter printer;
        printToFile(printer, out, c.ranges);
        PDFPrintJob job(source);
        // print returns the failure text, so an empty optional means success. The page ranges are
        // not passed separately: the job takes them from the printer.
        ASSERT_EQ(job.print(printer), std::nullopt);
        // The pages themselves, text and all, not pictures of them; each page once.
        expectPrintedPages(out, c.pages, sizes);
    }
}

// Covers jobs that have nothing to print. Each must return a message meant for the user and leave
// no output behind.
TEST(PDFPrintJob, NothingIsPrintedWhenNoChosenPageExists) {
    const QByteArray source = pagesOfSizes({QPageSize(QPageSize::A4), QPageSize(QPageSize::A4)},
                                           {QPageLayout::Portrait, QPageLayout::Portrait});
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray data;
        QString ranges;
        QString failure;
    };
    // Pages 3 to 4 lie wholly outside a document of two, so the message names both the page count
    // and the range. Data that cannot be read as a PDF and empty data share one general message.
    const Case cases[] = {
        {"range past the end", source, QStringLiteral("3-4"),
         QStringLiteral("В документе 2 стр., страниц 3–4 в нём нет.")},
        {"not a PDF", QByteArray("nonsense"), QString(),
         QStringLiteral("Документ не удалось подготовить к печати.")},
        {"empty", QByteArray(), QString(), QStringLiteral("Документ не удалось подготовить к печати.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        QPrinter printer;
        printToFile(printer, out, c.ranges);
        PDFPrintJob job(c.data);
        EXPECT_EQ(job.print(printer), c.failure);
        // The output must not even be started: the document and the range have to be checked
        // before printing begins, or an empty or broken file would remain.
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A file has no device that could repeat pages later, so the copies must be present as pages in
// the file itself.
TEST(PDFPrintJob, AFileGetsEveryCopyInTheOrderChosen) {
    const QByteArray source =
        pagesOfSizes({QPageSize(QPageSize::A4), QPageSize(QPageSize::A5), QPageSize(QPageSize::A4)},
                     {QPageLayout::Portrait, QPageLayout::Portrait, QPageLayout::Landscape});
    const QList<QSizeF> sizes = {QSizeF(595, 842), QSizeF(420, 595), QSizeF(842, 595)};
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int copies;
        bool collate;
        QString ranges;
        QList<int> pages; // 1-based, as the file holds them
    };
    // With two copies of three pages, collated output runs 1 2 3 1 2 3 and uncollated output 1 1 2
    // 2 3 3. The range is applied before the copies: three collated copies of 2-3 give 2 3 2 3 2
    // 3.
    const Case cases[] = {
        {"one copy", 1, true, QString(), {1, 2, 3}},
        {"two collated", 2, true, QString(), {1, 2, 3, 1, 2, 3}},
        {"two uncollated", 2, false, QString(), {1, 1, 2, 2, 3, 3}},
        {"three of a range, collated", 3, true, QStringLiteral("2-3"), {2, 3, 2, 3, 2, 3}},
        {"two of one page", 2, false, QStringLiteral("3"), {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        QPrinter printer;
        printToFile(printer, out, c.ranges);
        printer.setCopyCount(c.copies);
        printer.setCollateCopies(c.collate);
        PDFPrintJob job(source);
        ASSERT_EQ(job.print(printer), std::nullopt);
        expectPrintedPages(out, c.pages, sizes);
    }
}

// The invoice is printed twice from one editor, first cancelled and then to a file. Only the
// second print may issue the draft.
TEST_F(InvoiceEditorOutputTest, PrintingToAFileKeepsTheInvoicesTextAndIssuesTheDraft) {
    const QUuid id = addInvoice(QStringLiteral("7"), InvoiceStatus::Draft);
    InvoiceEditorWindowController* window = open(id);
    // No print answer is queued yet, so this dialog is cancelled. The resolution is recorded all
    // the same, which lets the test see how the printer was set up before the user's choice.
    window->editor()->printPDF();
    ASSERT_EQ(dialogs.printResolutions.size(), 1);
    EXPECT_GE(dialogs.printResolutions[0], 600) << "the printer starts at its full resolution";
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft) << "a cancelled print issues nothing";

    // The text of the program's own PDF is read before printing and later compared with the
    // printed text, so text lost or changed on the way to the file is noticed.
    const QString drawn = readPdf(window->editor()->currentPDFData()).pageText(0);
    const QString out = filePath(QStringLiteral("printed.pdf"));
    dialogs.printAnswers = {out};
    window->editor()->printPDF();
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    EXPECT_TRUE(pdfImages(printed).isEmpty());
    const PdfReadBack back = readPdf(printed);
    ASSERT_EQ(back.pageCount(), 1);
    EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("Счёт на оплату № 7")))
        << back.pageText(0).toStdString();
    EXPECT_EQ(back.pageText(0), drawn);
}

TEST_F(InvoiceEditorOutputTest, AFailedPrintIsSaidAndIssuesNothing) {
    const QUuid id = addInvoice(QStringLiteral("8"), InvoiceStatus::Draft);
    InvoiceEditorWindowController* window = open(id);
    // The folder is never created, so the printer cannot write its file. The message must name the
    // full path that was chosen.
    const QString out = filePath(QStringLiteral("нет такой папки/printed.pdf"));
    dialogs.printAnswers = {out};
    window->editor()->printPDF();
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось напечатать"));
    EXPECT_EQ(dialogs.messages[0].informativeText, QStringLiteral("Не удалось записать файл «%1».").arg(out));
}

// Follows one job from the print dialog to the queue's device. It checks three things: the options
// the server recorded, the bytes the device got, and the invoice's status afterwards.
TEST_F(InvoiceEditorOutputTest, ACupsPrinterGetsTheInvoicesOwnPdfWithTheChosenOptions) {
    TestCupsd cups;
    const std::optional<QString> failure = cups.start({QStringLiteral("Office")});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    // The customer gets a name with guillemets, found by id and not by position. The name appears
    // in the job's title, so the check there also covers characters outside ASCII.
    Store::shared()->change([&](AppData& data) {
        for (Counterparty& cp : data.counterparties)
            if (cp.id == customerId)
                cp.name = QStringLiteral("ООО «Ромашка»");
    });
    const QUuid id = addInvoice(QStringLiteral("12"), InvoiceStatus::Draft);
    InvoiceEditorWindowController* window = open(id);
    // The function plays the user in the print dialog: it receives the program's printer and
    // changes it as the dialog's controls would.
    dialogs.printerChoices = {[](QPrinter& printer) {
        printer.setPrinterName(QStringLiteral("Office"));
        printer.setCopyCount(2);
        printer.setCollateCopies(false);
        printer.setDuplex(QPrinter::DuplexLongSide);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPrintRange(QPrinter::PageRange);
        // The range goes past the end of a one-page invoice on purpose. It must be reduced to page
        // 1 before sending, and so must not reach the server as an option.
        printer.setPageRanges(QPageRanges::fromString(QStringLiteral("1-3")));
    }};
    window->editor()->printPDF();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).informativeText.toStdString();
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);

    // The server works on the job after printPDF has returned, so the test waits for its end
    // before reading the state and the delivered bytes.
    ASSERT_TRUE(cups.waitForEndedJobs(QStringLiteral("Office"), 1)) << cups.log().toStdString();
    const QList<TestCupsd::Job> jobs = cups.jobs(QStringLiteral("Office"));
    ASSERT_EQ(jobs.size(), 1);
    const TestCupsd::Job& job = jobs[0];
    EXPECT_EQ(job.value("job-state"), QStringLiteral("completed")) << cups.log().toStdString();
    EXPECT_EQ(job.value("job-name"), QStringLiteral("Счёт 12 — ООО «Ромашка»"));
    // Copies and their order are left to the server as job options, unlike printing to a file.
    // This is why the device data below holds the page once although two copies were chosen.
    EXPECT_EQ(job.value("copies"), QStringLiteral("2"));
    EXPECT_EQ(job.value("multiple-document-handling"),
              QStringLiteral("separate-documents-uncollated-copies"));
    EXPECT_EQ(job.value("sides"), QStringLiteral("two-sided-long-edge"));
    EXPECT_EQ(job.value("media"), QStringLiteral("iso_a4_210x297mm"));
    EXPECT_FALSE(job.contains("orientation-requested"));
    // The range was taken from the document before it was sent: the printer cuts nothing again.
    EXPECT_FALSE(job.contains("page-ranges"));

    // What the queue's device got is the program's PDF: one page of text and lines, once.
    const QByteArray printed = cups.arrived(QStringLiteral("Office"));
    ASSERT_TRUE(printed.startsWith("%PDF-")) << cups.log().toStdString();
    // The comparison is byte for byte: the queue must receive the PDF that the editor holds, not
    // one drawn anew through the printer.
    EXPECT_EQ(printed, window->editor()->currentPDFData());
    EXPECT_TRUE(pdfImages(printed).isEmpty());
    const PdfReadBack back = readPdf(printed);
    ASSERT_EQ(back.pageCount(), 1);
    EXPECT_TRUE(back.pageText(0).contains(QStringLiteral("Счёт на оплату № 12")))
        << back.pageText(0).toStdString();
    EXPECT_FALSE(printed.contains("/S /Transparency"));
}

// Neither queue takes jobs, but for different reasons, and the message must tell them apart. In
// both cases the draft stays a draft and no job is left on the server.
TEST_F(InvoiceEditorOutputTest, AQueueThatRefusesTheJobIsSaidInRussianAndIssuesNothing) {
    TestCupsd cups;
    // The first flag tells whether the queue accepts jobs and the second whether it is stopped:
    // `Closed` runs but refuses, while `Paused` is stopped and refuses as well.
    const std::optional<QString> failure =
        cups.start({{QStringLiteral("Closed"), TestCupsd::Driver::PassThrough, false, false},
                    {QStringLiteral("Paused"), TestCupsd::Driver::PassThrough, false, true}});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    struct Case {
        const char* queue;
        const char* number;
        QString said;
    };
    const Case cases[] = {
        {"Closed", "14", QStringLiteral("Принтер «Closed» не принимает задания.")},
        {"Paused", "15", QStringLiteral("Принтер «Paused» остановлен и не принимает задания.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        dialogs.messages.clear();
        const QUuid id = addInvoice(QString::fromLatin1(c.number), InvoiceStatus::Draft);
        InvoiceEditorWindowController* window = open(id);
        // The name is copied into the function below, so the function does not depend on the
        // loop's data when the dialog calls it.
        const QString queue = QString::fromLatin1(c.queue);
        dialogs.printerChoices = {[queue](QPrinter& printer) { printer.setPrinterName(queue); }};
        window->editor()->printPDF();
        EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось напечатать"));
        // CUPS's own words only as the detail, on the second line.
        const QStringList lines = dialogs.messages[0].informativeText.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << dialogs.messages[0].informativeText.toStdString();
        EXPECT_EQ(lines[0], c.said);
        // The prefix is 16 characters long with its final space, so a longer line proves that some
        // text from CUPS follows it.
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Сообщение CUPS: ")) && lines[1].size() > 16)
            << lines[1].toStdString();
        EXPECT_TRUE(cups.jobs(queue).isEmpty());
    }
}

// A stopped queue that still takes jobs holds the job: the print worked, and the user is told that
// it waits. The draft is issued as after any print that worked.
TEST_F(InvoiceEditorOutputTest, AStoppedPrinterThatTakesJobsHoldsTheJobAndSaysSo) {
    TestCupsd cups;
    const std::optional<QString> failure =
        cups.start({{QStringLiteral("Paused"), TestCupsd::Driver::PassThrough, true, true}});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    const QUuid id = addInvoice(QStringLiteral("17"), InvoiceStatus::Draft);
    InvoiceEditorWindowController* window = open(id);
    dialogs.printerChoices = {[](QPrinter& printer) { printer.setPrinterName(QStringLiteral("Paused")); }};
    window->editor()->printPDF();
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("Принтер «Paused» остановлен: задание ждёт в очереди"));
    // The test does not wait for an ended job here, because a stopped queue keeps the job. It must
    // be listed at once and still be pending.
    const QList<TestCupsd::Job> jobs = cups.jobs(QStringLiteral("Paused"));
    ASSERT_EQ(jobs.size(), 1) << cups.log().toStdString();
    EXPECT_EQ(jobs[0].value(QStringLiteral("job-state")), QStringLiteral("pending"));
}

// A queue removed or renamed between the print dialog and printing.
TEST_F(InvoiceEditorOutputTest, APrinterCupsNoLongerKnowsIsSaidAndIssuesNothing) {
    TestCupsd cups;
    // The second queue stays on the server throughout. The last check uses it to show that a job
    // for the removed queue is not sent to another one instead.
    const std::optional<QString> failure = cups.start({QStringLiteral("Office"), QStringLiteral("Other")});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    const QUuid id = addInvoice(QStringLiteral("16"), InvoiceStatus::Draft);
    InvoiceEditorWindowController* window = open(id);
    // The queue is removed inside the dialog's function, after it was chosen. At that moment the
    // printer object still carries a name that the server no longer has.
    dialogs.printerChoices = {[&](QPrinter& printer) {
        printer.setPrinterName(QStringLiteral("Office"));
        ASSERT_TRUE(cups.remove(QStringLiteral("Office"))) << cups.log().toStdString();
    }};
    window->editor()->printPDF();
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Draft);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Не удалось напечатать"));
    EXPECT_EQ(dialogs.messages[0].informativeText, QStringLiteral("Принтер «Office» не найден."));
    EXPECT_TRUE(cups.jobs(QStringLiteral("Other")).isEmpty());
}

// The print dialog starts from the queue's default paper; a paper the user did not choose is not
// asked for.
void asTheDialogLeavesIt(QPrinter& printer, const QString& queue) {
    printer.setPrinterName(queue);
    // The printer's name has to be set first, because the default paper is looked up for the
    // printer of that name.
    printer.setPageSize(QPrinterInfo(printer).defaultPageSize());
}

// Both queues have Letter as their default paper, so a job that merely kept the dialog's value
// would ask for Letter. The job must ask for A4 instead, unless the user picked another size.
TEST_F(InvoiceEditorOutputTest, TheJobAsksForA4UnlessTheUserChoseAnotherPaper) {
    TestCupsd cups;
    const std::optional<QString> failure =
        cups.start({{QStringLiteral("Laser"), TestCupsd::Driver::PostScript},
                    {QStringLiteral("Pcl"), TestCupsd::Driver::Pcl}});
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    struct Case {
        const char* name;
        QString queue;
        std::optional<QPageSize> chosen; // none: as the dialog leaves it
        QString media;
        QByteArray onPaper; // what the driver's output holds for that paper
    };
    // The first two cases leave the paper alone and also check the driver's output, once per
    // printer language. The A5 case gives no expected output, so only the job's media is compared.
    const Case cases[] = {
        {"PostScript, as the dialog leaves it", QStringLiteral("Laser"), std::nullopt,
         QStringLiteral("iso_a4_210x297mm"), "%%HiResBoundingBox: 0 0 595.00 842.00"},
        {"PCL, as the dialog leaves it", QStringLiteral("Pcl"), std::nullopt,
         QStringLiteral("iso_a4_210x297mm"), "\x1b&l26A"},
        {"A5 chosen", QStringLiteral("Laser"), QPageSize(QPageSize::A5), QStringLiteral("iso_a5_148x210mm"),
         QByteArray()},
    };
    int printed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        const QUuid id = addInvoice(QString::number(20 + printed), InvoiceStatus::Draft);
        InvoiceEditorWindowController* window = open(id);
        dialogs.printerChoices = {[&](QPrinter& printer) {
            asTheDialogLeavesIt(printer, c.queue);
            // This guards the test itself: if the queue's default were A4 already, the A4 cases
            // would pass without proving anything.
            EXPECT_TRUE(QPrinterInfo(printer).defaultPageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));
            if (c.chosen)
                printer.setPageSize(*c.chosen);
        }};
        window->editor()->printPDF();
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.value(0).informativeText.toStdString();
        EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
        // Jobs stay listed on their queue between cases, so the expected number is how many cases
        // up to and including this one use it. For `Laser` that is 1 in the first case and 2 in
        // the third; for `Pcl` it is 1.
        const int onQueue =
            int(std::count_if(std::begin(cases), &c + 1, [&](const Case& e) { return e.queue == c.queue; }));
        ASSERT_TRUE(cups.waitForEndedJobs(c.queue, onQueue)) << cups.log().toStdString();
        const QList<TestCupsd::Job> jobs = cups.jobs(c.queue);
        ASSERT_EQ(jobs.size(), onQueue);
        // The newest job is read as the last in the list, since the earlier cases' jobs come
        // before it.
        EXPECT_EQ(jobs.last().value("job-state"), QStringLiteral("completed")) << cups.log().toStdString();
        EXPECT_EQ(jobs.last().value("media"), c.media);
        if (!c.onPaper.isEmpty()) {
            const QByteArray output = cups.arrived(c.queue);
            // Driver output can be binary, so a failure shows its first 300 bytes in hexadecimal.
            EXPECT_TRUE(output.contains(c.onPaper)) << output.left(300).toHex().toStdString();
        }
        ++printed;
    }
}

// Runs the real program as a separate process, because the exit code and the standard streams are
// what is being checked. If a window opened and kept the program running, the wait below would run
// out.
TEST(EditorOption, AnUnknownNumberIsReportedAndNoWindowOpens) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The process gets a fresh temporary data folder, so no invoice 404 exists in it, and settings
    // of its own, so the user's are not touched. The offscreen platform lets it run without a
    // display.
    env.insert(QStringLiteral("ZARNIK_DATA_DIR"), dir.path());
    env.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"), QStringLiteral("zarnik-test-editor-option"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    QProcess zarnik;
    zarnik.setProcessEnvironment(env);
    zarnik.start(QStringLiteral(ZARNIK_BINARY), {QStringLiteral("--editor"), QStringLiteral("404")});
    ASSERT_TRUE(zarnik.waitForFinished(30000));
    EXPECT_EQ(zarnik.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zarnik.exitCode(), 1);
    // The whole error output is compared, so a stray warning from the program or from Qt fails the
    // test as well.
    EXPECT_EQ(QString::fromUtf8(zarnik.readAllStandardError()), QStringLiteral("Счёт 404 не найден\n"));
    EXPECT_TRUE(zarnik.readAllStandardOutput().isEmpty());
}

// An invoice whose title was cut says so once it is saved or printed, and not when the print is
// cancelled.
TEST_F(InvoiceEditorOutputTest, ACutTitleIsSaidOnlyOnceTheInvoiceIsSavedOrPrinted) {
    // A number of 400 digits is far too long for the title, so it is cut on paper and the notice
    // has a reason to appear.
    const QUuid id = addInvoice(QString(400, u'7'), InvoiceStatus::Draft);
    InvoiceEditorWindowController* window = open(id);
    const QString notice =
        QStringLiteral("Текст поля «Номер счёта» не поместился: на бумаге он сокращён («…»).");
    // The cases share one invoice and one editor, so their order matters. The cancelled print
    // comes first, and the notice must appear after each of the two later actions, not just the
    // first time.
    const struct Case {
        const char* name;
        bool print;
        QString file; // empty: the dialog is cancelled
        bool done;
    } cases[] = {
        {"print cancelled", true, QString(), false},
        {"printed", true, QStringLiteral("printed.pdf"), true},
        {"saved", false, QStringLiteral("saved.pdf"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // Both lists of answers are emptied, so a case that queues nothing meets a cancelled
        // dialog and cannot use up an answer left by the case before.
        dialogs.printAnswers.clear();
        dialogs.fileAnswers.clear();
        if (c.print) {
            if (!c.file.isEmpty())
                dialogs.printAnswers.append(filePath(c.file));
            window->editor()->printPDF();
        } else {
            if (!c.file.isEmpty())
                dialogs.fileAnswers.append(filePath(c.file));
            window->editor()->savePDF();
        }
        QStringList said;
        // Messages are picked by their title, so others that an action may show do not disturb the
        // comparison. The list must then hold the notice exactly once, or nothing after a cancel.
        for (const auto& message : dialogs.messages) {
            if (message.title == QStringLiteral("Текст сокращён"))
                said << message.informativeText;
        }
        EXPECT_EQ(said, c.done ? QStringList{notice} : QStringList());
    }
    // The status is checked once at the end: the print and the save both worked, so the draft has
    // been issued.
    EXPECT_EQ(stored(id)->status, InvoiceStatus::Sent);
}

} // namespace
