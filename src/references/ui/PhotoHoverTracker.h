#pragma once

// A photo shown in a small floating panel beside a view while the pointer rests on it.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

// One place of a view that has a preview: its rectangle in the view and its image (none: no preview).
struct HoverSpot {
    QRect area;
    std::optional<QImage> image;
};

class PhotoHoverTracker : public QObject {
    Q_OBJECT
public:
    // The spot under a point of the view; none where nothing is previewed.
    using Provider = std::function<std::optional<HoverSpot>(const QPoint& at)>;

    // The tracker is a child of `view`, so it lives as long as the view; it turns on the view's
    // mouse tracking.
    PhotoHoverTracker(QWidget* view, Provider provider);
    ~PhotoHoverTracker() override;

    void hide();

    // The panel's size for an image of that size: at most 340 on the longer side, never enlarged;
    // 240 × 240 for an image without a size.
    static QSize panelSize(const QSizeF& image);
    // The panel's top-left corner in screen coordinates: 10 beside the view's right edge (its left
    // edge when the screen ends first), centred on the window's height, kept inside the screen (the
    // top edge wins over the bottom one).
    static QPoint panelPosition(const QRect& view, const QRect& window, const QSize& panel,
                                const std::optional<QRect>& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pointerAt(const QPoint& at);
    bool mayShow(const QPoint& at) const;
    void show(const QImage& image, const QRect& area);

    QPointer<QWidget> m_view;
    Provider m_provider;
    std::unique_ptr<QLabel> m_panel;
    QRect m_shownArea;
};
