// The sector lookup: which sector holds a point of the ground plane.
//
// Even-odd rule over each sector's own walls, taken as segments from p1 to p2.
// Reads the tables it is given (state for the designed form) and changes nothing.
#pragma once

struct MapTables;

// The slot of the first sector of map, in slot order, whose outline contains the
// world point (x, z), or -1 when none does (also for a NaN coordinate). Through
// map.index when the tables carry one, else a scan of every sector.
int get_sector_at(const MapTables& map, float x, float z);
// The same over state, for the viewer started without arguments.
int get_sector_at(float x, float z);
