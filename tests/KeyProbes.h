#pragma once

// Keyboard and screen-reader checks shared by the window tests.

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>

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

// The controls Tab reaches in the window, in the order it reaches them from the window's start: shown,
// enabled, of the window itself (not of a pop-up), a compound control once (its inner editor passes).
inline QList<QWidget*> tabChain(QWidget* window) {
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled() || w->focusProxy() ||
            !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        if (std::none_of(chain.begin(), chain.end(), [w](QWidget* c) { return c->isAncestorOf(w); })) {
            chain.append(w);
        }
    }
    return chain;
}

inline QString describeControl(const QWidget* w) {
    const QString name = w->accessibleName();
    return QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" «") +
           (name.isEmpty() ? w->property("text").toString() : name) + QStringLiteral("»");
}

// On the screen, a is read before b: it stands wholly above b, or on b's line wholly to its left.
inline bool readBefore(const QRect& a, const QRect& b) {
    const bool sameLine = a.top() < b.bottom() && b.top() < a.bottom();
    return a.bottom() <= b.top() || (sameLine && a.right() < b.left());
}

// Tab goes through the shown window as its controls are read on the screen: the rows from the top,
// each from the left, then the buttons; a control added out of its place fails here.
inline void expectTabFollowsTheScreen(QWidget* window) {
    const QList<QWidget*> chain = tabChain(window);
    ASSERT_GE(chain.size(), 2);
    QStringList order;
    for (QWidget* w : chain) {
        order.append(describeControl(w));
    }
    for (qsizetype i = 0; i < chain.size(); ++i) {
        for (qsizetype j = i + 1; j < chain.size(); ++j) {
            const QRect earlier(chain[i]->mapTo(window, QPoint(0, 0)), chain[i]->size());
            const QRect later(chain[j]->mapTo(window, QPoint(0, 0)), chain[j]->size());
            EXPECT_FALSE(readBefore(later, earlier))
                << describeControl(chain[j]).toStdString() << " is read before "
                << describeControl(chain[i]).toStdString()
                << " but Tab reaches it after; Tab: " << order.join(QStringLiteral(", ")).toStdString();
        }
    }
}
