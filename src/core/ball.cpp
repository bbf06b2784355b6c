// The bouncing ball's motion.
#include "core/ball.h"

//
// startBall
// Throw the ball up from above the player's start.
//
void startBall(Ball& ball, float startX, float startZ)
{
    ball.ballVelocity = glm::vec3(0.0f, kBallThrowSpeed, 0.0f);
    ball.ballPosition = glm::vec3(startX, kBallStartY, startZ);
}

//
// updateBall
// Fall and bounce: velocity first, then position, then the damped rebound.
//
void updateBall(Ball& ball, float dt)
{
    ball.ballVelocity.y = ball.ballGravity * dt + ball.ballVelocity.y;
    ball.ballPosition += ball.ballVelocity * dt;
    // Strict: a ball resting exactly on the plane is not bounced.
    if (ball.ballPosition.y - ball.ballRadius < kBallGroundY) {
        ball.ballPosition.y = kBallGroundY + ball.ballRadius;
        ball.ballVelocity.y = -ball.ballVelocity.y * kBallBounceY;
        ball.ballVelocity.x = kBallBounceXZ * ball.ballVelocity.x;
        ball.ballVelocity.z = kBallBounceXZ * ball.ballVelocity.z;
    }
}
