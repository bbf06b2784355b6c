// Which sectors the eye can see, on hand-built rooms: through a chain of
// doorways, not behind a wall or the eye, not past an opening its heights shut,
// and safely when the eye is in no sector or beside a wall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include "core/map.h"
#include "core/map_cull.h"
#include "core/map_index.h"

namespace {

// A row of three rooms 4 units square, A (slot 1) to C (3) along +x, each opening
// into the next through a doorway from z 1.5 to 2.5, and D (slot 4) north of A
// (map -y) behind A's solid north wall. Floors 0, ceilings 3, unless a case
// changes them.
struct Rooms {
    std::vector<Sector> sectors;
    std::vector<Wall> walls;

    Rooms()
    {
        sectors.push_back(Sector{0, 0, 0, 0, 0});
        room(0, 0, 0, 2);  // A: east doorway into B
        room(4, 0, 1, 3);  // B: west into A, east into C
        room(8, 0, 2, 0);  // C: west into B
        room(0, -4, 0, 0); // D: shut off
    }
    // A room from (x, y) to (x + 4, y + 4), its west and east sides opening into
    // the slots given (0: solid).
    void room(float x, float y, int west, int east)
    {
        const std::size_t first = walls.size();
        const auto side = [&](glm::vec2 a, glm::vec2 b, int into) {
            if (into == 0) {
                walls.push_back({a, b, 0});
                return;
            }
            const glm::vec2 d1 = a + (b - a) * 0.375f, d2 = a + (b - a) * 0.625f;
            walls.push_back({a, d1, 0});
            walls.push_back({d1, d2, into});
            walls.push_back({d2, b, 0});
        };
        side({x, y}, {x + 4, y}, 0);
        side({x + 4, y}, {x + 4, y + 4}, east);
        side({x + 4, y + 4}, {x, y + 4}, 0);
        side({x, y + 4}, {x, y}, west);
        sectors.push_back(Sector{static_cast<int>(sectors.size()), 0, 3, first, walls.size() - first});
    }
    MapTables tables() const { return MapTables{sectors.data(), sectors.size(), walls.data(), walls.size(), {}}; }
};

// What an eye at map (x, y), 1.5 above the floor, sees looking along yaw degrees
// (0 east, map +x; 90 south, map +y), with the viewer's projection at 1000 x 600.
std::vector<std::size_t> seen(const Rooms& rooms, float x, float y, float yaw)
{
    const glm::vec3 eye(x, 1.5f, y);
    const glm::vec3 ahead(std::cos(glm::radians(yaw)), 0.0f, std::sin(glm::radians(yaw)));
    const glm::mat4 view = glm::lookAt(eye, eye + ahead, glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1000.0f / 600.0f, 0.1f, 100.0f);
    const MapTables map = rooms.tables();
    return visible_sectors(map, MapIndex(map), eye, projection * view);
}

using Slots = std::vector<std::size_t>;

TEST(MapCullTest, EachCaseSeesThroughTheOpeningsItShould)
{
    struct Case {
        const char* name;
        float x, y, yaw;
        Slots expected;
        float b_ceiling = 3;  // B's ceiling
        float b_floor = 0;
    } cases[] = {
        {"down the row of doorways", 1, 2, 0, {1, 2, 3}},
        {"the row behind the eye", 3, 2, 180, {1}},
        {"D behind A's wall, looked at", 2, 2, -90, {1}},
        {"through the doorway at a slant, C out of its sight", 2, 3.5f, -40, {1, 2}},
        // Shut openings in view: at the eye's height, B's floor meets or passes its ceiling.
        {"B's floor above its ceiling shuts the way", 1, 2, 0, {1}, 1.4f, 1.6f},
        {"B's floor at its ceiling shuts the way", 1, 2, 0, {1}, 1.5f, 1.5f},
        {"B's ceiling below A's floor shuts the way", 1, 2, 0, {1}, -1.0f, -2.0f},
        {"a step up into B leaves it open", 1, 2, 0, {1, 2, 3}, 3.0f, 0.5f},
        {"a slit of B a tenth tall at the eye leaves it open", 1, 2, 0, {1, 2, 3}, 1.55f, 1.45f},
        // Outside every room: each room whose box is in view, D's corner too.
        {"in no sector, looking at the row", -3, 2, 0, {1, 2, 3, 4}},
        {"in no sector, D out of view", -3, 6, 0, {1, 2, 3}},
        {"in no sector, looking away", -3, 2, 180, {}},
        // Beside A's wall to D: the near plane may reach past it, so D is kept;
        // no line from there passes both doorways, so C is not.
        {"beside the wall to D", 2, 0.2f, 0, {1, 2, 4}},
        // Within a hair of the doorway into B, looking back into A: B is kept.
        {"on the doorway, looking back", 3.99f, 2, 180, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rooms rooms;
        rooms.sectors[2].ceil_height = c.b_ceiling;
        rooms.sectors[2].floor_height = c.b_floor;
        EXPECT_EQ(seen(rooms, c.x, c.y, c.yaw), c.expected);
    }
}

// Three rooms in a row along +x, A (slot 1, x 0 to 4), B (2) and C (3), 4 deep
// (map y 0 to 4). A opens into B through a narrow doorway (y 1 to 1.5) and, later
// in its run, a wide one (y 2.5 to 3.5); B opens into C through a doorway in line
// with the wide one. The wide doorway may be shut.
struct TwoDoorways {
    std::vector<Sector> sectors;
    std::vector<Wall> walls;

    explicit TwoDoorways(bool wide_open)
    {
        const int wide = wide_open ? 1 : 0;
        sectors.push_back(Sector{0, 0, 0, 0, 0});
        add({{{0, 0}, {4, 0}, 0},
             {{4, 0}, {4, 1}, 0},
             {{4, 1}, {4, 1.5f}, 2},
             {{4, 1.5f}, {4, 2.5f}, 0},
             {{4, 2.5f}, {4, 3.5f}, 2 * wide},
             {{4, 3.5f}, {4, 4}, 0},
             {{4, 4}, {0, 4}, 0},
             {{0, 4}, {0, 0}, 0}});
        add({{{4, 0}, {8, 0}, 0},
             {{8, 0}, {8, 2.5f}, 0},
             {{8, 2.5f}, {8, 3.5f}, 3},
             {{8, 3.5f}, {8, 4}, 0},
             {{8, 4}, {4, 4}, 0},
             {{4, 4}, {4, 3.5f}, 0},
             {{4, 3.5f}, {4, 2.5f}, wide},
             {{4, 2.5f}, {4, 1.5f}, 0},
             {{4, 1.5f}, {4, 1}, 1},
             {{4, 1}, {4, 0}, 0}});
        add({{{8, 0}, {12, 0}, 0},
             {{12, 0}, {12, 4}, 0},
             {{12, 4}, {8, 4}, 0},
             {{8, 4}, {8, 3.5f}, 0},
             {{8, 3.5f}, {8, 2.5f}, 2},
             {{8, 2.5f}, {8, 0}, 0}});
    }
    void add(std::vector<Wall> run)
    {
        sectors.push_back(Sector{static_cast<int>(sectors.size()), 0, 3, walls.size(), run.size()});
        walls.insert(walls.end(), run.begin(), run.end());
    }
};

// B is reached first through the narrow doorway, then again through the wide one:
// what the wide one shows of B (C's doorway) leads on into C.
TEST(MapCullTest, ASectorReachedAgainThroughAWiderOpeningIsWalkedOnFromThatToo)
{
    const struct Case {
        const char* name;
        bool wide_open;
        Slots expected;
    } cases[] = {
        {"C through the wide doorway and B's", true, {1, 2, 3}},
        {"the narrow doorway alone shows none of C", false, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TwoDoorways rooms(c.wide_open);
        const MapTables map{rooms.sectors.data(), rooms.sectors.size(), rooms.walls.data(), rooms.walls.size(), {}};
        const glm::vec3 eye(1, 1.5f, 3);
        const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
        const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1000.0f / 600.0f, 0.1f, 100.0f);
        EXPECT_EQ(visible_sectors(map, MapIndex(map), eye, projection * view), c.expected);
    }
}

}  // namespace

// The rooms' walls lie back to back: A's north wall is D's south wall, and the
// solid pieces beside each doorway are on both rooms' runs. Each of those twins
// brings its sector in; C, whose walls meet A's nowhere, stays out; a room apart
// from all brings nothing.
TEST(MapCullTest, WallTwinsBringInTheRoomsBackToBack)
{
    Rooms rooms;
    rooms.room(20, 20, 0, 0);  // E (slot 5), touching none
    const MapTables map = rooms.tables();
    const MapIndex index(map);
    EXPECT_EQ(with_wall_twins(map, index, {1}), (Slots{1, 2, 4}));
    EXPECT_EQ(with_wall_twins(map, index, {3}), (Slots{2, 3}));
    EXPECT_EQ(with_wall_twins(map, index, {4}), (Slots{1, 4}));
    EXPECT_EQ(with_wall_twins(map, index, {5}), (Slots{5}));
    EXPECT_EQ(with_wall_twins(map, index, {}), Slots{});
}
