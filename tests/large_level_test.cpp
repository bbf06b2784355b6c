// What a player reaches in a large generated level, found over its tables: the
// level's rooms all open into one another, but for the two that a test shuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/map.h"
#include "core/map_index.h"
#include "core/reachability.h"
#include "gridlevel/grid_level.h"

namespace {

// The wall of from's run that opens into into.
std::size_t opening(const GridLevel& level, std::size_t from, std::size_t into)
{
    const Sector& s = level.sectors[from];
    for (std::size_t j = 0; j < s.wall_count; ++j)
        if (level.walls[s.wall_start + j].portal == static_cast<int>(into))
            return s.wall_start + j;
    ADD_FAILURE() << "sector " << from << " has no opening into " << into;
    return 0;
}

TEST(LargeLevelTest, CheckPlayerNamesTheRoomsAStepAndASolidWallShutAndNoOther)
{
    // 50 x 50 rooms. Room 50 ends the first row; room 2500 is the far corner.
    GridLevel level = make_grid_level(2500);
    std::vector<std::size_t> lines(level.sectors.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = 1000 + i;
    {
        const MapTables map = level.tables();
        EXPECT_TRUE(check_player(map, MapIndex(map), lines.data()).empty());
    }

    // Room 2500 (floor 0.5, its neighbours 0.25) is lifted 3: a step of 3.25 from either.
    level.sectors[2500].floor_height += 3.0f;
    level.sectors[2500].ceil_height += 3.0f;
    // Room 50's own side of both its doorways is made solid, which shuts them both ways.
    const std::size_t west = opening(level, 50, 49), south = opening(level, 50, 100);
    level.walls[west].portal = 0;
    level.walls[south].portal = 0;

    const MapTables map = level.tables();
    const MapIndex index(map);
    const std::vector<bool> reached = reachable_sectors(map, index);
    ASSERT_EQ(reached.size(), level.sectors.size());
    for (std::size_t i = 1; i < reached.size(); ++i)
        EXPECT_EQ(reached[i], i != 50 && i != 2500) << "sector " << i;

    const auto found = check_player(map, index, lines.data());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].line, 1050u);
    EXPECT_EQ(found[0].text, "sector 50: cannot be reached from the start: the way in through wall " +
                                 std::to_string(opening(level, 49, 50)) + " from sector 49 is closed by solid wall " +
                                 std::to_string(west));
    EXPECT_EQ(found[1].line, 3500u);
    EXPECT_EQ(found[1].text, "sector 2500: cannot be reached from the start: the way in through wall " +
                                 std::to_string(opening(level, 2450, 2500)) +
                                 " from sector 2450 is a step of 3.25 (a jump clears 1.6) and has its ceiling "
                                 "1.25 below the eye (need 0.2 above)");
}

}  // namespace
