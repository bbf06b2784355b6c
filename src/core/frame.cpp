// One frame of the viewer's simulation.
#include "core/frame.h"

#include "core/body.h"
#include "core/camera.h"
#include "core/player.h"

//
// processInput
// Run the key map, every key on every call, in its fixed order.
//
FrameOutcome processInput(const MapTables& map, const FrameKeys& keys, float dt)
{
    FrameOutcome outcome;
    outcome.closeRequested = keys.escape;
    if (keys.fill)
        outcome.polygonMode = PolygonModeRequest::fill;
    if (keys.wireframe)
        outcome.polygonMode = PolygonModeRequest::line;
    // In playtest the keys say where the eye would walk, and the body goes as far as
    // the walls let it.
    const glm::vec3 before = camera.position;
    if (keys.forward)
        camera.ProcessKeyboard(FORWARD, dt);
    if (keys.backward)
        camera.ProcessKeyboard(BACKWARD, dt);
    if (keys.left)
        camera.ProcessKeyboard(LEFT, dt);
    if (keys.right)
        camera.ProcessKeyboard(RIGHT, dt);
    if (playtest.on) {
        const glm::vec2 walk(camera.position.x - before.x, camera.position.z - before.z);
        camera.position = before;
        walkBody(map, walk);
    }
    if (keys.jump)
        startJump();
    return outcome;
}

//
// frameStep
// The time between two frames' starts, never longer than the shell allows.
//
float frameStep(float now, float previous, float longest)
{
    const float step = now - previous;
    return step > longest ? longest : step;
}

float frameStep(double now, double previous, float longest)
{
    const double step = now - previous;
    return step > static_cast<double>(longest) ? longest : static_cast<float>(step);
}

//
// FrameClock::start
// The previous frame's start, held as the precision says.
//
void FrameClock::start(double now)
{
    previous_ = precision_ == ClockPrecision::floatSeconds ? static_cast<double>(static_cast<float>(now)) : now;
}

//
// FrameClock::step
// The float form rounds the time to float before subtracting, as the loop always has.
//
float FrameClock::step(double now)
{
    if (precision_ == ClockPrecision::floatSeconds) {
        const float current = static_cast<float>(now);
        const float step = frameStep(current, static_cast<float>(previous_), longest_);
        previous_ = current;
        return step;
    }
    const float step = frameStep(now, previous_, longest_);
    previous_ = now;
    return step;
}

//
// runFrame
// The simulation of one frame, in the loop's order: floor and gravity, keys, ball;
// in playtest the body's fall and walk instead of the designed ones.
//
FrameOutcome runFrame(const MapTables& map, float dt, const FrameKeys& keys, Ball& ball)
{
    if (playtest.on)
        stepBody(map, dt);
    else
        stepPlayer(map, dt);
    const FrameOutcome outcome = processInput(map, keys, dt);
    updateBall(ball, dt);
    return outcome;
}

//
// settleFrames
// The settled picture's simulated second: the eye comes to its floor, the ball flies.
//
void settleFrames(const MapTables& map, Ball& ball)
{
    for (int step = 0; step < kSettleSteps; ++step)
        runFrame(map, kSettleStep, FrameKeys{}, ball);
}
