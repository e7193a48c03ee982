/*
 * Builds a fixed-size month calendar and keeps its labels and day buttons in step with two dates,
 * the selected day and the month on display. The constructor creates the children once; after
 * that, rebuild() rewrites their contents from m_selected and m_shown and creates nothing. Arrow
 * clicks go through shift() and change only m_shown, while showDate() and a clicked day set both
 * dates. Just the click also emits daySelected, so setting a date from code raises no signal.
 */
#include "kit/CalendarView.h"

#include "kit/CalendarColors.h"
#include "kit/CalendarDayButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int kWidth = 324;
constexpr int kHeight = 272;
constexpr int kNavigationWidth = 264;
constexpr int kSideMargin = 10;
constexpr int kWeeks = 6;

// The standard font scaled as `points` is to the 13 pt system font.
QFont scaledFont(double points, QFont::Weight weight) {
    // With a 10 pt default font, 14 points here become 10 * 14 / 13, about 10.8 pt, so the texts
    // keep their proportions on other systems.
    QFont font;
    font.setPointSizeF(font.pointSizeF() * points / 13.0);
    font.setWeight(weight);
    return font;
}

// A borderless arrow of the navigation row, drawn as a chevron in the secondary colour.
class ChevronButton : public QToolButton {
public:
    ChevronButton(bool forward, QWidget* parent)
        : QToolButton(parent)
        , m_forward(forward) {
        setAutoRaise(true);
        // Reached by Tab but not by a click, so paging with the mouse leaves the focus on the day
        // that had it.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const qreal half = 4.5;
        // Half the chevron's width, signed by direction: forward gives -2.25, which puts the two
        // ends left of the centre and the tip 2.25 right of it.
        const qreal dx = m_forward ? -half / 2 : half / 2;
        QPainterPath path;
        path.moveTo(centre.x() + dx, centre.y() - half);
        path.lineTo(centre.x() - dx, centre.y());
        path.lineTo(centre.x() + dx, centre.y() + half);
        const bool pressed = isDown();
        painter.setPen(QPen(pressed ? CalendarColors::label(palette()) : CalendarColors::secondary(palette()),
                            1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        // The focus ring appears only once the window has noted keyboard navigation.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    bool m_forward;
};

QLabel* titleLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(scaledFont(14, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Indexed by column from 0, so the order must match the Monday-first grid that rebuild() fills.
const QStringList& CalendarView::weekDays() {
    static const QStringList days{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                                  QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                                  QStringLiteral("Вс")};
    return days;
}

// Indexed by QDate::month() - 1. The static list lives as long as the program, so the returned
// reference stays valid.
const QStringList& CalendarView::monthNames() {
    static const QStringList names{
        QStringLiteral("январь"),  QStringLiteral("февраль"), QStringLiteral("март"),
        QStringLiteral("апрель"),  QStringLiteral("май"),     QStringLiteral("июнь"),
        QStringLiteral("июль"),    QStringLiteral("август"),  QStringLiteral("сентябрь"),
        QStringLiteral("октябрь"), QStringLiteral("ноябрь"),  QStringLiteral("декабрь")};
    return names;
}

// m_shown is initialised from m_selected, which works because the header declares m_selected
// first.
CalendarView::CalendarView(QWidget* parent)
    : QWidget(parent)
    , m_selected(QDate::currentDate())
    , m_shown(m_selected) {
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("Календарь"));

    // Navigation row: ‹ month › gap ‹ year ›, 264 wide and centred.
    const int x0 = (kWidth - kNavigationWidth) / 2;
    const int top = 7;
    const int rowHeight = 20;
    arrow(false, QStringLiteral("Предыдущий месяц"), &CalendarView::prevMonth)
        ->setGeometry(x0, top, 26, rowHeight);
    m_monthLabel = titleLabel(this);
    m_monthLabel->setGeometry(x0 + 26, top, 86, rowHeight);
    arrow(true, QStringLiteral("Следующий месяц"), &CalendarView::nextMonth)
        ->setGeometry(x0 + 112, top, 26, rowHeight);
    arrow(false, QStringLiteral("Предыдущий год"), &CalendarView::prevYear)
        ->setGeometry(x0 + 156, top, 26, rowHeight);
    m_yearLabel = titleLabel(this);
    m_yearLabel->setGeometry(x0 + 182, top, 56, rowHeight);
    arrow(true, QStringLiteral("Следующий год"), &CalendarView::nextYear)
        ->setGeometry(x0 + 238, top, 26, rowHeight);

    // A column is 304 / 7, about 43.43 wide. Rounding the edges rather than the widths keeps the
    // columns adjoining: the edges 10, 53, 97 ... 314 give widths of 43 or 44 that add up to
    // exactly 304.
    const qreal column = (kWidth - 2.0 * kSideMargin) / 7;
    const auto columnX = [column](int k) { return kSideMargin + qRound(k * column); };
    const auto columnWidth = [&](int k) { return columnX(k + 1) - columnX(k); };
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, CalendarColors::secondary(palette()));
    for (int i = 0; i < 7; ++i) {
        auto* title = new QLabel(weekDays().at(i), this);
        title->setFont(scaledFont(11, QFont::Medium));
        title->setPalette(secondary);
        title->setAlignment(Qt::AlignCenter);
        title->setGeometry(columnX(i), 34, columnWidth(i), 22);
    }
    const QFont dayFont = scaledFont(13, QFont::Normal);
    for (int r = 0; r < kWeeks; ++r) {
        for (int k = 0; k < 7; ++k) {
            auto* day = new CalendarDayButton(this);
            day->setFont(dayFont);
            // Inset by 2 on each side, with rows 30 apart and 26 high, so neighbouring backgrounds
            // keep a gap of 4. The last row ends at 58 + 150 + 26 = 234, inside the height of 272.
            day->setGeometry(columnX(k) + 2, 58 + 30 * r, columnWidth(k) - 4, 26);
            connect(day, &QAbstractButton::clicked, this, [this, day] { dayClicked(day); });
            // Appended row by row: the position in m_days is the day's offset from the first
            // Monday, which rebuild() and the arrow keys rely on.
            m_days.append(day);
        }
    }
    // Last, because it writes to both labels and to the buttons in m_days.
    rebuild();
}

// Returns the button so that the constructor can place it. The name serves both as tooltip and for
// screen readers, as the chevron has no text.
QAbstractButton* CalendarView::arrow(bool forward, const QString& name, void (CalendarView::*action)()) {
    auto* button = new ChevronButton(forward, this);
    button->setAccessibleName(name);
    button->setToolTip(name);
    connect(button, &QAbstractButton::clicked, this, action);
    return button;
}

QString CalendarView::monthTitle() const {
    return m_monthLabel->text();
}

QString CalendarView::yearTitle() const {
    return m_yearLabel->text();
}

// An invalid date changes nothing, so both members stay valid for rebuild(), which indexes the
// month names by them.
void CalendarView::showDate(QDate date) {
    if (!date.isValid()) {
        return;
    }
    m_selected = date;
    m_shown = date;
    rebuild();
}

void CalendarView::shift(int months) {
    // Paging from 31 January gives 28 or 29 February, and paging back gives that day in January,
    // not the 31st. The grid is unaffected, as rebuild() uses only the year and month of m_shown.
    const QDate moved = m_shown.addMonths(months); // the day is clamped to the new month's length
    if (moved.isValid()) {
        m_shown = moved;
    }
    rebuild();
}

void CalendarView::rebuild() {
    m_monthLabel->setText(monthNames().at(m_shown.month() - 1));
    m_yearLabel->setText(QString::number(m_shown.year()));
    const QDate first(m_shown.year(), m_shown.month(), 1);
    // If the 1st is a Thursday (4), the grid starts 3 days earlier. At most 6 days precede the
    // 1st, so a month needs at most 6 + 31 = 37 of the 42 cells.
    const QDate start = first.addDays(-(first.dayOfWeek() - 1)); // dayOfWeek: Monday 1 … Sunday 7
    const QDate today = QDate::currentDate();
    for (int i = 0; i < m_days.size(); ++i) {
        const QDate day = start.addDays(i);
        m_days.at(i)->setState({day, day == m_selected,
                                day.year() == m_shown.year() && day.month() == m_shown.month(),
                                day == today});
    }
}

void CalendarView::dayClicked(const CalendarDayButton* button) {
    // Copied before rebuild(), which may give this very button another date: picking a faded day
    // brings its own month on display.
    const QDate date = button->date();
    m_selected = date;
    m_shown = date;
    rebuild();
    // Emitted after the rebuild, so a receiver that asks for selected() or shown() gets the new
    // day.
    Q_EMIT daySelected(date);
}

// The arrow keys move the focus between the days; Return and Space pick the focused day.
void CalendarView::keyPressEvent(QKeyEvent* event) {
    // -1 when the focus is on an arrow button or nowhere: the cast yields null, which is not in
    // the list. The key then goes to the base class.
    const int index = static_cast<int>(m_days.indexOf(qobject_cast<CalendarDayButton*>(focusWidget())));
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -7;
        break;
    case Qt::Key_Down:
        step = 7;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (index >= 0) {
            m_days.at(index)->click();
            return;
        }
        break;
    default:
        break;
    }
    if (step == 0 || index < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int target = index + step;
    // A step beyond the grid leaves the focus where it is and does not page the month: Up from
    // index 3 would give -4. Left from a Monday goes to the Sunday of the row above.
    if (target >= 0 && target < m_days.size()) {
        m_days.at(target)->setFocus(Qt::TabFocusReason);
    }
}

// Does nothing when the arrows have paged so far that the selected day is not among the 42 cells.
void CalendarView::focusSelectedDay() {
    for (CalendarDayButton* day : m_days) {
        if (day->state().selected) {
            day->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
}
