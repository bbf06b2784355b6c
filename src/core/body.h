// The player's body for playtest: the eye as a player would move it.
//
// In playtest the eye is a body: a circle of kBodyRadius on the ground plane whose
// feet stand kEyeHeight below the eye. Solid walls stop it and it slides along
// them; an opening (a portal wall) stops it like a wall when the step up from its
// feet to the floor beyond is more than kMaxStepUp, when the opening's lowest
// ceiling is less than kHeadroom above where the eye would be beyond it, or when
// the opening is narrower than the body. A step down is a fall under the camera's
// gravity; a jump lifts the feet, so a step up no longer stops the body while the
// feet are at most kMaxStepUp below the floor beyond. The designed walker (player.h)
// is untouched: these functions run only while playtest is on.
//
// Reads the tables it is given (map.h) and moves the global camera. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/camera.h"
#include "core/map.h"

constexpr float kBodyRadius = 0.25f;               // world units: half the body's width
constexpr float kBodyWidth = 2.0f * kBodyRadius;   // world units: the narrowest opening it passes
constexpr float kMaxStepUp = 0.5f;                 // world units: the highest step up from the feet
constexpr float kHeadroom = 0.2f;                  // world units: the least ceiling above the eye
// World units: the highest step up a jump clears, the jump's ideal apex
// jumpSpeed^2 / (2 |gravity|) = 8^2 / 40.
constexpr float kJumpHeight = kPlayerJumpSpeed * kPlayerJumpSpeed / (-2.0f * kPlayerGravity);
// World units: heights and widths are compared to the limits with this slack, so
// that a step written as 0.5 between floors such as 1.1 and 0.6 is 0.5.
constexpr float kOpeningTolerance = 1e-4f;
// World units: the longest horizontal move of one sub-step, well under the radius,
// so that no sub-step carries the body's middle across a wall.
constexpr float kMaxSubStep = 0.1f;
// The most sub-steps of one frame (kMaxSubStep each: 409.6 world units); a longer
// frame's walk, such as after the process was stopped for minutes, is cut there.
constexpr int kMaxSubSteps = 4096;

// What an opening would be to a body in front of it.
struct OpeningMeasure {
    float step;       // world units from the feet up to the floor beyond (negative: a step down)
    float clearance;  // world units from where the eye would be up to the opening's lowest ceiling
    float width;      // world units across the gap the opening's wall is part of (openingWidth)
};

// Measure the opening of wall k of map, a wall of owner's run, between sectors from
// and into for a body with its feet at feet and its eye at eye going from from into
// into: where the eye would be is the higher of eye and the floor of into plus
// kEyeHeight; the lowest ceiling is the lower of the two sectors' ceilings; the width
// is openingWidth's.
OpeningMeasure measureOpening(const MapTables& map, std::size_t k, std::size_t owner, std::size_t from,
                              std::size_t into, float feet, float eye);

// World units across the gap that opening k of owner's run is part of: k with the
// openings next to it along the run that lead into sectors of the floor and ceiling
// of from or of into (the pieces one room is cut into, which the body crosses as
// one floor), measured between the two ends of that stretch of openings; the
// wall's own length when its neighbours along the run are walls or other openings;
// the sum of the lengths when the whole run is such openings.
float openingWidth(const MapTables& map, std::size_t k, std::size_t owner, std::size_t from, std::size_t into);

// Why an opening stops a body; none when it does not.
enum class BlockReason { none, step, ceiling, width };

// The first reason, in the order step, ceiling, width, that measure stops a body
// whose highest step up is stepLimit (kMaxStepUp walking, kJumpHeight for the check).
BlockReason blockReason(const OpeningMeasure& measure, float stepLimit);

// A number of a message: value to the nearest thousandth, as its shortest text.
std::string openingNumber(float value);

// "blocked: step of 0.75 at wall 12 (limit 0.5)", "blocked: ceiling 0.15 above the
// eye at wall 12 (need 0.2)", "blocked: opening 0.4 wide at wall 12 (need 0.5)".
std::string blockedMessage(BlockReason reason, const OpeningMeasure& measure, std::size_t wall);

// An opening that stopped the body: its wall (the copy in the run of the sector
// the body stood in, when there is one), why, and the message that says so.
struct Blocked {
    std::size_t wall;
    BlockReason reason;
    std::string message;
};

// What one horizontal move of the body met.
struct BodyMove {
    std::vector<Blocked> blocked;      // the openings that stopped it, each wall and reason once
    bool stopped = false;              // some wall, solid or opening, took part of the move away
};

// Move the body by delta (world x, z) in sub-steps over map, stopped and slid by the walls;
// on entering a higher floor the feet stand on it at once (the landing of
// updatePhysics), on a lower one the fall is left to stepBody.
BodyMove moveBody(const MapTables& map, glm::vec2 delta);

// The vertical step of a body with time step dt: on the ground above the floor
// underfoot it starts to fall; then updatePhysics with that floor's eye height.
void stepBody(const MapTables& map, float dt);

// Playtest: whether it is on, and which walls it has said stopped the body, and
// why, since the body last moved freely (the measures change as the body jumps, so
// a message is said once for each wall and reason).
struct Playtest {
    bool on = false;
    std::vector<std::pair<std::size_t, BlockReason>> said;
};

// The one playtest of the process: off at start.
extern Playtest playtest;

// Turn playtest on or off; prints "playtest on" or "playtest off" on standard
// output when that changes it. Turning it on lets the eye fall to its floor.
void setPlaytest(bool on);

// One frame's walk in playtest: move the body by delta and print each blocked
// message not said since the body last moved freely; a move that nothing stopped
// is a free move and forgets what was said.
void walkBody(const MapTables& map, glm::vec2 delta);
