#pragma once

#include "documents/InvoicePDF.h"
#include "settings/ui/OverlayKind.h"

#include <QTimer>
#include <QWidget>

#include <optional>

class OverlayDragPDFView;
class OverlayEditorViewController;
class Store;

// The "Печать и подпись" tab: editors of the logo, stamp and signature beside a live preview of a
// sample invoice, on which the overlays can be dragged.
class OverlaysSettingsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewDelayMs = 150;
    static constexpr double kHitRadiusMM = 25.0;

    explicit OverlaysSettingsViewController(Store& store, QWidget* parent = nullptr);

    OverlayDragPDFView* pdf() const { return m_pdf; }
    OverlayEditorViewController* editor(OverlayKind kind) const;
    QTimer& previewTimer() { return m_previewTimer; }
    // Where the shown rendering put its overlays; none before the first.
    const std::optional<InvoicePDF::OverlayAnchors>& anchors() const { return m_anchors; }

    // Renders the preview now.
    void regenerate();
    std::optional<OverlayKind> overlayAt(QPointF mm) const;
    void dragOverlay(OverlayKind kind, double dx, double dy);

protected:
    void showEvent(QShowEvent* event) override;

private:
    OverlayEditorViewController* makeEditor(const QString& title, const QString& ofWhat, const QString& file,
                                            OverlaySettings AppSettings::*field);
    void schedulePreview();

    Store& m_store;
    OverlayDragPDFView* m_pdf;
    OverlayEditorViewController* m_logoEditor;
    OverlayEditorViewController* m_stampEditor;
    OverlayEditorViewController* m_signEditor;
    QTimer m_previewTimer;
    std::optional<InvoicePDF::OverlayAnchors> m_anchors;
};
