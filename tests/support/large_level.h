// A level larger than the designed store: 40 sectors and 300 walls, more than the
// viewer started without arguments reads (31 and 128), written as an author would.
//
// Forty rooms of 2 x 2 units in a row along map +x, room i (slot i) from x = 2(i-1)
// to 2i and y = 0 to 2, each opening onto the next through its whole east side. Odd
// rooms have their floor at 0, even ones at 0.25, so that every opening has a step;
// the ceilings are at 3. To reach 300 walls the south and north sides are cut into
// collinear pieces: odd rooms have 2 south and 3 north pieces (7 walls), even rooms
// 3 and 3 (8 walls). Each run goes south side east, east side north, north side
// west, west side south. The eye starts in room 1 at (1, 1) looking east, down the
// row. The map is clean but for the two line-1 warnings of its size.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t kLargeLevelSectors = 40;
constexpr std::size_t kLargeLevelWalls = 300;
// The file line of the first sector line (after the comment, the start line and the header).
constexpr std::size_t kLargeLevelFirstSectorLine = 4;

// What `sectormap check` (and the viewer with the map) says of it, named file.
inline std::string large_level_warnings(const std::string& file)
{
    return file + ":1: warning: 40 sectors: the viewer started without arguments reads at most 31\n" + file +
           ":1: warning: 300 walls: the viewer started without arguments reads at most 128\n";
}

// The forty rooms; rooms, when given, makes the row that long instead (the last
// room's east side solid).
inline std::string large_level_text(std::size_t rooms = kLargeLevelSectors)
{
    std::string sectors = "[SECTOR]\n";
    std::string walls = "[WALL]\n";
    std::size_t wall_start = 0;
    const auto number = [](double v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    };
    for (std::size_t i = 1; i <= rooms; ++i) {
        const double x0 = 2.0 * static_cast<double>(i - 1), x1 = x0 + 2.0;
        const int south = i % 2 == 1 ? 2 : 3;
        const int north = 3;
        const std::string west = i > 1 ? std::to_string(i - 1) : "0";
        const std::string east = i < rooms ? std::to_string(i + 1) : "0";
        const auto wall = [&](double ax, double ay, double bx, double by, const std::string& portal) {
            walls += number(ax) + " " + number(ay) + " " + number(bx) + " " + number(by) + " " + portal + "\n";
        };
        for (int k = 0; k < south; ++k)
            wall(x0 + 2.0 * k / south, 0, x0 + 2.0 * (k + 1) / south, 0, "0");
        wall(x1, 0, x1, 2, east);
        for (int k = 0; k < north; ++k)
            wall(x1 - 2.0 * k / north, 2, x1 - 2.0 * (k + 1) / north, 2, "0");
        wall(x0, 2, x0, 0, west);
        const std::size_t count = static_cast<std::size_t>(south + north + 2);
        sectors += std::to_string(i) + " " + std::to_string(wall_start) + " " + std::to_string(count) + " " +
                   (i % 2 == 1 ? "0" : "0.25") + " 3\n";
        wall_start += count;
    }
    return "# forty rooms in a row\nstart 1 1 0\n" + sectors + walls;
}
