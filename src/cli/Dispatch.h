#pragma once

// Start-up: the self-test, then the first applicable option of the table, else the window application.
namespace Dispatch {
int run(int argc, char** argv);
} // namespace Dispatch
