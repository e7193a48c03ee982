/*
 * Places three overlay editors beside a live preview of a sample invoice. Editors and preview meet
 * in the store: a slider or a drag changes the settings there and starts a timer, and regenerate()
 * then renders the invoice and passes the PDF to the view. The same render gives m_anchors, from
 * which overlayAt() works out which overlay lies under the mouse. After a drag the editor
 * concerned is synced from the store, so its sliders follow.
 */
#include "settings/ui/OverlaysSettingsViewController.h"

#include "kit/UI.h"
#include "documents/StoreDocuments.h"
#include "model/Samples.h"
#include "model/Store.h"
#include "settings/ui/OverlayDragPDFView.h"
#include "settings/ui/OverlayEditorViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEditorsWidth = 360;
// 20 pixels wider than the editors, which leaves room for the vertical scroll bar; the horizontal
// one is switched off.
constexpr int kEditorsColumn = 380;

// Returns a pointer to member and not a reference, so dragOverlay() can apply it to the data it is
// given inside change().
OverlaySettings AppSettings::*fieldOf(OverlayKind kind) {
    switch (kind) {
    case OverlayKind::Logo:
        return &AppSettings::logo;
    case OverlayKind::Stamp:
        return &AppSettings::stamp;
    case OverlayKind::Signature:
        return &AppSettings::signature;
    }
    // Reached only by a value outside the enumerators; the function still has to return something.
    return &AppSettings::stamp;
}

} // namespace

OverlaysSettingsViewController::OverlaysSettingsViewController(Store& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_pdf(new OverlayDragPDFView) {
    m_logoEditor = makeEditor(QStringLiteral("Логотип"), QStringLiteral("логотипа"),
                              QStringLiteral("overlay-logo.png"), &AppSettings::logo);
    m_stampEditor = makeEditor(QStringLiteral("Печать"), QStringLiteral("печати"),
                               QStringLiteral("stamp.png"), &AppSettings::stamp);
    m_signEditor = makeEditor(QStringLiteral("Подпись"), QStringLiteral("подписи"),
                              QStringLiteral("signature.png"), &AppSettings::signature);

    QWidget* editors = UI::vstack({m_logoEditor, m_stampEditor, m_signEditor}, 14, std::nullopt);
    editors->setFixedWidth(kEditorsWidth);
    auto* editorsScroll = new QScrollArea;
    editorsScroll->setWidget(editors);
    editorsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editorsScroll->setFrameShape(QFrame::NoFrame);
    editorsScroll->setFocusPolicy(Qt::NoFocus);
    editorsScroll->setFixedWidth(kEditorsColumn);

    // The callbacks hold a guarded pointer that turns null when the tab is destroyed, so a late
    // call does nothing.
    const QPointer<OverlaysSettingsViewController> tab(this);
    m_pdf->hitTest = [tab](QPointF mm) { return tab ? tab->overlayAt(mm) : std::nullopt; };
    m_pdf->onDrag = [tab](OverlayKind kind, double dx, double dy) {
        if (tab) {
            tab->dragOverlay(kind, dx, dy);
        }
    };
    auto* caption = UI::hint(
        QStringLiteral("Живой предпросмотр — наложения можно перетаскивать мышью (позиция сохраняется)"), 1,
        10000);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 12, 4, 12);
    rightLayout->addWidget(caption);
    rightLayout->addWidget(m_pdf, 1);

    auto* split = new QSplitter;
    split->addWidget(editorsScroll);
    split->addWidget(right);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    split->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Starting a running timer begins the delay again, so a run of quick changes leads to one
    // render, kPreviewDelayMs after the last of them.
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &OverlaysSettingsViewController::regenerate);
}

// Binds an editor to one member of AppSettings. The getter returns a copy of the current settings
// and the setter replaces that member in one store change. Both hold a plain pointer to the store,
// which must therefore outlive the editors.
OverlayEditorViewController* OverlaysSettingsViewController::makeEditor(const QString& title,
                                                                        const QString& ofWhat,
                                                                        const QString& file,
                                                                        OverlaySettings AppSettings::*field) {
    Store* store = &m_store;
    const QPointer<OverlaysSettingsViewController> tab(this);
    return new OverlayEditorViewController(
        m_store, title, ofWhat, file, [store, field] { return store->data().settings.*field; },
        [store, field](const OverlaySettings& settings) {
            store->change([&](AppData& data) { data.settings.*field = settings; });
        },
        [tab] {
            if (tab) {
                tab->schedulePreview();
            }
        });
}

OverlayEditorViewController* OverlaysSettingsViewController::editor(OverlayKind kind) const {
    switch (kind) {
    case OverlayKind::Logo:
        return m_logoEditor;
    case OverlayKind::Stamp:
        return m_stampEditor;
    case OverlayKind::Signature:
        return m_signEditor;
    }
    return m_stampEditor;
}

// The first render happens here and not in the constructor. It is repeated at each showing,
// because the organisation and the counterparties it uses can change while the tab is hidden.
void OverlaysSettingsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    regenerate();
}

void OverlaysSettingsViewController::schedulePreview() {
    m_previewTimer.start();
}

void OverlaysSettingsViewController::regenerate() {
    // A render still waiting would only repeat this one.
    m_previewTimer.stop();
    const AppData& data = m_store.data();
    // Without counterparties the sample buyer is shown, not stored.
    const std::optional<Counterparty> buyer =
        data.counterparties.isEmpty() ? Samples::counterparty() : data.counterparties.first();
    const Invoice invoice = Samples::invoice(buyer->id);
    const InvoicePDF::RenderedInvoice rendered =
        InvoicePDF::render(invoice, data.organizationFor(std::nullopt), data.settings, buyer,
                           StoreDocuments::overlayImages(m_store));
    // Anchors and page must come from the same render, or presses would be tested against places
    // where the overlays are not drawn.
    m_anchors = rendered.anchors;
    m_pdf->setDocumentData(rendered.pdf);
}

// Picks the overlay whose point is nearest to mm, provided it is closer than kHitRadiusMM. Before
// the first render there are no anchors, so nothing can be picked.
std::optional<OverlayKind> OverlaysSettingsViewController::overlayAt(QPointF mm) const {
    if (!m_anchors) {
        return std::nullopt;
    }
    // The candidates keep references into this local copy, so it has to live as long as they do.
    const AppSettings settings = m_store.data().settings;
    struct Candidate {
        OverlayKind kind;
        const OverlaySettings& overlay;
        std::optional<QPointF> anchor;
    };
    const Candidate candidates[] = {
        {OverlayKind::Logo, settings.logo, m_anchors->logo},
        {OverlayKind::Stamp, settings.stamp, m_anchors->stamp},
        {OverlayKind::Signature, settings.signature, m_anchors->signature},
    };
    std::optional<OverlayKind> taken;
    double takenDistance = 0;
    for (const Candidate& c : candidates) {
        // An overlay that is off, has no image or got no anchor in the render cannot be picked up.
        if (!c.overlay.enabled || !c.overlay.imageFileName || !c.anchor) {
            continue;
        }
        // Anchors are in points from the top, while offsetYMM counts upwards, hence the minus. An
        // anchor y of 283.46456693 points is 100 mm; with an offset of 10 the point lies 90 mm
        // from the top.
        const QPointF centre(c.anchor->x() / OverlayDragPDFView::kPointsPerMM + c.overlay.offsetXMM,
                             c.anchor->y() / OverlayDragPDFView::kPointsPerMM - c.overlay.offsetYMM);
        const double distance = std::hypot(mm.x() - centre.x(), mm.y() - centre.y());
        // The comparison is strict, so at equal distances the earlier candidate wins: logo, then
        // stamp, then signature.
        if (distance < kHitRadiusMM && (!taken || distance < takenDistance)) {
            taken = c.kind;
            takenDistance = distance;
        }
    }
    return taken;
}

// Adds one step of a drag to the stored offsets; dy is already positive upwards, like offsetYMM.
void OverlaysSettingsViewController::dragOverlay(OverlayKind kind, double dx, double dy) {
    OverlaySettings AppSettings::*field = fieldOf(kind);
    m_store.change([&](AppData& data) {
        OverlaySettings& overlay = data.settings.*field;
        // The limits match the ranges of the editor's offset sliders, so these can show what is
        // stored: 95 plus a step of 8 stops at 100.
        overlay.offsetXMM = std::clamp(overlay.offsetXMM + dx, -100.0, 100.0);
        overlay.offsetYMM = std::clamp(overlay.offsetYMM + dy, -150.0, 150.0);
    });
    // Moves the sliders without a notification, so the preview is requested separately below.
    editor(kind)->syncFromSettings();
    schedulePreview();
}
