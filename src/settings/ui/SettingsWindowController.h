#pragma once

#include <QWidget>

class QAction;
class QStackedWidget;
class QToolBar;
class Store;

// The settings window "Настройки — Зарник": five tabs picked from a toolbar, each writing its
// controls into the store as they change. One window, owned by the application's AppWindows;
// closing only hides it.
class SettingsWindowController : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFrameKey = QStringLiteral("NSWindow Frame settings");
    static constexpr QSize kFirstContentSize{873, 660};
    static constexpr int kTabWidth = 873;

    // The one window, built on first use over Store::shared().
    static SettingsWindowController& shared();
    // The settings command: the one window shown in front (restored when minimised); the first time
    // it is shown without a remembered frame it is centred over `over` when given.
    static void showShared(const QWidget* over);
    // The window when one has been built; null otherwise.
    static SettingsWindowController* existing();
    // Hides and forgets the window, so the next shared() reads the (restored) database afresh.
    static void resetForRestore();

    QToolBar* toolbar() const { return m_toolbar; }
    QStackedWidget* tabs() const { return m_tabs; }
    // Shows the tab at that index, as its toolbar button does.
    void selectTab(int index);

    void saveFrame() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit SettingsWindowController(Store& store);
    void addTab(QWidget* tab, const QString& title, const QString& iconName);
    void restoreFrame();

    QToolBar* m_toolbar;
    QStackedWidget* m_tabs;
    QList<QAction*> m_tabActions;
    // Where the window goes is settled: its frame was remembered, or it has been shown once.
    bool m_placed = false;
};
