/*
 * Declares a settings tab whose widgets are open to callers through getters, while reading them
 * together and finishing a test stay private. The public commit and choose methods are the
 * handlers of the widgets' signals and can also be called directly: each takes its input from the
 * widgets, so a caller sets those first.
 */
#pragma once

#include "model/Settings.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class Store;

// The "Email" tab: the SMTP account and the message templates, with a connection test that runs
// off the window thread.
class EmailSettingsViewController : public QWidget {
    Q_OBJECT
public:
    explicit EmailSettingsViewController(Store& store, QWidget* parent = nullptr);

    QComboBox* providerPopup() const { return m_providerPopup; }
    QLineEdit* hostField() const { return m_hostField; }
    QLineEdit* portField() const { return m_portField; }
    QComboBox* securityPopup() const { return m_securityPopup; }
    QLineEdit* userField() const { return m_userField; }
    QLineEdit* passField() const { return m_passField; }
    QLineEdit* fromField() const { return m_fromField; }
    QLineEdit* fromNameField() const { return m_fromNameField; }
    QCheckBox* copyToSelfCheck() const { return m_copyToSelfCheck; }
    QLineEdit* subjectField() const { return m_subjectField; }
    QPlainTextEdit* bodyView() const { return m_bodyView; }
    QPushButton* testBtn() const { return m_testBtn; }
    QLabel* testLabel() const { return m_testLabel; }
    // The tab's hint, which also tells whether the secure store keeps the password.
    QLabel* hintLabel() const { return m_hintLabel; }
    // True from the start of a test until its result has been handled on the window thread.
    bool isTesting() const { return m_testing; }

    void chooseProvider();
    void commitSecurity();
    void commitEmail();
    void testConnection();

private:
    // Reads the widgets without storing anything.
    EmailSettings collect() const;
    void showProviderOf(const QString& host);
    QString hintText() const;
    // Called back by the test's queued result; no error means that the test succeeded.
    void finishTest(const std::optional<QString>& error);

    // Held by reference, so the store must outlive the tab.
    Store& m_store;
    QComboBox* m_providerPopup;
    QLineEdit* m_hostField;
    QLineEdit* m_portField;
    QComboBox* m_securityPopup;
    QLineEdit* m_userField;
    QLineEdit* m_passField;
    QLineEdit* m_fromField;
    QLineEdit* m_fromNameField;
    QCheckBox* m_copyToSelfCheck;
    QLineEdit* m_subjectField;
    QPlainTextEdit* m_bodyView;
    QPushButton* m_testBtn;
    QLabel* m_testLabel;
    QLabel* m_hintLabel;
    // Read and written on the window thread only, so it needs no lock.
    bool m_testing = false;
};
