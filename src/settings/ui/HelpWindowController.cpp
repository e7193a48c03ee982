/*
 * Shows the help pages in a stack switched by toolbar buttons, in one shared window. The
 * constructor makes an action and a tab for each page in the same loop, so one index serves both,
 * and selectTab keeps them in step. The window's frame is restored at the end of construction and
 * saved on each close.
 */
#include "settings/ui/HelpWindowController.h"

#include "kit/Accessibility.h"
#include "kit/AppWindows.h"
#include "kit/SectionKeys.h"
#include "kit/WindowFrame.h"
#include "settings/ui/HelpPages.h"
#include "settings/ui/HelpTabViewController.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

HelpWindowController& HelpWindowController::shared() {
    return AppWindows::single<HelpWindowController>([] { return new HelpWindowController; });
}

void HelpWindowController::showShared(const QWidget* over) {
    HelpWindowController& help = shared();
    // Centring happens at most once: later calls leave the window where the user has put it.
    if (!help.m_placed && over) {
        WindowFrame::centreOver(help, *over);
    }
    help.m_placed = true;
    WindowFrame::bringToFront(help);
}

HelpWindowController::HelpWindowController()
    : m_toolbar(new QToolBar)
    , m_tabs(new QStackedWidget) {
    setWindowTitle(QStringLiteral("Помощь — Зарник"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_toolbar->setAccessibleName(QStringLiteral("Разделы помощи"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabs, 1);
    for (const HelpPage& page : HelpPages::all()) {
        auto* action = m_toolbar->addAction(QIcon::fromTheme(page.iconName), page.title);
        action->setCheckable(true);
        auto* tab = new HelpTabViewController(page.blocks);
        tab->setAccessibleName(page.title);
        tab->textView()->setAccessibleName(page.title);
        // Captured by value below, so each action keeps the index of its own page.
        const int index = m_tabs->addWidget(tab);
        connect(action, &QAction::triggered, this, [this, index] { selectTab(index); });
        m_tabActions.append(action);
    }
    Accessibility::showAsTabs(m_toolbar);
    selectTab(0);
    SectionKeys::install(this, m_toolbar, m_tabActions);
    // Comes after the loop because the size worked out for a first showing depends on the toolbar
    // with its buttons in place.
    restoreFrame();
}

HelpTabViewController* HelpWindowController::page(int index) const {
    // Null for an index outside the pages, so callers have to check it.
    return qobject_cast<HelpTabViewController*>(m_tabs->widget(index));
}

void HelpWindowController::selectTab(int index) {
    m_tabs->setCurrentIndex(index);
    for (int i = 0; i < m_tabActions.size(); ++i) {
        // The actions are checkable but not in an exclusive group, so each is set here. Clicking
        // the current page's button would otherwise leave it unchecked. setChecked does not emit
        // triggered, so this does not call itself again.
        m_tabActions[i]->setChecked(i == index);
    }
}

void HelpWindowController::restoreFrame() {
    m_placed = WindowFrame::restore(*this, kFrameKey);
    if (!m_placed) {
        // The first size is meant for the page area, so the toolbar is added on top: one 58 high
        // gives a window of 780 by 678.
        resize(kFirstContentSize.width(), kFirstContentSize.height() + m_toolbar->sizeHint().height());
    }
}

void HelpWindowController::saveFrame() const {
    WindowFrame::save(*this, kFrameKey);
}

void HelpWindowController::closeEvent(QCloseEvent* event) {
    saveFrame();
    QWidget::closeEvent(event);
}
