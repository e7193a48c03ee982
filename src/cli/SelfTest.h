#pragma once

// "--selftest": renders the fixture documents from a test organisation and a sample invoice,
// writes them as PDF files and reports each on standard error. Runs before the application starts.

#include <QStringList>

namespace SelfTest {

// Returns 0, or 1 when an output file could not be written.
int run(int argc, char** argv, const QStringList& args);

} // namespace SelfTest
