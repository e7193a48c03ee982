#pragma once

#include "app/WindowRequest.h"

#include <functional>

// Start-up: a speech model's check when this start is one (a hidden argument), the self-test, then the first
// applicable option of the table, else the window application.
namespace Dispatch {
// Runs the window application at what the request asks for; returns the exit status.
using WindowMode = std::function<int(int argc, char** argv, const WindowRequest& request)>;

int run(int argc, char** argv, const WindowMode& windowMode);
} // namespace Dispatch
