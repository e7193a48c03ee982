#pragma once

#include <QAbstractButton>

#include <functional>

// One row button under the sidebar's sections: an icon and a title, the action fired on the press.
class SidebarRowButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { Plain, Link };
    enum class Placement { Leading, Centred };

    SidebarRowButton(const QString& iconName, const QString& title, std::function<void()> action, Style style,
                     Placement placement, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fire();
    int contentWidth() const;

    std::function<void()> m_action;
    Style m_style;
    Placement m_placement;
};
