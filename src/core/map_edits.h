// What the edits of the edit model (map_document.h) take and give back, for every
// caller of an edit: the steps of a height, the floor or ceiling, an edit's result,
// and the helpers that find where an edit applies (a wall's split point, a wall's
// sector). The edits themselves are MapDocument's, in map_edits.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_grid.h"

// Steps of a floor or ceiling, world units: the small one and the large one.
constexpr float kHeightStep = 0.125f;
constexpr float kHeightBigStep = 1.0f;

// The floor or the ceiling of a sector.
enum class Flat { floor, ceiling };

// What an edit (or an undo, a redo) did.
struct EditResult {
    bool made = false;                  // false: the document is as it was
    std::string reason;                 // why not, when not made ("sector 9 does not exist ...")
    std::vector<MapDiagnostic> report;  // when made: the checker's diagnostics of the new map
    // When made: what else it did, for the status line ("the oldest 3 steps of undo
    // were dropped to keep the history within 256 MiB"); empty when nothing.
    std::string note{};
};

// The point at which a wall is split for a click at near: the point of the grid
// (size grid) nearest the click's foot on the wall when that grid point lies on the
// wall, else the foot itself (an end of the wall, for a click beyond it, which
// split_wall refuses).
glm::vec2 split_point(const Wall& wall, glm::vec2 near, float grid);

// The slot of the first sector whose run holds wall k of map, or 0 when none does.
std::size_t sector_of_wall(const MapTables& map, std::size_t k);
