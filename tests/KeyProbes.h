#pragma once

// Keyboard and screen-reader checks shared by the window tests.

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

// In the multi-line field of an active window, Tab moves the focus on and types nothing, and
// Shift+Tab comes back; Return still starts a new line.
inline void expectTabMovesOn(QPlainTextEdit* field) {
    QWidget* window = field->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    field->setPlainText(QStringLiteral("ab"));
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("ab"));
    EXPECT_NE(QApplication::focusWidget(), field);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("ab\n"));
}

// What a screen reader is told the widget is, and its description.
inline QAccessible::Role accessibleRole(QObject* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->role() : QAccessible::NoRole;
}

inline QString accessibleDescription(QObject* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

// What a screen reader reads as the widget's name.
inline QString accessibleName(QObject* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// What a screen reader reads as a table's cell and as the header of its column.
inline QString accessibleCellName(QObject* table, int row, int column) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
    QAccessibleTableInterface* cells = accessible ? accessible->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(row, column) : nullptr;
    return cell ? cell->text(QAccessible::Name) : QString();
}

inline QString accessibleColumnHeader(QObject* table, int column) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
    QAccessibleTableInterface* cells = accessible ? accessible->tableInterface() : nullptr;
    QAccessibleInterface* cell = cells ? cells->cellAt(0, column) : nullptr;
    QAccessibleTableCellInterface* placed = cell ? cell->tableCellInterface() : nullptr;
    const QList<QAccessibleInterface*> headers =
        placed ? placed->columnHeaderCells() : QList<QAccessibleInterface*>();
    const QString name = headers.isEmpty() ? QString() : headers.first()->text(QAccessible::Name);
    // The header cells are made for this call and handed over: the cache takes them and lets go.
    for (QAccessibleInterface* header : headers) {
        QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(header));
    }
    return name;
}
