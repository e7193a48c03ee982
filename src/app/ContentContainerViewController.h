#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

// The right-hand area of the main window: it holds exactly one section screen at a time, and
// scrolls it when the window is smaller than the screen can be.
class ContentContainerViewController : public QWidget {
    Q_OBJECT
public:
    // Screens taken out of the container are kept, hidden, as children of `shelf`.
    explicit ContentContainerViewController(QWidget* shelf, QWidget* parent = nullptr);

    // Puts the screen in the area (the one shown before goes back to the shelf) and shows it.
    void show(QWidget* screen);
    QWidget* current() const { return m_current; }

private:
    QWidget* const m_shelf;
    QScrollArea* m_scroll;
    QPointer<QWidget> m_current;
};
