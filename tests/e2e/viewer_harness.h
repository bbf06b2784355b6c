// End-to-end test machinery: runs the real viewer binary and drives its window.
// This header brings in all of it; each part has its own:
//
// - time_limits.h: how long the tests wait, and waitUntil, which polls any
//   condition up to a deadline.
// - run_layout.h: a RunLayout is a fresh temporary directory laid out like the
//   repository, where the viewer starts and finds its data.
// - viewer_process.h: a Viewer is the running process, started there (or in another
//   directory, with arguments, a preloaded library or as an unprivileged user:
//   ViewerOptions) with its standard output and standard error captured.
// - pictures.h: the RGB Image, PNG files, and what the tests measure in a picture
//   (the clear colour, changes between pictures, coverage).
// - viewer_window.h: a ViewerWindow finds the viewer's top-level window on the X
//   server named by DISPLAY, gives it the keyboard focus and sends it keys, pointer
//   motion, scrolling and resizes through XTest, and a window manager's close
//   request; it captures the window as an Image.
//
// Depends on Xlib, XTest, stb_image and GoogleTest (the operations that can fail
// return a testing::AssertionResult that says what went wrong), and on the tests'
// shared support (tests/support). Xlib's headers stay inside the .cpp files, so
// tests may include this next to anything.
#pragma once

#include "pictures.h"
#include "run_layout.h"
#include "time_limits.h"
#include "viewer_process.h"
#include "viewer_window.h"
