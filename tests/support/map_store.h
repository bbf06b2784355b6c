// Filling the map store, for tests of what reads it: directly, or from the
// two-room example's file, with stale data wherever a reader must not look.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "core/map.h"
#include "support/two_rooms.h"

// The last wall slots hold a large solid square, and every sector slot outside the
// counts (slot 0 included) runs over it: stale data such as a reload of a smaller
// map leaves behind. Code that reads a slot it should not gains vertices or finds
// points it must not.
constexpr std::size_t kStaleWallStart = MAX_WALLS - 4;
constexpr float kStaleHalfSize = 1000.0f;  // world units

// Fill every slot outside the counts (slot 0 included) with the stale data above.
inline void plant_stale_slots()
{
    ASSERT_LE(state.num_walls, kStaleWallStart);
    const float h = kStaleHalfSize;
    const glm::vec2 corner[4] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (std::size_t k = 0; k < 4; ++k)
        state.walls[kStaleWallStart + k] = Wall{corner[k], corner[(k + 1) % 4], 0};
    state.sectors[0] = Sector{-1, -5.0f, 5.0f, kStaleWallStart, 4};
    for (std::size_t i = state.num_sectors; i < MAX_SECTORS; ++i)
        state.sectors[i] = Sector{-1, -5.0f, 5.0f, kStaleWallStart, 4};
}

// Make state hold exactly these sectors (slots 1, 2, ...) and walls (slots 0, 1, ...).
inline void set_map(const std::vector<Sector>& sectors, const std::vector<Wall>& walls)
{
    ASSERT_LT(sectors.size(), MAX_SECTORS);
    ASSERT_LE(walls.size(), kStaleWallStart);
    state = MapState{};
    state.num_sectors = 1 + sectors.size();
    for (std::size_t i = 0; i < sectors.size(); ++i)
        state.sectors[1 + i] = sectors[i];
    state.num_walls = walls.size();
    for (std::size_t i = 0; i < walls.size(); ++i)
        state.walls[i] = walls[i];
    plant_stale_slots();
}

// The two-room example (support/two_rooms.h), loaded from its file, with stale data
// outside its counts.
inline void set_two_room_map()
{
    ASSERT_EQ(load_sectors(kTwoRoomMapPath), MAP_LOADED);
    plant_stale_slots();
}
