// Camera: the start basis and view, the turn limits, the zoom bounds and walking.
#include "core/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "support/expect_near.h"

namespace {

// Checks the camera's angle, zoom and walking arithmetic without a window or GL context. Apart
// from the test of the global camera, each test builds its own camera through cameraAt, calls at
// most one kind of input method on it and then reads the public fields or the view matrix, so the
// tests share no changing state and can run in any order. Values that pass through sine and cosine
// are compared within a tolerance, while stored or clamped values are mostly compared exactly.
constexpr float kTol = 1e-6f;

const glm::vec3 kWorldUp(0.0f, 1.0f, 0.0f);

// glm matrices are column-major, so the first index is the column: a translation sits in
// actual[3][0] to actual[3][2].
void expectMatNear(const glm::mat4& actual, const glm::mat4& expected, float tol)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // Names the failing element, since EXPECT_NEAR alone would print only the indices'
            // names, c and r.
            SCOPED_TRACE(testing::Message() << "column " << c << " row " << r);
            EXPECT_NEAR(actual[c][r], expected[c][r], tol);
        }
}

// Yaw and pitch are in degrees. The start position matches the global camera's, and the distances
// in the walking tests are measured from it.
Camera cameraAt(float yaw, float pitch)
{
    return Camera(glm::vec3(1.0f, 1.0f, 1.0f), kWorldUp, yaw, pitch);
}

// The global camera is only read here; the other tests use their own cameras.
TEST(CameraTest, GlobalCameraStartsAtTheDoorLookingAlongMinusZ)
{
    EXPECT_EQ(camera.position, glm::vec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(camera.worldUp, kWorldUp);
    EXPECT_EQ(camera.yaw, -90.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
    // The basis comes from float trigonometry, where cos(-90 degrees) is a tiny non-zero number,
    // so it needs a tolerance although yaw and pitch above are exact.
    expectVecNear(camera.front, glm::vec3(0.0f, 0.0f, -1.0f), kTol);
    expectVecNear(camera.right, glm::vec3(1.0f, 0.0f, 0.0f), kTol);
    expectVecNear(camera.up, glm::vec3(0.0f, 1.0f, 0.0f), kTol);
    EXPECT_EQ(camera.fov, 90.0f);
    EXPECT_EQ(camera.movementSpeed, 5.0f);
    EXPECT_FLOAT_EQ(camera.mouseSensitivity, 0.1f);
    EXPECT_EQ(camera.velocityY, 0.0f);
    EXPECT_EQ(camera.gravity, -20.0f);
    EXPECT_EQ(camera.jumpSpeed, 8.0f);
    EXPECT_TRUE(camera.onGround);

    // Looking along -z with y up, the view only moves the world by -position.
    expectMatNear(camera.GetViewMatrix(),
                  glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -1.0f, -1.0f)), kTol);
}

TEST(CameraTest, BasisIsOrthonormalAndFollowsYawAndPitch)
{
    // The expected front is (cos yaw * cos pitch, sin pitch, sin yaw * cos pitch). For yaw 0 and
    // pitch -60 that is (0.5, -0.866, 0), so a positive pitch looks up and yaw 90 looks along +z.
    struct Case {
        float yaw, pitch;
        glm::vec3 front;
    } cases[] = {
        {0.0f, 0.0f, {1.0f, 0.0f, 0.0f}},
        {90.0f, 0.0f, {0.0f, 0.0f, 1.0f}},
        {180.0f, 0.0f, {-1.0f, 0.0f, 0.0f}},
        {-90.0f, 45.0f, {0.0f, std::sqrt(0.5f), -std::sqrt(0.5f)}},
        {0.0f, -60.0f, {0.5f, -std::sqrt(0.75f), 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        const Camera cam = cameraAt(c.yaw, c.pitch);
        expectVecNear(cam.front, c.front, kTol);
        EXPECT_NEAR(glm::length(cam.right), 1.0f, kTol);
        EXPECT_NEAR(glm::length(cam.up), 1.0f, kTol);
        EXPECT_NEAR(glm::dot(cam.front, cam.right), 0.0f, kTol);
        EXPECT_NEAR(glm::dot(cam.front, cam.up), 0.0f, kTol);
        EXPECT_NEAR(cam.right.y, 0.0f, kTol);  // right stays level
        EXPECT_GT(cam.up.y, 0.0f);             // never upside down
    }
}

TEST(CameraTest, PitchIsClampedOnlyWhenConstrained)
{
    // The new pitch is startPitch + dy * 0.1, limited to 89 either way when constrain is non-zero:
    // 0 + 120 gives 89, while 80 + 5 stays 85. With constrain 0 the 120 is kept, past the
    // vertical.
    struct Case {
        float startPitch;
        float dy;  // cursor units, 0.1 degree each
        std::uint8_t constrain;
        float pitch;
    } cases[] = {
        {0.0f, 1200.0f, 1, 89.0f},
        {0.0f, -1200.0f, 1, -89.0f},
        {89.0f, 0.0f, 1, 89.0f},
        {80.0f, 50.0f, 1, 85.0f},
        {0.0f, 1200.0f, 0, 120.0f},
        {0.0f, -1200.0f, 0, -120.0f},
    };
    for (const Case& c : cases) {
        // The cast makes the flag print as 0 or 1; a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << "from " << c.startPitch << " by " << c.dy
                                        << " constrained " << int(c.constrain));
        Camera cam = cameraAt(-90.0f, c.startPitch);
        cam.ProcessMouseMovement(0.0f, c.dy, c.constrain);
        EXPECT_FLOAT_EQ(cam.pitch, c.pitch);
        EXPECT_EQ(cam.yaw, -90.0f);
        // The basis is re-derived from the clamped angle.
        const Camera expected = cameraAt(-90.0f, c.pitch);
        expectVecNear(cam.front, expected.front, kTol);
        expectVecNear(cam.up, expected.up, kTol);
    }
}

TEST(CameraTest, ClampedPitchIsExactlyTheLimit)
{
    // Exact equality is stricter than the EXPECT_FLOAT_EQ of the table above, which accepts a few
    // units in the last place. The second move starts from the stored 89, not from 120: 89 - 240 =
    // -151, which stops at -89.
    Camera cam = cameraAt(-90.0f, 0.0f);
    cam.ProcessMouseMovement(0.0f, 1200.0f, 1);
    EXPECT_EQ(cam.pitch, 89.0f);
    cam.ProcessMouseMovement(0.0f, -2400.0f, 1);
    EXPECT_EQ(cam.pitch, -89.0f);
}

TEST(CameraTest, YawIsNeverWrapped)
{
    Camera cam = cameraAt(-90.0f, 0.0f);
    // Two and a half turns to the right, in steps of 36 degrees.
    for (int i = 0; i < 25; ++i)
        cam.ProcessMouseMovement(360.0f, 0.0f, 1);
    // Each step adds 360 * 0.1 = 36 degrees, so 25 steps give -90 + 900 = 810.
    EXPECT_EQ(cam.yaw, 810.0f);

    // 810 is 90 plus two full turns, so both cameras must face the same way. The tolerance is
    // wider because a float holds the larger angle in radians more coarsely.
    const Camera ninety = cameraAt(90.0f, 0.0f);
    expectVecNear(cam.front, ninety.front, 1e-5f);
    expectVecNear(cam.right, ninety.right, 1e-5f);
    expectVecNear(cam.up, ninety.up, 1e-5f);
}

TEST(CameraTest, ScrollKeepsFovWithinBounds)
{
    // The new fov is startFov - offset, held between 1 and 90: 45 + 50 = 95 becomes 90, and 90 -
    // 100 = -10 becomes 1. These values are exact in a float, which allows EXPECT_EQ.
    struct Case {
        float startFov, offset, fov;
    } cases[] = {
        {90.0f, -1.0f, 90.0f},   // backward at the widest stays
        {90.0f, 1.0f, 89.0f},    // forward narrows
        {90.0f, 100.0f, 1.0f},   // far forward stops at the narrowest
        {1.0f, -0.5f, 1.5f},     // backward from the narrowest widens
        {1.0f, 0.5f, 1.0f},
        {45.0f, -50.0f, 90.0f},  // far backward stops at the widest
        {45.0f, 0.0f, 45.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fov " << c.startFov << " offset " << c.offset);
        Camera cam = cameraAt(-90.0f, 0.0f);
        cam.fov = c.startFov;
        cam.ProcessMouseScroll(c.offset);
        EXPECT_EQ(cam.fov, c.fov);
    }
}

TEST(CameraTest, ScrollLeavesTheViewAlone)
{
    Camera cam = cameraAt(30.0f, -20.0f);
    // A full copy taken before the scroll. Zooming must touch fov alone, so the comparisons are
    // exact, the view matrix included.
    const Camera before = cam;
    cam.ProcessMouseScroll(7.0f);
    EXPECT_EQ(cam.front, before.front);
    EXPECT_EQ(cam.right, before.right);
    EXPECT_EQ(cam.up, before.up);
    EXPECT_EQ(cam.position, before.position);
    EXPECT_EQ(cam.yaw, before.yaw);
    EXPECT_EQ(cam.pitch, before.pitch);
    EXPECT_EQ(cam.GetViewMatrix(), before.GetViewMatrix());
}

TEST(CameraTest, WalkingIsHorizontalAtFullSpeedWhateverThePitch)
{
    const float yaw = 30.0f;
    const float yawRad = glm::radians(yaw);
    const glm::vec3 ahead(std::cos(yawRad), 0.0f, std::sin(yawRad));
    // This is the cross product of ahead and world up: at yaw 30, ahead is (0.866, 0, 0.5) and
    // toRight is (-0.5, 0, 0.866).
    const glm::vec3 toRight(-std::sin(yawRad), 0.0f, std::cos(yawRad));
    struct Case {
        Camera_Movement direction;
        glm::vec3 unit;
    } cases[] = {
        {FORWARD, ahead},
        {BACKWARD, -ahead},
        {LEFT, -toRight},
        {RIGHT, toRight},
    };
    const float dt = 0.25f;
    // The steep pitches catch a step taken along front without flattening and rescaling it: at
    // pitch 60 its horizontal part would be only half as long, and at -89 almost nothing.
    for (float pitch : {60.0f, -89.0f, 0.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << " direction " << c.direction);
            Camera cam = cameraAt(yaw, pitch);
            const glm::vec3 start = cam.position;
            cam.ProcessKeyboard(c.direction, dt);
            EXPECT_EQ(cam.position.y, start.y);
            // The step is 5 * 0.25 = 1.25 units for every pitch and direction.
            expectVecNear(cam.position - start, c.unit * (cam.movementSpeed * dt), 1e-5f);
        }
    }
}

TEST(CameraTest, ForwardAtPitchSixtyCoversSpeedTimesDt)
{
    Camera cam = cameraAt(-90.0f, 60.0f);
    cam.ProcessKeyboard(FORWARD, 0.5f);
    EXPECT_EQ(cam.position.y, 1.0f);
    // 5 * 0.5 = 2.5 units along -z, which takes z from 1 to -1.5.
    EXPECT_NEAR(glm::distance(cam.position, glm::vec3(1.0f, 1.0f, 1.0f)), 2.5f, 1e-5f);
    expectVecNear(cam.position, glm::vec3(1.0f, 1.0f, -1.5f), 1e-5f);
}

TEST(CameraTest, NoTimeNoMovement)
{
    for (Camera_Movement d : {FORWARD, BACKWARD, LEFT, RIGHT}) {
        SCOPED_TRACE(testing::Message() << "direction " << d);
        Camera cam = cameraAt(123.0f, 45.0f);
        // These coordinates are exact in binary, and a zero step must leave them bit for bit, so
        // no tolerance is needed.
        cam.position = glm::vec3(2.5f, 1.75f, -3.25f);
        cam.ProcessKeyboard(d, 0.0f);
        EXPECT_EQ(cam.position, glm::vec3(2.5f, 1.75f, -3.25f));
    }
}

TEST(CameraTest, ViewMatrixLooksAlongFront)
{
    Camera cam = cameraAt(40.0f, 25.0f);
    // Moved after construction, so the view matrix has to follow the current position rather than
    // the one given to the constructor.
    cam.position = glm::vec3(3.0f, 2.0f, -1.0f);
    const glm::mat4 view = cam.GetViewMatrix();
    // The eye maps to the origin and a point ahead onto the view's -z axis.
    const glm::vec4 eye = view * glm::vec4(cam.position, 1.0f);
    const glm::vec4 ahead = view * glm::vec4(cam.position + 2.0f * cam.front, 1.0f);
    // Checks the roll: a point one unit along the camera's up must land on the view's +y axis,
    // which the eye and the point ahead cannot show.
    const glm::vec4 above = view * glm::vec4(cam.position + cam.up, 1.0f);
    expectVecNear(glm::vec3(eye), glm::vec3(0.0f), 1e-5f);
    expectVecNear(glm::vec3(ahead), glm::vec3(0.0f, 0.0f, -2.0f), 1e-5f);
    expectVecNear(glm::vec3(above), glm::vec3(0.0f, 1.0f, 0.0f), 1e-5f);
}

}  // namespace
