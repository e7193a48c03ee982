#pragma once

#include "model/AppData.h"

// A database of 500 counterparties and `invoices` paid invoices of five lines each, the same for
// every run.
AppData benchDatabase(int invoices);
