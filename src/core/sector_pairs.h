// Pairs of sectors that the checks report, found without comparing every pair.
//
// sectors_sharing_area gives the sectors whose regions share an area, as the
// checks' sweep of the whole plane (overlapping_sectors, outline.h) judges it, but
// sweeps only the pairs that a level's index says may meet; shared_runs gives the
// sectors whose wall runs hold the same walls, from the runs sorted by their start.
// Both take time about linear in the level (times log) when few sectors meet, and
// more only as the number of pairs they report grows.
//
// Reads the tables it is given (map.h), which must be those the index was built
// from, with every wall run within the walls; changes nothing. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/map.h"
#include "core/map_index.h"

// Every pair of sector slots (lower slot first, in increasing order) whose regions
// share an area of the ground plane: the points enclosed by their walls, as
// segments from p1 to p2, by the even-odd rule. Sharing a wall or a corner is not
// sharing an area. When every outline is closed and finite, each pair of sectors
// whose boxes meet is swept on its own; otherwise the whole plane is swept at once.
std::vector<std::pair<int, int>> sectors_sharing_area(const MapTables& map, const MapIndex& index);

// Two sectors whose runs hold the same walls: walls first to last of sector's run
// are also in the run of other, an earlier slot.
struct SharedRun {
    std::size_t sector;
    std::size_t other;
    std::size_t first;
    std::size_t last;
};

// Every shared run, by sector and then by other, in increasing order; sectors of
// no walls share none.
std::vector<SharedRun> shared_runs(const MapTables& map);
