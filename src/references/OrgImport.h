#pragma once

// The seller's own organisation from a plain-text requisites card.

#include "model/Organization.h"

#include <QString>

#include <optional>

struct AppData;

namespace OrgImport {

struct Imported {
    Organization org;
    int linked = 0; // invoices that had no organisation and now have this one
};

// Reads a card's text; an empty or unusable text gives an organisation with an empty name.
Organization parse(const QString& text);
// Adds the card's organisation, makes it the default when there is none and binds the invoices
// without an organisation to it. Absent, with nothing changed, when the file cannot be read or
// decoded or the card has no name.
std::optional<Imported> run(AppData& data, const QString& path);

} // namespace OrgImport
