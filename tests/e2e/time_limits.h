// How long the end-to-end tests wait, and the waiting itself (support/waiting.h).
// Generous where software rendering may be slow; the tests poll for the condition
// they need and stop waiting as soon as it holds.
#pragma once

#include "support/waiting.h"

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kStartTimeout{20000};   // viewer start to first picture, or to its exit
constexpr Milliseconds kPictureTimeout{8000};  // an input's effect to show in the picture
constexpr Milliseconds kQuitLimit{1000};       // Escape to process end
constexpr Milliseconds kQuitTimeout{5000};     // how long to wait before calling a quit hung
constexpr Milliseconds kDisplayOpenTimeout{5000};  // a test's own connection to the X server
using ::kPollInterval;                         // between two looks at a window, a process, a file

using ::waitUntil;

}  // namespace e2e
