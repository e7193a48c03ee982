#include "kit/PopoverDatePicker.h"

#include "kit/AccessibleDateField.h"
#include "kit/CalendarView.h"

#include <QAccessible>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The calendar's frame. A press outside closes it; a press on its own picker only closes it
// (not replayed, so the picker does not open it again at once).
class CalendarPopover : public QFrame {
public:
    explicit CalendarPopover(QWidget* picker)
        : QFrame(nullptr, Qt::Popup)
        , m_picker(picker) {
        setFrameShape(QFrame::Box);
        setFrameShadow(QFrame::Plain);
        setForegroundRole(QPalette::Mid);
        setBackgroundRole(QPalette::Window);
        setAutoFillBackground(true);
    }

protected:
    void showEvent(QShowEvent* event) override {
        setAttribute(Qt::WA_NoMouseReplay, false); // other clicks that close it still land
        QFrame::showEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint global = event->globalPosition().toPoint();
        if (!rect().contains(event->position().toPoint()) &&
            m_picker->rect().contains(m_picker->mapFromGlobal(global))) {
            setAttribute(Qt::WA_NoMouseReplay);
        }
        QFrame::mousePressEvent(event);
    }

private:
    QWidget* m_picker;
};

// Counts a user's action, so the value changes it makes are reported as edits.
class UserEdit {
public:
    explicit UserEdit(int& depth)
        : m_depth(depth) {
        ++m_depth;
    }
    ~UserEdit() { --m_depth; }
    UserEdit(const UserEdit&) = delete;
    UserEdit& operator=(const UserEdit&) = delete;

private:
    int& m_depth;
};

} // namespace

PopoverDatePicker::PopoverDatePicker(QWidget* parent)
    : QDateEdit(parent)
    , m_popover(std::make_unique<CalendarPopover>(this))
    , m_calendar(new CalendarView) {
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccessibleName(QStringLiteral("Дата"));
    // Clicks on the text reach the picker itself, which opens the calendar instead of editing.
    lineEdit()->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QVBoxLayout(m_popover.get());
    layout->setContentsMargins(m_popover->frameWidth(), m_popover->frameWidth(), m_popover->frameWidth(),
                               m_popover->frameWidth());
    layout->addWidget(m_calendar);
    m_popover->adjustSize();

    connect(m_calendar, &CalendarView::daySelected, this, &PopoverDatePicker::dayPicked);
    // A reader hears which part the arrow keys and typed digits change.
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, &PopoverDatePicker::describeSection);
    describeSection();
    connect(this, &QDateEdit::dateChanged, this, [this] {
        tellPartValue();
        if (m_userEdits > 0) {
            Q_EMIT dateEdited(dateValue());
        }
    });
}

PopoverDatePicker::~PopoverDatePicker() = default;

void PopoverDatePicker::describeSection() {
    QString part;
    switch (currentSection()) {
    case QDateTimeEdit::DaySection:
        part = QStringLiteral("день");
        break;
    case QDateTimeEdit::MonthSection:
        part = QStringLiteral("месяц");
        break;
    case QDateTimeEdit::YearSection:
        part = QStringLiteral("год");
        break;
    default:
        break;
    }
    if (accessibleDescription() != part) {
        setAccessibleDescription(part);
        tellFieldValue();
        tellPart();
    }
}

// The field's value is its current part's: another part gives it another value.
void PopoverDatePicker::tellFieldValue() {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(this);
    if (QAccessibleValueInterface* value = field ? field->valueInterface() : nullptr) {
        QAccessibleValueChangeEvent changed(this, value->currentValue());
        QAccessible::updateAccessibility(&changed);
    }
}

void PopoverDatePicker::tellPart() {
    if (m_partToTell || m_entering || !hasFocus()) {
        return;
    }
    // After the field's own focus, which Qt tells once the focus handlers have run.
    m_partToTell = true;
    QTimer::singleShot(0, this, [this] {
        m_partToTell = false;
        AccessibleDateField::announcePart(this);
    });
}

void PopoverDatePicker::tellPartValue() {
    if (!QAccessible::isActive() || !hasFocus()) {
        return;
    }
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(this);
    for (int index = 0; field && index < field->childCount(); ++index) {
        QAccessibleInterface* part = field->child(index);
        if (part && part->state().focused) {
            QAccessibleValueChangeEvent changed(this, part->valueInterface()->currentValue());
            changed.setChild(index);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

QDateTime PopoverDatePicker::dateValue() const {
    return QDateTime(date(), m_timeOfDay);
}

void PopoverDatePicker::setDateValue(const QDateTime& value) {
    if (!value.isValid()) {
        return;
    }
    m_timeOfDay = value.time();
    setDate(value.date());
}

bool PopoverDatePicker::isCalendarShown() const {
    return m_popover->isVisible();
}

void PopoverDatePicker::showCalendar() {
    m_calendar->showDate(date());
    placePopover();
    m_popover->show();
    m_calendar->focusSelectedDay();
}

// Under the control, or above it when the screen has no room below; kept inside the screen.
void PopoverDatePicker::placePopover() {
    const QSize size = m_popover->size();
    const QRect control(mapToGlobal(QPoint(0, 0)), this->size());
    QPoint at(control.left(), control.bottom() + 1);
    if (QScreen* shown = screen()) {
        const QRect visible = shown->availableGeometry();
        if (at.y() + size.height() > visible.bottom() + 1) {
            at.setY(control.top() - size.height());
        }
        at.setX(
            std::clamp(at.x(), visible.left(), std::max(visible.left(), visible.right() + 1 - size.width())));
    }
    m_popover->setGeometry(QRect(at, size));
}

void PopoverDatePicker::dayPicked(QDate day) {
    m_timeOfDay = QTime(0, 0);
    setDate(day);
    Q_EMIT dateEdited(dateValue());
    m_popover->close();
}

void PopoverDatePicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDateEdit::mousePressEvent(event);
        return;
    }
    event->accept();
    showCalendar();
}

// The stepper acts on release and on held presses: with the press taken, nothing else steps.
void PopoverDatePicker::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void PopoverDatePicker::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void PopoverDatePicker::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

// Scrolling a form over the control does not change its value.
void PopoverDatePicker::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void PopoverDatePicker::keyPressEvent(QKeyEvent* event) {
    const bool opens = event->key() == Qt::Key_F4 ||
                       (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier));
    if (opens) {
        showCalendar();
        return;
    }
    UserEdit edit(m_userEdits);
    QDateEdit::keyPressEvent(event);
}

// The field's own focus, told once the handlers have run, carries the part as its description: a
// reader hears the field once, not the field and then its part.
void PopoverDatePicker::focusInEvent(QFocusEvent* event) {
    m_entering = true;
    QDateEdit::focusInEvent(event);
    m_entering = false;
}

void PopoverDatePicker::focusOutEvent(QFocusEvent* event) {
    UserEdit edit(m_userEdits); // leaving the field completes a half-typed date
    QDateEdit::focusOutEvent(event);
}

void PopoverDatePicker::contextMenuEvent(QContextMenuEvent* event) {
    UserEdit edit(m_userEdits); // the menu's step up / step down
    QDateEdit::contextMenuEvent(event);
}
