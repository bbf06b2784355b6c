// Map files written by the end-to-end tests, and what the viewer says of them.
// The two-room example comes from its own file (support/two_rooms.h).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/two_rooms.h"

namespace e2e {

constexpr int kFailureStatus = 255;  // main's -1 as the parent sees it

// The map loader's refusal, as main prints it: the counts, then the verdict on the
// same line.
inline std::string mapFailure(int sectors, int walls)
{
    return "loaded " + std::to_string(sectors) + " sectors and " + std::to_string(walls) + " walls" +
           "Failed to parse map file!\n";
}

// A closed room with a square hole straight ahead of the starting eye.
//
// The camera starts at (1, 1, 1) looking along -z; the room's floor is at 0, so
// the eye stays at height 1. The room spans map x -3..5 and y -3..4 (world z), so
// its north wall lies at z = -3, 4 units ahead. The middle piece of that wall, x 0
// to 2, is an opening into slot 2, a sector without walls whose floor (0) and
// ceiling (2) only shape the opening: nothing is drawn beyond it, so it shows the
// clear colour as a 2 x 2 square from y 0 to 2, centred on the line of sight.
//
// With a vertical field of view of 90 degrees the square is a quarter of the
// window's height tall, and on screen it is exactly as wide as it is tall when the
// projection's aspect ratio is the window's (150 x 150 pixels in 1000 x 600). A
// projection that kept another aspect ratio would squeeze or widen it.
constexpr const char* kSquareHoleMap =
    "# room 1: floor 0, ceiling 3; slot 2 gives the hole its height\n"
    "[SECTOR]\n"
    "1 0 6 0.0 3.0\n"
    "2 0 0 0.0 2.0\n"
    "[WALL]\n"
    "-3 -3 0 -3 0\n"
    "0 -3 2 -3 2\n"
    "2 -3 5 -3 0\n"
    "5 -3 5 4 0\n"
    "5 4 -3 4 0\n"
    "-3 4 -3 -3 0\n";

// Height of the square hole of kSquareHoleMap as a share of the window's height.
constexpr double kSquareHoleHeightShare = 0.25;

// What `sectormap check` says of kSquareHoleMap (and of the maps made from it by
// changing its numbers), named file: slot 2 has no walls (line 4), and so the
// opening of line 7 has no other side. An author's viewer prints the same.
inline std::string noWallsWarning(const std::string& file)
{
    return file + ":4: warning: sector 2: has no walls; a sector needs at least 3 for a floor and a ceiling\n";
}
inline std::string squareHoleWarnings(const std::string& file)
{
    return noWallsWarning(file) + file +
           ":7: warning: sector 1: wall 1 from (0, -3) to (2, -3) opens into sector 2, but sector 2 has no wall "
           "from (2, -3) to (0, -3)\n";
}

}  // namespace e2e
