#pragma once

// The seller's own organisation from a plain-text requisites card.

#include "model/Organization.h"
#include "model/Result.h"
#include "references/ImportError.h"

#include <QString>

struct AppData;

namespace OrgImport {

// Reads a card's text; an empty or unusable text gives an organisation with an empty name.
Organization parse(const QString& text);
// Reads the card file; fails when it cannot be read or decoded or the card has no name.
Result<Organization, ImportError> parseFile(const QString& path);
// Adds the organisation, makes it the default when there is none and binds the invoices without an
// organisation to it; returns how many were bound.
int apply(AppData& data, const Organization& org);

} // namespace OrgImport
