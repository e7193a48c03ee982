#pragma once

#include <QWidget>

class HelpTabViewController;
class QAction;
class QStackedWidget;
class QToolBar;

// "Помощь — Зарник": eight pages of help picked from a toolbar. One window, owned by the
// application's AppWindows and built on first use; closing only hides it, so the page and its
// scroll position stay.
class HelpWindowController : public QWidget {
    Q_OBJECT
public:
    static inline const QString kFrameKey = QStringLiteral("NSWindow Frame help");
    static constexpr QSize kFirstContentSize{780, 620};

    static HelpWindowController& shared();
    // Shows the window in front (restored when minimised), as the sidebar's help button does; the
    // first time it is shown without a remembered frame it is centred over `over` when given.
    static void showShared(const QWidget* over = nullptr);

    QToolBar* toolbar() const { return m_toolbar; }
    QStackedWidget* tabs() const { return m_tabs; }
    HelpTabViewController* page(int index) const;
    void selectTab(int index);

    void saveFrame() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    HelpWindowController();
    void restoreFrame();

    QToolBar* m_toolbar;
    QStackedWidget* m_tabs;
    QList<QAction*> m_tabActions;
    // Where the window goes is settled: its frame was remembered, or it has been shown once.
    bool m_placed = false;
};
