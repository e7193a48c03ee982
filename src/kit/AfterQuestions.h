#pragma once

#include <QObject>

#include <functional>

// Runs a function once each modal dialog of the application has closed, on the next turn of the event
// loop: before the dialog's opener gets the keys back (that waits for the turn after), so that what
// waited for the question to be answered (a data file that came meanwhile) goes first, and the keys go
// straight to what it opens.
class AfterQuestions : public QObject {
    Q_OBJECT
public:
    explicit AfterQuestions(std::function<void()> then, QObject* parent = nullptr);
    ~AfterQuestions() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_then;
};
