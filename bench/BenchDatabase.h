#pragma once

#include "model/AppData.h"

class QString;

// A database of 500 counterparties and `invoices` paid invoices of `lines` lines each, the same for
// every run.
AppData benchDatabase(int invoices, int lines = 5);

// Points the data folder and the preferences of the process at `folder` and a domain of its own, and
// runs windows offscreen unless a platform is set. Call before the application object exists.
void useBenchFolder(const QString& folder);
