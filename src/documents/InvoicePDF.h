#pragma once

// The invoice for payment as an A4 portrait PDF in memory.

#include "documents/DrawingKit.h"
#include "model/DisplayText.h"
#include "model/Counterparty.h"
#include "model/Invoice.h"
#include "model/Organization.h"
#include "model/Settings.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>

#include <array>
#include <functional>
#include <optional>

namespace InvoicePDF {

// Loaded overlay images; a null image is absent.
struct OverlayImages {
    QImage stamp;
    QImage signature;
    QImage logo;
};

// Where the body put the stamp and signature points, on the page of the signature block.
struct Anchor {
    QPointF stamp;
    QPointF signature;
};

struct OverlayAnchors {
    QPointF stamp;
    QPointF signature;
    std::optional<QPointF> logo; // absent when no logo was drawn
};

// A rendered invoice and where its overlays were placed. Each caller keeps its own anchors, so a
// preview maps mouse positions by the render it shows, whatever was rendered since.
struct RenderedInvoice {
    QByteArray pdf;                        // empty when the PDF could not be made
    std::optional<OverlayAnchors> anchors; // absent exactly when pdf is empty
    QList<CutText> cut;                    // in drawing order
};

// Where the body begins on the first page, in page points.
struct PageState {
    double y = 0.0;
};

// Widths of the lines table: number, name, quantity, unit, price, amount.
using TableColumns = std::array<double, 6>;

RenderedInvoice render(const Invoice& invoice, const Organization& org, const AppSettings& settings,
                       const std::optional<Counterparty>& buyer, const OverlayImages& images = {});

// Draws every page of the body from page.y down. `onSignaturePage` runs once while the page of the
// signature block is still current (before the fine print leaves it, or at the end), so overlays
// drawn there land on that page.
Anchor drawBody(const Invoice& invoice, const Organization& org, const AppSettings& settings,
                const std::optional<Counterparty>& buyer, PdfCanvas& canvas, const PageState& page,
                const std::function<void(const Anchor&)>& onSignaturePage = {});

TableColumns tableColumns(const Invoice& invoice, double width);

// The bank-details box of the seller; returns the y of its bottom edge.
double drawBankBox(cairo_t* cr, const Organization& org, double yTop);

} // namespace InvoicePDF
