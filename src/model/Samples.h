#pragma once

// The sample records: the self-test's organisation, the counterparty a sample invoice gets when
// the database has none, and the sample invoice shown where no real one is at hand.

#include "model/Counterparty.h"
#include "model/Invoice.h"
#include "model/Organization.h"

#include <QUuid>

#include <optional>

namespace Samples {

// "ООО «Тест»" with its requisites and bank details; a new id.
Organization organization();
// "ООО «Ромашка»"; a new id.
Counterparty counterparty();
// The draft "ОБРАЗЕЦ" without VAT, dated now, with two lines of services; new ids.
Invoice invoice(const std::optional<QUuid>& counterpartyId);

} // namespace Samples
