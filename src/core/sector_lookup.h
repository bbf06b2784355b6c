// The sector lookup: which sector holds a point of the ground plane.
//
// Even-odd rule over each sector's own walls, taken as segments from p1 to p2.
// Reads state (map.h), or a given store, and changes nothing.
#pragma once

struct MapState;

// The slot of the first sector, in slot order, whose outline contains the world
// point (x, z), or -1 when none does (also for a NaN coordinate).
int get_sector_at(float x, float z);
// The same over the given store instead of state.
int get_sector_at(const MapState& map, float x, float z);
