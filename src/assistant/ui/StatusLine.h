#pragma once

#include <QLabel>
#include <QStringList>

// A label of one line, or up to three where its text is longer than its width: wrapped at the blanks,
// and cut at the tail of the last line with "…" when even three do not hold it. It gives way first
// when its row runs out of room. text() stays the whole text.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The lines shown at this width of the text.
    QStringList shownLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
