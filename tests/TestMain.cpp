// Widget tests build this file with ZARNIK_WIDGET_TESTS, the others without it.
#ifdef ZARNIK_WIDGET_TESTS
#include "kit/Accessibility.h"
#include "kit/AppWindows.h"
#include "kit/KeyboardMenus.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "assistant/SpeechModelCheck.h"
#include "net/HttpService.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A home of this process's own: preferences, caches and whatever a program the test starts writes
    // there never reach the user's folders.
    const QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral(".cache")).toUtf8());
    // A zone that is not UTC, so mix-ups of UTC and local time show.
    qputenv("TZ", "Europe/Moscow");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
    const Http::Service network;
    // Speech models are tried by the program, never by a test program started again.
    SpeechModelCheck::setProgram(QStringLiteral(ZARNIK_BINARY));
    TestApplication app(argc, argv);
#ifdef ZARNIK_WIDGET_TESTS
    // The windows the tests leave open end before the application, as in the program.
    AppWindows windows;
    // Screen readers get the program's own interfaces.
    Accessibility::install();
    KeyboardMenus::install();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
