/*
 * Checks the sidebar and the screen area beside it: which screen a section shows, when it is made
 * and when it recomputes. The fixture gives the split controller a factory that counts the screens
 * it makes, with a CountingScreen for Invoices and bare widgets for the rest. Its tests select a
 * section, click a row or announce a store change, then read the counters and the container's
 * current screen. The SidebarTest cases work without the split view: they check the row mapping
 * directly or build a sidebar with their own callback, and ScriptedDialogs records what the
 * buttons open.
 */
#include "app/ContentContainerViewController.h"
#include "app/MainSplitViewController.h"
#include "app/PlaceholderScreen.h"
#include "app/SidebarRowButton.h"
#include "app/SidebarViewController.h"

#include "ScriptedDialogs.h"
#include "kit/ChangeFollower.h"
#include "kit/IdleNavigation.h"
#include "model/Notifications.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <map>

#include <gtest/gtest.h>

namespace {

// A section screen that counts the changes it follows and its refreshes.
class CountingScreen : public QWidget {
public:
    CountingScreen() {
        // The first callback runs for a change that arrives while the screen is shown. Changes
        // missed while it is hidden lead to one call of the second when it is shown again, so the
        // two counters tell the paths apart.
        m_follower = new ChangeFollower(
            this, [this](const StoreChange&) { ++followed; }, [this] { refresh(); });
    }
    void refresh() {
        ++refreshes;
        // Tells the follower that nothing is outstanding any more; the tests expect a later return
        // with nothing missed to leave refreshes as it was.
        m_follower->caughtUp();
    }
    int followed = 0;
    int refreshes = 0;

private:
    ChangeFollower* m_follower;
};

// Sends the change through the shared Notifications object, as the store's own signal would go.
// The tests read the counters right after this call, without running the event loop, so followers
// have to react during the emit.
void announce(const StoreChange& change) {
    Q_EMIT Notifications::instance().storeChanged(change);
}

class MainSplitViewTest : public ::testing::Test {
protected:
    MainSplitViewTest()
        : split(
              [this](SidebarSection section) {
                  // Counts calls of the factory, not live screens, so a screen dropped and made
                  // again would show up as 2.
                  ++made[section];
                  return section == SidebarSection::Invoices ? new CountingScreen : new QWidget;
              },
              navigation) {
        // The window is shown before a test starts, because a hidden screen does not follow
        // changes and a click needs rows that are laid out. Invoices is then already selected,
        // with refreshes at 1.
        split.resize(1100, 700);
        split.show();
    }

    QListWidget& table() { return *split.sidebar()->table(); }
    CountingScreen* invoices() {
        // The cast holds because the factory makes a CountingScreen for this section and for no
        // other. A null screen stays null, so callers can test for it.
        return static_cast<CountingScreen*>(split.screen(SidebarSection::Invoices));
    }

    void click(int row) {
        // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport
        // and not to the table around it.
        const QRect rect = table().visualItemRect(table().item(row));
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Declared before split on purpose: members are built in this order and destroyed in reverse,
    // so the map and the navigation that split's factory and constructor refer to exist for as
    // long as split does.
    std::map<SidebarSection, int> made;
    IdleNavigation navigation;
    MainSplitViewController split;
};

TEST_F(MainSplitViewTest, InvoicesShowFirstAndScreensAreMadeOnceAndKept) {
    ASSERT_NE(invoices(), nullptr);
    EXPECT_EQ(split.container()->current(), invoices());
    EXPECT_EQ(invoices()->refreshes, 1);
    // Screens are made on demand: screen() gives null until the section is first selected.
    EXPECT_EQ(split.screen(SidebarSection::Counterparties), nullptr);

    CountingScreen* first = invoices();
    split.select(SidebarSection::Counterparties);
    QWidget* counterparties = split.screen(SidebarSection::Counterparties);
    EXPECT_EQ(split.container()->current(), counterparties);
    EXPECT_FALSE(first->isVisible());
    // A second round trip. Both pointers must stay the same and both counts must stay 1; remaking
    // screens on each visit would give 2.
    split.select(SidebarSection::Invoices);
    split.select(SidebarSection::Counterparties);

    EXPECT_EQ(split.screen(SidebarSection::Counterparties), counterparties);
    EXPECT_EQ(invoices(), first);
    EXPECT_EQ(made[SidebarSection::Invoices], 1);
    EXPECT_EQ(made[SidebarSection::Counterparties], 1);
    // Exactly one screen sits in the area.
    EXPECT_EQ(split.container()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(counterparties->isVisible());
}

TEST_F(MainSplitViewTest, AScreenCatchesUpOnceWhenShownAfterChangesItMissed) {
    StoreChange one;
    // One random id is enough to make the change non-empty; a plain StoreChange{} stands for a
    // change that touches nothing.
    one.invoices.changed = {QUuid::createUuid()};
    announce(one);
    EXPECT_EQ(invoices()->followed, 1) << "a shown screen follows";

    // Switches with nothing missed recompute nothing.
    split.select(SidebarSection::Items);
    split.select(SidebarSection::Invoices);
    split.select(SidebarSection::Invoices);
    EXPECT_EQ(invoices()->refreshes, 1);
    EXPECT_EQ(table().currentRow(), 0);

    // Changes while hidden, however many, are one refresh on the way back; empty ones are none.
    split.select(SidebarSection::Items);
    // Traced: followed stays 1 because the screen is hidden, and the two real changes together
    // raise refreshes from 1 to 2 on return. In the next round only an empty change is missed, so
    // it stays 2.
    announce(one);
    announce(one);
    announce(StoreChange{});
    EXPECT_EQ(invoices()->followed, 1);
    split.select(SidebarSection::Invoices);
    EXPECT_EQ(invoices()->refreshes, 2);
    split.select(SidebarSection::Items);
    announce(StoreChange{});
    split.select(SidebarSection::Invoices);
    EXPECT_EQ(invoices()->refreshes, 2);
}

TEST_F(MainSplitViewTest, ClickingARowShowsItsSectionAndTheDividerChangesNothing) {
    click(8);
    EXPECT_EQ(split.container()->current(), split.screen(SidebarSection::Payments));

    click(SidebarViewController::kDividerRow);
    // The divider is row 7, between BankDays at 6 and Payments at 8. The selection must stay on 8
    // and not slip to the neighbour above.
    EXPECT_EQ(table().currentRow(), 8);
    EXPECT_EQ(split.container()->current(), split.screen(SidebarSection::Payments));
    // count() looks without inserting, whereas made[...] would add an entry for the section.
    EXPECT_EQ(made.count(SidebarSection::BankDays), 0u);
}

TEST_F(MainSplitViewTest, ArrowKeysStepOverTheDivider) {
    // Starts on row 6, the last one above the divider, so a single Down has to land on 8 and a
    // single Up has to return to 6.
    split.select(SidebarSection::BankDays);
    table().setFocus();
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(table().currentRow(), 8);
    EXPECT_EQ(split.container()->current(), split.screen(SidebarSection::Payments));
    QTest::keyClick(&table(), Qt::Key_Up);
    EXPECT_EQ(split.container()->current(), split.screen(SidebarSection::BankDays));
}

// Every section has its screen now; one not built yet would show its title alone.
TEST_F(MainSplitViewTest, TheSectionTitleShowsOnItsScreen) {
    const PlaceholderScreen placeholder(title(SidebarSection::Waybills));
    const QList<QLabel*> labels = placeholder.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Накладные"));
}

TEST(SidebarTest, RowsMapToSectionsAroundTheDivider) {
    struct Case {
        int row;
        std::optional<SidebarSection> section;
    };
    // Covers both ends of the table and the rows around the divider: 7 is the divider itself, 9 is
    // one past the last row, and -1 is what a list widget reports when it has no current row.
    const Case cases[] = {
        {0, SidebarSection::Invoices},
        {3, SidebarSection::Waybills},
        {6, SidebarSection::BankDays},
        {7, std::nullopt},
        {8, SidebarSection::Payments},
        {9, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(SidebarViewController::sectionAt(c.row), c.section);
        if (c.section) {
            EXPECT_EQ(SidebarViewController::rowFor(*c.section), c.row);
        }
    }
    // A raw section value is not a row number: row 8 is Payments, yet 8 as a raw value names no
    // section, since the divider takes up a row but no value.
    EXPECT_EQ(sidebarSectionFromRaw(8), std::nullopt);
}

TEST(SidebarTest, TableShowsTheEightTitlesAndTheDivider) {
    IdleNavigation navigation;
    SidebarViewController sidebar([](SidebarSection) {}, navigation);
    const QListWidget& table = *sidebar.table();
    ASSERT_EQ(table.count(), SidebarViewController::kRowCount);
    QStringList titles;
    for (int row = 0; row < table.count(); ++row) {
        titles.append(table.item(row)->text());
    }
    EXPECT_EQ(titles, (QStringList{"Счета", "Контрагенты", "Номенклатура", "Накладные", "Взаиморасчёты",
                                   "Расходы", "Движение денег", "", "Динамика продаж"}));
    // Without flags the row can be neither selected nor enabled, which is what lets the arrow keys
    // pass over it.
    EXPECT_EQ(table.item(7)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(table.item(7)->sizeHint().height(), 9);
    EXPECT_EQ(table.item(0)->sizeHint().height(), 30);
    EXPECT_FALSE(table.accessibleName().isEmpty());
}

TEST(SidebarTest, HighlightSelectsWithoutReportingAndFirstShowReportsInvoices) {
    // Both sidebars report into this one list. It must be empty before the second is shown, and
    // the single entry at the end shows that highlight() on the first added nothing.
    QList<SidebarSection> reported;
    IdleNavigation navigation;
    SidebarViewController sidebar([&](SidebarSection section) { reported.append(section); }, navigation);
    sidebar.highlight(SidebarSection::Payments);
    EXPECT_EQ(sidebar.table()->currentRow(), 8);
    EXPECT_TRUE(reported.isEmpty());

    SidebarViewController fresh([&](SidebarSection section) { reported.append(section); }, navigation);
    fresh.show();
    EXPECT_EQ(fresh.table()->currentRow(), 0);
    EXPECT_EQ(reported, QList<SidebarSection>{SidebarSection::Invoices});
}

TEST(SidebarTest, SixButtonsByTitleAndTheLinkOpensTheWebsite) {
    ScriptedDialogs dialogs;
    IdleNavigation navigation;
    SidebarViewController sidebar([](SidebarSection) {}, navigation);
    QStringList titles;
    for (const SidebarRowButton* button : sidebar.buttons()) {
        titles.append(button->text());
    }
    // The order matters as well as the titles: the next test takes the import button by index 2,
    // and the link is pressed as the last button.
    EXPECT_EQ(titles, (QStringList{"ИИ", "Архивация БД", "Импорт оплат", "Настройки", "Помощь",
                                   SidebarViewController::websiteUrl().host()}));
    EXPECT_TRUE(SidebarViewController::websiteUrl().scheme() == QStringLiteral("https"));

    // The action fires on the press itself.
    QTest::mousePress(sidebar.buttons().last(), Qt::LeftButton);
    EXPECT_EQ(dialogs.openedUrls, QList<QUrl>{SidebarViewController::websiteUrl()});
    // The button is already up again after the press, and the release that follows must not fire
    // the action a second time, so the count stays 1.
    EXPECT_FALSE(sidebar.buttons().last()->isDown());
    QTest::mouseRelease(sidebar.buttons().last(), Qt::LeftButton);
    EXPECT_EQ(dialogs.openedUrls.size(), 1);
}

TEST(SidebarTest, ImportPaymentsAsksForSeveralStatementsAndSaysHow) {
    ScriptedDialogs dialogs;
    IdleNavigation navigation;
    SidebarViewController sidebar([](SidebarSection) {}, navigation);
    // value() gives null when the list is shorter, so the check below can stop the test before the
    // pointer is used.
    SidebarRowButton* import = sidebar.buttons().value(2);
    ASSERT_NE(import, nullptr);
    ASSERT_EQ(import->text(), QStringLiteral("Импорт оплат"));
    QTest::mousePress(import, Qt::LeftButton); // the panel is cancelled: no window opens
    QTest::mouseRelease(import, Qt::LeftButton);
    ASSERT_EQ(dialogs.openRequests.size(), 1);
    EXPECT_EQ(
        dialogs.openRequests[0].caption,
        QStringLiteral("Выберите один или несколько файлов банковской выписки (1CClientBankExchange, экспорт "
                       "Сбербанк Бизнес Онлайн). Можно выделить несколько удержанием Ctrl"));
}

} // namespace
