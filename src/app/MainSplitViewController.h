#pragma once

#include "app/SidebarSection.h"

#include <QMap>
#include <QUuid>
#include <QWidget>

#include <functional>

class ContentContainerViewController;
class InvoicesViewController;
class Navigation;
class QSplitter;
class SidebarViewController;

// The main window's content: the sidebar and the area showing one section. Each section's screen
// is made on first use and kept for the life of the window, so it keeps its state across switches.
class MainSplitViewController : public QWidget {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QWidget*(SidebarSection)>;

    // The screens and the sidebar navigate through `navigation`.
    explicit MainSplitViewController(Navigation& navigation, QWidget* parent = nullptr);
    // `makeScreen` builds a section's screen (tests give their own).
    MainSplitViewController(ScreenFactory makeScreen, Navigation& navigation, QWidget* parent = nullptr);

    void select(SidebarSection section);
    // Shows the waybill list, refreshed even when it was showing already.
    void openWaybills();
    // Shows "Счета" filtered to that counterparty.
    void openInvoices(const QUuid& counterpartyId);
    // Shows "Счета" and selects that invoice when the list's filters show it; they stay as they are.
    void openInvoiceInList(const QUuid& invoiceId);

    // The screen made for the section so far; null before its first use.
    QWidget* screen(SidebarSection section) const { return m_sectionVCs.value(section); }
    ContentContainerViewController* container() const { return m_container; }
    SidebarViewController* sidebar() const { return m_sidebar; }
    QSplitter* splitter() const { return m_splitter; }

protected:
    // Tab and Shift+Tab follow PaneOrder's chain.
    bool focusNextPrevChild(bool next) override;

private:
    // F6 and Shift+F6: the next or previous pane.
    void moveToPane(bool forward);
    // Selects "Счета"; its list, unless a test's factory made another screen.
    InvoicesViewController* showInvoices();

    const ScreenFactory m_makeScreen;
    ContentContainerViewController* m_container;
    QMap<SidebarSection, QWidget*> m_sectionVCs;
    SidebarViewController* m_sidebar;
    QSplitter* m_splitter;
};
