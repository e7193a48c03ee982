/*
 * Lets the keyboard switch between the checkable sections of a tool bar and close the window with
 * Escape. Arrow keys on a section button step to its neighbour and stop at the ends, while the
 * window-wide shortcuts go round. Both end in choose(), which triggers the section's action; the
 * resulting toggled signals run followCurrent(), which moves the bar's single Tab stop to the
 * button now checked.
 */
#include "kit/SectionKeys.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QToolBar>

#include <algorithm>

namespace SectionKeys {

namespace {

class SectionBarKeys : public QObject {
public:
    SectionBarKeys(QWidget* window, QToolBar* bar, const QList<QAction*>& sections)
        : QObject(window)
        , m_window(window)
        , m_bar(bar)
        , m_sections(sections) {
        // A section has a button only once its action is in the bar, so the bar must be filled
        // before this runs.
        for (QAction* section : m_sections) {
            if (QWidget* button = m_bar->widgetForAction(section)) {
                button->installEventFilter(this);
            }
            connect(section, &QAction::toggled, this, [this] { followCurrent(); });
        }
        followCurrent();
        add(window, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
        // Qt reports Shift+Tab as Backtab, so both spellings are listed.
        add(window,
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            -1);
        // Escape reaches the window only when no control took it (an open list, a cell editor).
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys may carry the keypad modifier, as they do on macOS, so it is let through;
        // with any other modifier the key is left alone.
        if (key->modifiers() & ~Qt::KeypadModifier) {
            return false;
        }
        if (watched == m_window) {
            if (key->key() != Qt::Key_Escape) {
                return false;
            }
            m_window->close();
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            choose(current() - 1, false);
            // Used up even at the first or last section, where choose() does nothing.
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            choose(current() + 1, false);
            return true;
        default:
            return false;
        }
    }

private:
    void add(QWidget* window, const QList<QKeySequence>& keys, int step) {
        auto* shortcut = new QShortcut(window);
        shortcut->setKeys(keys);
        // current() is read at each press, not when the shortcut is made.
        connect(shortcut, &QShortcut::activated, this, [this, step] { choose(current() + step, true); });
    }

    // The first checked section; -1 while none is (between two of selectTab's steps).
    int checked() const {
        for (int i = 0; i < m_sections.size(); ++i) {
            if (m_sections[i]->isChecked()) {
                return i;
            }
        }
        return -1;
    }
    // Two are checked while a triggered section's button has checked itself and the one before is
    // not yet unchecked.
    bool settled() const {
        return std::count_if(m_sections.begin(), m_sections.end(),
                             [](const QAction* section) { return section->isChecked(); }) == 1;
    }
    int current() const { return std::max(checked(), 0); }

    void choose(int index, bool round) {
        const int count = int(m_sections.size());
        if (count == 0) {
            return;
        }
        if (round) {
            // Adding count keeps the remainder from going negative: of four sections, -1 becomes 3
            // and 4 becomes 0.
            index = (index + count) % count;
        } else if (index < 0 || index >= count) {
            return;
        }
        if (index == current()) {
            return;
        }
        QWidget* focus = QApplication::focusWidget();
        QWidget* tab = m_bar->widgetForAction(m_sections[index]);
        // Only the shortcuts can start from a field on a page. When the focus is on the bar,
        // followCurrent() carries it along instead.
        const bool fromPage =
            round && tab && focus && m_window->isAncestorOf(focus) && !m_bar->isAncestorOf(focus);
        if (fromPage) {
            // A field left on a hidden page hands the focus on through the tab being left: the reader
            // hears the new section's tab instead, then the first field of its page.
            tab->setFocusPolicy(Qt::TabFocus);
            tab->setFocus(Qt::ShortcutFocusReason);
        }
        // trigger() rather than setChecked(), so that slots on the action's triggered signal run
        // as they do for a click.
        m_sections[index]->trigger();
        // A slot run by the trigger may have put the focus somewhere itself; then it stays there.
        if (fromPage && tab->hasFocus()) {
            focusFirstFieldAfter(tab);
        }
    }

    // The focus chain is a ring, so the walk ends on coming back to the tab; if no widget
    // qualifies, the focus stays on the tab.
    void focusFirstFieldAfter(QWidget* tab) {
        for (QWidget* next = tab->nextInFocusChain(); next && next != tab; next = next->nextInFocusChain()) {
            // Fields of hidden pages fail isVisible(). A widget with a focus proxy is passed over,
            // as focusing it would land on another widget.
            if (next->window() == m_window && !m_bar->isAncestorOf(next) && !next->focusProxy() &&
                (next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    // Only the current section's button takes Tab; when the focus was on the bar it follows.
    void followCurrent() {
        // A switch sends toggled for both the new and the former section; the call that comes
        // while two are checked is dropped and the later one does the work. Past this point
        // checked() cannot be -1.
        if (!settled()) {
            return;
        }
        const int now = checked();
        bool barHadFocus = false;
        for (int i = 0; i < m_sections.size(); ++i) {
            QWidget* button = m_bar->widgetForAction(m_sections[i]);
            if (!button) {
                continue;
            }
            // Gathered over all buttons, since the focus may still be on the section just left
            // rather than on the current one.
            barHadFocus = barHadFocus || button->hasFocus();
            button->setFocusPolicy(i == now ? Qt::TabFocus : Qt::NoFocus);
        }
        if (barHadFocus) {
            if (QWidget* button = m_bar->widgetForAction(m_sections.value(now))) {
                button->setFocus(Qt::TabFocusReason);
            }
        }
    }

    // Plain pointers: the window owns this object, but the bar and the actions must stay alive as
    // long as keys or toggles can arrive.
    QWidget* m_window;
    QToolBar* m_bar;
    QList<QAction*> m_sections;
};

} // namespace

void install(QWidget* window, QToolBar* bar, const QList<QAction*>& sections) {
    // Not kept here because the window, as its parent, deletes it.
    new SectionBarKeys(window, bar, sections);
}

} // namespace SectionKeys
