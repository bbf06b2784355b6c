// The playtest body, walked frame by frame through small hand-made maps: walls stop
// it at its radius and it slides along them, openings stop it for a step, a lintel
// or their width, a jump takes it up a step, and it falls from ledges.
#include "core/body.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ball.h"
#include "core/camera.h"
#include "core/frame.h"
#include "core/map.h"
#include "support/map_store.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;  // seconds, one frame at 60 frames per second
constexpr float kNear = 1e-4f;          // world units, for positions pushed out by the walls

// Sector slot (1, 2, ...) of a portal; 0 is solid.
struct Edge {
    glm::vec2 to;  // the wall runs from the previous corner to this one
    int portal;
};

// A sector whose outline starts at from and runs through the edges' corners back
// to from; its walls are appended to walls.
Sector outline(std::vector<Wall>& walls, glm::vec2 from, const std::vector<Edge>& edges, float floor, float ceil)
{
    const Sector s{0, floor, ceil, walls.size(), edges.size()};
    glm::vec2 at = from;
    for (const Edge& e : edges) {
        walls.push_back(Wall{at, e.to, e.portal});
        at = e.to;
    }
    return s;
}

// A box [x0, x1] x [z0, z1] with walls south (z0), east (x1), north (z1), west (x0),
// in that order, with the given portals.
Sector box(std::vector<Wall>& walls, float x0, float z0, float x1, float z1, float floor, float ceil,
           int south = 0, int east = 0, int north = 0, int west = 0)
{
    return outline(walls, {x0, z0},
                   {{{x1, z0}, south}, {{x1, z1}, east}, {{x0, z1}, north}, {{x0, z0}, west}}, floor, ceil);
}

class BodyTest : public testing::Test {
protected:
    void SetUp() override
    {
        setPlaytest(false);
        testing::internal::CaptureStdout();
        setPlaytest(true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "playtest on\n");
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        setPlaytest(false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "playtest off\n");
    }

    // The eye standing on a floor at (x, z), looking along yaw (degrees).
    static void standAt(float x, float z, float floor, float yaw)
    {
        camera = Camera(glm::vec3(x, floor + 1.0f, z), glm::vec3(0.0f, 1.0f, 0.0f), yaw, 0.0f);
    }

    // Frames of dt with these keys; what was said on standard output meanwhile.
    std::string frames(int count, const FrameKeys& keys, float dt = kFrame)
    {
        testing::internal::CaptureStdout();
        for (int n = 0; n < count; ++n)
            runFrame(tables_of(state), dt, keys, ball_);
        return testing::internal::GetCapturedStdout();
    }

    static FrameKeys forward()
    {
        FrameKeys keys;
        keys.forward = true;
        return keys;
    }

    Ball ball_{};
};

TEST_F(BodyTest, WalkingIntoAWallStopsAtTheRadius)
{
    std::vector<Wall> walls;
    set_map({box(walls, 0, 0, 4, 4, 0, 3)}, walls);
    standAt(2, 2, 0, 0);  // looking east, at the wall x = 4
    EXPECT_EQ(frames(120, forward()), "");  // a solid wall says nothing
    EXPECT_NEAR(camera.position.x, 4.0f - 0.25f, kNear);
    EXPECT_EQ(camera.position.z, 2.0f);
    EXPECT_EQ(camera.position.y, 1.0f);
}

TEST_F(BodyTest, SlidesAlongAWallMetAt45Degrees)
{
    std::vector<Wall> walls;
    set_map({box(walls, 0, 0, 4, 10, 0, 3)}, walls);
    standAt(3.5, 1, 0, 45);  // walking east and south at once, towards x = 4
    frames(60, forward());
    // The wall takes the east part of each step away and leaves the south part:
    // 5 units a second times sin 45 degrees.
    EXPECT_NEAR(camera.position.x, 3.75f, kNear);
    EXPECT_NEAR(camera.position.z, 1.0f + 5.0f * std::sqrt(0.5f), 1e-3f);
}

TEST_F(BodyTest, SettlesIntoACorner)
{
    std::vector<Wall> walls;
    set_map({box(walls, 0, 0, 4, 4, 0, 3)}, walls);
    standAt(2, 2, 0, 45);  // towards the corner (4, 4)
    frames(120, forward());
    EXPECT_NEAR(camera.position.x, 3.75f, kNear);
    EXPECT_NEAR(camera.position.z, 3.75f, kNear);
}

TEST_F(BodyTest, AnOpeningNarrowerThanTheBodyStopsIt)
{
    struct Case {
        float halfWidth;     // of the opening in the room's east wall, about z = 2
        float expectX;       // where the body ends after two seconds walking east
        const char* said;
    } cases[] = {
        {0.2f, 3.75f, "blocked: opening 0.4 wide at wall 2 (need 0.5)\n"},
        // Through it, and on to the far wall of the passage beyond.
        {0.3f, 7.75f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opening " << 2 * c.halfWidth << " wide");
        const float lo = 2.0f - c.halfWidth, hi = 2.0f + c.halfWidth;
        std::vector<Wall> walls;
        // Room: walls 0 (south), 1 and 3 (east, solid), 2 (the opening), 4, 5.
        const Sector room = outline(walls, {0, 0},
                                    {{{4, 0}, 0}, {{4, lo}, 0}, {{4, hi}, 2}, {{4, 4}, 0}, {{0, 4}, 0}, {{0, 0}, 0}},
                                    0, 3);
        const Sector passage = box(walls, 4, lo, 8, hi, 0, 3, 0, 0, 0, 1);
        set_map({room, passage}, walls);
        standAt(2, 2, 0, 0);
        EXPECT_EQ(frames(120, forward()), c.said);
        EXPECT_NEAR(camera.position.x, c.expectX, kNear);
        EXPECT_EQ(camera.position.z, 2.0f);
    }
}

// A doorway 0.6 wide cut in two along the way in (walls 2 and 3 of the room) into
// two passages 0.3 wide that open into each other, as a node builder cuts a room:
// of one floor they are one gap, which the body walks through; with the second a
// step up past a jump, the first is 0.3 wide alone and stops it.
TEST_F(BodyTest, ADoorwayCutIntoPiecesOfOneFloorIsOneGap)
{
    for (const float secondFloor : {0.0f, 2.25f}) {
        SCOPED_TRACE(testing::Message() << "the second passage's floor at " << secondFloor);
        std::vector<Wall> walls;
        const Sector room = outline(walls, {0, 0},
                                    {{{4, 0}, 0}, {{4, 1.7f}, 0}, {{4, 2.0f}, 2}, {{4, 2.3f}, 3}, {{4, 4}, 0},
                                     {{0, 4}, 0}, {{0, 0}, 0}},
                                    0, 3);
        const Sector first = box(walls, 4, 1.7f, 8, 2.0f, 0, 3, 0, 0, 3, 1);
        const Sector second = box(walls, 4, 2.0f, 8, 2.3f, secondFloor, secondFloor + 3, 2, 0, 0, 1);
        set_map({room, first, second}, walls);
        standAt(2, 2, 0, 0);
        const std::string said = frames(120, forward());
        EXPECT_NEAR(camera.position.x, secondFloor == 0.0f ? 7.75f : 3.75f, kNear) << said;
    }
}

// Walking east for two seconds from a room at floor roomFloor through its east
// opening (wall 1) into a room at floor beyond, with or without a jump at the first frame.
TEST_F(BodyTest, OpeningsStopTheBodyForAStepOrALintel)
{
    struct Case {
        const char* name;
        float roomFloor;
        float beyondFloor;
        float beyondCeil;
        bool jump;
        float expectX;    // 7.75 through the opening, 3.75 stopped at it
        float expectEye;
        const char* said;  // the whole of standard output; "" for nothing
    } cases[] = {
        {"step of 0.5", 0, 0.5f, 5, false, 7.75f, 1.5f, ""},
        {"step of 0.51", 0, 0.51f, 5, false, 3.75f, 1.0f, "blocked: step of 0.51 at wall 1 (limit 0.5)\n"},
        // The jump lifts the feet from 0.15 s on, when the body reaches the opening.
        {"step of 0.51 with a jump", 0, 0.51f, 5, true, 7.75f, 1.51f, ""},
        {"step of 1 with a jump", 0, 1.0f, 5, true, 7.75f, 2.0f, ""},
        {"a step down is a fall", 2, 0, 5, false, 7.75f, 1.0f, ""},
        {"lintel 0.15 above the eye", 0, 0, 1.15f, false, 3.75f, 1.0f,
         "blocked: ceiling 0.15 above the eye at wall 1 (need 0.2)\n"},
        {"lintel 0.2 above the eye", 0, 0, 1.2f, false, 7.75f, 1.0f, ""},
        // Walking down, the eye stays at the upper floor's height as it passes.
        {"lintel below the eye over a step down", 1, 0, 1.9f, false, 3.75f, 2.0f,
         "blocked: ceiling 0.1 below the eye at wall 1 (need 0.2 above)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Wall> walls;
        const Sector room = box(walls, 0, 0, 4, 4, c.roomFloor, 5, 0, 2, 0, 0);
        const Sector beyond = box(walls, 4, 0, 8, 4, c.beyondFloor, c.beyondCeil, 0, 0, 0, 1);
        set_map({room, beyond}, walls);
        standAt(3, 2, c.roomFloor, 0);
        FrameKeys first = forward();
        first.jump = c.jump;
        std::string said = frames(1, first);
        said += frames(119, forward());
        EXPECT_EQ(said, c.said);
        EXPECT_NEAR(camera.position.x, c.expectX, kNear);
        EXPECT_NEAR(camera.position.y, c.expectEye, kNear);
        EXPECT_TRUE(camera.onGround);
    }
}

TEST_F(BodyTest, AStepTooHighForAJumpIsSaidOnceWhileTheFeetRiseAndFall)
{
    std::vector<Wall> walls;
    set_map({box(walls, 0, 0, 4, 4, 0, 5, 0, 2, 0, 0), box(walls, 4, 0, 8, 4, 2.5f, 6, 0, 0, 0, 1)}, walls);
    standAt(3, 2, 0, 0);
    FrameKeys first = forward();
    first.jump = true;
    std::string said = frames(1, first);
    said += frames(119, forward());
    // Met first in the air: the step is measured from the feet, so its size is
    // less than 2.5; the message is said once, however the feet move.
    EXPECT_EQ(said.rfind("blocked: step of ", 0), 0u) << said;
    EXPECT_NE(said.find(" at wall 1 (limit 0.5)\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NEAR(camera.position.x, 3.75f, kNear);
}

TEST_F(BodyTest, SaysWhyAgainOnlyAfterMovingFreely)
{
    std::vector<Wall> walls;
    set_map({box(walls, 0, 0, 4, 4, 0, 5, 0, 2, 0, 0), box(walls, 4, 0, 8, 4, 1, 6, 0, 0, 0, 1)}, walls);
    standAt(3, 2, 0, 0);
    const std::string stopped = "blocked: step of 1 at wall 1 (limit 0.5)\n";
    EXPECT_EQ(frames(60, forward()), stopped);
    // Standing still, and pressing on, say nothing more.
    EXPECT_EQ(frames(30, FrameKeys{}), "");
    EXPECT_EQ(frames(30, forward()), "");
    FrameKeys back;
    back.backward = true;
    EXPECT_EQ(frames(10, back), "");
    EXPECT_EQ(frames(30, forward()), stopped);
}

TEST_F(BodyTest, ALongFrameNeverCarriesTheBodyThroughAWall)
{
    std::vector<Wall> walls;
    // Two rooms back to back with a solid wall between them (both copies solid).
    set_map({box(walls, 0, 0, 4, 4, 0, 3), box(walls, 4, 0, 80, 4, 0, 3)}, walls);
    standAt(2, 2, 0, 0);
    frames(1, forward(), 10.0f);  // 50 units east in one step
    EXPECT_NEAR(camera.position.x, 3.75f, kNear);
    EXPECT_EQ(camera.position.z, 2.0f);

    // The designed walker goes straight through.
    testing::internal::CaptureStdout();
    setPlaytest(false);
    testing::internal::GetCapturedStdout();
    standAt(2, 2, 0, 0);
    frames(1, forward(), 10.0f);
    EXPECT_NEAR(camera.position.x, 52.0f, 1e-3f);
    testing::internal::CaptureStdout();
    setPlaytest(true);
    testing::internal::GetCapturedStdout();
}

TEST_F(BodyTest, FallsOffALedgeUnderGravity)
{
    std::vector<Wall> walls;
    set_map({box(walls, 0, 0, 4, 4, 2, 6, 0, 2, 0, 0), box(walls, 4, 0, 8, 4, 0, 6, 0, 0, 0, 1)}, walls);
    standAt(3.55f, 2, 2, 0);
    // Six frames of walking east (5/60 each) carry the middle past the edge at x = 4.
    frames(6, forward());
    ASSERT_GT(camera.position.x, 4.0f);
    ASSERT_EQ(camera.position.y, 3.0f);
    // From the next frame on it falls: after n frames of 1/60 s under gravity 20,
    // semi-implicit, the eye is n (n + 1) / 360 lower; the 2 units down to the
    // floor take 27 frames (26 * 27 = 702 < 720 <= 756 = 27 * 28).
    frames(1, FrameKeys{});
    EXPECT_NEAR(camera.position.y, 3.0f - 2.0f / 360.0f, 1e-5f);
    EXPECT_FALSE(camera.onGround);
    frames(25, FrameKeys{});
    EXPECT_NEAR(camera.position.y, 3.0f - 26.0f * 27.0f / 360.0f, 1e-4f);
    EXPECT_FALSE(camera.onGround);
    frames(1, FrameKeys{});
    EXPECT_EQ(camera.position.y, 1.0f);
    EXPECT_TRUE(camera.onGround);
    EXPECT_EQ(camera.velocityY, 0.0f);
}

TEST(Playtest, SaysWhenItChangesAndOnlyThen)
{
    setPlaytest(false);
    testing::internal::CaptureStdout();
    setPlaytest(true);
    setPlaytest(true);
    setPlaytest(false);
    setPlaytest(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "playtest on\nplaytest off\n");
}

}  // namespace
