/*
 * Assembles the main window around the split view and ties its frame to storage. The constructor
 * restores the frame last, and a close event saves it. The version label goes into the corner of
 * the menu bar handed in, which therefore must not be null.
 */
#include "app/MainWindow.h"

#include "app/MainSplitViewController.h"
#include "kit/WindowFrame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>

MainWindow::MainWindow(Navigation& navigation, QMenuBar* menuBar, QWidget* parent)
    : QMainWindow(parent)
    , m_split(new MainSplitViewController(navigation))
    , m_versionLabel(new QLabel(versionText())) {
    setWindowTitle(QStringLiteral("Зарник"));
    setMenuBar(menuBar);
    // The title bar belongs to the window manager; the version sits at the right end of the menu bar.
    QFont small = m_versionLabel->font();
    // Scaled from the font in use: 13 points give 11, 26 give 22.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    m_versionLabel->setFont(small);
    m_versionLabel->setForegroundRole(QPalette::PlaceholderText);
    m_versionLabel->setContentsMargins(14, 0, 14, 0);
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_versionLabel->setMinimumHeight(menuBar->sizeHint().height());
    menuBar->setCornerWidget(m_versionLabel, Qt::TopRightCorner);
    setCentralWidget(m_split);
    setMinimumSize(kMinimumSize);
    restoreFrame();
}

QString MainWindow::versionText() {
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("вер. ") + (version.isEmpty() ? QStringLiteral("?") : version);
}

void MainWindow::restoreFrame() {
    // Without a restored frame the window starts at 1150 by 720.
    if (!WindowFrame::restore(*this, kFrameKey)) {
        WindowFrame::centre(*this, kFirstSize);
    }
}

void MainWindow::saveFrame() const {
    WindowFrame::save(*this, kFrameKey);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Saved before the base class handles the event, so before the window is hidden.
    saveFrame();
    QMainWindow::closeEvent(event);
}
