/*
 * Checks a month calendar on its own, then a date field that opens it as a popover. The calendar
 * tests compare the 42 day buttons, titles and painted colours with known months. The picker tests
 * send clicks and keys to a field in an active window and watch both its value and the dateEdited
 * spy, since a change made by the user must be announced while one made by code must not. The last
 * tests read the field as a screen reader does, through its accessible interface and the events it
 * sends.
 */
#include "kit/CalendarDayButton.h"
#include "kit/CalendarView.h"
#include "kit/PopoverDatePicker.h"

#include "AccessibleEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

QStringList dayTexts(const CalendarView& calendar) {
    QStringList texts;
    for (const CalendarDayButton* day : calendar.dayButtons()) {
        texts.append(day->text());
    }
    return texts;
}

// Finds an arrow by the name a screen reader would speak, and gives null if no button has it.
QAbstractButton* arrowNamed(const CalendarView& calendar, const QString& name) {
    for (QAbstractButton* button : calendar.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name) {
            return button;
        }
    }
    return nullptr;
}

TEST(CalendarViewTest, SixWeeksStartOnTheMondayOnOrBeforeTheFirst) {
    struct Case {
        QDate month;
        QDate firstShown;
    };
    const Case cases[] = {
        {{2026, 6, 10}, {2026, 6, 1}},    // the 1st is a Monday
        {{2026, 3, 31}, {2026, 2, 23}},   // the 1st is a Sunday: six days of February first
        {{2021, 2, 1}, {2021, 2, 1}},     // 28 days from a Monday: two trailing weeks of March
        {{2024, 12, 25}, {2024, 11, 25}}, // the grid ends in the next year
    };
    // One calendar serves all the cases, so showing a month must leave nothing behind from the one
    // before.
    CalendarView calendar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        calendar.showDate(c.month);
        const QList<CalendarDayButton*>& days = calendar.dayButtons();
        ASSERT_EQ(days.size(), 42);
        int inMonth = 0;
        for (int i = 0; i < days.size(); ++i) {
            const CalendarDayButton::State& state = days.at(i)->state();
            // For March 2026 the grid starts on 23 February, so index 6 is Sunday 1 March and
            // index 7 begins the next row.
            EXPECT_EQ(state.date, c.firstShown.addDays(i));
            EXPECT_EQ(state.date.dayOfWeek(), i % 7 + 1); // Monday first
            // Comparing month numbers without the year is enough: 42 days in a row cannot reach
            // the same month of another year.
            EXPECT_EQ(state.inMonth, state.date.month() == c.month.month());
            inMonth += state.inMonth ? 1 : 0;
            // Rows and columns on screen follow the order.
            EXPECT_EQ(days.at(i)->x(), days.at(i - i % 7)->x() + (days.at(i % 7)->x() - days.at(0)->x()));
            // Each cell shares its height with the first of its row: for i = 17 that is 17 - 3 =
            // 14.
            EXPECT_EQ(days.at(i)->y(), days.at(i % 7 == 0 ? i : i - i % 7)->y());
        }
        // The days shown are consecutive and distinct, so a count equal to the month's length
        // means that the whole month is on the grid.
        EXPECT_EQ(inMonth, c.month.daysInMonth());
        EXPECT_EQ(calendar.selected(), c.month);
    }
}

TEST(CalendarViewTest, FebruaryOfALeapYearAsATable) {
    CalendarView calendar;
    // 1 February 2024 is a Thursday, so three days of January lead and day n sits at index n + 2:
    // the 14th at 16, the 29th at 31.
    calendar.showDate({2024, 2, 14});
    const QStringList expected = QStringLiteral("29 30 31 1 2 3 4 "
                                                "5 6 7 8 9 10 11 "
                                                "12 13 14 15 16 17 18 "
                                                "19 20 21 22 23 24 25 "
                                                "26 27 28 29 1 2 3 "
                                                "4 5 6 7 8 9 10")
                                     .split(QLatin1Char(' '));
    EXPECT_EQ(dayTexts(calendar), expected);
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("февраль"));
    EXPECT_EQ(calendar.yearTitle(), QStringLiteral("2024"));
    EXPECT_TRUE(calendar.dayButtons().at(31)->state().inMonth);  // 29 February
    EXPECT_FALSE(calendar.dayButtons().at(32)->state().inMonth); // 1 March
    EXPECT_TRUE(calendar.dayButtons().at(16)->state().selected);
}

TEST(CalendarViewTest, TitlesAreRussianAndMondayFirst) {
    CalendarView calendar;
    QList<QLabel*> labels = calendar.findChildren<QLabel*>();
    QStringList titles;
    // Children are found in no promised screen order, so they are sorted from left to right. The
    // calendar is never shown here, so its labels must have their places without that.
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    for (const QLabel* label : labels) {
        // The weekday titles are told from the labels higher up by position alone; a taller header
        // would need another limit.
        if (label->y() > 30) {
            titles.append(label->text());
        }
    }
    EXPECT_EQ(titles, QStringLiteral("Пн Вт Ср Чт Пт Сб Вс").split(QLatin1Char(' ')));

    const QStringList months = QStringLiteral("январь февраль март апрель май июнь июль август сентябрь "
                                              "октябрь ноябрь декабрь")
                                   .split(QLatin1Char(' '));
    for (int month = 1; month <= 12; ++month) {
        // With five digits, a year formatted as an ordinary number could show a group separator.
        calendar.showDate({12026, month, 1});
        EXPECT_EQ(calendar.monthTitle(), months.at(month - 1));
        EXPECT_EQ(calendar.yearTitle(), QStringLiteral("12026")); // no digit grouping
    }
}

TEST(CalendarViewTest, ArrowsChangeTheShownMonthOnly) {
    CalendarView calendar;
    calendar.show();
    QAbstractButton* prevMonth = arrowNamed(calendar, QStringLiteral("Предыдущий месяц"));
    QAbstractButton* nextMonth = arrowNamed(calendar, QStringLiteral("Следующий месяц"));
    QAbstractButton* prevYear = arrowNamed(calendar, QStringLiteral("Предыдущий год"));
    QAbstractButton* nextYear = arrowNamed(calendar, QStringLiteral("Следующий год"));
    // A missing arrow is null and would be clicked below, so the test stops here.
    ASSERT_TRUE(prevMonth && nextMonth && prevYear && nextYear);

    calendar.showDate({2026, 1, 15});
    // The first click already crosses into December 2025, so the year has to follow the month;
    // twelve clicks end in January 2025.
    for (int i = 0; i < 12; ++i) {
        QTest::mouseClick(prevMonth, Qt::LeftButton);
    }
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("январь"));
    EXPECT_EQ(calendar.yearTitle(), QStringLiteral("2025"));
    EXPECT_EQ(calendar.selected(), QDate(2026, 1, 15));
    QTest::mouseClick(nextYear, Qt::LeftButton);
    EXPECT_EQ(calendar.shown().month(), 1);
    EXPECT_EQ(calendar.shown().year(), 2026);
    QTest::mouseClick(prevYear, Qt::LeftButton);
    EXPECT_EQ(calendar.yearTitle(), QStringLiteral("2025"));

    // February has no 31st, so stepping back from 31 March and forward again shows whether a long
    // month's last day makes an arrow skip a month.
    calendar.showDate({2026, 3, 31});
    QTest::mouseClick(prevMonth, Qt::LeftButton);
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("февраль"));
    QTest::mouseClick(nextMonth, Qt::LeftButton);
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("март"));
    QTest::mouseClick(nextMonth, Qt::LeftButton);
    EXPECT_EQ(calendar.monthTitle(), QStringLiteral("апрель"));
    // No day of April is selected: the selection stays on 31 March.
    const auto& days = calendar.dayButtons();
    // 1 April 2026 is a Wednesday, so its grid starts on Monday 30 March and still holds the
    // selected day.
    EXPECT_EQ(std::count_if(days.begin(), days.end(), [](auto* d) { return d->state().selected; }), 1);
    EXPECT_TRUE(days.at(1)->state().selected); // Tuesday 31 March leads the April grid
}

// The colour the calendar is painted with in the middle of a day's left edge.
QColor cellColour(CalendarView& calendar, int index) {
    const CalendarDayButton* day = calendar.dayButtons().at(index);
    const QImage image = calendar.grab().toImage();
    // The point is near the edge because at the centre the number's own pixels could be read
    // instead of the cell's fill.
    return image.pixelColor(day->geometry().left() + 4, day->geometry().center().y());
}

TEST(CalendarViewTest, TheSelectedDayWinsOverToday) {
    CalendarView calendar;
    calendar.show();
    const QDate today = QDate::currentDate();
    // A date outside the shown grid gives the number of buttons, which is no valid index, so
    // callers ask only for dates in the shown month.
    const auto indexOf = [&calendar](QDate date) {
        const auto& days = calendar.dayButtons();
        return static_cast<int>(
            std::find_if(days.begin(), days.end(), [date](auto* d) { return d->date() == date; }) -
            days.begin());
    };
    const QColor accent = calendar.palette().color(QPalette::Highlight);
    const QColor background = calendar.palette().color(QPalette::Window);

    calendar.showDate(today);
    const CalendarDayButton::State both = calendar.dayButtons().at(indexOf(today))->state();
    EXPECT_TRUE(both.selected && both.today);
    EXPECT_EQ(cellColour(calendar, indexOf(today)), accent);

    // Moving a week towards the middle keeps both days in one month, and so on one grid: the 14th
    // goes to the 21st, the 15th to the 8th.
    const QDate other = today.day() < 15 ? today.addDays(7) : today.addDays(-7);
    calendar.showDate(other);
    EXPECT_EQ(cellColour(calendar, indexOf(other)), accent);
    const QColor todayColour = cellColour(calendar, indexOf(today));
    EXPECT_NE(todayColour, accent);
    EXPECT_NE(todayColour, background);
    // A direct neighbour of today on the same side is in the month too, but is neither today nor
    // the selected day, which is seven days off.
    const int plain = indexOf(today.day() < 15 ? today.addDays(1) : today.addDays(-1));
    EXPECT_EQ(cellColour(calendar, plain), background);
}

class PopoverDatePickerTest : public ::testing::Test {
protected:
    // The window must be active before a test sets the focus, or keys and focus checks would not
    // reach the picker.
    PopoverDatePickerTest() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other); // above the picker, clear of the calendar under it
        layout->addWidget(&picker);
        window.setGeometry(100, 100, 300, 120);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        picker.setDateValue(QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    }

    CalendarView& calendar() { return *picker.calendar(); }
    // Through the window, as a real click comes, so an open calendar sees the click first.
    void click(QPoint at = QPoint(8, 8)) {
        // The point is given in the picker's coordinates and mapped to the window's, as the click
        // is sent to the native window.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, picker.mapTo(&window, at));
        QCoreApplication::processEvents(); // a press that closed the calendar is replayed from the queue
    }
    // Gives null for a date not on the grid now shown; days of the neighbouring months on that
    // grid are found too.
    CalendarDayButton* dayOf(QDate date) {
        for (CalendarDayButton* day : calendar().dayButtons()) {
            if (day->date() == date) {
                return day;
            }
        }
        return nullptr;
    }

    QWidget window;
    // The layout makes the picker a child of the window. Being declared after it, the picker is
    // destroyed first and leaves its parent, so the window does not delete it a second time.
    PopoverDatePicker picker;
    // Made with new because the window owns it once the constructor has put it in the layout.
    QLineEdit* other = new QLineEdit;
    // Listens from before the constructor sets the first value, so that a signal for a value set
    // by code would be counted.
    QSignalSpy edits{&picker, &PopoverDatePicker::dateEdited};
};

TEST_F(PopoverDatePickerTest, ShowsTheDayMonthYearAndSetsFromCodeWithoutAnEdit) {
    EXPECT_EQ(picker.text(), QStringLiteral("05.03.2026"));
    EXPECT_EQ(picker.dateValue(), QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    picker.setDateValue(QDateTime(QDate(2025, 12, 31), QTime(9, 0)));
    // Setting the date alone keeps the time set before it, so 2 January 2025 comes with 9:00, and
    // the invalid value after it changes neither.
    picker.setDate(QDate(2025, 1, 2));
    picker.setDateValue(QDateTime()); // ignored
    EXPECT_EQ(picker.dateValue(), QDateTime(QDate(2025, 1, 2), QTime(9, 0)));
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(PopoverDatePickerTest, AClickOpensTheCalendarAtTheValueAndNeverEditsOrSteps) {
    const QPoint onText(8, picker.height() / 2);
    // Near the top right corner, where a date edit has its up arrow: a step there would turn the
    // 5th into the 6th.
    const QPoint onStepper(picker.width() - 6, 4);
    for (const QPoint& at : {onText, onStepper}) {
        click(at);
        ASSERT_TRUE(picker.isCalendarShown());
        EXPECT_EQ(calendar().selected(), QDate(2026, 3, 5));
        EXPECT_EQ(calendar().monthTitle(), QStringLiteral("март"));
        // The popover hangs directly from the picker's lower edge, compared in screen coordinates
        // as it is placed on the screen.
        EXPECT_EQ(picker.popover()->geometry().top(), picker.mapToGlobal(QPoint(0, picker.height())).y());
        EXPECT_EQ(picker.date(), QDate(2026, 3, 5));
        // The press that closes the open calendar also lands on the picker and must not open it
        // again.
        click(at); // a second click closes it
        EXPECT_FALSE(picker.isCalendarShown());
    }
    EXPECT_EQ(picker.date(), QDate(2026, 3, 5));
    EXPECT_EQ(edits.count(), 0);

    // A click elsewhere in the window closes it too.
    click();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, other->geometry().center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker.isCalendarShown());
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(PopoverDatePickerTest, PickingADaySetsItsMidnightEmitsOnceAndCloses) {
    click();
    // The shown month goes from March to April, whose grid runs from 30 March to 10 May and so
    // includes 2 May.
    calendar().nextMonth();
    CalendarDayButton* day = dayOf(QDate(2026, 5, 2)); // a day of the next month in April's grid
    ASSERT_NE(day, nullptr);
    EXPECT_FALSE(day->state().inMonth);
    QTest::mouseClick(day, Qt::LeftButton);
    EXPECT_FALSE(picker.isCalendarShown());
    ASSERT_EQ(edits.count(), 1);
    const QDateTime midnight(QDate(2026, 5, 2), QTime(0, 0));
    // The earlier 14:30 gives way to 0:00: picking a day sets a whole new value, while a keyboard
    // edit keeps the time.
    EXPECT_EQ(edits.at(0).at(0).toDateTime(), midnight);
    EXPECT_EQ(picker.dateValue(), midnight);
    EXPECT_EQ(picker.text(), QStringLiteral("02.05.2026"));

    click(); // opens again at the picked month
    EXPECT_EQ(calendar().monthTitle(), QStringLiteral("май"));
    EXPECT_EQ(calendar().selected(), QDate(2026, 5, 2));
}

TEST_F(PopoverDatePickerTest, DismissingTheCalendarChangesNothing) {
    click();
    // Turning to another year moves only what is shown, so closing must leave the picker's year
    // alone.
    calendar().nextYear();
    QTest::keyClick(picker.popover(), Qt::Key_Escape);
    EXPECT_FALSE(picker.isCalendarShown());

    click();
    // The click goes to the popover at a point outside its own area, which is how an open popup
    // gets clicks made elsewhere.
    QTest::mouseClick(picker.popover(), Qt::LeftButton, {}, QPoint(-50, -50)); // outside
    EXPECT_FALSE(picker.isCalendarShown());
    EXPECT_EQ(picker.dateValue(), QDateTime(QDate(2026, 3, 5), QTime(14, 30)));
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(PopoverDatePickerTest, KeyboardEditsAreUserEditsAndKeepTheTimeOfDay) {
    picker.setFocus();
    // With no section chosen the day is the current one, so Up turns 5 March into the 6th and
    // leaves 14:30 as it was.
    QTest::keyClick(&picker, Qt::Key_Up); // the day section steps
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(picker.dateValue(), QDateTime(QDate(2026, 3, 6), QTime(14, 30)));
    EXPECT_EQ(edits.at(0).at(0).toDateTime(), picker.dateValue());
}

TEST_F(PopoverDatePickerTest, TheWheelScrollsPastWithoutChangingTheValue) {
    picker.setFocus();
    const QPointF at(8, 8);
    // An angle of 120 is one notch of a common wheel. The picker has the focus, when a plain date
    // edit would take the notch as a step.
    QWheelEvent wheel(at, picker.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&picker, &wheel);
    EXPECT_EQ(picker.date(), QDate(2026, 3, 5));
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(PopoverDatePickerTest, TheCalendarWorksFromTheKeyboard) {
    picker.setFocus();
    QTest::keyClick(&picker, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(picker.isCalendarShown());
    QWidget* focused = QApplication::focusWidget();
    // The calendar opens with the focus on the selected day, so the arrow keys start from the
    // picker's value.
    ASSERT_EQ(focused, dayOf(QDate(2026, 3, 5)));
    QTest::keyClick(focused, Qt::Key_Down); // a week later
    // The focus is asked for again before each key because every move passes it to another button:
    // 5 + 7 + 1 gives the 13th.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), dayOf(QDate(2026, 3, 13)));
    // Moving among the days edits nothing; only Return picks the focused one.
    EXPECT_EQ(edits.count(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(picker.isCalendarShown());
    EXPECT_EQ(picker.date(), QDate(2026, 3, 13));
    EXPECT_EQ(edits.count(), 1);
}

TEST_F(PopoverDatePickerTest, ADisabledPickerShowsNoCalendar) {
    picker.setEnabled(false);
    click();
    EXPECT_FALSE(picker.isCalendarShown());
}

TEST_F(PopoverDatePickerTest, ControlsHaveAccessibleNames) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&picker)->text(QAccessible::Name),
              QStringLiteral("Дата"));
    click();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dayOf(QDate(2026, 3, 5)))->text(QAccessible::Name),
              QStringLiteral("5"));
    // This takes in the arrows as well as the days, so no button is left for a reader to announce
    // without a name.
    for (QAbstractButton* button : calendar().findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty());
    }
}

} // namespace

// A reader hears which part of the date the keys change: the description follows the caret.
TEST_F(PopoverDatePickerTest, TheDescriptionNamesThePartBeingChanged) {
    // The day is current at the start, so the month comes first and each case, the last one
    // included, is a real change of section.
    const struct {
        QDateTimeEdit::Section section;
        const char* part;
    } cases[] = {{QDateTimeEdit::MonthSection, "месяц"},
                 {QDateTimeEdit::YearSection, "год"},
                 {QDateTimeEdit::DaySection, "день"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        picker.setCurrentSection(c.section);
        EXPECT_EQ(picker.accessibleDescription(), QString::fromUtf8(c.part));
        // The description is read twice, from the widget and through the interface a reader uses,
        // and the name must stay the same while the description changes.
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&picker);
        EXPECT_EQ(heard->text(QAccessible::Description), QString::fromUtf8(c.part));
        EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Дата"));
    }
}

// Each part is a spin button of its own with its value, focused while it is being edited; the field's
// value is that of the part being edited (not 0), and its text is the date as shown.
TEST_F(PopoverDatePickerTest, ThePartsAreReadWithTheirValues) {
    picker.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return picker.hasFocus(); }));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&picker);
    // The children stand in the order of the shown date, day, month, year, and the cases below
    // rely on it for their indexes.
    ASSERT_EQ(field->childCount(), 3);
    const struct {
        QDateTimeEdit::Section section;
        const char* name;
        const char* text;
        int value;
        int maximum;
    } cases[] = {{QDateTimeEdit::DaySection, "день", "05", 5, 31},
                 {QDateTimeEdit::MonthSection, "месяц", "03", 3, 12},
                 {QDateTimeEdit::YearSection, "год", "2026", 2026, picker.maximumDate().year()}};
    for (int index = 0; index < 3; ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.name);
        picker.setCurrentSection(c.section);
        QAccessibleInterface* part = field->child(index);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->role(), QAccessible::SpinBox);
        EXPECT_EQ(part->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(part->text(QAccessible::Value), QString::fromUtf8(c.text));
        EXPECT_EQ(part->parent(), field);
        EXPECT_EQ(field->indexOfChild(part), index);
        EXPECT_EQ(part->valueInterface()->currentValue().toInt(), c.value);
        EXPECT_EQ(part->valueInterface()->maximumValue().toInt(), c.maximum);
        // The field repeats the value of its current part: 5, then 3, then 2026.
        EXPECT_EQ(field->valueInterface()->currentValue().toInt(), c.value);
        // Exactly one part may be focused at a time. Here `other` is an index and hides the
        // fixture's line edit of that name.
        for (int other = 0; other < 3; ++other) {
            EXPECT_EQ(field->child(other)->state().focused, other == index) << other;
        }
    }
    EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()),
              QStringLiteral("05.03.2026"));

    // A reader may set a part; a day past the month's end is its last day.
    field->child(1)->valueInterface()->setCurrentValue(2);
    EXPECT_EQ(picker.date(), QDate(2026, 2, 5));
    // February 2026 has 28 days, so 31 is brought down to 28, neither refused nor carried over
    // into March.
    field->child(0)->valueInterface()->setCurrentValue(31);
    EXPECT_EQ(picker.date(), QDate(2026, 2, 28));
}

// A reader keeps the field's description and value as it was told them: moving between the parts, what
// it keeps is what a fresh read gives.
TEST_F(PopoverDatePickerTest, AReaderKeepingTheFieldsTextsHearsEachPartWithItsValue) {
    picker.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([this] { return picker.hasFocus(); }));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(&picker);
    // Stands for a reader's memory: read once here, and from then on changed only by the events
    // below.
    QString keptDescription = field->text(QAccessible::Description);
    QVariant keptValue = field->valueInterface()->currentValue();
    AccessibleEvents heard;
    // Each section differs from the one before it, and the last step jumps from the day to the
    // year over the month between them.
    for (const QDateTimeEdit::Section section : {QDateTimeEdit::MonthSection, QDateTimeEdit::YearSection,
                                                 QDateTimeEdit::DaySection, QDateTimeEdit::YearSection}) {
        picker.setCurrentSection(section);
        for (const AccessibleEvents::Heard& event : heard.heard()) {
            // Events can carry the picker as their object and still concern a part, so the name
            // has to match as well.
            if (event.object != &picker || event.name != QStringLiteral("Дата")) {
                continue; // a part's own events
            }
            if (event.type == QAccessible::DescriptionChanged) {
                // Later events overwrite earlier ones, so what counts is the last text told during
                // the move.
                keptDescription = event.description;
            } else if (event.type == QAccessible::ValueChanged) {
                keptValue = event.value;
            }
        }
        // Emptied after each move, so that the next one is judged by its own events alone.
        heard.forget();
        SCOPED_TRACE(picker.sectionText(section).toStdString());
        // Had a move sent no event, the text kept from the previous part would differ from this
        // fresh read.
        EXPECT_EQ(keptDescription, field->text(QAccessible::Description));
        EXPECT_EQ(keptValue.toInt(), field->valueInterface()->currentValue().toInt());
    }
}
