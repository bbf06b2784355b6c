// Filling the map store directly, for tests of what reads it.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "map/map.h"

// The two-room example: a 4 x 4 room (slot 1, floor 0, ceiling 3) opening east
// through wall 1 into a 2 x 4 alcove (slot 2, floor 0.5, ceiling 2.5) whose wall 7
// is the other side of the opening.
inline const char* const kTwoRoomMapText =
    "[SECTOR]\n"
    "1 0 4 0.0 3.0\n"
    "2 4 4 0.5 2.5\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n"
    "4 0 6 0 0\n"
    "6 0 6 4 0\n"
    "6 4 4 4 0\n"
    "4 4 4 0 1\n";

// The last wall slots hold a large solid square, and every sector slot outside the
// counts (slot 0 included) runs over it: stale data such as a reload of a smaller
// map leaves behind. Code that reads a slot it should not gains vertices or finds
// points it must not.
constexpr std::size_t kStaleWallStart = MAX_WALLS - 4;
constexpr float kStaleHalfSize = 1000.0f;  // world units

// Make state hold exactly these sectors (slots 1, 2, ...) and walls (slots 0, 1, ...).
inline void set_map(const std::vector<Sector>& sectors, const std::vector<Wall>& walls)
{
    ASSERT_LT(sectors.size(), MAX_SECTORS);
    ASSERT_LE(walls.size(), kStaleWallStart);
    state = MapState{};

    const float h = kStaleHalfSize;
    const glm::vec2 corner[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (std::size_t k = 0; k < 4; ++k)
        state.walls[kStaleWallStart + k] = Wall{corner[k], corner[(k + 1) % 4], 0};
    for (Sector& s : state.sectors)
        s = Sector{-1, -5.0f, 5.0f, kStaleWallStart, 4};

    state.num_sectors = 1 + sectors.size();
    for (std::size_t i = 0; i < sectors.size(); ++i)
        state.sectors[1 + i] = sectors[i];
    state.num_walls = walls.size();
    for (std::size_t i = 0; i < walls.size(); ++i)
        state.walls[i] = walls[i];
}

// The two-room example, filled directly.
inline void set_two_room_map()
{
    set_map({{1, 0.0f, 3.0f, 0, 4}, {2, 0.5f, 2.5f, 4, 4}},
            {{{0, 0}, {4, 0}, 0},
             {{4, 0}, {4, 4}, 2},
             {{4, 4}, {0, 4}, 0},
             {{0, 4}, {0, 0}, 0},
             {{4, 0}, {6, 0}, 0},
             {{6, 0}, {6, 4}, 0},
             {{6, 4}, {4, 4}, 0},
             {{4, 4}, {4, 0}, 1}});
}
