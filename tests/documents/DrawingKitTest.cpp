/*
 * Exercises the cairo drawing helpers by making small PDFs in memory and reading them back in
 * three ways: words and their boxes through readPdf, raw PDF operators through inflatedStreams,
 * and pixels through rasterize and darkPixels. The fitting tests measure with textWidth and
 * textHeight, fit, draw the result and ask the canvas which texts were cut. Positions are in
 * points from the top left corner, with y growing downwards. Two tests whose figures belong to
 * Liberation Sans are skipped when another font is in use.
 */
#include "documents/DrawingKit.h"
#include "documents/PdfReadBack.h"

#include "documents/QtPrinters.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

#include <cairo.h>

#include <thread>

using namespace InvoicePDF;

namespace {

// The context belongs to the local canvas, so draw must use it within the call and not keep it. An
// invalid canvas is recorded as a failure but does not stop the helper.
QByteArray onePage(const std::function<void(cairo_t*)>& draw, double width = kA4Width,
                   double height = kA4Height) {
    PdfCanvas canvas(width, height);
    EXPECT_TRUE(canvas.isValid());
    draw(canvas.context());
    return canvas.finish();
}

// The page rendered at 1 px per point.
QImage rasterize(const QByteArray& pdf) {
    QBuffer buffer;
    // The data has to be set before the buffer is opened, as QBuffer ignores setData while open.
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QSizeF size = document.pagePointSize(0);
    // A4 of 595.28 x 841.89 pt becomes 595 x 842 px. This rounding is one reason why the pixel
    // checks allow a point or two.
    QImage page(size.toSize(), QImage::Format_RGB32);
    // White lies under whatever the rendered page leaves transparent; without it darkPixels could
    // count uninitialised pixels.
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, document.render(0, size.toSize()));
    return page;
}

// The smallest box around the pixels darker than the threshold, or a null rectangle if there are
// none. Pale antialiased edges fall outside it, so the box can be slightly smaller than the shape
// drawn.
QRect darkPixels(const QImage& image, int threshold = 100) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < threshold)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST(DrawingKitTest, FontIsHelveticaNeueOnlyWhenInstalledElseLiberationSansInAllFourFaces) {
    const QString family = documentFontFamily();
    ASSERT_TRUE(family == "Helvetica Neue" || family == "Liberation Sans") << family.toStdString();
    if (family != "Liberation Sans")
        GTEST_SKIP() << "Helvetica Neue is installed";
    const QByteArray pdf = onePage([](cairo_t* cr) {
        drawText(cr, "Обычный", 50, 50, 400, 12);
        drawText(cr, "Жирный", 50, 80, 400, 12, kBlack, true);
        drawText(cr, "Курсив", 50, 110, 400, 12, kBlack, false, true);
        drawText(cr, "Оба", 50, 140, 400, 12, kBlack, true, true);
    });
    // An embedded subset is named with a tag and a plus sign before the font name. The trailing
    // slash of each entry is chopped off, and the name must be followed by a space, a line break
    // or a slash, so that LiberationSans-Bold cannot pass for LiberationSans.
    for (const char* font : {"LiberationSans/", "LiberationSans-Bold/", "LiberationSans-Italic/",
                             "LiberationSans-BoldItalic/"}) {
        SCOPED_TRACE(font);
        EXPECT_TRUE(pdf.contains(QByteArray("+") + QByteArray(font).chopped(1) + " ") ||
                    pdf.contains(QByteArray("+") + QByteArray(font).chopped(1) + "\n") ||
                    pdf.contains(QByteArray("+") + QByteArray(font).chopped(1) + "/"));
    }
    // Reading the words back shows that the embedded subsets still map their glyphs to Cyrillic
    // text.
    EXPECT_EQ(readPdf(pdf).allText(), "Обычный Жирный Курсив Оба");
}

TEST(DrawingKitTest, WidthsFollowTheFontMetrics) {
    if (documentFontFamily() != "Liberation Sans")
        GTEST_SKIP();
    // Liberation Sans keeps Helvetica's advance widths: a digit is 0.556 em, a space 0.278 em.
    EXPECT_NEAR(textWidth("0000", 10), 22.24, 0.01);
    // Two digits of 20 × 0.556 = 11.12 and a space of 20 × 0.278 = 5.56 make 27.80.
    EXPECT_NEAR(textWidth("1 2", 20), 2 * 11.12 + 5.56, 0.02);
    EXPECT_EQ(textWidth("", 10), 0.0);
    EXPECT_GT(textWidth("Зарник", 10, true), textWidth("Зарник", 10));
    // Width must scale with the size. Metrics rounded to whole pixels would break this, and with
    // it the search for a fitting size.
    EXPECT_NEAR(textWidth("Зарник", 20), 2 * textWidth("Зарник", 10), 0.01);
}

TEST(DrawingKitTest, HeightGrowsByWholeLinesWhenTheTextWraps) {
    const double line = textHeight("Строка", 10, 500);
    EXPECT_GT(line, 10.0);
    EXPECT_LT(line, 13.0);
    const QString words = "один два три четыре пять шесть семь восемь девять десять";
    // At 1/2.5 of its full width the text needs more than two lines, and breaking between words
    // still leaves it at three.
    const double wrapped = textHeight(words, 10, textWidth(words, 10) / 2.5);
    EXPECT_NEAR(wrapped, 3 * line, 0.01);
    EXPECT_NEAR(textHeight(words, 10, 1000), line, 0.01);
    EXPECT_GT(textHeight("", 10, 100), 0.0); // an empty text keeps one line's height
    EXPECT_GT(textHeight("Строка", 10, 500, true, true), 0.0);
}

TEST(DrawingKitTest, DrawnTextLandsWhereItWasMeasuredAndAligned) {
    const QString word = "Итого";
    const double width = textWidth(word, 12);
    double drawnHeight = 0;
    const QByteArray pdf = onePage([&](cairo_t* cr) {
        // drawText returns the height it used, which must equal textHeight for the same width, so
        // that a caller can place the next item from either.
        drawnHeight = drawText(cr, "Слева", 100, 200, 300, 12);
        drawText(cr, word, 100, 300, 300, 12, kBlack, false, false, Align::Right);
        drawText(cr, "Центр", 100, 400, 300, 12, kBlack, false, false, Align::Center);
    });
    EXPECT_DOUBLE_EQ(drawnHeight, textHeight("Слева", 12, 300));
    const PdfReadBack back = readPdf(pdf);
    const PdfWord left = back.first("Слева");
    EXPECT_NEAR(left.box.left(), 100, 1.0);
    EXPECT_NEAR(left.box.top(), 200, 2.0);
    const PdfWord right = back.first(word);
    // Alignment works within the box given by x and width: 100 + 300 puts the right edge at 400
    // and the centre at 250.
    EXPECT_NEAR(right.box.right(), 400, 1.0);
    EXPECT_NEAR(right.box.width(), width, 1.0);
    const PdfWord centre = back.first("Центр");
    EXPECT_NEAR(centre.box.center().x(), 250, 1.0);
}

TEST(DrawingKitTest, CanvasWritesExactA4MediaBoxesPageByPage) {
    PdfCanvas portrait(kA4Width, kA4Height);
    drawText(portrait.context(), "первая", 50, 50, 300, 10);
    portrait.newPage();
    drawText(portrait.context(), "вторая", 50, 50, 300, 10);
    // Pages count from 1, so one newPage leads to page 2.
    EXPECT_EQ(portrait.pageNumber(), 2);
    const QByteArray pdf = portrait.finish();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(mediaBoxes(pdf),
              QStringList({"/MediaBox [ 0 0 595.28 841.89 ]", "/MediaBox [ 0 0 595.28 841.89 ]"}));
    const PdfReadBack back = readPdf(pdf);
    ASSERT_EQ(back.pageCount(), 2);
    EXPECT_EQ(back.pageText(0), "первая");
    EXPECT_EQ(back.pageText(1), "вторая");

    // A canvas on which nothing is drawn must still produce its page; swapping the two A4 sides
    // gives landscape.
    const QByteArray landscape = onePage([](cairo_t*) {}, kA4Height, kA4Width);
    EXPECT_EQ(mediaBoxes(landscape), QStringList({"/MediaBox [ 0 0 841.89 595.28 ]"}));
}

TEST(DrawingKitTest, FooterSitsTenMillimetresAboveTheBottomInGrey) {
    AppSettings settings;
    settings.footerText = "Подвал документа";
    const QByteArray pdf = onePage([&](cairo_t* cr) { footer(cr, settings); });
    const PdfWord word = readPdf(pdf).first("Подвал");
    EXPECT_NEAR(word.box.left(), mm(18), 1.0);
    // The page height less ten millimetres: 841.89 − 28.35 = 813.54, compared with the top of the
    // word and not its baseline.
    EXPECT_NEAR(word.box.top(), 813.54, 1.5);
    // Checked in the content stream, where rg sets the fill colour, because thin grey letters are
    // blurred by antialiasing in pixels.
    EXPECT_TRUE(inflatedStreams(pdf).contains("0.55 0.55 0.55 rg"));
}

// The two halves differ so that a turn in the wrong direction or a mirrored image puts the black
// somewhere else.
QImage halfBlackBar() {
    // 40 x 20 px: the left half black, the right half white.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 20, Qt::black);
    return image;
}

TEST(DrawingKitTest, OverlayIsBlendedWithMultiplyAndTheOverlayOpacity) {
    OverlaySettings overlay;
    overlay.widthMM = 40;
    overlay.opacity = 0.5;
    const QByteArray pdf = onePage([&](cairo_t* cr) {
        drawOverlay(cr, halfBlackBar(), overlay, {300, 400});
    });
    const QByteArray content = inflatedStreams(pdf);
    // Blend mode and opacity are graphics state entries, with /ca the opacity for fills. They are
    // matched as text, so the check also depends on how cairo formats them.
    EXPECT_TRUE(content.contains("/BM /Multiply"));
    EXPECT_TRUE(content.contains("/ca 0.5"));
    EXPECT_TRUE(content.contains("/Subtype /Image"));
    EXPECT_TRUE(content.contains("/Interpolate true"));
}

struct OverlayCase {
    const char* name;
    double rotation;
    double offsetX;
    // A positive offset moves the overlay up while page y grows downwards, so it is subtracted: 20
    // mm takes 56.69 pt off y.
    double offsetY;
    QRectF dark; // expected box of the black half, page points
};

TEST(DrawingKitTest, OverlayIsCentredOnTheMovedAnchorAndTurnedCounterClockwise) {
    const double w = mm(40); // 113.39 pt, so the bar is 113.39 x 56.69 pt
    const double h = w / 2;
    const QPointF anchor(300, 400);
    // With the anchor at (300, 400) the plain bar starts at x = 300 − 56.69 = 243.31 and y = 400 −
    // 28.35 = 371.65, its black half being 56.69 pt wide and high. Turned by 90 degrees, that half
    // runs from x = 271.65 and y = 400 down to 456.69.
    const OverlayCase cases[] = {
        {"plain", 0, 0, 0, QRectF(anchor.x() - w / 2, anchor.y() - h / 2, w / 2, h)},
        {"moved right and up", 0, 10, 20,
         QRectF(anchor.x() + mm(10) - w / 2, anchor.y() - mm(20) - h / 2, w / 2, h)},
        // A quarter turn counter-clockwise brings the left half to the bottom.
        {"turned", 90, 0, 0, QRectF(anchor.x() - h / 2, anchor.y(), h, w / 2)},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        OverlaySettings overlay;
        overlay.widthMM = 40;
        overlay.opacity = 1;
        overlay.rotationDeg = c.rotation;
        overlay.offsetXMM = c.offsetX;
        overlay.offsetYMM = c.offsetY;
        const QRect dark = darkPixels(
            rasterize(onePage([&](cairo_t* cr) { drawOverlay(cr, halfBlackBar(), overlay, anchor); })));
        EXPECT_NEAR(dark.left(), c.dark.left(), 2);
        EXPECT_NEAR(dark.top(), c.dark.top(), 2);
        // QRect::right() and bottom() give the last pixel inside, so one is added to compare them
        // with the edges of a QRectF.
        EXPECT_NEAR(dark.right() + 1, c.dark.right(), 2);
        EXPECT_NEAR(dark.bottom() + 1, c.dark.bottom(), 2);
    }
}

TEST(DrawingKitTest, MultiplyKeepsTextUnderTheOverlayReadable) {
    OverlaySettings overlay;
    overlay.widthMM = 60;
    overlay.opacity = 1;
    QImage white(60, 30, QImage::Format_ARGB32);
    white.fill(QColor(255, 255, 255));
    const QImage page = rasterize(onePage([&](cairo_t* cr) {
        // Drawn after the text, so it lies on top. At 60 mm it is 170.08 x 85.04 pt around (300,
        // 400), covering x from 215 to 385 and y from 357 to 443, where the word begins.
        drawText(cr, "ПОДПИСЬ", 250, 390, 300, 20, kBlack, true);
        drawOverlay(cr, white, overlay, {300, 400});
    }));
    // An opaque white image painted normally would hide the text; multiplied it leaves it black.
    EXPECT_FALSE(darkPixels(page).isEmpty());
}

TEST(DrawingKitTest, NullImageDrawsNothing) {
    // A null image must leave the page without an image object; there is no size from which a
    // height could be derived.
    const QByteArray pdf = onePage([](cairo_t* cr) {
        drawOverlay(cr, QImage(), OverlaySettings(), {100, 100});
    });
    EXPECT_FALSE(inflatedStreams(pdf).contains("/Subtype /Image"));
}

TEST(DrawingKitTest, SoleTraderByTwelveDigitInnOrByName) {
    struct Case {
        const char* inn;
        const char* name;
        bool individual;
    };
    // The INN decides only when it is exactly twelve digits: twelve characters with a leading
    // space or a letter do not count, nor do digits split by a space. Otherwise the name decides,
    // where the full phrase counts in capitals but a lowercase «ип» does not.
    const Case cases[] = {
        {"123456789012", "", true},
        {"1234567890", "ООО «Ромашка»", false},
        {"", "ИНДИВИДУАЛЬНЫЙ ПРЕДПРИНИМАТЕЛЬ Петров", true},
        {"123456 789012", "Петров", false},
        {" 23456789012", "Петров", false},
        {"12345678901a", "Петров", false},
        {"1234567890", "ип Петров", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inn);
        EXPECT_EQ(isIndividual(c.inn, c.name), c.individual);
    }
}

} // namespace

namespace {

// A fitted text keeps its size when it fits, else the largest size at which it does; only at the
// floor does a one-line text wrap, and what the box still cannot hold is cut and noted.
TEST(DrawingKitTest, FitShrinksToTheFloorThenWrapsThenCuts) {
    const QString figure = QStringLiteral("166 666 666 666,66");
    const double figureWidth = textWidth(figure, 8);
    const QString words = QStringLiteral("Девятьсот девяносто девять миллиардов девятьсот девяносто девять "
                                         "миллионов рублей 99 копеек");
    // Box widths are derived from measured text, so each outcome is known beforehand. At the floor
    // of 6, dividing the width by 1.9 gives two lines, which 14 pt holds, while dividing by 3.5
    // needs more lines than that and the text is cut to two. The box 3 pt high shows that height
    // does not shrink a text that stays on one line.
    const struct Case {
        const char* name;
        QString text;
        double width;
        double height;
        bool wraps;
        // Zero leaves the exact size open; the checks on neighbouring sizes below bound it
        // instead.
        double size; // expected
        int lines;   // expected, 0: uncut
    } cases[] = {
        {"fits as it is", figure, figureWidth + 0.01, 10, false, 8, 0},
        {"a line taller than its box still fits", figure, figureWidth + 0.01, 3, false, 8, 0},
        {"a bit too wide", figure, figureWidth * 0.9, 10, false, 7.2, 0},
        {"wraps only at the floor", words, textWidth(words, 6) / 1.9, 14, false, 6, 0},
        {"cut at the floor", words, textWidth(words, 6) / 3.5, 14, false, 6, 2},
        {"a wrapping text shrinks until its lines fit the height", words, 150, 20, true, 0, 0},
        {"a one-line text shrinks even where it could wrap", figure, figureWidth * 0.9, 40, false, 7.2, 0},
        {"a wrapped text exactly as tall as its box keeps its size", words, 150, textHeight(words, 8, 150),
         true, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fitted fitted = fitText(c.text, c.width, c.height, 8, 6, false, c.wraps);
        // Sizes move in steps of 0.05, so the result may lie one step below the ideal: a box of
        // 0.9 of the width calls for 8 × 0.9 = 7.2.
        if (c.size > 0) {
            EXPECT_NEAR(fitted.size, c.size, 0.051);
        }
        EXPECT_EQ(fitted.cut, c.lines > 0);
        EXPECT_EQ(fitted.maxLines, c.lines);
        // At the floor a text may be wider than its box, so the width is checked only above it.
        // The size must fit and the next step up must not, which also rules out shrinking further
        // than needed. The spare 0.01 in the table is thin enough for this to hold at the starting
        // size too.
        if (fitted.size > 6 && !c.wraps) {
            EXPECT_LE(textWidth(c.text, fitted.size), c.width + 1e-6);
            EXPECT_GT(textWidth(c.text, fitted.size + 0.05), c.width) << "the largest size that fits";
        }
        // For a wrapping text the height is the limit, so the next step up must overflow the box
        // in height.
        if (c.wraps) {
            EXPECT_LE(fitted.height, c.height);
            EXPECT_GT(textHeight(c.text, fitted.size + 0.05, c.width), c.height);
        }
        // Drawn, the words stay within the box's width, and a cut text is noted once, by its canvas.
        PdfCanvas canvas(kA4Width, kA4Height);
        drawFitted(canvas.context(), QStringLiteral("Поле"), c.text, fitted, 100, 100, c.width);
        // The canvas notes the field name with the full text, not the shortened one, and notes
        // nothing for a text drawn whole.
        const QList<CutText> noted =
            c.lines > 0 ? QList<CutText>{CutText{QStringLiteral("Поле"), c.text}} : QList<CutText>();
        EXPECT_EQ(canvas.cutTexts(), noted);
        const QByteArray pdf = canvas.finish();
        const QRect ink = darkPixels(rasterize(pdf));
        EXPECT_GE(ink.left(), 99);
        EXPECT_LE(ink.right(), 100 + c.width + 1);
        // An uncut one-line text may be taller than its box, as the 3 pt case shows, so the lower
        // edge is checked only for cut and wrapping texts.
        if (c.lines > 0 || c.wraps) {
            EXPECT_LE(ink.bottom(), 100 + c.height + 1);
        }
    }
    // An empty text has nothing to shrink and keeps the starting size.
    EXPECT_EQ(fitText(QString(), 10, 10, 8, 6).size, 8);
}

// Whether the text at `size` fits as the fit-in-box rule says, from the measures alone: no line broken
// by the width, or, wrapping, its lines within the height.
bool fitsMeasured(const QString& text, double size, double width, double height, bool wraps) {
    // A width of 1e9 stands for no limit, so equal heights mean that the box broke no line. A text
    // that may not wrap fails as soon as the width adds one.
    const double wrapped = textHeight(text, size, width);
    return wrapped <= textHeight(text, size, 1e9) + 1e-9 || (wraps && wrapped <= height + 1e-6);
}

// The fitted size is the largest a step below the last that fits, found by trying every step down.
TEST(DrawingKitTest, FitFindsTheSizeThatSteppingDownFinds) {
    const QString requisites = QStringLiteral(
        "ООО «Торговый дом Северная звезда», ИНН 7801234567, КПП 780101001, 196084, г. Санкт-Петербург, "
        "вн. тер. г. муниципальный округ Московская застава, ул. Заставская, д. 33, литера Б, пом. 4-Н");
    const QString figure = QStringLiteral("166 666 666 666,66");
    const struct Case {
        QString text;
        bool wraps;
        QList<double> widths;
        QList<double> heights;
    } cases[] = {
        {requisites, true, {595.6, 400, 300, 200}, {9, 12, 18, 24, 40}},
        {figure, false, {40, 50, 55, 60, 63}, {10}},
        {requisites, false, {900, 1200, 1500}, {40}},
    };
    for (const Case& c : cases) {
        for (double width : c.widths) {
            for (double height : c.heights) {
                SCOPED_TRACE(QStringLiteral("%1 in %2 × %3")
                                 .arg(c.text.left(12))
                                 .arg(width)
                                 .arg(height)
                                 .toStdString());
                double expected = 0; // none: cut or wrapped at the floor
                // Repeated subtraction of 0.05 gathers rounding errors, so the bound is loosened
                // by 1e-9 to keep the floor itself among the sizes tried. A faster search in
                // fitText must land on the same steps, not merely on a size that fits.
                for (double size = 8; size >= kTextFloor - 1e-9; size -= 0.05) {
                    if (fitsMeasured(c.text, size, width, height, c.wraps)) {
                        expected = size;
                        break;
                    }
                }
                const Fitted fitted = fitText(c.text, width, height, 8, kTextFloor, false, c.wraps);
                if (expected > 0) {
                    EXPECT_NEAR(fitted.size, expected, 1e-6);
                    EXPECT_FALSE(fitted.cut);
                } else {
                    // Where no step fits, the size is the floor exactly. Whether the text is then
                    // cut depends on the height, so that is not checked here.
                    EXPECT_EQ(fitted.size, kTextFloor);
                }
            }
        }
    }
}

// The per-thread layout cache empties itself at its limit. A fit that meets the limit half-way gives
// what it gives with a fresh cache, wherever in the fit the limit falls; each thread starts afresh.
TEST(DrawingKitTest, FitsAcrossTheLayoutCacheLimitAsWithAFreshCache) {
    const QString text = QStringLiteral(
        "ООО «Торговый дом Северная звезда», ИНН 7801234567, КПП 780101001, 196084, г. Санкт-Петербург, "
        "вн. тер. г. муниципальный округ Московская застава, ул. Заставская, д. 33, литера Б, пом. 4-Н, "
        "р/с 40702810900000012345 в ПАО «Банк Санкт-Петербург», к/с 30101810900000000790");
    const auto fit = [&] { return fitText(text, 300, 18, 8, kTextFloor, false, true); };
    Fitted fresh;
    // The layout cache belongs to a thread, and this one already holds layouts from earlier tests,
    // so the reference fit runs on a new thread with an empty cache.
    std::thread([&] { fresh = fit(); }).join();
    ASSERT_LT(fresh.size, 8) << "the text must shrink, so the fit makes many layouts";
    for (int spare = 1; spare <= 6; ++spare) {
        SCOPED_TRACE(spare);
        Fitted atLimit;
        std::thread([&] {
            // Each number is a different text and adds its own layout; a repeated one would be
            // found in the cache and add none. With spare at 3, the cache has room for three more
            // layouts before the limit is met inside the fit.
            for (int i = 0; i < kLayoutCacheLimit - spare; ++i)
                textWidth(QString::number(i), 8);
            atLimit = fit();
            // And again with what survived the emptying.
            EXPECT_EQ(fit().size, fresh.size);
        }).join();
        // Compared exactly, since emptying the cache may cost time but must not change the result
        // by even one step.
        EXPECT_EQ(atLimit.size, fresh.size);
        EXPECT_EQ(atLimit.maxLines, fresh.maxLines);
        EXPECT_EQ(atLimit.cut, fresh.cut);
        EXPECT_DOUBLE_EQ(atLimit.height, fresh.height);
    }
}

// The notice names each cut field once, in drawing order, a caption by its own text; one field is
// told in the singular.
// Parts of a text that fit are fitted as the whole text is; past the floor the longest part with a
// field is shortened first, as far as the box needs and no further, the parts without one whole; a
// text whose whole parts alone are too long is cut at its end, and told.
TEST(DrawingKitTest, FitPartsShortensTheLongestNamedPartsKeepingTheOthersWhole) {
    // A single letter takes one line whatever the width, which gives the height of a line at the
    // floor.
    const double lineHeight = textHeight(QStringLiteral("А"), kTextFloor, 0);
    const double width = 300;
    const QString inn = QStringLiteral(" (ИНН 7800001000)");
    // Letters between spaces: wherever a name is shortened, it may end at a space.
    QString spaced;
    // 400 letters, each followed by a space, run through а to я again and again: 800 characters,
    // far more than three lines of 300 pt can hold.
    for (int i = 0; i < 400; ++i)
        spaced += QChar(u'а' + i % 32) + QStringLiteral(" ");
    const QString shortName = QStringLiteral("ООО «Ромашка»");
    struct Case {
        const char* name;
        QList<TextPart> parts;
        double height;
        bool whole; // the parts joined, nothing shortened
        QList<CutText> cut;
        int lines; // the lines drawn
    };
    const QString head = QStringLiteral("между ");
    // A part with an empty field name is fixed text, a named one may be shortened. In the second
    // case both names are fields, yet only the longer one loses text. In the third there is
    // nothing to shorten, so the joined text stays whole, the drawing cuts it, and the note
    // carries an empty field name.
    const QList<Case> cases{
        {"all fits",
         {{head, {}}, {shortName, QStringLiteral("Контрагент")}, {inn, {}}},
         3 * lineHeight,
         true,
         {},
         1},
        {"a long name shortened, the short one and the INN whole",
         {{head, {}},
          {shortName, QStringLiteral("Организация")},
          {QStringLiteral(" и "), {}},
          {spaced, QStringLiteral("Контрагент")},
          {inn, {}}},
         3 * lineHeight + 0.5,
         false,
         {{QStringLiteral("Контрагент"), spaced}},
         3},
        {"only the text without fields, too long",
         {{spaced, {}}},
         2 * lineHeight,
         true,
         {{QString(), spaced}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedParts fitted = fitParts(c.parts, width, c.height, 8, kTextFloor);
        QString joined;
        for (const TextPart& part : c.parts)
            joined += part.text;
        // Compared both ways: a text reported as whole must equal its joined parts, and a
        // shortened one must differ.
        EXPECT_EQ(fitted.text == joined, c.whole);
        EXPECT_EQ(fitted.cut, c.cut);
        EXPECT_LE(fitted.fitted.height, c.height + 1e-6);
        PdfCanvas canvas(400, 200);
        drawFittedParts(canvas.context(), fitted, 10, 10, width);
        EXPECT_EQ(canvas.cutTexts(), c.cut);
        // The fit may stop above the floor, so the height of a line is measured at the size
        // chosen; dividing the total by it and rounding gives the number of lines.
        const double drawnLine = textHeight(QStringLiteral("А"), fitted.fitted.size, 0);
        EXPECT_EQ(int(std::lround(fitted.fitted.height / drawnLine)), c.lines)
            << "the box's lines, all taken";
    }
    // The text without fields is cut at its end.
    EXPECT_TRUE(fitParts(cases[2].parts, width, cases[2].height, 8, kTextFloor).fitted.cut);
    // The shortened name: a start of the name, ended with «…», between the whole parts around it.
    const FittedParts shortened = fitParts(cases[1].parts, width, cases[1].height, 8, kTextFloor);
    // These two must hold before the next step, which removes the same beginning and ending by
    // their lengths to isolate the name.
    ASSERT_TRUE(shortened.text.startsWith(head + shortName + QStringLiteral(" и ")));
    ASSERT_TRUE(shortened.text.endsWith(QStringLiteral("…") + inn));
    // Drops the fixed beginning, then the INN part and one more character, the ellipsis, leaving
    // just the kept start of the name.
    const QString kept =
        shortened.text.mid((head + shortName + QStringLiteral(" и ")).size()).chopped(inn.size() + 1);
    EXPECT_TRUE(spaced.startsWith(kept));
    // The ellipsis must follow a letter directly, even where the shortening falls on a space.
    EXPECT_FALSE(kept.endsWith(u' '));
    // One character more does not fit.
    const QString longer = spaced.left(kept.size() + 2).trimmed();
    EXPECT_GT(textHeight(head + shortName + QStringLiteral(" и ") + longer + QStringLiteral("…") + inn,
                         kTextFloor, width),
              cases[1].height);
    // A box the whole parts just fill, with room for the ellipsis and no letter more: the name is
    // the ellipsis alone.
    const QString fixedText = QStringLiteral("между ООО (ИНН 7712345678) и");
    const QString tail = QStringLiteral(" (ИНН 7800001000)");
    // The box is one line high and wide enough for the fixed text, the ellipsis and 0.05 pt more.
    // The assertion below proves that one letter does not fit, so the ellipsis alone is the only
    // possible result.
    const double just = textWidth(fixedText + QStringLiteral(" …") + tail, kTextFloor) + 0.05;
    ASSERT_GT(textWidth(fixedText + QStringLiteral(" а…") + tail, kTextFloor), just);
    const FittedParts bare =
        fitParts({{fixedText + u' ', {}}, {spaced, QStringLiteral("Контрагент")}, {tail, {}}}, just,
                 lineHeight, 8, kTextFloor);
    EXPECT_EQ(bare.text, fixedText + QStringLiteral(" …") + tail);
    // This flag tells of a cut at the end of the joined text, as with the text without fields
    // above; a shortened name does not set it.
    EXPECT_FALSE(bare.fitted.cut);
}

TEST(DrawingKitTest, CutNoticeNamesEachFieldOnceInDrawingOrder) {
    const QString one = QStringLiteral("Текст поля %1 не поместился: на бумаге он сокращён («…»).");
    const QString many = QStringLiteral("Тексты полей %1 не поместились: на бумаге они сокращены («…»).");
    const struct Case {
        const char* name;
        QList<CutText> cut;
        QString notice;
    } cases[] = {
        {"nothing cut", {}, QString()},
        {"one field",
         {{QStringLiteral("Основание"), QStringLiteral("Договор")}},
         one.arg(QStringLiteral("«Основание»"))},
        {"one field cut twice",
         {{QStringLiteral("Основание"), QStringLiteral("Договор")},
          {QStringLiteral("Основание"), QStringLiteral("Заказ")}},
         one.arg(QStringLiteral("«Основание»"))},
        {"a caption is named by its text",
         {{QString(), QStringLiteral("Коды")}},
         one.arg(QStringLiteral("«Коды»"))},
        {"fields in drawing order, a repeat left out",
         {{QStringLiteral("Цена, строка 2"), QStringLiteral("1 000 000,00")},
          {QStringLiteral("Основание"), QStringLiteral("Договор")},
          {QStringLiteral("Цена, строка 2"), QStringLiteral("1 000 000,00")}},
         many.arg(QStringLiteral("«Цена, строка 2», «Основание»"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Distinct names choose between singular and plural, not the number of cuts: «Основание»
        // cut twice with different texts still gives the singular. Three entries with «Цена,
        // строка 2» repeated give two names, in the order in which they first appear.
        EXPECT_EQ(cutNotice(c.cut), c.notice);
    }
}

} // namespace
