// Widget tests build this file with ZARNIK_WIDGET_TESTS, the others without it.
#ifdef ZARNIK_WIDGET_TESTS
#include "kit/AppWindows.h"

#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A zone that is not UTC, so mix-ups of UTC and local time show.
    qputenv("TZ", "Europe/Moscow");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
    TestApplication app(argc, argv);
#ifdef ZARNIK_WIDGET_TESTS
    // The windows the tests leave open end before the application, as in the program.
    AppWindows windows;
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
