#pragma once

// The drawing elements of the TORG-12 form: texts, cells centred in bands, the codes column, party
// rows and signature fields. `dy` shifts the closing block; the elements that say so add it.

#include "documents/DrawingKit.h"

#include <QString>

#include <optional>

namespace Torg12PDF {

inline constexpr double kLineWidth = 0.6;
inline const InvoicePDF::Color grid = InvoicePDF::kBlack;
inline const InvoicePDF::Color sub = InvoicePDF::dim;

using InvoicePDF::Align;
using InvoicePDF::Color;

struct TextStyle {
    Align align = Align::Left;
    Color color = InvoicePDF::kBlack;
    bool bold = false;
    bool italic = false;
};

struct Form {
    cairo_t* cr = nullptr;
    double dy = 0.0;

    void hline(double x0, double x1, double y) const;
    void vline(double x, double y0, double y1) const;

    // A text whose nominal top is y: its first line is raised by 0.18 of the size.
    void txt(const QString& text, double x, double y, double size, double width, TextStyle style = {}) const;
    // txt at y + dy, never italic.
    void txtB(const QString& text, double x, double y, double size, double width, TextStyle style = {}) const;
    // A text centred vertically in the band yTop..yBottom, wrapped and set down to `floor` to fit the
    // band 0.5 inside its edges (fitText); a text taller than the band starts 0.5 below its top.
    // A cut text is noted under `field` (none for the form's own captions).
    void cell(const QString& field, const QString& text, double left, double width, double yTop,
              double yBottom, double size, TextStyle style, double floor = InvoicePDF::kTextFloor) const;
    // cell between x0 + 1 and x1 - 1, in the band shifted by dy.
    void cellB(const QString& field, const QString& text, double x0, double x1, double yTop, double yBottom,
               double size, TextStyle style = {Align::Center}) const;

    void kodVal(const QString& field, const QString& text, double yTop, double yBottom,
                bool bold = false) const;
    void kodLbl(const QString& text, double yTop, double yBottom) const;
    void kodSubLbl(const QString& text, double yTop, double yBottom) const;
    // The value stands on the rule at lineY, within the box from `valueTop` down and 595.6 wide; it
    // wraps and, when it does not fit, is set smaller (fitText). `narrowTop` offers a second box,
    // from higher up, for a value that does not fit the first at its size: `narrowWidth` wide.
    struct PartyBox {
        double valueTop = 0.0;
        std::optional<double> narrowTop = std::nullopt;
        double narrowWidth = 0.0;
    };
    void partyRow(const QString& label, const QString& value, double lineY, double captionTop,
                  const PartyBox& box) const;
    void sigFields(double a, double b, bool postX, const QString& post, const QString& name) const;
    void sigRight(const QString& title, double a, double b, const std::optional<QString>& note) const;

private:
    void caption(const QString& text, double x0, double x1, double y) const;
};

} // namespace Torg12PDF
