/*
 * Checks the help at three levels: the page data from `HelpPages::all()`, the rendering of its
 * blocks into a text document, and the window with its toolbar and tabs. Pages, toolbar actions
 * and tabs are matched by position, so their order has to agree. The window is one shared object,
 * so its current tab, size and selection last from one test to the next within a process.
 */
#include "SettingsTestSupport.h"

#include "model/UserDefaults.h"
#include "settings/ui/HelpPages.h"
#include "settings/ui/HelpTabViewController.h"
#include "settings/ui/HelpWindowController.h"

#include <QAction>
#include <QIcon>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>

namespace {

using HelpWindowTest = SettingsWindowTest;

TEST_F(HelpWindowTest, EightPagesInOrderEachOpeningWithItsTitle) {
    struct Case {
        const char* tab;
        const char* h1;
        qsizetype blocks;
    };
    // The last number is the page's count of blocks, headings and spacers included, so adding or
    // removing a paragraph in a help text means changing it here too.
    const Case cases[] = {
        {"Начало", "Зарник — книга продаж и взаиморасчётов", 17},
        {"Счета", "Счета", 24},
        {"Оплаты", "Оплаты", 15},
        {"Взаиморасчёты", "Взаиморасчёты", 18},
        {"Расходы", "Расходы", 10},
        {"Накладные и акты", "Накладные ТОРГ-12 и акты сверки", 15},
        {"ИИ", "ИИ-ассистент", 14},
        {"Сервис", "Сервис и настройки", 15},
    };
    const QList<HelpPage>& pages = HelpPages::all();
    // The loop uses one index for pages, cases and actions, so unequal sizes must stop the test
    // before it reads past an end.
    ASSERT_EQ(pages.size(), std::size(cases));
    const QList<QAction*> actions = HelpWindowController::shared().toolbar()->actions();
    ASSERT_EQ(actions.size(), std::size(cases));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(pages[i].title, QString::fromUtf8(c.tab));
        EXPECT_EQ(actions[i]->text(), QString::fromUtf8(c.tab));
        EXPECT_EQ(pages[i].blocks.size(), c.blocks);
        EXPECT_EQ(pages[i].blocks[0], (HelpBlock{HelpBlock::Kind::H1, QString::fromUtf8(c.h1)}));
        // The document has one paragraph per block.
        EXPECT_EQ(HelpWindowController::shared().page(int(i))->textView()->document()->blockCount(),
                  c.blocks);
    }
}

// Every tab shows an image of the theme the application falls back on outside a desktop.
TEST_F(HelpWindowTest, EveryTabHasAnImageOfTheFallbackTheme) {
    // Theme name and search paths belong to the whole application, so they are kept here and put
    // back at the end. The loop uses `EXPECT`, not `ASSERT`, so that a missing icon does not skip
    // the restoring.
    const QString theme = QIcon::themeName();
    const QStringList paths = QIcon::themeSearchPaths();
    // The test needs the Adwaita theme installed under this path.
    QIcon::setThemeSearchPaths({QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    for (const HelpPage& page : HelpPages::all()) {
        SCOPED_TRACE(page.title.toStdString());
        EXPECT_FALSE(QIcon::fromTheme(page.iconName).isNull()) << page.iconName.toStdString();
    }
    QIcon::setThemeName(theme);
    QIcon::setThemeSearchPaths(paths);
}

// The texts speak of this desktop: no Apple keys or programs.
TEST_F(HelpWindowTest, TextsNameNoMacOsKeysOrPrograms) {
    // The search is for parts of words and respects case: "Просмотр" is also found in
    // "Просмотреть" but not in "просмотр".
    const QStringList foreign{QStringLiteral("⌘"),
                              QStringLiteral("⇧"),
                              QStringLiteral("⌥"),
                              QStringLiteral("Finder"),
                              QStringLiteral("Системные настройки"),
                              QStringLiteral("macOS"),
                              QStringLiteral("Просмотр")};
    for (const HelpPage& page : HelpPages::all()) {
        for (const HelpBlock& block : page.blocks) {
            for (const QString& word : foreign) {
                EXPECT_FALSE(block.text.contains(word))
                    << qPrintable(page.title + QStringLiteral(": ") + block.text);
            }
        }
    }
}

TEST_F(HelpWindowTest, ItemsCarryABulletAndWrapUnderItWhileHeadingsStandOut) {
    QTextDocument document;
    // One block of each kind, so that block number and kind correspond in the checks below.
    const QList<HelpBlock> blocks{{HelpBlock::Kind::H1, QStringLiteral("Заголовок")},
                                  {HelpBlock::Kind::H2, QStringLiteral("Раздел")},
                                  {HelpBlock::Kind::Li, QStringLiteral("пункт")},
                                  {HelpBlock::Kind::P, QStringLiteral("абзац")},
                                  {HelpBlock::Kind::Sp, QString()}};
    HelpTabViewController::render(document, blocks, QPalette());
    // A new `QTextDocument` already has one empty paragraph. Five and not six shows that rendering
    // uses it for the first block, and that the empty spacer still gets a paragraph of its own.
    ASSERT_EQ(document.blockCount(), 5);
    const QTextBlock h1 = document.findBlockByNumber(0);
    const QTextBlock h2 = document.findBlockByNumber(1);
    const QTextBlock li = document.findBlockByNumber(2);
    const QTextBlock p = document.findBlockByNumber(3);
    // The bullet is part of the text, not a list format, so the indent has to come from the
    // paragraph's left margin.
    EXPECT_EQ(li.text(), QStringLiteral("•  пункт"));
    EXPECT_EQ(li.blockFormat().leftMargin(), 16);
    EXPECT_EQ(li.blockFormat().textIndent(), 0) << "the first line starts at the same indent";
    EXPECT_EQ(p.blockFormat().leftMargin(), 0);
    // The formats are read from the paragraphs, so rendering must set them there and not only on
    // the text inside.
    EXPECT_EQ(h1.charFormat().fontWeight(), QFont::Bold);
    EXPECT_GT(h1.charFormat().fontPointSize(), p.charFormat().fontPointSize());
    EXPECT_EQ(h2.charFormat().fontWeight(), QFont::DemiBold);
    EXPECT_EQ(h1.blockFormat().topMargin(), 14);
    EXPECT_EQ(h2.blockFormat().topMargin(), 10);
    EXPECT_TRUE(document.findBlockByNumber(4).text().isEmpty());
}

TEST_F(HelpWindowTest, PagesCanBeSelectedButNotChanged) {
    QTextEdit* text = HelpWindowController::shared().page(0)->textView();
    const QString before = text->toPlainText();
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("xyz"));
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(text->toPlainText(), before);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    // Only lengths are compared: `selectedText()` separates paragraphs with U+2029 where
    // `toPlainText()` has a line feed, so the strings differ although each separator is one
    // character in both.
    EXPECT_EQ(text->textCursor().selectedText().size(), before.size());
}

TEST_F(HelpWindowTest, ClosingOnlyHidesAndKeepsTheTabAndTheFrame) {
    HelpWindowController& help = HelpWindowController::shared();
    HelpWindowController::showShared();
    help.selectTab(5);
    help.resize(900, 700);
    help.close();
    EXPECT_FALSE(help.isVisible());
    // Closing must write the frame to the user defaults, besides keeping it in the hidden window.
    EXPECT_FALSE(UserDefaults::open()->value(HelpWindowController::kFrameKey).toByteArray().isEmpty());

    HelpWindowController::showShared();
    // The same address shows that closing did not destroy the window, so references such as `help`
    // stay valid.
    EXPECT_EQ(&HelpWindowController::shared(), &help);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.tabs()->currentIndex(), 5);
    EXPECT_TRUE(help.toolbar()->actions()[5]->isChecked());
    EXPECT_EQ(help.size(), QSize(900, 700));
    // Leaves the shared window hidden for the tests that follow.
    help.close();
}

} // namespace
