#include "app/ContentContainerViewController.h"

#include "kit/UI.h"

#include <QScrollArea>
#include <QVBoxLayout>

ContentContainerViewController::ContentContainerViewController(QWidget* shelf, QWidget* parent)
    : QWidget(parent)
    , m_shelf(shelf)
    , m_scroll(UI::scroll(new QWidget)) {
    // A window narrower or lower than the screen's least size scrolls it instead of cutting it off.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    delete m_scroll->takeWidget();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

void ContentContainerViewController::show(QWidget* screen) {
    if (QWidget* previous = m_scroll->takeWidget()) {
        previous->hide();
        previous->setParent(m_shelf);
    }
    m_current = screen;
    m_scroll->setWidget(screen);
    screen->show(); // a screen that missed changes while hidden catches up as it shows
}
