// Generated levels of any size, for the figures of large levels and their tests.
//
// A level of rooms in a grid: room (c, r) is a square kGridRoomSize units across,
// with a doorway kGridDoorWidth wide in the middle of each side it shares with a
// neighbour, so every room opens into each of its four neighbours; floors step up
// and down by kGridStep from room to room along a repeating stair, and each room
// names a floor texture from the shipped palette and a light. The same count always
// gives the same level, byte for byte. Depends on src/core/map.h only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/map.h"

constexpr float kGridRoomSize = 4.0f;   // world units: a room's side
constexpr float kGridDoorWidth = 1.0f;  // world units: a doorway's width
constexpr float kGridStep = 0.25f;      // world units between the floors of neighbours
constexpr float kGridRoomHeight = 3.0f; // world units from a room's floor to its ceiling

struct GridLevel {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::vector<Sector> sectors;  // slot 0 reserved, then the rooms row by row
    std::vector<Wall> walls;
    MapStart start{};             // the middle of room 0, looking east along the first row

    MapTables tables() const
    {
        return MapTables{sectors.data(), sectors.size(), walls.data(), walls.size(), start};
    }
};

// A level of rooms rooms (at least 1), in columns as near the square root of rooms
// as divide it into whole rows; the last row may be short.
GridLevel make_grid_level(std::size_t rooms);

// The level as a map file: a start line, the palette's folder, the sector and wall
// sections with their surfaces (floor texture, light; the steps' texture), or
// without any fields when surfaces is false.
std::string grid_level_text(const GridLevel& level, bool surfaces = true);
