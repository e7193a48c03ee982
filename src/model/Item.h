#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// A catalogue entry.
struct Item {
    QUuid id = QUuid::createUuid();
    QString name;
    QString unit = QStringLiteral("шт");
    double price = 0.0;
    // File name inside the "itemphotos" folder of the data folder.
    std::optional<QString> photo;

    bool operator==(const Item&) const = default;
};
