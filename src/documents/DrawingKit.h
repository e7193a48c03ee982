#pragma once

// The drawing kit every document renderer shares: page geometry, one document typeface measured
// and drawn through the same Pango layouts, overlays, the footer, and a PDF page canvas in memory.

#include "model/Settings.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

typedef struct _cairo cairo_t;

namespace InvoicePDF {

inline constexpr double kPointsPerMM = 2.8346456693;
inline constexpr double mm(double millimetres) {
    return millimetres * kPointsPerMM;
}

inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;
inline constexpr double kMarginLeft = 18 * kPointsPerMM;
inline constexpr double kMarginRight = 15 * kPointsPerMM;
inline constexpr double kTextWidth = kA4Width - kMarginLeft - kMarginRight;

struct Color {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    static constexpr Color white(double level) { return {level, level, level}; }
    bool operator==(const Color&) const = default;
};

inline constexpr Color kBlack{};
// The grey of secondary texts in the act and the TORG-12 note.
inline constexpr Color dim = Color::white(0.35);
inline constexpr Color kFooterGrey = Color::white(0.55);

enum class Align { Left, Right, Center };

// The family documents are set in: "Helvetica Neue" when fontconfig really has it, else
// "Liberation Sans". Never falls silently to another face: a missing family is reported once.
QString documentFontFamily();

// Width of the text on one line, unwrapped.
double textWidth(const QString& text, double size, bool bold = false);
// Height of the text wrapped to maxWidth.
double textHeight(const QString& text, double size, double maxWidth, bool bold = false, bool italic = false);
// Draws the text wrapped to maxWidth with its first line's top at yTop; returns the drawn height.
double drawText(cairo_t* cr, const QString& text, double x, double yTop, double maxWidth, double size,
                Color color = kBlack, bool bold = false, bool italic = false, Align align = Align::Left);

// Draws the text centred vertically in a row: its top at rowTop + max((rowHeight − h) / 2, minInset),
// h measured wrapped to maxWidth. Returns h.
double drawTextVCentred(cairo_t* cr, const QString& text, double x, double rowTop, double rowHeight,
                        double minInset, double maxWidth, double size, Color color = kBlack,
                        bool bold = false, bool italic = false, Align align = Align::Left);

// How many laid-out texts a thread keeps for reuse; past that it starts again with none.
inline constexpr int kLayoutCacheLimit = 8192;
// How many texts this thread has laid out anew so far (reused layouts are not counted).
quint64 layoutsMade();

// The smallest sizes a text is set at to fit its box: words, and figures.
inline constexpr double kTextFloor = 5.0;
inline constexpr double kFigureFloor = 6.0;

// How a text is set to fit a box of fixed size: its size, how many lines it may take (0: as many as
// it wraps to) and whether it was cut at the box.
struct Fitted {
    double size = 0.0;
    int maxLines = 0;
    bool cut = false;
    double height = 0.0; // as drawn
};

// Fits the text into a box of `width` × `height`: the largest size from `size` down to `floor` at
// which it stands on its own lines with none broken by the width (a line taller than the box still
// fits), or, when it `wraps`, wrapped to the width within the height. Below the floor it is never
// set: at the floor it wraps within the height, and a text that still does not fit keeps the lines
// that do, its last one ended with "…". Whatever the text, it stays within the width.
Fitted fitText(const QString& text, double width, double height, double size, double floor, bool bold = false,
               bool wraps = false);
// A text cut at its box: the field it fills, as a window names it, and the whole text.
struct CutText {
    QString field;
    QString text;
    bool operator==(const CutText&) const = default;
};

// Draws the fitted text with its top at yTop within `width`; returns the drawn height. A cut text
// is noted, with its field, in the cut texts of the canvas the context belongs to.
double drawFitted(cairo_t* cr, const QString& field, const QString& text, const Fitted& fitted, double x,
                  double yTop, double width, Color color = kBlack, bool bold = false,
                  Align align = Align::Left);

// A document drawn into memory and the texts it cut, in drawing order.
struct DrawnDocument {
    QByteArray pdf; // empty when the PDF could not be made
    QList<CutText> cut;
};

// A text made of parts, of which those with a field may be shortened (names between their labels
// and INNs), and how it was fitted: the text drawn and the parts it cut.
struct TextPart {
    QString text;
    QString field; // empty: the part is always shown whole
};
struct FittedParts {
    QString text; // as drawn
    Fitted fitted;
    QList<CutText> cut;
};

// Fits the parts joined into a box as fitText does with `wraps`; a text that still does not fit at
// the floor keeps every part without a field whole and shortens the longest of the others, each
// ended with "…", as far as the box needs. Only when those alone do not fit is the end cut.
FittedParts fitParts(const QList<TextPart>& parts, double width, double height, double size, double floor,
                     bool bold = false);
// Draws the fitted parts like drawFitted and notes each part they cut, whole, under its field.
double drawFittedParts(cairo_t* cr, const FittedParts& fitted, double x, double yTop, double width,
                       Color color = kBlack, bool bold = false, Align align = Align::Left);

// What a window says of a document that cut texts: which fields, and that the paper shows them
// shortened. Empty when nothing was cut.
QString cutNotice(const QList<CutText>& cut);

// True for a sole trader: a twelve-digit INN, or "индивидуальный предприниматель" in the name.
bool isIndividual(const QString& inn, const QString& name);

// The settings' footer text at the foot of a portrait page.
void footer(cairo_t* cr, const AppSettings& settings);

// Lays the image over the page centred on the anchor, moved, turned, scaled and blended
// (multiply, with the overlay's opacity) as the settings say. A null image draws nothing.
void drawOverlay(cairo_t* cr, const QImage& image, const OverlaySettings& overlay, QPointF anchor);

// Plain strokes and fills of tables and signature lines.
void fillRect(cairo_t* cr, const QRectF& rect, Color color);
void strokeRect(cairo_t* cr, const QRectF& rect, Color color, double lineWidth);
void strokeLine(cairo_t* cr, QPointF from, QPointF to, Color color, double lineWidth);

// A PDF document drawn into memory, page by page, with y running down from the top edge.
class PdfCanvas {
public:
    PdfCanvas(double width, double height);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    bool isValid() const;
    cairo_t* context() const;
    int pageNumber() const { return m_page; }
    // Ends the current page and begins the next one.
    void newPage();
    // Ends the last page and returns the document; empty when the canvas could not be made.
    QByteArray finish();
    // The texts drawFitted cut on this canvas so far, in drawing order.
    const QList<CutText>& cutTexts() const;

private:
    struct Surface;
    std::unique_ptr<Surface> m_surface;
    int m_page = 1;
};

} // namespace InvoicePDF
