/*
 * Starts the built program as a separate process with no usable graphical display and checks how
 * it gives up: a normal exit with status 1 and a Russian explanation on standard error. Each case
 * takes the system environment, strips the display variables, adds its own and runs the binary to
 * its end.
 */
#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

using WindowModeTest = TempDataDirTest;

// Without a display the window application says so and exits with status 1 instead of aborting.
TEST_F(WindowModeTest, NoDisplayIsAClearFailure) {
    struct Case {
        const char* name;
        QStringList set; // NAME=value
        QString message;
    };
    const QString missing = QStringLiteral("нет графического дисплея");
    const Case cases[] = {
        {"nothing set", {}, missing},
        {"X11 platform without DISPLAY", {QStringLiteral("QT_QPA_PLATFORM=xcb")}, missing},
        {"a display that does not answer",
         {QStringLiteral("DISPLAY=:4711")},
         QStringLiteral("графический дисплей не отвечает")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These go first, so that a desktop session running the tests can't lend its display to
        // the child.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
        for (const QString& pair : c.set) {
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        }
        QProcess zarnik;
        zarnik.setProcessEnvironment(env);
        zarnik.start(QStringLiteral(ZARNIK_BINARY), {});
        // Also false if the program can't be started.
        ASSERT_TRUE(zarnik.waitForFinished(30000));
        EXPECT_EQ(zarnik.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(zarnik.exitCode(), 1);
        EXPECT_TRUE(QString::fromUtf8(zarnik.readAllStandardError()).contains(c.message));
    }
}

} // namespace
