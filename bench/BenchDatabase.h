#pragma once

#include "model/AppData.h"

// A database of 500 counterparties and `invoices` paid invoices of `lines` lines each, the same for
// every run.
AppData benchDatabase(int invoices, int lines = 5);
