#pragma once

// The draft invoice made of a model's plan and the user's own request: the request's sizes and
// quantities win over the model's lines for sized goods, and every line is resolved against the
// catalogue and the buyer's price history.

#include "assistant/AIRequestSizes.h"
#include "assistant/Ollama.h"
#include "model/AIError.h"
#include "model/Invoice.h"
#include "model/Result.h"

#include <QString>

class Store;

namespace AIInvoiceFromPlan {

// A new draft, not stored, over the store's data. On success the invoice carries the next number and
// the store's next number is moved on past it (one change); on failure nothing changes.
Result<Invoice, AIError> makeInvoice(Store& store, const Ollama::AIPlan& plan, const QString& request);

// Whether the request asks for the invoice to be sent by e-mail.
bool wantsEmail(const QString& request);

} // namespace AIInvoiceFromPlan
