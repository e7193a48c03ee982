/*
 * Builds the single settings window, a toolbar above a stack of pages, and keeps its frame between
 * uses. AppWindows holds the instance: shared() makes it when needed and resetForRestore() drops
 * it. The constructor adds the pages, selects the first and restores the frame last, while closing
 * saves the frame. A page's index in the stack is also its action's index in m_tabActions, and
 * selectTab() relies on the two staying in step.
 */
#include "settings/ui/SettingsWindowController.h"

#include "kit/Accessibility.h"
#include "kit/AppWindows.h"
#include "kit/SectionKeys.h"
#include "kit/WindowFrame.h"
#include "model/Store.h"
#include "settings/ui/DocsSettingsViewController.h"
#include "settings/ui/EmailSettingsViewController.h"
#include "settings/ui/GeneralSettingsViewController.h"
#include "settings/ui/OrgSettingsViewController.h"
#include "settings/ui/OverlaysSettingsViewController.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

SettingsWindowController& SettingsWindowController::shared() {
    return AppWindows::single<SettingsWindowController>(
        [] { return new SettingsWindowController(*Store::shared()); });
}

SettingsWindowController* SettingsWindowController::existing() {
    return AppWindows::existing<SettingsWindowController>();
}

void SettingsWindowController::resetForRestore() {
    AppWindows::forget<SettingsWindowController>();
}

void SettingsWindowController::showShared(const QWidget* over) {
    SettingsWindowController& settings = shared();
    if (!settings.m_placed && over) {
        WindowFrame::centreOver(settings, *over);
    }
    // Set even when there was nothing to centre over, so a later call that does pass a window
    // leaves the settings where they are.
    settings.m_placed = true;
    WindowFrame::bringToFront(settings);
}

SettingsWindowController::SettingsWindowController(Store& store)
    : m_toolbar(new QToolBar)
    , m_tabs(new QStackedWidget) {
    setWindowTitle(QStringLiteral("Настройки — Зарник"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    m_toolbar->setAccessibleName(QStringLiteral("Вкладки настроек"));
    m_tabs->setMinimumWidth(kTabWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabs, 1);

    addTab(new GeneralSettingsViewController(store), QStringLiteral("Общие"),
           QStringLiteral("preferences-system"));
    addTab(new OrgSettingsViewController(store), QStringLiteral("Организация"),
           QStringLiteral("x-office-address-book"));
    addTab(new OverlaysSettingsViewController(store), QStringLiteral("Печать и подпись"),
           QStringLiteral("insert-image"));
    addTab(new DocsSettingsViewController(store), QStringLiteral("Документы"),
           QStringLiteral("x-office-document"));
    addTab(new EmailSettingsViewController(store), QStringLiteral("Email"),
           QStringLiteral("mail-message-new"));
    Accessibility::showAsTabs(m_toolbar);
    selectTab(0);
    SectionKeys::install(this, m_toolbar, m_tabActions);
    // Runs after the tabs are added because the first size depends on the toolbar's height, which
    // its buttons decide.
    restoreFrame();
}

void SettingsWindowController::addTab(QWidget* tab, const QString& title, const QString& iconName) {
    auto* action = m_toolbar->addAction(QIcon::fromTheme(iconName), title);
    action->setCheckable(true);
    const int index = m_tabs->addWidget(tab);
    tab->setAccessibleName(title);
    // Connected to triggered, which setChecked() does not emit, so selectTab() can update the
    // buttons without calling itself again.
    connect(action, &QAction::triggered, this, [this, index] { selectTab(index); });
    m_tabActions.append(action);
}

void SettingsWindowController::selectTab(int index) {
    m_tabs->setCurrentIndex(index);
    for (int i = 0; i < m_tabActions.size(); ++i) {
        // Clicking a checkable action flips it, so a click on the current tab's button would leave
        // it unchecked; setting every action from the index puts it back.
        m_tabActions[i]->setChecked(i == index);
    }
}

void SettingsWindowController::restoreFrame() {
    // A restored frame counts as placed, which keeps showShared() from centring the window over
    // another.
    m_placed = WindowFrame::restore(*this, kFrameKey);
    if (!m_placed) {
        // The constant covers the pages alone, so the toolbar is added: one 40 high makes the
        // window 873 by 700.
        resize(kFirstContentSize.width(), kFirstContentSize.height() + m_toolbar->sizeHint().height());
    }
}

void SettingsWindowController::saveFrame() const {
    WindowFrame::save(*this, kFrameKey);
}

void SettingsWindowController::closeEvent(QCloseEvent* event) {
    saveFrame();
    QWidget::closeEvent(event);
}
