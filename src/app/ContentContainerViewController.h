#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The right-hand area of the main window: it holds exactly one section screen at a time.
class ContentContainerViewController : public QWidget {
    Q_OBJECT
public:
    // Screens taken out of the container are kept, hidden, as children of `shelf`.
    explicit ContentContainerViewController(QWidget* shelf, QWidget* parent = nullptr);

    // Puts the screen in the area (the one shown before goes back to the shelf) and refreshes it
    // when it asks for that on every switch.
    void show(QWidget* screen);
    QWidget* current() const { return m_current; }

private:
    QWidget* const m_shelf;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_current;
};
