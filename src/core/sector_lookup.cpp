// Sector lookup: the even-odd crossing test over each sector's walls.
#include "core/sector_lookup.h"

#include "core/map.h"
#include "core/map_index.h"

//
// get_sector_at
// First sector in slot order whose outline holds (x, z); -1 when none does.
//
int get_sector_at(float x, float z) { return get_sector_at(tables_of(state), x, z); }

int get_sector_at(const MapTables& map, float x, float z)
{
    if (map.index)
        return map.index->sector_at(map, x, z);
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        bool inside = false;
        // Every wall of the sector is visited before it is decided.
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = map.walls[s.wall_start + j];
            const float x1 = w.p1.x, y1 = w.p1.y;
            const float x2 = w.p2.x, y2 = w.p2.y;
            // Only walls whose ends lie on different sides of the line through z
            // count, so y2 - y1 is never zero below. Comparisons with NaN are false.
            if ((y1 > z) != (y2 > z)) {
                const float xc = (x2 - x1) * (z - y1) / (y2 - y1) + x1;
                if (xc > x)
                    inside = !inside;
            }
        }
        if (inside)
            return static_cast<int>(i);
    }
    return -1;
}
