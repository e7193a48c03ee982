#pragma once

#include "model/RecordId.h"

#include <QString>
#include <QUuid>

#include <optional>

// A catalogue entry.
struct Item {
    QUuid id = newRecordId();
    QString name;
    QString unit = QStringLiteral("шт");
    double price = 0.0;
    // File name inside the "itemphotos" folder of the data folder.
    std::optional<QString> photo;

    bool operator==(const Item&) const = default;
};
