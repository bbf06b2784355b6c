// The start the editor's Home sets at the eye, on the two-room example
// (support/two_rooms.h): a 4 x 4 room (slot 1, x 0 to 4) opening east at x = 4
// into a 2 x 4 alcove (slot 2, x 4 to 6), y 0 to 4 for both. A point on the
// opening at x = 4 is the alcove's, as the lookup's even-odd rule has it.
#include "core/start_at_eye.h"

#include <cmath>

#include <gtest/gtest.h>

#include "support/map_store.h"

namespace {

TEST(StartAtEye, TheGridPointInTheEyesOwnSectorElseThreeDecimals)
{
    set_two_room_map();
    struct Case {
        const char* name;
        glm::vec2 eye;
        float yaw, grid;
        glm::vec2 point;
        float startYaw;
    } cases[] = {
        {"the walk's numbers, to the grid of 1", {0.51760155f, 1.336566f}, -4.0000024f, 1.0f, {1, 1}, -4},
        {"the same eye, to the grid of 0.125", {0.51760155f, 1.336566f}, -4.0000024f, 0.125f, {0.5f, 1.375f}, -4},
        {"the grid point is in the alcove: three decimals", {3.7182818f, 2.0001f}, 90.12345f, 1.0f,
         {3.718f, 2.0f}, 90.123f},
        {"a finer grid keeps the point in the room", {3.7182818f, 2.0001f}, 90.12345f, 0.25f, {3.75f, 2.0f},
         90.123f},
        {"the nearest grid point is the alcove's outer corner, in no sector", {5.9f, 3.95f}, 0.0f, 1.0f,
         {5.9f, 3.95f}, 0.0f},
        {"in the alcove, its grid point on the opening is the alcove's", {4.3f, 2.2f}, 0.0f, 1.0f, {4, 2}, 0.0f},
        {"outside every sector, a grid point outside too", {10.4f, -3.2f}, 0.0f, 1.0f, {10, -3}, 0.0f},
        {"a yaw past a turn stays past it", {2, 2}, 810.0004f, 1.0f, {2, 2}, 810.0f},
        {"a half rounds away from zero", {2.0625f, 1.9375f}, -0.0625f, 0.125f, {2.125f, 2.0f}, -0.063f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapStart start = start_at_eye(tables_of(state), c.eye, c.yaw, c.grid);
        EXPECT_EQ(start.point, c.point);
        EXPECT_EQ(start.yaw, c.startYaw);
    }
}

// Outside the room, whose west wall is its grid point: off the grid, and the
// coordinate a hair below zero is written 0, never -0.
TEST(StartAtEye, AZeroIsNeverNegative)
{
    set_two_room_map();
    const MapStart start = start_at_eye(tables_of(state), {-0.0004f, 3.0f}, -0.0002f, 1.0f);
    EXPECT_EQ(start.point, glm::vec2(0.0f, 3.0f));
    EXPECT_FALSE(std::signbit(start.point.x));
    EXPECT_FALSE(std::signbit(start.yaw));
}

}  // namespace
