#pragma once

#include <QDate>
#include <QList>
#include <QStringList>
#include <QWidget>

class CalendarDayButton;
class QAbstractButton;
class QLabel;

// A month calendar, Monday first, in Russian: month and year arrows above six weeks of days
// (42 days, the first on the Monday on or before the 1st). Clicking a day selects it.
class CalendarView : public QWidget {
    Q_OBJECT
public:
    static const QStringList& weekDays();   // "Пн" … "Вс"
    static const QStringList& monthNames(); // "январь" … "декабрь"

    explicit CalendarView(QWidget* parent = nullptr);

    // Shows the month of `date` with that day selected.
    void showDate(QDate date);
    QDate selected() const { return m_selected; }
    QDate shown() const { return m_shown; }
    // Row by row, Monday first.
    const QList<CalendarDayButton*>& dayButtons() const { return m_days; }
    // For the keyboard: the selected day takes the focus when the calendar opens.
    void focusSelectedDay();
    QString monthTitle() const;
    QString yearTitle() const;

    // The arrows change only the month on display, never the selected day.
    void prevMonth() { shift(-1); }
    void nextMonth() { shift(1); }
    void prevYear() { shift(-12); }
    void nextYear() { shift(12); }

Q_SIGNALS:
    void daySelected(QDate date);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void shift(int months);
    void rebuild();
    void dayClicked(const CalendarDayButton* button);
    QAbstractButton* arrow(bool forward, const QString& name, void (CalendarView::*action)());

    QDate m_selected;
    QDate m_shown;
    QLabel* m_monthLabel = nullptr;
    QLabel* m_yearLabel = nullptr;
    QList<CalendarDayButton*> m_days;
};
