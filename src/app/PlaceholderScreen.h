#pragma once

#include <QWidget>

// A section whose screen is not built yet: its title over an empty area.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);
};
