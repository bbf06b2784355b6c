// Player physics and mouse look, driven frame by frame on small maps.
#include "core/player.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/camera.h"
#include "core/frame.h"
#include "core/map.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;  // seconds, one frame at 60 frames per second

// Three rooms: a low room, a raised alcove east of it and a high ledge north of it.
//
//   z 6 +-------+
//       | ledge |  floor 1.0
//   z 4 +-------+-----+
//       | room  |alcove|
//       | 0.0   | 0.5  |
//   z 0 +-------+-----+
//      x 0     x 4   x 6
constexpr float kRoomFloor = 0.0f;
constexpr float kAlcoveFloor = 0.5f;
constexpr float kLedgeFloor = 1.0f;
const glm::vec3 kInRoom(2.0f, 0.0f, 2.0f);
const glm::vec3 kInAlcove(5.0f, 0.0f, 2.0f);
const glm::vec3 kOnLedge(2.0f, 0.0f, 5.0f);
const glm::vec3 kOutside(-10.0f, 0.0f, 2.0f);

void addRoom(float x0, float z0, float x1, float z1, float floor)
{
    Sector& s = state.sectors[state.num_sectors++];
    s.id = static_cast<int>(state.num_sectors);
    s.floor_height = floor;
    s.ceil_height = floor + 3.0f;
    s.wall_start = state.num_walls;
    s.wall_count = 4;
    const glm::vec2 corners[] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    for (int i = 0; i < 4; ++i) {
        Wall& w = state.walls[state.num_walls++];
        w.p1 = corners[i];
        w.p2 = corners[(i + 1) % 4];
        w.portal = 0;
    }
}

class PlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        camera = Camera(glm::vec3(1.0f, 1.0f, 1.0f), glm::vec3(0.0f, 1.0f, 0.0f), -90.0f, 0.0f);
        firstMouse = true;
        state = MapState{};
        state.num_sectors = 1;
        addRoom(0.0f, 0.0f, 4.0f, 4.0f, kRoomFloor);
        addRoom(4.0f, 0.0f, 6.0f, 4.0f, kAlcoveFloor);
        addRoom(0.0f, 4.0f, 4.0f, 6.0f, kLedgeFloor);
    }

    // Put the eye over a ground point at height y, at rest on the ground.
    static void standAt(const glm::vec3& where, float y)
    {
        camera.position = glm::vec3(where.x, y, where.z);
        camera.velocityY = 0.0f;
        camera.onGround = true;
    }

    // Move over another ground point, keeping the height (as walking does).
    static void walkTo(const glm::vec3& where)
    {
        camera.position.x = where.x;
        camera.position.z = where.z;
    }

    // Frames of a jump taken now until the eye lands; -1 if it has not after maxFrames.
    static int jumpAndLand(float dt, int maxFrames, float* apex = nullptr)
    {
        startJump();
        float highest = camera.position.y;
        for (int n = 1; n <= maxFrames; ++n) {
            stepPlayer(tables_of(state), dt);
            highest = std::fmax(highest, camera.position.y);
            if (camera.onGround) {
                if (apex)
                    *apex = highest;
                return n;
            }
        }
        return -1;
    }
};

TEST_F(PlayerTest, RestingOnTheFloorChangesNothing)
{
    standAt(kInRoom, 1.0f);
    for (int n = 0; n < 120; ++n)
        stepPlayer(tables_of(state), kFrame);
    EXPECT_EQ(camera.position, glm::vec3(kInRoom.x, 1.0f, kInRoom.z));
    EXPECT_TRUE(camera.onGround);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, StepUpLiftsTheEyeAtOnce)
{
    standAt(kInRoom, 1.0f);
    stepPlayer(tables_of(state), kFrame);
    walkTo(kInAlcove);
    stepPlayer(tables_of(state), kFrame);
    EXPECT_EQ(camera.position.y, 1.5f);
    EXPECT_TRUE(camera.onGround);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, StepDownEasesTheEyeWithoutFalling)
{
    standAt(kInAlcove, 1.5f);
    walkTo(kInRoom);
    float previous = camera.position.y;
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        stepPlayer(tables_of(state), kFrame);
        // Exponential approach: the height left shrinks by (1 - 10 dt) a frame.
        EXPECT_NEAR(camera.position.y - 1.0f, 0.5f * std::pow(1.0f - 10.0f * kFrame, n), 1e-5f);
        EXPECT_LT(camera.position.y, previous);
        EXPECT_GT(camera.position.y, 1.0f);
        EXPECT_TRUE(camera.onGround);
        EXPECT_EQ(camera.velocityY, 0.0f);
        if (n == 1) {
            EXPECT_NEAR(camera.position.y, 1.4167f, 1e-4f);
        }
        previous = camera.position.y;
    }
    EXPECT_NEAR(camera.position.y - 1.0f, 0.0808f, 1e-4f);
}

TEST_F(PlayerTest, JumpOverALevelFloor)
{
    standAt(kInRoom, 1.0f);
    stepPlayer(tables_of(state), kFrame);
    startJump();  // the key acts after this frame's physics
    EXPECT_EQ(camera.velocityY, 8.0f);
    EXPECT_FALSE(camera.onGround);
    EXPECT_EQ(camera.position.y, 1.0f);

    stepPlayer(tables_of(state), kFrame);
    EXPECT_NEAR(camera.velocityY, 7.6667f, 1e-4f);
    EXPECT_NEAR(camera.position.y, 1.1278f, 1e-4f);

    float highest = camera.position.y;
    int frames = 1;
    while (!camera.onGround && frames < 600) {
        stepPlayer(tables_of(state), kFrame);
        highest = std::fmax(highest, camera.position.y);
        ++frames;
    }
    ASSERT_TRUE(camera.onGround);
    EXPECT_NEAR(highest - 1.0f, 1.5333f, 1e-3f);
    EXPECT_NEAR(frames * kFrame, 0.8f, 0.02f);
    EXPECT_EQ(camera.position.y, 1.0f);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, LongFrameDownOvershootsAndLandsOnTheTarget)
{
    standAt(kInAlcove, 1.5f);
    walkTo(kInRoom);
    stepPlayer(tables_of(state), 0.15f);  // blend factor 1.5 takes the eye to 0.75, below the target
    EXPECT_EQ(camera.position.y, 1.0f);
    EXPECT_TRUE(camera.onGround);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, LongFrameUpOvershootsAndBlendsBack)
{
    standAt(kInRoom, 1.0f);
    walkTo(kInAlcove);
    stepPlayer(tables_of(state), 0.15f);
    EXPECT_NEAR(camera.position.y, 1.75f, 1e-6f);  // above the target, so it stays
    EXPECT_TRUE(camera.onGround);

    float previous = camera.position.y;
    for (int n = 1; n <= 60; ++n) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        stepPlayer(tables_of(state), kFrame);
        EXPECT_LT(camera.position.y, previous);
        EXPECT_GE(camera.position.y, 1.5f);
        EXPECT_TRUE(camera.onGround);
        previous = camera.position.y;
    }
    EXPECT_NEAR(camera.position.y, 1.5f, 1e-4f);
}

TEST_F(PlayerTest, OutsideEverySectorTheEyeHoversOrRisesToTheDefault)
{
    struct Case {
        float startY, endY;
    } cases[] = {
        {1.5f, 1.5f},  // above the default target: no blend, it stays
        {1.0f, 1.0f},
        {0.5f, 1.0f},  // below: set onto the target at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.startY);
        standAt(kOutside, c.startY);
        for (int n = 0; n < 60; ++n)
            stepPlayer(tables_of(state), kFrame);
        EXPECT_EQ(camera.position.y, c.endY);
        EXPECT_TRUE(camera.onGround);
        EXPECT_EQ(camera.velocityY, 0.0f);
    }
}

TEST_F(PlayerTest, WalkingOutFromARaisedFloorHoversAndAJumpThereEndsAtTheDefault)
{
    standAt(kInAlcove, 1.5f);
    stepPlayer(tables_of(state), kFrame);
    walkTo(kOutside);
    for (int n = 0; n < 120; ++n)
        stepPlayer(tables_of(state), kFrame);
    EXPECT_EQ(camera.position.y, 1.5f);

    float apex = 0.0f;
    const int frames = jumpAndLand(kFrame, 600, &apex);
    ASSERT_GT(frames, 0);
    EXPECT_GT(apex, 2.5f);
    EXPECT_EQ(camera.position.y, 1.0f);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, ZeroTimeStep)
{
    struct Case {
        const char* what;
        glm::vec3 where;
        float startY;
        bool onGround;
        float velocityY;
        float endY;
        bool endOnGround;
        float endVelocityY;
    } cases[] = {
        {"on the floor", kInRoom, 1.0f, true, 0.0f, 1.0f, true, 0.0f},
        {"above a lower floor: no blend", kInRoom, 1.5f, true, 0.0f, 1.5f, true, 0.0f},
        {"below a higher floor: set onto it", kInAlcove, 1.0f, true, 0.0f, 1.5f, true, 0.0f},
        {"in the air: no gravity, no move", kInRoom, 2.0f, false, 3.0f, 2.0f, false, 3.0f},
        {"in the air below the target: lands", kOnLedge, 1.5f, false, 3.0f, 2.0f, true, 0.0f},
        {"in the air exactly at the target: lands", kInRoom, 1.0f, false, -2.0f, 1.0f, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.position = glm::vec3(c.where.x, c.startY, c.where.z);
        camera.onGround = c.onGround;
        camera.velocityY = c.velocityY;
        stepPlayer(tables_of(state), 0.0f);
        EXPECT_EQ(camera.position, glm::vec3(c.where.x, c.endY, c.where.z));
        EXPECT_EQ(camera.onGround, c.endOnGround);
        EXPECT_EQ(camera.velocityY, c.endVelocityY);
    }
}

TEST_F(PlayerTest, ZeroTimeStepStillTakesOff)
{
    standAt(kInRoom, 1.0f);
    stepPlayer(tables_of(state), 0.0f);
    startJump();
    EXPECT_EQ(camera.velocityY, 8.0f);
    EXPECT_FALSE(camera.onGround);
}

TEST_F(PlayerTest, SpaceInTheAirDoesNothing)
{
    standAt(kInRoom, 1.0f);
    startJump();
    for (int n = 0; n < 10; ++n)
        stepPlayer(tables_of(state), kFrame);
    const float velocity = camera.velocityY;
    const float height = camera.position.y;
    ASSERT_FALSE(camera.onGround);
    ASSERT_LT(velocity, 8.0f);
    startJump();
    EXPECT_EQ(camera.velocityY, velocity);
    EXPECT_EQ(camera.position.y, height);
    EXPECT_FALSE(camera.onGround);
}

TEST_F(PlayerTest, HoldingSpaceJumpsAgainInTheFrameOfTheLanding)
{
    standAt(kInRoom, 1.0f);
    ASSERT_GT(jumpAndLand(kFrame, 600), 0);
    startJump();
    EXPECT_EQ(camera.velocityY, 8.0f);
    EXPECT_FALSE(camera.onGround);
}

TEST_F(PlayerTest, RisingEyeLandsAtOnceOnARaisedFloorAboveIt)
{
    standAt(kInRoom, 1.0f);
    startJump();
    stepPlayer(tables_of(state), kFrame);
    ASSERT_LT(camera.position.y, 1.5f);
    ASSERT_GT(camera.velocityY, 0.0f);
    walkTo(kInAlcove);
    stepPlayer(tables_of(state), kFrame);
    EXPECT_EQ(camera.position.y, 1.5f);
    EXPECT_TRUE(camera.onGround);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, FallingEyeLandsOnALedgeItJumpedOver)
{
    standAt(kInRoom, 1.0f);
    startJump();
    // Rise above the ledge's eye level (2.0), then move over the ledge.
    while (camera.position.y <= 2.2f && camera.velocityY > 0.0f)
        stepPlayer(tables_of(state), kFrame);
    ASSERT_GT(camera.position.y, 2.2f);
    walkTo(kOnLedge);
    bool fell = false;
    for (int n = 0; n < 120 && !camera.onGround; ++n) {
        stepPlayer(tables_of(state), kFrame);
        fell = fell || camera.velocityY < 0.0f;
    }
    EXPECT_TRUE(fell);
    EXPECT_TRUE(camera.onGround);
    EXPECT_EQ(camera.position.y, 2.0f);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST_F(PlayerTest, FirstCursorEventOnlyRecordsThePosition)
{
    handleCursorPosition(512.0, 300.0);
    EXPECT_FALSE(firstMouse);
    EXPECT_EQ(camera.yaw, -90.0f);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(lastX, 512.0f);
    EXPECT_EQ(lastY, 300.0f);

    // Right by 10 and up by 10 (window y grows downwards): one degree each.
    handleCursorPosition(522.0, 290.0);
    EXPECT_FLOAT_EQ(camera.yaw, -89.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 1.0f);
    const Camera expected(camera.position, camera.worldUp, -89.0f, 1.0f);
    EXPECT_NEAR(camera.front.x, expected.front.x, 1e-6f);
    EXPECT_NEAR(camera.front.y, expected.front.y, 1e-6f);
    EXPECT_NEAR(camera.front.z, expected.front.z, 1e-6f);

    // Later offsets are from the previous event, not the first.
    handleCursorPosition(512.0, 290.0);
    EXPECT_FLOAT_EQ(camera.yaw, -90.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 1.0f);
}

// Where the pointer comes back after restartMouseLook is recorded, not turned
// to; the moves after it turn the view from there.
TEST_F(PlayerTest, ARestartedLookTakesTheNextEventAsTheFirst)
{
    handleCursorPosition(500.0, 300.0);
    handleCursorPosition(510.0, 300.0);
    ASSERT_FLOAT_EQ(camera.yaw, -89.0f);
    restartMouseLook();
    handleCursorPosition(800.0, 450.0);  // 29 degrees right and 15 down, were it a move
    EXPECT_FLOAT_EQ(camera.yaw, -89.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 0.0f);
    handleCursorPosition(790.0, 440.0);  // left by 10 and up by 10: one degree each
    EXPECT_FLOAT_EQ(camera.yaw, -90.0f);
    EXPECT_FLOAT_EQ(camera.pitch, 1.0f);
}

TEST_F(PlayerTest, CursorLookIsPitchConstrained)
{
    handleCursorPosition(0.0, 0.0);
    handleCursorPosition(0.0, -5000.0);  // 500 degrees upwards
    EXPECT_EQ(camera.pitch, 89.0f);
    handleCursorPosition(0.0, 5000.0);
    EXPECT_EQ(camera.pitch, -89.0f);
}

TEST_F(PlayerTest, OnlyTheVerticalScrollZooms)
{
    handleScroll(0.0, 1.0);
    EXPECT_EQ(camera.fov, 89.0f);
    handleScroll(3.0, 0.0);
    EXPECT_EQ(camera.fov, 89.0f);
    handleScroll(0.0, -5.0);
    EXPECT_EQ(camera.fov, 90.0f);
}

TEST_F(PlayerTest, AJumpPressedInAFrameLiftsTheEyeFromTheNextFrameOn)
{
    camera.position = glm::vec3(kInRoom.x, kRoomFloor + kEyeHeight, kInRoom.z);
    Ball ball;
    startBall(ball, 0.0f, 0.0f);
    FrameKeys jump;
    jump.jump = true;

    runFrame(tables_of(state), kFrame, jump, ball);
    // The player step ran before the key: the eye has not moved yet, but it is airborne.
    EXPECT_EQ(camera.position.y, 1.0f);
    EXPECT_EQ(camera.velocityY, 8.0f);
    EXPECT_FALSE(camera.onGround);

    runFrame(tables_of(state), kFrame, FrameKeys{}, ball);
    // Gravity first, then the move: (8 - 20/60) / 60 above the floor level.
    EXPECT_NEAR(camera.position.y, 1.0f + (8.0f - 20.0f / 60.0f) / 60.0f, 1e-6f);
}

TEST_F(PlayerTest, TheFloorOfANewSectorIsFollowedInTheFrameAfterTheStep)
{
    // Just south of the ledge, looking along +z (yaw 90), walking onto it in one step.
    camera = Camera(glm::vec3(2.0f, kRoomFloor + kEyeHeight, 3.99f), glm::vec3(0.0f, 1.0f, 0.0f), 90.0f, 0.0f);
    Ball ball;
    startBall(ball, 0.0f, 0.0f);
    FrameKeys walk;
    walk.forward = true;

    runFrame(tables_of(state), kFrame, walk, ball);
    EXPECT_NEAR(camera.position.z, 3.99f + 5.0f / 60.0f, 1e-5f);
    EXPECT_EQ(camera.position.y, kRoomFloor + kEyeHeight);

    runFrame(tables_of(state), kFrame, FrameKeys{}, ball);
    // A higher floor is climbed at once.
    EXPECT_EQ(camera.position.y, kLedgeFloor + kEyeHeight);
}

TEST_F(PlayerTest, TheBallMovesWithTheFramesStep)
{
    Ball ball;
    startBall(ball, 3.0f, 4.0f);
    runFrame(tables_of(state), 0.5f, FrameKeys{}, ball);
    // Semi-implicit Euler: velocity 1 - 9.81 / 2, then half a second of it.
    EXPECT_NEAR(ball.ballVelocity.y, 1.0f - 9.81f * 0.5f, 1e-5f);
    EXPECT_NEAR(ball.ballPosition.y, 5.0f + 0.5f * (1.0f - 9.81f * 0.5f), 1e-5f);
}

TEST_F(PlayerTest, TheKeyMapAsksTheWindowForWhatItCannotDoItself)
{
    struct Case {
        const char* name;
        FrameKeys keys;
        bool close;
        PolygonModeRequest mode;
    };
    FrameKeys escape, fill, line, both;
    escape.escape = true;
    fill.fill = true;
    line.wireframe = true;
    both.fill = both.wireframe = true;
    const Case cases[] = {
        {"nothing held", FrameKeys{}, false, PolygonModeRequest::unchanged},
        {"Escape", escape, true, PolygonModeRequest::unchanged},
        {"F", fill, false, PolygonModeRequest::fill},
        {"H", line, false, PolygonModeRequest::line},
        {"F and H: H is handled last", both, false, PolygonModeRequest::line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ball ball;
        startBall(ball, 0.0f, 0.0f);
        const FrameOutcome outcome = runFrame(tables_of(state), kFrame, c.keys, ball);
        EXPECT_EQ(outcome.closeRequested, c.close);
        EXPECT_EQ(outcome.polygonMode, c.mode);
    }
}

TEST_F(PlayerTest, TheEyeIsPlacedAtTheStartLookingAlongItsYaw)
{
    camera.position.y = 3.0f;
    placeCameraAtStart(MapStart{glm::vec2(5.0f, 2.0f), 0.0f});
    EXPECT_EQ(camera.position, glm::vec3(5.0f, 3.0f, 2.0f));
    // Yaw 0 looks east, along world +x.
    EXPECT_NEAR(camera.front.x, 1.0f, 1e-6f);
    EXPECT_NEAR(camera.front.z, 0.0f, 1e-6f);
    placeCameraAtStart(MapStart{glm::vec2(0.0f, 0.0f), 180.0f});
    EXPECT_NEAR(camera.front.x, -1.0f, 1e-6f);
}

TEST(FrameStepTest, TheDesktopTakesEveryStepWholeAndThePageCutsLongOnes)
{
    struct Case {
        const char* name;
        float now;
        float previous;
        float longest;
        float step;
    };
    const Case cases[] = {
        {"desktop, a frame", 10.5f, 10.25f, kNoStepLimit, 0.25f},
        {"desktop, ten seconds away", 20.0f, 10.0f, kNoStepLimit, 10.0f},
        {"page, a frame", 10.125f, 10.0f, kPageLongestStep, 0.125f},
        {"page, just the limit", 10.25f, 10.0f, kPageLongestStep, 0.25f},
        {"page, back from the background", 40.0f, 10.0f, kPageLongestStep, 0.25f},
        {"page, no time", 10.0f, 10.0f, kPageLongestStep, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frameStep(c.now, c.previous, c.longest), c.step);
    }
}

// A clock that has run a day (86400 s), frames 1/144 s apart. In float seconds
// the spacing there is 2^-7 s (86400 lies between 2^16 and 2^17), more than a
// frame, so each step is 0 or 2^-7 s, never the frame it was; in double every step
// is the frame, and the steps add up to the time that passed. The page's limit
// cuts a long step of either clock.
TEST(FrameClockTest, AfterADayTheDoubleClockKeepsEachStepAndTheFloatClockLosesIt)
{
    constexpr double kDay = 86400.0;          // seconds
    constexpr double kFrame = 1.0 / 144.0;    // seconds
    constexpr float kFloatSpacing = 0.0078125f;  // 2^-7 s
    constexpr int kFrames = 144;

    FrameClock single(ClockPrecision::floatSeconds, kNoStepLimit);
    FrameClock precise(ClockPrecision::doubleSeconds, kNoStepLimit);
    single.start(kDay);
    precise.start(kDay);
    double preciseTotal = 0.0;
    int zeroSteps = 0;
    for (int n = 1; n <= kFrames; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const double now = kDay + n * kFrame;
        const float lost = single.step(now);
        EXPECT_TRUE(lost == 0.0f || lost == kFloatSpacing) << lost;
        zeroSteps += lost == 0.0f ? 1 : 0;
        const float kept = precise.step(now);
        EXPECT_NEAR(kept, kFrame, 1e-7);
        preciseTotal += kept;
        EXPECT_EQ(precise.previousFrame(), static_cast<float>(now));
    }
    EXPECT_GT(zeroSteps, 0);  // frames in which, for the float clock, no time passed
    EXPECT_NEAR(preciseTotal, 1.0, 1e-5);

    FrameClock page(ClockPrecision::doubleSeconds, kPageLongestStep);
    page.start(kDay);
    EXPECT_NEAR(page.step(kDay + kFrame), kFrame, 1e-7);
    EXPECT_EQ(page.step(kDay + 30.0), kPageLongestStep);
}

// The double clock starts at the time it is given, to the double: after a day a
// start 1 ms past the second (86400.001 s, which in float is 86400 s, the spacing
// there being 2^-7 s) is followed by a frame of 1/144 s, not of 1/144 s and 1 ms.
TEST(FrameClockTest, TheDoubleClockStartsAtTheTimeItIsGiven)
{
    constexpr double kStart = 86400.001;      // seconds
    constexpr double kFrame = 1.0 / 144.0;    // seconds
    for (const float longest : {kNoStepLimit, kPageLongestStep}) {
        SCOPED_TRACE(longest);
        FrameClock clock(ClockPrecision::doubleSeconds, longest);
        clock.start(kStart);
        EXPECT_NEAR(clock.step(kStart + kFrame), kFrame, 1e-7);
        EXPECT_NEAR(clock.step(kStart + 2 * kFrame), kFrame, 1e-7);
    }
}

// Near the start the float clock is the design's loop exactly: the time rounded
// to float, then a float subtraction.
TEST(FrameClockTest, TheFloatClockSubtractsFloatSeconds)
{
    FrameClock clock(ClockPrecision::floatSeconds, kNoStepLimit);
    clock.start(1.0);
    EXPECT_EQ(clock.previousFrame(), 1.0f);
    EXPECT_EQ(clock.step(1.25), 0.25f);
    // 0.1 and 0.3 are not floats: the step is float(0.3) - float(0.1).
    clock.start(0.1);
    EXPECT_EQ(clock.step(0.3), 0.3f - 0.1f);  // 0.2000000179, not float(0.2)
    EXPECT_EQ(clock.previousFrame(), 0.3f);
}

}  // namespace
