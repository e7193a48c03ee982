#include "documents/DrawingKit.h"

#include "documents/PdfPages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <QHashFunctions>

namespace InvoicePDF {
namespace {

const QString kPreferredFamily = QStringLiteral("Helvetica Neue");
const QString kFallbackFamily = QStringLiteral("Liberation Sans");

// The family fontconfig's best match for `family` really has (it always answers with some face).
bool fontconfigHas(const QString& family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    if (!pattern)
        return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool same = false;
    FcChar8* matched = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
        same =
            QString::fromUtf8(reinterpret_cast<const char*>(matched)).compare(family, Qt::CaseInsensitive) ==
            0;
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return same;
}

QString chooseFamily() {
    if (fontconfigHas(kPreferredFamily))
        return kPreferredFamily;
    if (!fontconfigHas(kFallbackFamily))
        std::fprintf(stderr, "WARNING: шрифт «%s» не установлен, документы будут набраны другим шрифтом\n",
                     kFallbackFamily.toUtf8().constData());
    return kFallbackFamily;
}

// Pango contexts are not thread-safe: each thread measures and draws with its own.
PangoContext* sharedContext() {
    thread_local struct Holder {
        PangoContext* context = nullptr;
        Holder() {
            context = pango_font_map_create_context(pango_cairo_font_map_get_default());
            // The options of a PDF surface: outlines unhinted, metrics unhinted, so what is
            // measured here is what the PDF shows.
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
            pango_cairo_context_set_font_options(context, options);
            pango_context_set_round_glyph_positions(context, FALSE);
            cairo_font_options_destroy(options);
        }
        ~Holder() { g_object_unref(context); }
    } holder;
    return holder.context;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct FontDescriptionDeleter {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Descriptions are made once per face and size; documents use only a handful.
const PangoFontDescription* fontDescription(double size, bool bold, bool italic) {
    thread_local std::map<std::tuple<double, bool, bool>,
                          std::unique_ptr<PangoFontDescription, FontDescriptionDeleter>>
        cache;
    auto& slot = cache[{size, bold, italic}];
    if (!slot) {
        slot.reset(pango_font_description_new());
        pango_font_description_set_family(slot.get(), documentFontFamily().toUtf8().constData());
        pango_font_description_set_absolute_size(slot.get(), size * PANGO_SCALE);
        pango_font_description_set_weight(slot.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(slot.get(), italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    }
    return slot.get();
}

PangoAlignment pangoAlignment(Align align) {
    switch (align) {
    case Align::Right:
        return PANGO_ALIGN_RIGHT;
    case Align::Center:
        return PANGO_ALIGN_CENTER;
    case Align::Left:
        break;
    }
    return PANGO_ALIGN_LEFT;
}

// maxWidth < 0 means unwrapped lines. maxLines > 0 keeps that many lines of the wrapped text, the
// last one ended with an ellipsis.
LayoutPtr makeLayout(const QString& text, double size, double maxWidth, bool bold, bool italic, Align align,
                     int maxLines) {
    LayoutPtr layout(pango_layout_new(sharedContext()));
    pango_layout_set_font_description(layout.get(), fontDescription(size, bold, italic));
    if (maxWidth >= 0) {
        pango_layout_set_width(layout.get(), int(std::lround(maxWidth * PANGO_SCALE)));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    if (maxLines > 0) {
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout.get(), -maxLines);
    }
    pango_layout_set_alignment(layout.get(), pangoAlignment(align));
    const QByteArray utf8 = text.toUtf8();
    pango_layout_set_text(layout.get(), utf8.constData(), int(utf8.size()));
    return layout;
}

struct LayoutKey {
    QString text;
    double size = 0;
    double maxWidth = 0;
    bool bold = false;
    bool italic = false;
    Align align = Align::Left;
    int maxLines = 0;
    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
    size_t operator()(const LayoutKey& key) const {
        return qHashMulti(0, key.text, key.size, key.maxWidth, key.bold, key.italic, int(key.align),
                          key.maxLines);
    }
};

// Laid-out texts are kept per thread and reused: a document is redrawn with mostly the same texts,
// and shaping them is most of a render. The layouts never change once made, so a reused one draws
// and measures exactly like a new one. Each caller gets its own reference, so a layout the cache
// lets go of at its limit lives on while a caller holds it.
thread_local quint64 t_layoutsMade = 0;

LayoutPtr layoutFor(const QString& text, double size, double maxWidth, bool bold, bool italic,
                    Align align = Align::Left, int maxLines = 0) {
    thread_local std::unordered_map<LayoutKey, LayoutPtr, LayoutKeyHash> cache;
    LayoutKey key{text, size, maxWidth, bold, italic, align, maxLines};
    const auto found = cache.find(key);
    if (found != cache.end())
        return LayoutPtr(PANGO_LAYOUT(g_object_ref(found->second.get())));
    if (cache.size() >= size_t(kLayoutCacheLimit))
        cache.clear();
    LayoutPtr layout = makeLayout(text, size, maxWidth, bold, italic, align, maxLines);
    ++t_layoutsMade;
    LayoutPtr lent(PANGO_LAYOUT(g_object_ref(layout.get())));
    cache.emplace(std::move(key), std::move(layout));
    return lent;
}

PangoRectangle logicalExtents(const LayoutPtr& layout) {
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return logical;
}

cairo_surface_t* surfaceFromImage(const QImage& image) {
    // Qt's premultiplied ARGB32 has cairo's ARGB32 layout.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, argb.width(), argb.height());
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < argb.height(); ++y)
        std::copy_n(argb.constScanLine(y), size_t(argb.width()) * 4, target + size_t(y) * size_t(stride));
    cairo_surface_mark_dirty(surface);
    return surface;
}

} // namespace

quint64 layoutsMade() {
    return t_layoutsMade;
}

QString documentFontFamily() {
    static const QString family = chooseFamily();
    return family;
}

double textWidth(const QString& text, double size, bool bold) {
    if (text.isEmpty())
        return 0.0;
    return logicalExtents(layoutFor(text, size, -1, bold, false)).width / double(PANGO_SCALE);
}

double textHeight(const QString& text, double size, double maxWidth, bool bold, bool italic) {
    return logicalExtents(layoutFor(text, size, std::max(0.0, maxWidth), bold, italic)).height /
           double(PANGO_SCALE);
}

namespace {

void showLayout(cairo_t* cr, const LayoutPtr& layout, double x, double yTop, Color color) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_move_to(cr, x, yTop);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

} // namespace

double drawText(cairo_t* cr, const QString& text, double x, double yTop, double maxWidth, double size,
                Color color, bool bold, bool italic, Align align) {
    const LayoutPtr layout = layoutFor(text, size, std::max(0.0, maxWidth), bold, italic, align);
    showLayout(cr, layout, x, yTop, color);
    return logicalExtents(layout).height / double(PANGO_SCALE);
}

double drawTextVCentred(cairo_t* cr, const QString& text, double x, double rowTop, double rowHeight,
                        double minInset, double maxWidth, double size, Color color, bool bold, bool italic,
                        Align align) {
    const LayoutPtr layout = layoutFor(text, size, std::max(0.0, maxWidth), bold, italic, align);
    const double h = logicalExtents(layout).height / double(PANGO_SCALE);
    showLayout(cr, layout, x, rowTop + std::max((rowHeight - h) / 2, minInset), color);
    return h;
}

namespace {

constexpr double kFitStep = 0.05;

double extentsHeight(const LayoutPtr& layout) {
    return logicalExtents(layout).height / double(PANGO_SCALE);
}

int lineCount(const LayoutPtr& layout) {
    return pango_layout_get_line_count(layout.get());
}

// Whether the text at `size` fits: on its own lines, none of them broken by the width; or, when it
// `wraps`, wrapped to the width within the height.
bool fitsAt(const QString& text, double size, double width, double height, bool bold, bool wraps) {
    const LayoutPtr wrapped = layoutFor(text, size, width, bold, false);
    if (wraps && extentsHeight(wrapped) <= height + 1e-6)
        return true;
    return lineCount(wrapped) == lineCount(layoutFor(text, size, -1, bold, false));
}

// Where a canvas's context keeps the canvas's cut texts.
const cairo_user_data_key_t kCutTextsKey{};

} // namespace

Fitted fitText(const QString& text, double width, double height, double size, double floor, bool bold,
               bool wraps) {
    width = std::max(0.0, width);
    floor = std::min(floor, size);
    if (text.isEmpty() || fitsAt(text, size, width, height, bold, wraps))
        return {size, 0, false, textHeight(text, size, width, bold)};
    // Widths grow with the size, so the first guess of one line is the size that makes it as wide
    // as the box; wrapped texts step down from the size itself.
    double candidate = size - kFitStep;
    if (!wraps) {
        const double full =
            logicalExtents(layoutFor(text, size, -1, bold, false)).width / double(PANGO_SCALE);
        // Widths are not quite proportional: the search starts a little above the guess.
        candidate = std::min(candidate, (std::floor(size * width / full / kFitStep) + 2) * kFitStep);
    }
    // The sizes a step apart down to the floor, larger first; a text that fits at one size fits at
    // every smaller one, so the largest that fits is found by halving.
    std::vector<double> sizes;
    for (; candidate >= floor - 1e-9; candidate -= kFitStep)
        sizes.push_back(candidate);
    const auto fitsAtSize = [&](size_t i) { return fitsAt(text, sizes[i], width, height, bold, wraps); };
    if (!sizes.empty() && fitsAtSize(sizes.size() - 1)) {
        // Sizes before `tooLarge` are known not to fit, `fits` is known to; a one-line text's first
        // guess is usually right.
        size_t tooLarge = 0;
        size_t fits = sizes.size() - 1;
        if (fitsAtSize(0))
            fits = 0;
        else
            tooLarge = 1;
        while (tooLarge < fits) {
            const size_t middle = tooLarge + (fits - tooLarge) / 2;
            if (fitsAtSize(middle))
                fits = middle;
            else
                tooLarge = middle + 1;
        }
        return {sizes[fits], 0, false, textHeight(text, sizes[fits], width, bold)};
    }
    // At the floor the text wraps within the box, keeping the lines the height holds.
    const double lineHeight = textHeight(QStringLiteral("А"), floor, 0, bold);
    const int lines = std::max(1, int(std::floor((height + 1e-6) / lineHeight)));
    if (lineCount(layoutFor(text, floor, width, bold, false)) <= lines)
        return {floor, 0, false, textHeight(text, floor, width, bold)};
    return {floor, lines, true,
            extentsHeight(layoutFor(text, floor, width, bold, false, Align::Left, lines))};
}

namespace {

// Notes a cut text in the cut texts of the canvas the context belongs to.
void noteCut(cairo_t* cr, const CutText& text) {
    if (auto* cut = static_cast<QList<CutText>*>(cairo_get_user_data(cr, &kCutTextsKey)))
        cut->append(text);
}

} // namespace

double drawFitted(cairo_t* cr, const QString& field, const QString& text, const Fitted& fitted, double x,
                  double yTop, double width, Color color, bool bold, Align align) {
    if (text.isEmpty())
        return 0.0;
    const LayoutPtr layout =
        layoutFor(text, fitted.size, std::max(0.0, width), bold, false, align, fitted.maxLines);
    showLayout(cr, layout, x, yTop, color);
    if (fitted.cut)
        noteCut(cr, {field, text});
    return extentsHeight(layout);
}

namespace {

// The parts joined, each part with a field longer than `keep` characters shortened to them and "…";
// the parts shortened are added to `cut` whole.
QString joinedParts(const QList<TextPart>& parts, qsizetype keep, QList<CutText>* cut = nullptr) {
    QString text;
    for (const TextPart& part : parts) {
        if (part.field.isEmpty() || part.text.size() <= keep) {
            text += part.text;
            continue;
        }
        QString kept = part.text.left(keep);
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        text += kept + QStringLiteral("…");
        if (cut)
            cut->append({part.field, part.text});
    }
    return text;
}

} // namespace

FittedParts fitParts(const QList<TextPart>& parts, double width, double height, double size, double floor,
                     bool bold) {
    const QString whole = joinedParts(parts, std::numeric_limits<qsizetype>::max());
    const Fitted fitted = fitText(whole, width, height, size, floor, bold, true);
    if (!fitted.cut)
        return {whole, fitted, {}};
    floor = std::min(floor, size);
    const auto fitsAtFloor = [&](qsizetype keep) {
        return !fitText(joinedParts(parts, keep), width, height, floor, floor, bold, true).cut;
    };
    // The most kept of the shortened parts that still fits: `fits` does, `tooMany` does not.
    qsizetype fits = 0;
    qsizetype tooMany = 0;
    for (const TextPart& part : parts) {
        if (!part.field.isEmpty())
            tooMany = std::max(tooMany, part.text.size());
    }
    if (!fitsAtFloor(fits))
        tooMany = fits;
    while (tooMany - fits > 1) {
        const qsizetype middle = fits + (tooMany - fits) / 2;
        if (fitsAtFloor(middle))
            fits = middle;
        else
            tooMany = middle;
    }
    FittedParts shortened;
    shortened.text = joinedParts(parts, fits, &shortened.cut);
    shortened.fitted = fitText(shortened.text, width, height, floor, floor, bold, true);
    // The whole parts alone are too long: the end is cut, and that is told too.
    if (shortened.fitted.cut && shortened.cut.isEmpty())
        shortened.cut.append({QString(), whole});
    return shortened;
}

double drawFittedParts(cairo_t* cr, const FittedParts& fitted, double x, double yTop, double width,
                       Color color, bool bold, Align align) {
    // The parts are noted as cut, not the text drawn.
    Fitted drawn = fitted.fitted;
    drawn.cut = false;
    const double height = drawFitted(cr, {}, fitted.text, drawn, x, yTop, width, color, bold, align);
    for (const CutText& cut : fitted.cut)
        noteCut(cr, cut);
    return height;
}

QString cutNotice(const QList<CutText>& cut) {
    QStringList fields;
    for (const CutText& text : cut) {
        const QString field =
            QStringLiteral("«") + (text.field.isEmpty() ? text.text : text.field) + QStringLiteral("»");
        if (!fields.contains(field))
            fields.append(field);
    }
    if (fields.isEmpty())
        return {};
    if (fields.size() == 1)
        return QStringLiteral("Текст поля %1 не поместился: на бумаге он сокращён («…»).")
            .arg(fields.first());
    return QStringLiteral("Тексты полей %1 не поместились: на бумаге они сокращены («…»).")
        .arg(fields.join(QStringLiteral(", ")));
}

bool isIndividual(const QString& inn, const QString& name) {
    if (inn.size() == 12 && std::all_of(inn.begin(), inn.end(), [](QChar c) { return c.isDigit(); }))
        return true;
    return name.toLower().contains(QStringLiteral("индивидуальный предприниматель"));
}

void footer(cairo_t* cr, const AppSettings& settings) {
    drawText(cr, settings.footerText, kMarginLeft, kA4Height - mm(10), kTextWidth, 7, kFooterGrey);
}

void drawOverlay(cairo_t* cr, const QImage& image, const OverlaySettings& overlay, QPointF anchor) {
    if (image.isNull())
        return;
    const double w = mm(overlay.widthMM);
    const double h = w * image.height() / std::max(1, image.width());
    cairo_surface_t* source = surfaceFromImage(image);
    cairo_save(cr);
    cairo_translate(cr, anchor.x() + mm(overlay.offsetXMM), anchor.y() - mm(overlay.offsetYMM));
    if (overlay.rotationDeg != 0)
        cairo_rotate(cr, -overlay.rotationDeg * 3.141592653589793 / 180.0);
    // The page is already y-down like the bitmap, so no flip is needed to stand it upright.
    cairo_translate(cr, -w / 2, -h / 2);
    cairo_scale(cr, w / std::max(1, image.width()), h / std::max(1, image.height()));
    cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint_with_alpha(cr, overlay.opacity);
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

void fillRect(cairo_t* cr, const QRectF& rect, Color color) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

void strokeRect(cairo_t* cr, const QRectF& rect, Color color, double lineWidth) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_stroke(cr);
    cairo_restore(cr);
}

void strokeLine(cairo_t* cr, QPointF from, QPointF to, Color color, double lineWidth) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_set_line_width(cr, lineWidth);
    cairo_move_to(cr, from.x(), from.y());
    cairo_line_to(cr, to.x(), to.y());
    cairo_stroke(cr);
    cairo_restore(cr);
}

struct PdfCanvas::Surface {
    QByteArray bytes;
    QList<CutText> cut;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<Surface*>(closure)->bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
        return CAIRO_STATUS_SUCCESS;
    }
    ~Surface() {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }
};

PdfCanvas::PdfCanvas(double width, double height)
    : m_surface(std::make_unique<Surface>()) {
    m_surface->surface = cairo_pdf_surface_create_for_stream(&Surface::write, m_surface.get(), width, height);
    if (cairo_surface_status(m_surface->surface) != CAIRO_STATUS_SUCCESS)
        return;
    m_surface->cr = cairo_create(m_surface->surface);
    cairo_set_user_data(m_surface->cr, &kCutTextsKey, &m_surface->cut, nullptr);
}

PdfCanvas::~PdfCanvas() = default;

const QList<CutText>& PdfCanvas::cutTexts() const {
    return m_surface->cut;
}

bool PdfCanvas::isValid() const {
    return m_surface->cr && cairo_status(m_surface->cr) == CAIRO_STATUS_SUCCESS;
}

cairo_t* PdfCanvas::context() const {
    return m_surface->cr;
}

void PdfCanvas::newPage() {
    if (!m_surface->cr)
        return;
    cairo_show_page(m_surface->cr);
    ++m_page;
}

QByteArray PdfCanvas::finish() {
    if (!isValid())
        return {};
    cairo_show_page(m_surface->cr);
    cairo_destroy(m_surface->cr);
    m_surface->cr = nullptr;
    cairo_surface_finish(m_surface->surface);
    if (cairo_surface_status(m_surface->surface) != CAIRO_STATUS_SUCCESS)
        return {};
    const QByteArray drawn = std::exchange(m_surface->bytes, {});
    // No document information, and a transparency group only where a page needs one.
    return PdfPages::tidy(drawn).value_or(drawn);
}

} // namespace InvoicePDF
