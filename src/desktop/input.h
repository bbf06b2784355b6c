// The viewer's window-side input: the keyboard poll and the cursor and scroll
// callbacks. Thin wrappers around the window-free code of frame.h and player.h.
#pragma once

#include "core/frame.h"

struct GLFWwindow;

// Seconds from the previous frame's start to this one's; set by the frame loop.
extern float deltaTime;

// The keys of the key map as the window library last saw them.
FrameKeys readKeys(GLFWwindow* window);

// The window's part of what a frame asked: the close flag (the session switches
// the polygon mode).
void applyFrameOutcome(GLFWwindow* window, const FrameOutcome& outcome);

// Cursor-position callback: mouse look.
void mouse_callback(GLFWwindow* window, double xpos, double ypos);

// Scroll callback: the vertical offset changes the field of view.
void scroll_callback(GLFWwindow* window, double xoffset, double yoffset);
