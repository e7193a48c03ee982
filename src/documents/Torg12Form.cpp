/*
 * Turns the form's coordinates into drawing calls: rules go straight to strokeLine, plain texts
 * through txt, and texts that must fit a box through fitText and drawFitted. The main thing to
 * watch is dy: txtB, cellB, sigFields and sigRight add it, the others draw exactly where they are
 * told. Calling a shifting element with an already shifted height would move it twice.
 */
#include "documents/Torg12Form.h"

#include <algorithm>

namespace Torg12PDF {

void Form::hline(double x0, double x1, double y) const {
    InvoicePDF::strokeLine(cr, {x0, y}, {x1, y}, grid, kLineWidth);
}

void Form::vline(double x, double y0, double y1) const {
    InvoicePDF::strokeLine(cr, {x, y0}, {x, y1}, grid, kLineWidth);
}

void Form::txt(const QString& text, double x, double y, double size, double width, TextStyle style) const {
    if (text.isEmpty())
        return;
    InvoicePDF::drawText(cr, text, x, y - 0.18 * size, width, size, style.color, style.bold, style.italic,
                         style.align);
}

void Form::txtB(const QString& text, double x, double y, double size, double width, TextStyle style) const {
    style.italic = false;
    txt(text, x, y + dy, size, width, style);
}

void Form::cell(const QString& field, const QString& text, double left, double width, double yTop,
                double yBottom, double size, TextStyle style, double floor) const {
    if (text.isEmpty())
        return;
    // The band less 0.5 at each edge: a band of 9.6 leaves 8.6 for the text.
    const InvoicePDF::Fitted fitted =
        InvoicePDF::fitText(text, width, yBottom - yTop - 1, size, floor, style.bold, true);
    // Halves the spare height: a text 30 tall in a band of 48 starts 9 down. Without the lower
    // bound a text taller than the band would start above it.
    const double inset = std::max(0.5, (yBottom - yTop - fitted.height) / 2);
    InvoicePDF::drawFitted(cr, field, text, fitted, left, yTop + inset, width, style.color, style.bold,
                           style.align);
}

void Form::cellB(const QString& field, const QString& text, double x0, double x1, double yTop, double yBottom,
                 double size, TextStyle style) const {
    cell(field, text, x0 + 1, x1 - x0 - 2, yTop + dy, yBottom + dy, size, style);
}

void Form::kodVal(const QString& field, const QString& text, double yTop, double yBottom, bool bold) const {
    cell(field, text, 751, 54.4, yTop, yBottom, 9, {Align::Center, InvoicePDF::kBlack, bold});
}

// Ends at 747, as kodSubLbl does, so both kinds of label line up 4 left of the values.
void Form::kodLbl(const QString& text, double yTop, double yBottom) const {
    cell({}, text, 616, 131, yTop, yBottom, 9, {Align::Right});
}

void Form::kodSubLbl(const QString& text, double yTop, double yBottom) const {
    cell({}, text, 716, 31, yTop, yBottom, 6.5, {Align::Right});
}

void Form::partyRow(const QString& label, const QString& value, double lineY, double captionTop,
                    const PartyBox& box) const {
    constexpr double kSize = 8;
    constexpr double kWidth = 595.6;
    // The value's text box ends 1.5 above the rule and its first line's raise of 0.18 of the size.
    const double bottom = lineY - 1.5 - 0.18 * kSize;
    // Must follow the box in use, since drawFitted has to wrap at the width the text was fitted
    // to.
    double width = kWidth;
    InvoicePDF::Fitted fitted =
        InvoicePDF::fitText(value, kWidth, bottom - box.valueTop, kSize, InvoicePDF::kTextFloor, false, true);
    // A size below 8 means the first box was too small. The second box trades width for height and
    // replaces the first result even if the text is set smaller there too.
    if (fitted.size < kSize && box.narrowTop) {
        width = box.narrowWidth;
        fitted = InvoicePDF::fitText(value, width, bottom - *box.narrowTop, kSize, InvoicePDF::kTextFloor,
                                     false, true);
    }
    // The value is placed from its bottom, so a short one stands on the rule and a longer one
    // grows upwards.
    const double top = bottom - fitted.height;
    // The label goes with the value's first line: txt raises it by 1.62, which leaves it 1.82
    // below the value's top.
    txt(label, 33.1, top + 0.18 * kSize + 2, 9, 76.7, {Align::Right});
    InvoicePDF::drawFitted(cr, label, value, fitted, 112.8, top, width);
    txt(QStringLiteral("организация, адрес, телефон, факс, банковские реквизиты"), 126, captionTop, 5.5,
        583.4, {Align::Left, sub});
}

void Form::caption(const QString& text, double x0, double x1, double y) const {
    txt(text, x0, y, 5.5, x1 - x0, {Align::Center, sub});
}

// Here a is the nominal top of the name and b the height of the rules. A missing post or name gets
// a rule to write on; the signature always has one.
void Form::sigFields(double a, double b, bool postX, const QString& post, const QString& name) const {
    // Shifted once here, which is why the calls below use txt and not txtB.
    a += dy;
    b += dy;
    if (postX) {
        if (!post.isEmpty())
            txt(post, 122.8, a - 10.1, 7, 78);
        else
            hline(121.4, 201.1, b);
        caption(QStringLiteral("должность"), 121.4, 201.1, b + 1.5);
    }
    hline(209.3, 283.2, b);
    caption(QStringLiteral("подпись"), 209.3, 283.2, b + 1.5);
    if (!name.isEmpty())
        txt(name, 294.1, a, 8, 500);
    else
        hline(292.3, 450.2, b);
    caption(QStringLiteral("расшифровка подписи"), 292.3, 450.2, b + 1.5);
}

// Its three fields are always blank rules; a note, if given, goes 10.1 under the title.
void Form::sigRight(const QString& title, double a, double b, const std::optional<QString>& note) const {
    a += dy;
    b += dy;
    txt(title, 462.7, a, 8, 500);
    if (note && !note->isEmpty())
        txt(*note, 462.7, a + 10.1, 8, 500);
    hline(529.4, 594.2, b);
    hline(602.9, 667.7, b);
    hline(675.8, 806.4, b);
    caption(QStringLiteral("должность"), 529.4, 594.2, b + 1.5);
    caption(QStringLiteral("подпись"), 602.9, 667.7, b + 1.5);
    caption(QStringLiteral("расшифровка подписи"), 675.8, 806.4, b + 1.5);
}

} // namespace Torg12PDF
