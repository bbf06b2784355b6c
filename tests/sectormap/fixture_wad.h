// The Doom-format map the tests make, MAP15 of a WAD of its own: a room with a pillar
// (a sector with a hole) and a sky ceiling, a shut door, a step, unpegged walls, two
// wall textures made of patches. sectormap import's tests work its level out by hand;
// the tests of the outputs take it through each of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sectormap/test_wad.h"

namespace test_wad {

// Flags of a line.
constexpr int kTwoSided = 0x0004;
constexpr int kUpperUnpegged = 0x0008;
constexpr int kLowerUnpegged = 0x0010;

//
// The test's map, MAP15 (a sky of SKY2), in Doom units, y north:
//
//   (0,384) +-----------------------------+ (384,384)
//           |  room: sector 0, floor 0,    |
//           |  ceiling 192 of sky,         |           (600,240)
//           |  light 160      +-----+      +----+--------------+
//           |                 |pillar     door 1| step: sector 2|
//           |                 | (hole)|   (0,0) | floor 24,     |
//           |   start (96,96) +-----+      +----+ ceiling 168   |
//           |   looking north              |    +--------------+
//     (0,0) +------------------------------+ (384,0)   (600,144)
//
// The door (sector 1, 384..408 by 144..240) is shut: floor and ceiling 0; its two
// lines carry the manual door special 1 with the door at their back. Opened, its
// ceiling is the lowest of its neighbours' (168) less 4: 164.
//
inline Map fixture_map()
{
    Map m;
    m.name = "MAP15";
    m.vertices = {{0, 0},     {0, 384},   {384, 384}, {384, 240}, {384, 144}, {384, 0},   {144, 144},
                  {240, 144}, {240, 240}, {144, 240}, {408, 144}, {408, 240}, {600, 240}, {600, 144}};
    m.sectors = {{0, 192, "FLOOR0", "F_SKY1", 160, 0, 0},
                 {0, 0, "FLOOR1", "CEIL1", 128, 0, 0},
                 {24, 168, "FLOOR2", "CEIL2", 255, 0, 0}};
    m.sides = {
        {0, 0, "-", "-", "WALLA", 0},    // 0: room, west
        {-64, 0, "-", "-", "WALLA", 0},  // 1: room, north, shifted back a whole texture
        {0, 0, "-", "-", "WALLA", 0},    // 2: room, east above the door
        {0, 0, "WALLB", "-", "-", 0},    // 3: the door's face from the room
        {0, 0, "-", "-", "-", 1},        // 4: the door's side of it
        {0, 0, "-", "-", "WALLA", 0},    // 5: room, east below the door
        {16, 0, "-", "-", "WALLA", 0},   // 6: room, south, shifted 16 texels
        {0, 32, "-", "-", "WALLA", 0},   // 7: pillar, south (unpegged)
        {0, 32, "-", "-", "WALLA", 0},   // 8: pillar, east
        {0, 32, "-", "-", "WALLA", 0},   // 9: pillar, north
        {0, 32, "-", "-", "WALLA", 0},   // 10: pillar, west
        {0, 8, "-", "-", "WALLB", 1},    // 11: door track, south
        {0, 0, "-", "-", "WALLB", 1},    // 12: door track, north
        {0, 0, "WALLB", "-", "-", 2},    // 13: the door's face from the step
        {0, 0, "-", "WALLA", "-", 1},    // 14: the step, from the door
        {0, 0, "-", "-", "WALLA", 2},    // 15: step room, north
        {16, 0, "-", "-", "WALLA", 2},   // 16: step room, east
        {0, 0, "-", "-", "WALLA", 2},    // 17: step room, south
    };
    m.lines = {
        {0, 1, 0, 0, 0, 0, -1},
        {1, 2, 0, 0, 0, 1, -1},
        {2, 3, 0, 0, 0, 2, -1},
        {3, 4, kTwoSided | kUpperUnpegged, 1, 0, 3, 4},
        {4, 5, 0, 0, 0, 5, -1},
        {5, 0, 0, 0, 0, 6, -1},
        {6, 7, kLowerUnpegged, 0, 0, 7, -1},
        {7, 8, 0, 0, 0, 8, -1},
        {8, 9, 0, 0, 0, 9, -1},
        {9, 6, 0, 0, 0, 10, -1},
        {10, 4, kLowerUnpegged, 0, 0, 11, -1},
        {3, 11, kLowerUnpegged, 0, 0, 12, -1},
        {10, 11, kTwoSided, 1, 0, 13, 14},
        {11, 12, 0, 0, 0, 15, -1},
        {12, 13, 0, 0, 0, 16, -1},
        {13, 10, 0, 0, 0, 17, -1},
    };
    m.things = {{96, 96, 90, 1, 7}, {300, 300, 0, 2001, 7}, {500, 200, 180, 3004, 7}};
    return m;
}

// Palette indices of the textures (colour i is (i, 255 - i, 7)): each its own, so
// that a picture tells the room's floor, its walls and the sky apart.
constexpr int kFloor0Colour = 10;
constexpr int kWallAColour = 40;
constexpr int kWallBColour = 50;
constexpr int kSkyColour = 90;

// Two wall textures of patches, WALLA 64 x 128 and WALLB 64 x 64, the sky (64 x 128),
// and the flats.
inline std::vector<std::pair<std::string, std::string>> fixture_textures()
{
    return texture_lumps({{"FLOOR0", kFloor0Colour}, {"FLOOR1", 11}, {"CEIL1", 12}, {"FLOOR2", 13}, {"CEIL2", 14}},
                         {{"PATCHA", solid_patch(64, 128, kWallAColour)},
                          {"PATCHB", solid_patch(64, 64, kWallBColour)},
                          {"PATCHC", solid_patch(64, 128, kSkyColour)}},
                         {{"WALLA", 64, 128, 0}, {"WALLB", 64, 64, 1}, {"SKY2", 64, 128, 2}});
}

inline std::string fixture_wad(const Map& map = fixture_map())
{
    std::vector<std::pair<std::string, std::string>> lumps = map.lumps();
    for (auto& lump : fixture_textures())
        lumps.push_back(std::move(lump));
    return write_wad(false, lumps);
}

}  // namespace test_wad
