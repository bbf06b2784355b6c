// The viewer's window-side input: the keyboard poll and the cursor and scroll
// callbacks. Thin wrappers around the player code of player.h.
#pragma once

struct GLFWwindow;

// Seconds from the previous frame's start to this one's; set by the frame loop.
extern float deltaTime;

// Poll the keys once per frame: Escape closes, F fills, H draws wire-frame,
// W/A/S/D walk, space jumps.
void processInput(GLFWwindow* window);

// Cursor-position callback: mouse look.
void mouse_callback(GLFWwindow* window, double xpos, double ypos);

// Scroll callback: the vertical offset changes the field of view.
void scroll_callback(GLFWwindow* window, double xoffset, double yoffset);
