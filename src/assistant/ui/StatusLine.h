#pragma once

#include <QLabel>

// A one-line label that cuts its text at the tail with "…" when it is wider than the label, and
// gives way first when its row runs out of room. text() stays the whole text.
class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
