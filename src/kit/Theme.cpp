/*
 * Switches the whole application's look by setting a style and a palette together on QApplication.
 * The light and dark modes both run on Fusion and differ only in the palette built here, while the
 * system mode puts back what the first call to apply captured. That first call must therefore come
 * before other code changes the style or palette.
 */
#include "kit/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace Theme {

namespace {

const QString kFusion = QStringLiteral("Fusion");

QPalette lightPalette() {
    // The caller owns a style made by the factory; the palette is returned by value, so this
    // temporary style can go at once.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(kFusion));
    return fusion->standardPalette();
}

QPalette darkPalette() {
    const QColor window(0x32, 0x32, 0x34);
    const QColor base(0x24, 0x24, 0x26);
    const QColor text(0xEC, 0xEC, 0xEC);
    const QColor dimmed(0x80, 0x80, 0x84);
    const QColor accent(0x3A, 0x82, 0xF7);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    // lighter(115) multiplies the colour's HSV value by 1.15 and darker(130) divides it by 1.3:
    // the window's 0x34 (52) becomes about 60 and 40.
    palette.setColor(QPalette::AlternateBase, window.lighter(115));
    palette.setColor(QPalette::ToolTipBase, window.lighter(130));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window.lighter(120));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, window.lighter(160));
    palette.setColor(QPalette::Midlight, window.lighter(130));
    palette.setColor(QPalette::Mid, window.darker(130));
    palette.setColor(QPalette::Dark, window.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent.lighter(125));
    palette.setColor(QPalette::LinkVisited, accent.lighter(110));
    // setColor without a group fills the active, inactive and disabled groups alike, so the
    // disabled greys must come after the roles above or they would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, dimmed);
    }
    return palette;
}

} // namespace

void apply(ThemeMode mode) {
    // What the desktop gave, taken before the first change.
    static const QString desktopStyle = QApplication::style()->name();
    static const QPalette desktopPalette = QApplication::palette();
    switch (mode) {
    case ThemeMode::System:
        // In each mode the palette follows the style, so the palette chosen here has the last
        // word.
        QApplication::setStyle(desktopStyle);
        QApplication::setPalette(desktopPalette);
        return;
    case ThemeMode::Light:
        QApplication::setStyle(kFusion);
        QApplication::setPalette(lightPalette());
        return;
    case ThemeMode::Dark:
        QApplication::setStyle(kFusion);
        QApplication::setPalette(darkPalette());
        return;
    }
}

} // namespace Theme
