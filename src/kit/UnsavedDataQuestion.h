#pragma once

// Before a window goes (the program's quit, an editor's close) the store's changes are written; while
// that fails, the user chooses to try again, to go on without them, or to stay.

#include <QString>

class QWidget;
class Store;

namespace UnsavedDataQuestion {

enum class Answer {
    Saved,        // written, or nothing was left to write
    LeaveUnsaved, // the user goes on with the changes in the program only
    Stay,         // the user stays where he was
};

// `leaving` is the second answer's text, `consequence` what going on without saving means.
Answer saveOrAsk(Store& store, QWidget* over, const QString& leaving, const QString& consequence);

// While the program's quit is checked, its own question covers the changes of every window that closes
// on the way: they ask none of their own.
class QuitCheck {
public:
    QuitCheck();
    ~QuitCheck();
    QuitCheck(const QuitCheck&) = delete;
    QuitCheck& operator=(const QuitCheck&) = delete;
    static bool underWay();
};

} // namespace UnsavedDataQuestion
