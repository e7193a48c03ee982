#pragma once

#include "model/Settings.h"

// The colour theme of the windows: the Fusion style with our light or dark palette, or the
// desktop's own style and palette for "Системная".
namespace Theme {
void apply(ThemeMode mode);
} // namespace Theme
