#pragma once

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QWidget>

class InvoiceEditorViewController;
class Navigation;

// The window of one invoice editor. Every close but an approved one runs the editor's closing rules.
class InvoiceEditorWindowController : public QWidget {
    Q_OBJECT
public:
    InvoiceEditorWindowController(Navigation& navigation, const QUuid& invoiceID, bool isNew);

    static inline const QString kFrameKey = QStringLiteral("NSWindow Frame invoiceEditor");
    static constexpr QSize kFirstSize{1150, 780};
    static constexpr QSize kMinimumSize{900, 560};

    InvoiceEditorViewController* editor() const { return m_editor; }
    // Closes without any question and without changing the invoice.
    void closeWithoutAsking();

Q_SIGNALS:
    // The window is closing for good; emitted once.
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restoreFrame();
    void saveFrame() const;
    // The first Escape ends editing; a second one within a second closes the window.
    void escapePressed();

    InvoiceEditorViewController* m_editor;
    QElapsedTimer m_lastEscape;
    bool m_closing = false;
};
