#pragma once

#include <QList>
#include <QString>

// One block of a help page.
struct HelpBlock {
    enum class Kind { H1, H2, P, Li, Sp };
    Kind kind = Kind::P;
    QString text; // empty for Sp

    bool operator==(const HelpBlock&) const = default;
};

struct HelpPage {
    QString title;
    QString iconName;
    QList<HelpBlock> blocks;
};
