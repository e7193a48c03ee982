#pragma once

#include <QMainWindow>

class MainSplitViewController;
class Navigation;
class QLabel;
class QMenuBar;

// The main window "Зарник": the menu, the version label in the menu bar's corner, the sidebar and
// the section area. Its frame is kept in the preferences between launches.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString kFrameKey = QStringLiteral("NSWindow Frame main");
    static constexpr QSize kFirstSize{1150, 720};
    static constexpr QSize kMinimumSize{900, 560};

    // Takes over the menu bar; its screens navigate through `navigation`.
    MainWindow(Navigation& navigation, QMenuBar* menuBar, QWidget* parent = nullptr);

    MainSplitViewController* split() const { return m_split; }
    QLabel* versionLabel() const { return m_versionLabel; }
    // "вер. " and the application's version ("?" when it has none).
    static QString versionText();

    void saveFrame() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void restoreFrame();

    MainSplitViewController* m_split;
    QLabel* m_versionLabel;
};
