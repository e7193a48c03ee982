/*
 * Works out where Tab and F6 move the focus, from the widgets as they are at the call. tabStops()
 * walks Qt's focus chain and sectionList() picks the screen's main list; tabChain() joins them
 * into the Tab ring, and nextPane() builds a shorter ring of sections, first other stop and list.
 * The functions only return widgets: setting the focus is the caller's part.
 */
#include "app/PaneOrder.h"

#include <QAbstractItemView>
#include <QWidget>

namespace PaneOrder {

namespace {

// A widget with a focus proxy is passed over, since Qt hands its focus to the proxy. isVisibleTo()
// can also hold while the window itself is hidden.
bool stopsTab(const QWidget* widget, const QWidget* window) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
           widget->isVisibleTo(window) && widget->isEnabled();
}

// The stop that is or holds the widget.
qsizetype indexOf(const QList<QWidget*>& stops, const QWidget* widget) {
    for (qsizetype i = 0; i < stops.size(); ++i) {
        // Focus inside a stop, such as a cell editor in a list, counts as that stop.
        if (stops[i] == widget || (widget && stops[i]->isAncestorOf(widget))) {
            return i;
        }
    }
    return -1;
}

bool holds(const QWidget* root, const QWidget* widget) {
    return root && widget && (root == widget || root->isAncestorOf(widget));
}

} // namespace

QAbstractItemView* sectionList(QWidget* screen) {
    if (!screen) {
        return nullptr;
    }
    QAbstractItemView* largest = nullptr;
    int largestArea = 0;
    for (QAbstractItemView* view : screen->findChildren<QAbstractItemView*>()) {
        const int area = view->width() * view->height();
        if (stopsTab(view, screen->window()) && area > largestArea) {
            largest = view;
            largestArea = area;
        }
    }
    return largest;
}

QList<QWidget*> tabStops(QWidget* root) {
    QList<QWidget*> stops;
    if (!root) {
        return stops;
    }
    QWidget* window = root->window();
    QWidget* widget = window;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // window.
    do {
        if (widget != root && root->isAncestorOf(widget) && stopsTab(widget, window)) {
            stops.append(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
    return stops;
}

QList<QWidget*> tabChain(QWidget* sections, QWidget* sidebar, QWidget* screen) {
    QList<QWidget*> chain;
    if (sections && stopsTab(sections, sections->window())) {
        chain.append(sections);
    }
    QAbstractItemView* list = sectionList(screen);
    if (list) {
        chain.append(list);
    }
    for (QWidget* stop : tabStops(screen)) {
        if (stop != list) {
            chain.append(stop);
        }
    }
    for (QWidget* stop : tabStops(sidebar)) {
        if (stop != sections) {
            chain.append(stop);
        }
    }
    return chain;
}

QWidget* step(const QList<QWidget*>& stops, const QWidget* focus, bool forward) {
    const qsizetype at = indexOf(stops, focus);
    if (at < 0 || stops.isEmpty()) {
        return nullptr;
    }
    const qsizetype size = stops.size();
    // Adding size - 1 steps back without going negative: with 4 stops, back from 0 is (0 + 3) % 4
    // = 3.
    return stops[(at + (forward ? 1 : size - 1)) % size];
}

QWidget* nextPane(QWidget* sections, QWidget* sidebar, QWidget* screen, const QWidget* focus, bool forward) {
    QAbstractItemView* list = sectionList(screen);
    QWidget* toolbar = nullptr;
    for (QWidget* stop : tabStops(screen)) {
        if (stop != list) {
            toolbar = stop;
            break;
        }
    }
    QList<QWidget*> panes;
    for (QWidget* pane : {sections, toolbar, static_cast<QWidget*>(list)}) {
        if (pane) {
            panes.append(pane);
        }
    }
    if (panes.isEmpty()) {
        return nullptr;
    }
    // The list is tested before the screen that contains it. Focus in the sidebar leaves 0, the
    // place of the sections when there are any; focus outside both goes to the first pane in
    // either direction.
    qsizetype at = 0;
    if (holds(list, focus)) {
        at = panes.indexOf(list);
    } else if (holds(screen, focus) && toolbar) {
        at = panes.indexOf(toolbar);
    } else if (!holds(sidebar, focus) && !holds(screen, focus)) {
        return panes.first();
    }
    const qsizetype size = panes.size();
    return panes[(at + (forward ? 1 : size - 1)) % size];
}

} // namespace PaneOrder
