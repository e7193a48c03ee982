/*
 * Presents a date field to screen readers as one spin box whose children are further spin boxes
 * for its day, month and year. The field's constructor creates the parts and hands them to Qt's
 * accessibility cache, keeping their ids to find and delete them by. Numeric value calls on the
 * field go on to the part whose section is being edited, while text calls go to the widget's inner
 * line edit. Parts read and write the date through the widget itself, so no copy of it is held
 * here. A focus event names the current part by its child index.
 */
#include "kit/AccessibleDateField.h"

#include <QAccessibleWidget>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

namespace AccessibleDateField {

namespace {

// The empty answer doubles as a filter: Field makes no part for a section without a name, such as
// hours.
QString nameOf(QDateTimeEdit::Section section) {
    switch (section) {
    case QDateTimeEdit::DaySection:
        return QStringLiteral("день");
    case QDateTimeEdit::MonthSection:
        return QStringLiteral("месяц");
    case QDateTimeEdit::YearSection:
        return QStringLiteral("год");
    default:
        return {};
    }
}

// The year is the default case, which holds because Field makes parts for day, month and year
// sections alone.
int valueOf(const QDate& date, QDateTimeEdit::Section section) {
    switch (section) {
    case QDateTimeEdit::DaySection:
        return date.day();
    case QDateTimeEdit::MonthSection:
        return date.month();
    default:
        return date.year();
    }
}

// The day, month or year of a date field.
class Part : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    Part(QAccessibleInterface* field, QDateTimeEdit* edit, QDateTimeEdit::Section section)
        : m_field(field)
        , m_edit(edit)
        , m_section(section) {}

    bool isValid() const override { return !m_edit.isNull(); }
    // A part has no QObject of its own, so events about it are sent for the widget with the part's
    // child index, as announcePart() does.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_field->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_field; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    // The whole field's rectangle: parts are not told apart by position, and so Field::childAt()
    // picks none.
    QRect rect() const override { return m_field->rect(); }
    QAccessible::Role role() const override { return QAccessible::SpinBox; }

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) {
            return nameOf(m_section);
        }
        // The section as displayed, so March under "MM" reads "03" here while currentValue() gives
        // 3.
        return type == QAccessible::Value && m_edit ? m_edit->sectionText(m_section) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!m_edit) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // Keyboard focus stays on the widget; a part counts as focused while its section is the
        // current one.
        state.focused = m_edit->hasFocus() && m_edit->currentSection() == m_section;
        state.disabled = !m_edit->isEnabled();
        state.invisible = !m_edit->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }

    QVariant currentValue() const override { return m_edit ? valueOf(m_edit->date(), m_section) : 0; }
    QVariant minimumValue() const override {
        // Day and month start at 1 whatever the field's minimum date; the year alone takes its
        // lower bound from it.
        return m_section == QDateTimeEdit::YearSection && m_edit ? m_edit->minimumDate().year() : 1;
    }
    QVariant maximumValue() const override {
        if (!m_edit) {
            return 0;
        }
        switch (m_section) {
        case QDateTimeEdit::DaySection:
            // Follows the month now in the field: 29 for February 2024, 28 for February 2023.
            return m_edit->date().daysInMonth();
        case QDateTimeEdit::MonthSection:
            return 12;
        default:
            return m_edit->maximumDate().year();
        }
    }
    QVariant minimumStepSize() const override { return 1; }
    // Replaces one section and keeps the other two. A value that is not a number converts to 0,
    // which becomes 1 for a day or month.
    void setCurrentValue(const QVariant& value) override {
        if (!m_edit) {
            return;
        }
        const QDate date = m_edit->date();
        int day = date.day();
        int month = date.month();
        int year = date.year();
        const int wanted = value.toInt();
        if (m_section == QDateTimeEdit::DaySection) {
            day = wanted;
        } else if (m_section == QDateTimeEdit::MonthSection) {
            month = std::clamp(wanted, 1, 12);
        } else {
            year = wanted;
        }
        // The first of the month tests year and month before the day is fitted to them. With 31
        // January 2023 and month 2 wanted, the day is clamped to 28; unclamped, 31 February would
        // be no valid date. Year 0 does not exist for QDate, so it leaves the field unchanged.
        const QDate first(year, month, 1);
        if (first.isValid()) {
            m_edit->setDate(QDate(year, month, std::clamp(day, 1, first.daysInMonth())));
        }
    }

private:
    // Not owned and not checked before use: a part must not outlive its field, whose destructor
    // deletes it.
    QAccessibleInterface* m_field;
    // Becomes null when the widget is destroyed, which is why the methods test it before reading
    // the date.
    QPointer<QDateTimeEdit> m_edit;
    QDateTimeEdit::Section m_section;
};

// Qt gives the inner line of a spin box no interface of its own: its text is read here.
class Field : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTextInterface {
public:
    explicit Field(QDateTimeEdit* edit)
        : QAccessibleWidget(edit, QAccessible::SpinBox) {
        // Sections come in display order and both lists grow together, so one index serves for
        // section, part and child: "dd.MM.yyyy" gives day 0, month 1, year 2.
        for (int index = 0; index < edit->sectionCount(); ++index) {
            const QDateTimeEdit::Section section = edit->sectionAt(index);
            if (!nameOf(section).isEmpty()) {
                m_sections.append(section);
                m_parts.append(QAccessible::registerAccessibleInterface(new Part(this, edit, section)));
            }
        }
    }
    // By their ids: at the end of the program the cache may have deleted a part first.
    ~Field() override {
        for (const QAccessible::Id id : std::as_const(m_parts)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return int(m_parts.size()); }
    QAccessibleInterface* child(int index) const override { return part(index); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int index = 0; child && index < m_parts.size(); ++index) {
            // Comparing pointers works because child() hands out the same cached interface for an
            // id.
            if (part(index) == child) {
                return index;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // The part being edited, or -1.
    int currentPart() const { return int(m_sections.indexOf(edit()->currentSection())); }

    QString text(QAccessible::Text type) const override {
        // The value as text is the whole date, whereas currentValue() is the number of the section
        // being edited.
        return type == QAccessible::Value ? edit()->text() : QAccessibleWidget::text(type);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            // The result travels as a void pointer, so the cast to the exact base must come first:
            // the bases lie at different addresses within the object.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }
    void doAction(const QString& action) override {
        if (action == increaseAction()) {
            // Steps the section being edited, the same one the value calls refer to.
            edit()->stepUp();
        } else if (action == decreaseAction()) {
            edit()->stepDown();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QVariant currentValue() const override { return value(&Part::currentValue); }
    QVariant minimumValue() const override { return value(&Part::minimumValue); }
    QVariant maximumValue() const override { return value(&Part::maximumValue); }
    QVariant minimumStepSize() const override { return 1; }
    void setCurrentValue(const QVariant& value) override {
        if (Part* current = part(currentPart())) {
            current->setCurrentValue(value);
        }
    }

    // The end is exclusive: in "05.03.2024", 3 to 5 gives "03".
    QString text(int start, int end) const override { return line()->text().mid(start, end - start); }
    int characterCount() const override { return int(line()->text().size()); }
    int cursorPosition() const override { return line()->cursorPosition(); }
    void setCursorPosition(int position) override { line()->setCursorPosition(position); }
    int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
    // A line edit has at most one selection, so any index but 0 yields an empty range.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && line()->hasSelectedText()) {
            *start = line()->selectionStart();
            *end = *start + int(line()->selectedText().size());
        }
    }
    // Replaces an existing selection, since the line edit cannot hold a second one.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { line()->deselect(); }
    void setSelection(int, int start, int end) override { line()->setSelection(start, end - start); }
    QRect characterRect(int offset) const override {
        const QString shown = line()->text();
        const QFontMetrics metrics = line()->fontMetrics();
        const QRect inside = line()->contentsRect();
        const int x = inside.x() + metrics.horizontalAdvance(shown.left(offset));
        // At the end of the text there is no character to measure, so the cursor's place there
        // gets a width of 1.
        const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 1;
        return QRect(line()->mapToGlobal(QPoint(x, inside.y())), QSize(width, inside.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        return line()->cursorPositionAt(line()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QDateTimeEdit* edit() const { return static_cast<QDateTimeEdit*>(widget()); }
    // QAbstractSpinBox keeps its lineEdit() protected, so the line is looked up among the
    // children. The text methods rely on finding it.
    QLineEdit* line() const { return edit()->findChild<QLineEdit*>(); }
    // Null for an index out of range, including the -1 of currentPart(), and for a part the cache
    // no longer has. The cast holds because the ids in the list were registered for Part objects.
    Part* part(int index) const {
        return index < 0 || index >= m_parts.size()
                   ? nullptr
                   : static_cast<Part*>(QAccessible::accessibleInterface(m_parts.at(index)));
    }
    // Calls the given Part method on the current part, or answers 0 when the current section has
    // none.
    QVariant value(QVariant (Part::*of)() const) const {
        const Part* current = part(currentPart());
        return current ? (current->*of)() : QVariant(0);
    }

    QList<QDateTimeEdit::Section> m_sections;
    QList<QAccessible::Id> m_parts;
};

} // namespace

QAccessibleInterface* make(QDateTimeEdit* field) {
    return new Field(field);
}

// Moving between sections leaves the widget focused, so the new part has to be announced by an
// event of its own. Nothing is sent without an active accessibility client, without keyboard
// focus, or when the current section has no part.
void announcePart(QDateTimeEdit* field) {
    if (!QAccessible::isActive() || !field->hasFocus()) {
        return;
    }
    // The cast gives null if the widget's interface is missing or is not a Field.
    auto* shown = dynamic_cast<Field*>(QAccessible::queryAccessibleInterface(field));
    const int part = shown ? shown->currentPart() : -1;
    if (part >= 0) {
        QAccessibleEvent focus(field, QAccessible::Focus);
        // Points the event at the part instead of the whole field: 1 for the month in
        // "dd.MM.yyyy".
        focus.setChild(part);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace AccessibleDateField
