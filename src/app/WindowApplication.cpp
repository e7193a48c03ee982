#include "app/WindowApplication.h"

#include "app/AppDelegate.h"

#include <QApplication>

namespace WindowApplication {

// The launch is queued before the command runs, so the work that command queues comes after the
// main window exists; a command that fails (an unknown invoice) exits before anything is shown.
int run(int argc, char** argv, const std::function<int()>& command) {
    QApplication app(argc, argv);
    AppDelegate delegate;
    QMetaObject::invokeMethod(
        &app, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    if (command) {
        const int status = command();
        if (status != 0) {
            return status;
        }
    }
    QApplication::exec();
    return 0;
}

} // namespace WindowApplication
