#pragma once

#include <QLayout>
#include <QList>

// A row of command buttons: the leading ones at the left, the trailing ones at the right, on one
// line while they fit; in a narrower space the trailing ones move to a second line, still at the
// right, so no button is ever narrower than its text.
class CommandRowLayout : public QLayout {
public:
    explicit CommandRowLayout(QWidget* parent = nullptr);
    ~CommandRowLayout() override;

    void addLeading(QWidget* widget);
    void addTrailing(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int gap() const;
    int lineWidth(const QList<QLayoutItem*>& items) const;
    int lineHeight() const;
    int oneLineWidth() const;
    // Lays the items out in rect; returns the height used. Moves nothing when `place` is false.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_leading;
    QList<QLayoutItem*> m_trailing;
};
