#pragma once

#include "app/SidebarSection.h"

#include <QWidget>

#include <functional>
#include <optional>

class Navigation;
class QListWidget;
class SidebarRowButton;

// The left pane of the main window: the eight sections (a divider before the last) and the row
// buttons under them. It reports a section the user picks through onSelect; highlight() selects
// one without reporting it. Its buttons and sheets navigate through `navigation`.
class SidebarViewController : public QWidget {
    Q_OBJECT
public:
    using OnSelect = std::function<void(SidebarSection)>;

    // The divider sits in this row; the table has kRowCount rows.
    static constexpr int kDividerRow = 7;
    static constexpr int kRowCount = 9;
    static int rowFor(SidebarSection section);
    // None for the divider and for rows outside the table.
    static std::optional<SidebarSection> sectionAt(int row);

    SidebarViewController(OnSelect onSelect, Navigation& navigation, QWidget* parent = nullptr);

    void highlight(SidebarSection section);
    // The assistant sheet over the sidebar's window.
    void showAI();

    QListWidget* table() const { return m_table; }
    const QList<SidebarRowButton*>& buttons() const { return m_buttons; }

    // The website the last button opens, and its title.
    static QUrl websiteUrl();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTable();
    void buildButtons();
    void selectionChanged();
    void announceCurrentSection();

    const OnSelect m_onSelect;
    Navigation& m_navigation;
    QListWidget* m_table = nullptr;
    QList<SidebarRowButton*> m_buttons;
    bool m_isSyncing = false;
};
