// Sector lookup: the first sector, in slot order, whose walls hold the point.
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
        if (sector_holds(map, map.sectors[i], x, z))
            return static_cast<int>(i);
    }
    return -1;
}
