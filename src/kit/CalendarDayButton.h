#pragma once

#include <QAbstractButton>
#include <QDate>

// One day of the month calendar: its day number, on a round-cornered background when it is the
// selected day (accent) or today (faint); days outside the shown month are drawn faded.
class CalendarDayButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CalendarDayButton(QWidget* parent = nullptr);

    struct State {
        QDate date;
        bool selected = false;
        bool inMonth = true;
        bool today = false;
    };
    void setState(const State& state);
    const State& state() const { return m_state; }
    QDate date() const { return m_state.date; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    State m_state;
};
