#include "app/ContentContainerViewController.h"

#include "kit/RefreshedOnSwitch.h"

#include <QVBoxLayout>

ContentContainerViewController::ContentContainerViewController(QWidget* shelf, QWidget* parent)
    : QWidget(parent)
    , m_shelf(shelf)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void ContentContainerViewController::show(QWidget* screen) {
    if (m_current) {
        m_layout->removeWidget(m_current);
        m_current->hide();
        m_current->setParent(m_shelf);
    }
    m_current = screen;
    m_layout->addWidget(screen);
    screen->show();
    if (auto* refreshed = dynamic_cast<RefreshedOnSwitch*>(screen)) {
        refreshed->refresh();
    }
}
