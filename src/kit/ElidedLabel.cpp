#include "kit/ElidedLabel.h"

#include <QResizeEvent>

namespace {

// Room for a few letters and the ellipsis.
constexpr int kShortestLetters = 6;

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , m_fullText(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setToolTip(text);
    setAccessibleName(text);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return {fontMetrics().averageCharWidth() * kShortestLetters, hint.height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_fullText) + 2 * margin(), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // elidedText measures more finely than horizontalAdvance and may cut a text given its own width.
    const int width = contentsRect().width();
    setText(fontMetrics().horizontalAdvance(m_fullText) <= width
                ? m_fullText
                : fontMetrics().elidedText(m_fullText, Qt::ElideRight, width));
}
