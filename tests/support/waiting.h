// Waiting for a condition: ask it again and again until it holds or a deadline
// passes, for tests of what happens in another process (a window, a file, an exit).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kPollInterval{20};  // between two looks at a window, a process, a file

// Ask done() until it answers true or timeout has passed, pausing interval between
// two questions; done() is asked at least once, and once more at the deadline. On
// failure the result says what was awaited and for how long.
testing::AssertionResult waitUntil(const std::function<bool()>& done, Milliseconds timeout,
                                   const std::string& what = "the condition", Milliseconds interval = kPollInterval);
