// The viewer's window-side input: the keyboard poll and the cursor and scroll
// callbacks. Thin wrappers around the window-free code of frame.h and player.h.
#pragma once

#include "core/frame.h"

struct GLFWwindow;

// Seconds from the previous frame's start to this one's; set by the frame loop.
extern float deltaTime;

// The keys of the key map as the window library last saw them.
FrameKeys readKeys(GLFWwindow* window);

// The keys of the key map that reach the view and the walker, from one poll a
// frame. While a field of the editor's panel has the keyboard none does, and a key
// held then stays the field's until it is let go: Escape that ends the typing, or
// a letter still down when the field lets the keyboard go, does nothing after it.
class ViewKeys {
public:
    // The keys of this frame's poll that are the view's.
    FrameKeys take(const FrameKeys& polled, bool fieldHasKeyboard);

private:
    FrameKeys kept_;  // held since a field had the keyboard
};

// The window's part of what a frame asked: the close flag (the session switches
// the polygon mode).
void applyFrameOutcome(GLFWwindow* window, const FrameOutcome& outcome);

// Cursor-position callback: mouse look.
void mouse_callback(GLFWwindow* window, double xpos, double ypos);

// Scroll callback: the vertical offset changes the field of view.
void scroll_callback(GLFWwindow* window, double xoffset, double yoffset);

// Cursor-enter callback of an author's viewer (with no arguments it is not
// registered): the cursor coming back into the window restarts mouse look
// (restartMouseLook), so that where the pointer comes back is not taken for a turn.
// (Regaining the focus centres the held cursor without a reported move.)
void cursor_enter_callback(GLFWwindow* window, int entered);
