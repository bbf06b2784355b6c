// Tests of the sector lookup: which slot holds a ground-plane point, on the
// two-room map, on degenerate outlines and on overlapping sectors.
#include "core/sector_lookup.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/map.h"
#include "support/map_store.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The four walls of an axis-aligned rectangle, counter-clockwise in the map plane
// or clockwise.
std::vector<Wall> rectangle(glm::vec2 lo, glm::vec2 hi, bool clockwise = false)
{
    std::vector<glm::vec2> c = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    if (clockwise)
        c = {lo, {lo.x, hi.y}, hi, {hi.x, lo.y}};
    std::vector<Wall> walls;
    for (std::size_t k = 0; k < 4; ++k)
        walls.push_back({c[k], c[(k + 1) % 4], 0});
    return walls;
}

struct Point {
    float x, z;
    int expected;  // slot, or -1
};

void expect_points(const std::vector<Point>& points)
{
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "point (" << p.x << ", " << p.z << ")");
        EXPECT_EQ(get_sector_at(p.x, p.z), p.expected);
    }
}

class SectorLookupTest : public ::testing::Test {
protected:
    void SetUp() override { state = MapState{}; }
};

TEST_F(SectorLookupTest, TwoRoomMapPoints)
{
    // Room (0,0)-(4,4) in slot 1, alcove (4,0)-(6,4) in slot 2, opening at x = 4.
    set_two_room_map();
    expect_points({
        {2, 2, 1},
        {5, 2, 2},
        {4, 2, 2},  // on the opening: the higher-x side has it
        {0, 2, 1},  // lower-x edge belongs to the room
        {2, 0, 1},  // lower-z edge too
        {6, 2, -1},
        {2, 4, -1},
        {4, 4, -1},
        {-1, 2, -1},
        {kNaN, 2, -1},
        {2, kNaN, -1},
        {kNaN, kNaN, -1},
    });
}

TEST_F(SectorLookupTest, MapWithoutSectorsHoldsNoPoint)
{
    // Walls in the table, but no sector to own them.
    set_map({}, rectangle({0, 0}, {4, 4}));
    expect_points({{2, 2, -1}, {0, 0, -1}, {-500, 0, -1}});
}

TEST_F(SectorLookupTest, DegenerateOutlinesHoldNoPoint)
{
    // Slot 1 has no walls, slot 2 runs (0,0)-(0,10) and straight back; slot 3 is a
    // real square far away, so the scan must go past both to find it.
    std::vector<Wall> walls = {{{0, 0}, {0, 10}, 0}, {{0, 10}, {0, 0}, 0}};
    for (const Wall& w : rectangle({20, 20}, {22, 22}))
        walls.push_back(w);
    set_map({{1, 0, 1, 0, 0}, {2, 0, 1, 0, 2}, {3, 0, 1, 2, 4}}, walls);
    expect_points({{-1, 5, -1}, {0, 5, -1}, {1, 5, -1}, {21, 21, 3}});
}

TEST_F(SectorLookupTest, OpenOutlineIsTakenAsItStands)
{
    // A single wall (0,0)-(0,10): only points left of it within its z range count.
    set_map({{1, 0, 1, 0, 1}}, {{{0, 0}, {0, 10}, 0}});
    expect_points({
        {-1, 5, 1},
        {1, 5, -1},
        {0, 5, -1},    // on the wall: no crossing strictly to the right
        {-1, 0, 1},    // the lower end is inside the wall's z range
        {-1, 10, -1},  // the upper end is not
        {-1, 11, -1},
        {-1, -1, -1},
    });
}

TEST_F(SectorLookupTest, OverlappingSectorsLowestSlotWins)
{
    struct Case {
        const char* name;
        std::vector<Sector> sectors;
        std::vector<Point> points;
    };
    std::vector<Wall> walls = rectangle({0, 0}, {10, 10});  // walls 0-3: big
    for (const Wall& w : rectangle({2, 2}, {4, 4}))         // walls 4-7: small, inside it
        walls.push_back(w);
    const Case cases[] = {
        {"big first", {{1, 0, 1, 0, 4}, {2, 0, 1, 4, 4}}, {{3, 3, 1}, {8, 8, 1}, {11, 3, -1}}},
        {"small first", {{1, 0, 1, 4, 4}, {2, 0, 1, 0, 4}}, {{3, 3, 1}, {8, 8, 2}, {11, 3, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_map(c.sectors, walls);
        expect_points(c.points);
    }
}

TEST_F(SectorLookupTest, RectangleHoldsItsLowerEdgesWhicheverWayItRuns)
{
    // Inside exactly when 1 <= x < 5 and 2 <= z < 4.
    const std::vector<Point> points = {
        {3, 3, 1},  {1, 3, 1},  {3, 2, 1},  {1, 2, 1},  {4.999f, 3.999f, 1},
        {5, 3, -1}, {3, 4, -1}, {5, 4, -1}, {1, 4, -1}, {5, 2, -1},
        {0.999f, 3, -1}, {3, 1.999f, -1}, {6, 3, -1}, {0, 3, -1},
    };
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        set_map({{1, 0, 1, 0, 4}}, rectangle({1, 2}, {5, 4}, clockwise));
        expect_points(points);
    }
}

TEST_F(SectorLookupTest, DiagonalOutlineEitherWayRound)
{
    // A right triangle with its hypotenuse on x + z = 3; a point on the hypotenuse
    // lies on a crossing and does not count.
    const glm::vec2 p[3] = {{0, 0}, {3, 0}, {0, 3}};
    const std::vector<Point> points = {
        {1, 1, 1}, {0.5f, 2, 1}, {1, 2, -1}, {1.5f, 2, -1}, {2.9f, 0.05f, 1}, {0, 2.5f, 1},
    };
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        std::vector<Wall> walls = {{p[0], p[1], 0}, {p[1], p[2], 0}, {p[2], p[0], 0}};
        if (reversed)
            walls = {{p[0], p[2], 0}, {p[2], p[1], 0}, {p[1], p[0], 0}};
        set_map({{1, 0, 1, 0, 3}}, walls);
        expect_points(points);
    }
}

}  // namespace
