#pragma once

#include <QDateEdit>
#include <QDateTime>
#include <QTime>

#include <memory>

class CalendarView;
class QFrame;

// The date control of the windows: a day.month.year field with a stepper whose click opens a
// Monday-first month calendar under it. Picking a day sets the value to that day's midnight,
// emits dateEdited once and closes the calendar. Clicks never edit the text or step the value;
// a focused control still takes typed dates and the arrow keys (Alt+Down or F4 opens the calendar).
class PopoverDatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit PopoverDatePicker(QWidget* parent = nullptr);
    ~PopoverDatePicker() override;

    // The date shown with the time of day it was set with; a date edited from the keyboard keeps
    // that time, a day picked in the calendar is midnight.
    QDateTime dateValue() const;
    // Sets the value without emitting dateEdited. An invalid value is ignored.
    void setDateValue(const QDateTime& value);

    bool isCalendarShown() const;
    void showCalendar();
    CalendarView* calendar() const { return m_calendar; }
    QFrame* popover() const { return m_popover.get(); }

Q_SIGNALS:
    // Only on the user's change: a day picked in the calendar, or the value edited from the keyboard.
    // Never on setDateValue(), setDate() or any other set from code.
    void dateEdited(const QDateTime& value);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void dayPicked(QDate day);
    // The accessible description names the part being edited: «день», «месяц» or «год».
    void describeSection();
    // A reader is told of the part being edited as it gets the focus, of its value as it changes, and
    // of the field's value (the current part's) as the part changes.
    void tellPart();
    void tellPartValue();
    void tellFieldValue();
    void placePopover();

    std::unique_ptr<QFrame> m_popover;
    CalendarView* m_calendar = nullptr;
    QTime m_timeOfDay{0, 0};
    int m_userEdits = 0; // > 0 while a user's key, focus change or menu command runs
    bool m_partToTell = false;
    // Set while the field takes the focus: its own focus tells the part, as its description.
    bool m_entering = false;
};
