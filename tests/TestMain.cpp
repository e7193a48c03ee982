#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A zone that is not UTC, so mix-ups of UTC and local time show.
    qputenv("TZ", "Europe/Moscow");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C.UTF-8");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
