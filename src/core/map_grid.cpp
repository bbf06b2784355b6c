// The grids of the plan.
#include "core/map_grid.h"

#include <cmath>

//
// snap_to_grid
// The grid point nearest p.
//
glm::vec2 snap_to_grid(glm::vec2 p, float grid)
{
    // Adding zero turns a -0 (a point just below zero) into 0.
    return glm::vec2(std::round(p.x / grid) * grid + 0.0f, std::round(p.y / grid) * grid + 0.0f);
}
