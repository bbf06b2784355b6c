// Player control and physics that need no window: the vertical motion of the eye
// (jump, gravity, floor following) and the mouse-look and scroll handling.
//
// The window callbacks and the keyboard poll (input.h) are thin wrappers around
// these, so tests drive the player frame by frame with chosen time steps.
// Reads the tables it is given (map.h) through get_sector_at; drives the global camera.
#pragma once

#include "core/map.h"

constexpr float kEyeHeight = 1.0f;         // world units of the eye above the floor
constexpr float kDefaultEyeTarget = 1.0f;  // target eye height outside every sector
constexpr float kFloorBlendRate = 10.0f;   // per second: the eye's approach to a lower floor

// Mouse-look state: cursor of the previous event (window coordinates, y down).
extern float lastX;
extern float lastY;
extern bool firstMouse;  // no cursor event handled yet

// The height the eye comes to at rest over sector slot (as get_sector_at gives
// it): the sector's floor plus kEyeHeight, or kDefaultEyeTarget outside every
// sector (-1), of map.
float eyeTargetOver(const MapTables& map, int slot);

// The vertical motion step with time step dt (seconds) and target eye height:
// gravity while in the air, then the move, then the landing test.
void updatePhysics(float dt, float targetEyeHeight);

// The player step of one frame: look up the sector under the eye, blend the eye
// towards its floor while on the ground, then updatePhysics.
void stepPlayer(const MapTables& map, float dt);

// Put the eye over a start point, looking along its yaw, level; the height stays
// (the first player steps bring the eye to the floor underfoot).
void placeCameraAtStart(const MapStart& start);

// The space key: start a jump when on the ground, else nothing.
void startJump();

// A cursor event at window position (x, y): turns the view by the offset from the
// previous event; the first event only records the position.
void handleCursorPosition(double x, double y);

// The pointer comes back to the view (the window regains the focus, the cursor
// enters it, the page captures the mouse again): its next position may lie
// anywhere, by no move of the person's, so the next cursor event only records it.
void restartMouseLook();

// A scroll event: the vertical offset changes the field of view.
void handleScroll(double xoffset, double yoffset);
