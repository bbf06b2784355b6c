// The bouncing ball's motion: thrown up above the player's start, it falls under
// its own gravity and bounces with damping on the plane y = -0.5. Scenery only:
// nothing reads its state but its own draw. Depends on GLM only.
#pragma once

#include <glm/vec3.hpp>

constexpr float kBallRadius = 0.05f;     // world units
constexpr float kBallGravity = -9.81f;   // world units per second squared, on y
constexpr float kBallGroundY = -0.5f;    // world y of the plane it bounces on
constexpr float kBallBounceY = 0.75f;    // share of vertical speed kept, reversed
constexpr float kBallBounceXZ = 0.9f;    // share of each horizontal component kept
constexpr float kBallStartY = 5.0f;      // world y of the throw
constexpr float kBallThrowSpeed = 1.0f;  // world units per second, upwards

struct Ball {
    glm::vec3 ballPosition;  // world position of the centre
    glm::vec3 ballVelocity;  // world units per second
    float ballRadius = kBallRadius;
    float ballGravity = kBallGravity;
};

// The throw: above (startX, startZ) at kBallStartY, moving up at kBallThrowSpeed.
void startBall(Ball& ball, float startX, float startZ);

// One frame of motion with time step dt (seconds): semi-implicit Euler, then the
// bounce when the ball's lowest point is strictly below the plane.
void updateBall(Ball& ball, float dt);
