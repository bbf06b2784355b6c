// Rooms in a grid with doorways between neighbours.
#include "gridlevel/grid_level.h"

#include <cmath>
#include <cstdio>

namespace {

// Floors along a row and a column climb this many steps, then come down again.
constexpr int kStairSteps = 4;

// Indexed by sector number modulo the count, so the order here decides which room gets which
// floor: room 1 gets wood, and stone first appears at room 8.
const char* const kFloorTextures[] = {"stone", "wood", "tiles", "metal", "grass", "dirt", "slate", "plaster"};
constexpr std::size_t kFloorTextureCount = sizeof kFloorTextures / sizeof kFloorTextures[0];

// Height of the floor of room (c, r): a stair up kStairSteps steps and down again.
float floor_of(std::size_t c, std::size_t r)
{
    const int phase = static_cast<int>((c + r) % (2 * kStairSteps));
    // Mirrors the second half of the 8-phase cycle: c + r = 6 gives phase 6, then step 8 - 6 = 2
    // and a floor at 0.5. Neighbours differ by 1 in c + r, so their floors differ by exactly one
    // step.
    const int step = phase <= kStairSteps ? phase : 2 * kStairSteps - phase;
    return kGridStep * static_cast<float>(step);
}

// One side of a room from a to b: solid, or solid, doorway into neighbour, solid.
void add_side(std::vector<Wall>& walls, glm::vec2 a, glm::vec2 b, int neighbour)
{
    // Sector 0 is the reserved slot, so 0 can stand for "no neighbour" and the side stays one
    // wall.
    if (neighbour == 0) {
        walls.push_back({a, b, 0});
        return;
    }
    // A unit vector only because each side passed in is exactly kGridRoomSize long. With edge = (4
    // - 1) / 2 = 1.5, the doorway runs from 1.5 to 2.5 along the side.
    const glm::vec2 along = (b - a) / kGridRoomSize;
    const float edge = (kGridRoomSize - kGridDoorWidth) / 2;
    const glm::vec2 d1 = a + along * edge, d2 = a + along * (edge + kGridDoorWidth);
    walls.push_back({a, d1, 0});
    walls.push_back({d1, d2, neighbour});
    walls.push_back({d2, b, 0});
}

}  // namespace

GridLevel make_grid_level(std::size_t rooms)
{
    GridLevel level;
    if (rooms == 0)
        rooms = 1;
    // Rounding up may leave the last row short: 5 rooms give 3 columns and (5 + 2) / 3 = 2 rows,
    // the second holding 2 rooms.
    std::size_t columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(rooms))));
    level.columns = columns;
    level.rows = (rooms + columns - 1) / columns;
    // Keeps a sector's index equal to its id, with room n stored at n + 1.
    level.sectors.push_back(Sector{0, 0, 0, 0, 0});
    // Checks only the upper end of the room count. Callers must rule out column and row overruns
    // themselves: c + 1 == columns would name the first room of the next row.
    const auto slot = [&](std::size_t c, std::size_t r) -> int {
        const std::size_t n = r * columns + c;
        return n < rooms ? static_cast<int>(n + 1) : 0;
    };
    for (std::size_t n = 0; n < rooms; ++n) {
        const std::size_t c = n % columns, r = n / columns;
        const float x0 = kGridRoomSize * static_cast<float>(c), y0 = kGridRoomSize * static_cast<float>(r);
        const float x1 = x0 + kGridRoomSize, y1 = y0 + kGridRoomSize;
        // A sector owns one contiguous run of walls, so its four sides must be added together. The
        // run's length varies, as a side adds one wall or three.
        const std::size_t first = level.walls.size();
        // North (map -y), east, south, west, running round as the two-room example does.
        add_side(level.walls, {x0, y0}, {x1, y0}, r > 0 ? slot(c, r - 1) : 0);
        add_side(level.walls, {x1, y0}, {x1, y1}, c + 1 < columns ? slot(c + 1, r) : 0);
        // Needs no guard, since a room below the last one falls past the count and yields 0.
        add_side(level.walls, {x1, y1}, {x0, y1}, slot(c, r + 1));
        add_side(level.walls, {x0, y1}, {x0, y0}, c > 0 ? slot(c - 1, r) : 0);
        const float floor = floor_of(c, r);
        level.sectors.push_back(
            Sector{static_cast<int>(n + 1), floor, floor + kGridRoomHeight, first, level.walls.size() - first});
    }
    level.start = MapStart{glm::vec2(kGridRoomSize / 2, kGridRoomSize / 2), 0.0f};
    return level;
}

std::string grid_level_text(const GridLevel& level, bool surfaces)
{
    std::string text;
    char line[160];
    std::snprintf(line, sizeof line, "# %zu rooms in a grid of %zu columns, made by gridlevel\n",
                  level.sectors.size() - 1, level.columns);
    text += line;
    if (surfaces)
        text += "textures ../sources/textures\n";
    std::snprintf(line, sizeof line, "start %g %g %g\n", static_cast<double>(level.start.point.x),
                  static_cast<double>(level.start.point.y), static_cast<double>(level.start.yaw));
    text += line;
    text += "[SECTOR]\n";
    for (std::size_t i = 1; i < level.sectors.size(); ++i) {
        const Sector& s = level.sectors[i];
        // Cycles through 0.5 to 1.0: sector 7 gives 7 % 6 = 1, so 0.6.
        const double light = 0.5 + 0.1 * static_cast<double>(i % 6);
        std::snprintf(line, sizeof line, "%d %zu %zu %g %g", s.id, s.wall_start, s.wall_count,
                      static_cast<double>(s.floor_height), static_cast<double>(s.ceil_height));
        // Appended before the same buffer is reused for the line's ending.
        text += line;
        if (surfaces)
            std::snprintf(line, sizeof line, " floor=%s light=%g\n", kFloorTextures[i % kFloorTextureCount], light);
        else
            std::snprintf(line, sizeof line, "\n");
        text += line;
    }
    text += "[WALL]\n";
    for (const Wall& w : level.walls) {
        std::snprintf(line, sizeof line, "%g %g %g %g %d%s\n", static_cast<double>(w.p1.x),
                      static_cast<double>(w.p1.y), static_cast<double>(w.p2.x), static_cast<double>(w.p2.y),
                      w.portal, surfaces && w.portal != 0 ? " lower=trim" : "");
        text += line;
    }
    return text;
}
