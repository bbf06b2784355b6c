// The bouncing ball: the throw, the fall, the strict bounce test and the rest.
#include "core/ball.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr float kFrame = 1.0f / 60.0f;                   // seconds
constexpr float kRestY = kBallGroundY + kBallRadius;     // centre of a ball on the plane

// Shared start for the tests where only the vertical motion matters. The two arguments of
// startBall become x and z, while the height 5 and the upward speed 1 are fixed by the throw.
Ball thrownBall()
{
    Ball ball;
    startBall(ball, 1.0f, 1.0f);
    return ball;
}

TEST(BallTest, ThrowStartsAboveThePlayerMovingUp)
{
    Ball ball;
    startBall(ball, 2.5f, -3.0f);
    EXPECT_EQ(ball.ballPosition, glm::vec3(2.5f, 5.0f, -3.0f));
    EXPECT_EQ(ball.ballVelocity, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(ball.ballRadius, 0.05f);
    EXPECT_EQ(ball.ballGravity, -9.81f);
}

TEST(BallTest, RisesBrieflyThenFallsOntoThePlane)
{
    Ball ball = thrownBall();
    float apex = ball.ballPosition.y;
    int apexFrame = 0;
    // Stays negative until a bounce is seen, so it both keeps the loop running and lets the
    // assertion after it catch a ball that never lands.
    int contactFrame = -1;
    for (int n = 1; n <= 200 && contactFrame < 0; ++n) {
        const float before = ball.ballVelocity.y;
        updateBall(ball, kFrame);
        if (ball.ballPosition.y > apex) {
            apex = ball.ballPosition.y;
            apexFrame = n;
        }
        // Gravity only ever lowers the vertical speed, so a change from falling to rising within
        // one step must be a bounce.
        if (before < 0.0f && ball.ballVelocity.y > 0.0f)
            contactFrame = n;
    }
    // Gravity takes 0.1635 off the speed each frame before the ball moves. The speed is still
    // 0.019 at frame 6 and negative at frame 7, so the top comes at 0.1 s, (6 - 0.1635 * 21) / 60
    // = 0.043 above the start.
    EXPECT_NEAR(apex, 5.04f, 0.01f);
    EXPECT_NEAR(apexFrame * kFrame, 0.1f, 0.02f);
    ASSERT_GT(contactFrame, 0);
    EXPECT_NEAR(contactFrame, 70, 2);
    EXPECT_EQ(ball.ballPosition.y, kRestY);
}

TEST(BallTest, EachBounceRestsOnThePlaneAndRisesLower)
{
    Ball ball = thrownBall();
    float previousPeak = 0.0f;
    float peak = ball.ballPosition.y;
    int bounces = 0;
    for (int n = 1; n <= 600 && bounces < 5; ++n) {
        // The speed the step reaches after gravity but before any bounce. It has to be worked out
        // ahead, because updateBall leaves only the rebound speed behind.
        const float arrival = ball.ballVelocity.y + ball.ballGravity * kFrame;
        updateBall(ball, kFrame);
        peak = std::fmax(peak, ball.ballPosition.y);
        if (arrival < 0.0f && ball.ballVelocity.y > 0.0f) {
            SCOPED_TRACE(testing::Message() << "bounce " << bounces + 1 << " at frame " << n);
            EXPECT_EQ(ball.ballPosition.y, kRestY);
            // Each rebound leaves at 0.75 of the arrival speed, so peaks sink.
            EXPECT_NEAR(ball.ballVelocity.y, -arrival * 0.75f, 1e-4f);
            // The first arc begins with the throw and has no earlier peak to compare with.
            if (bounces > 0) {
                EXPECT_LT(peak, previousPeak);
            }
            previousPeak = peak;
            // Restart from the plane, or the old, higher peak would carry over into the next arc.
            peak = ball.ballPosition.y;
            ++bounces;
        }
    }
    EXPECT_EQ(bounces, 5);
}

TEST(BallTest, ExactlyOnThePlaneIsNotABounce)
{
    struct Case {
        const char* what;
        glm::vec3 velocity;
    } cases[] = {
        {"at rest", {0.0f, 0.0f, 0.0f}},
        {"moving, but no time passes", {2.0f, -3.0f, 1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ball ball;
        ball.ballPosition = glm::vec3(1.0f, kRestY, 1.0f);
        ball.ballVelocity = c.velocity;
        // A zero time step leaves gravity and motion out, so only the plane test can change the
        // ball.
        updateBall(ball, 0.0f);
        EXPECT_EQ(ball.ballPosition, glm::vec3(1.0f, kRestY, 1.0f));
        EXPECT_EQ(ball.ballVelocity, c.velocity);
        // Equality treats -0.0 and 0.0 as the same, so for the ball at rest only the sign bit
        // would reveal a bounce that negated its zero speed.
        EXPECT_EQ(std::signbit(ball.ballVelocity.y), std::signbit(c.velocity.y));
    }
}

TEST(BallTest, SlightlyBelowThePlaneBouncesWithDamping)
{
    Ball ball;
    // The offset must be large enough to survive float rounding at this height, otherwise this
    // becomes the case of lying exactly on the plane.
    ball.ballPosition = glm::vec3(1.0f, kRestY - 1e-6f, 1.0f);
    ball.ballVelocity = glm::vec3(2.0f, -4.0f, -1.0f);
    updateBall(ball, 0.0f);
    EXPECT_EQ(ball.ballPosition, glm::vec3(1.0f, kRestY, 1.0f));
    EXPECT_FLOAT_EQ(ball.ballVelocity.y, 3.0f);
    EXPECT_FLOAT_EQ(ball.ballVelocity.x, 1.8f);
    EXPECT_FLOAT_EQ(ball.ballVelocity.z, -0.9f);
}

TEST(BallTest, LongFirstStepLandsOnThePlaneInOneFrame)
{
    Ball ball = thrownBall();
    // Without the plane the step would carry the centre to about -80.3.
    const float vyBefore = 1.0f - 9.81f * 3.0f;
    EXPECT_NEAR(vyBefore, -28.43f, 1e-4f);
    updateBall(ball, 3.0f);
    // The overshoot is dropped, not reflected: the centre is put on the plane however deep the
    // step went.
    EXPECT_EQ(ball.ballPosition, glm::vec3(1.0f, kRestY, 1.0f));
    // 28.43 * 0.75 = 21.3225, the full arrival speed damped once.
    EXPECT_NEAR(ball.ballVelocity.y, 21.3225f, 1e-3f);
    EXPECT_EQ(ball.ballVelocity.x, 0.0f);
    EXPECT_EQ(ball.ballVelocity.z, 0.0f);
}

TEST(BallTest, LongRunSettlesOnThePlane)
{
    Ball ball = thrownBall();
    for (int n = 0; n < 60 * 60; ++n)
        updateBall(ball, kFrame);
    EXPECT_EQ(ball.ballPosition.y, kRestY);
    // Every step now dips below the plane and is put back, leaving a small rise.
    EXPECT_GT(ball.ballVelocity.y, 0.0f);
    // The settled speed v repeats itself when v = 0.75 * (9.81 * kFrame - v), which gives about
    // 0.07. Each step shrinks the distance from it to 0.75 of what it was, so a minute of frames
    // is ample.
    EXPECT_NEAR(ball.ballVelocity.y, 0.75f / 1.75f * 9.81f * kFrame, 1e-3f);
    for (int n = 0; n < 10; ++n) {
        updateBall(ball, kFrame);
        EXPECT_EQ(ball.ballPosition.y, kRestY);
    }
}

TEST(BallTest, StaysOnItsVerticalLine)
{
    Ball ball;
    startBall(ball, -2.25f, 3.5f);
    for (int n = 0; n < 600; ++n) {
        updateBall(ball, kFrame);
        // Exact comparison holds because a zero sideways speed stays zero when damped and adds
        // nothing to the position.
        ASSERT_EQ(ball.ballPosition.x, -2.25f);
        ASSERT_EQ(ball.ballPosition.z, 3.5f);
        ASSERT_EQ(ball.ballVelocity.x, 0.0f);
        ASSERT_EQ(ball.ballVelocity.z, 0.0f);
    }
}

TEST(BallTest, BounceDampsHorizontalSpeedButNotBetweenBounces)
{
    Ball ball;
    ball.ballPosition = glm::vec3(0.0f, 1.0f, 0.0f);
    ball.ballVelocity = glm::vec3(1.0f, 0.0f, -2.0f);
    int bounces = 0;
    for (int n = 0; n < 120; ++n) {
        const float arrival = ball.ballVelocity.y + ball.ballGravity * kFrame;
        const glm::vec3 horizontal(ball.ballVelocity.x, 0.0f, ball.ballVelocity.z);
        updateBall(ball, kFrame);
        const bool bounced = arrival < 0.0f && ball.ballVelocity.y > 0.0f;
        const float share = bounced ? 0.9f : 1.0f;
        ASSERT_FLOAT_EQ(ball.ballVelocity.x, horizontal.x * share) << "frame " << n;
        ASSERT_FLOAT_EQ(ball.ballVelocity.z, horizontal.z * share) << "frame " << n;
        bounces += bounced;
    }
    // Without at least one bounce the loop would pass having checked only the undamped share.
    EXPECT_GE(bounces, 1);
}

}  // namespace
