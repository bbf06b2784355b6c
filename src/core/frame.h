// One frame of the viewer's simulation, without a window: the player step, the key
// map and the ball, in the frame loop's fixed order. The desktop loop, the web page
// and the tests call it with the time step and the keys held in that frame; the
// caller applies what it asks of the window (closing, polygon mode) and draws.
// Reads the tables it is given (map.h); drives the global camera. Depends on GLM only.
#pragma once

#include <limits>

#include "core/ball.h"
#include "core/map.h"

// The keys of the key map held during one frame.
struct FrameKeys {
    bool escape = false;     // quit
    bool fill = false;       // F: filled drawing
    bool wireframe = false;  // H: wire-frame drawing
    bool forward = false;    // W
    bool backward = false;   // S
    bool left = false;       // A
    bool right = false;      // D
    bool jump = false;       // space
};

// How the map and the ball are to be drawn from this frame on.
enum class PolygonModeRequest { unchanged, fill, line };

// What a frame asks of the window.
struct FrameOutcome {
    bool closeRequested = false;
    PolygonModeRequest polygonMode = PolygonModeRequest::unchanged;
};

// The key map with time step dt (seconds): Escape asks to close, F and H ask for a
// polygon mode (H wins when both are held), W/A/S/D walk, space starts a jump. In
// playtest (body.h) the walk is the body's, stopped by walls.
FrameOutcome processInput(const MapTables& map, const FrameKeys& keys, float dt);

// The longest time step a frame may take, per shell (seconds). The desktop takes
// every step whole, however long: kNoStepLimit. A page that was in the background
// gets no frames, and the first one back would be one long step (a fall through
// the floor's blend, a ball past its plane), so the page cuts it to kPageLongestStep.
constexpr float kNoStepLimit = std::numeric_limits<float>::infinity();
constexpr float kPageLongestStep = 0.25f;

// The time step of the frame that starts at now, after one that started at
// previous (both seconds), cut to at most longest. The float form subtracts in
// float, as the loop of the viewer with no arguments always has; the double form
// subtracts in double, so the step keeps its size however far the clock has run.
float frameStep(float now, float previous, float longest);
float frameStep(double now, double previous, float longest);

// How a frame clock holds the time. floatSeconds, the viewer's with no arguments:
// the time is taken as float seconds since start, so every step is a multiple of
// the float spacing there (about 1 ms after 2.3 hours, 7.8 ms after a day).
// doubleSeconds holds the time in double (an author's viewer, open all day, and
// the page).
enum class ClockPrecision { floatSeconds, doubleSeconds };

// A shell's frame clock: each frame's time step from the time at its start
// (seconds on the shell's clock, which never runs backwards), cut to the shell's
// longest step.
class FrameClock {
public:
    FrameClock(ClockPrecision precision, float longest) : precision_(precision), longest_(longest) {}

    // Start at now, as if a frame had just begun.
    void start(double now);
    // The step of the frame that starts at now; now becomes the previous frame's start.
    float step(double now);
    // The previous frame's start, in float seconds (lastFrame's value).
    float previousFrame() const { return static_cast<float>(previous_); }

private:
    ClockPrecision precision_;
    float longest_;
    double previous_ = 0.0;  // floatSeconds: always a float value
};

// One frame of the level map with time step dt: the player step (in playtest the body's), then the
// key map, then the ball.
// A jump pressed in this frame lifts the eye from the next frame's player step on.
FrameOutcome runFrame(const MapTables& map, float dt, const FrameKeys& keys, Ball& ball);

// The settled picture of --screenshot and of the web page's ?still: one simulated
// second in fixed steps, so that a picture depends only on the map, the start and
// the size.
constexpr int kSettleSteps = 60;
constexpr float kSettleStep = 1.0f / kSettleSteps;  // seconds

// kSettleSteps frames of kSettleStep with no key held.
void settleFrames(const MapTables& map, Ball& ball);
