// The grids of the plan: the sizes a moved corner or a drawn outline snaps to,
// and the snapping. Plain C++ and GLM.
#pragma once

#include <glm/vec2.hpp>

// The grids a moved corner snaps to, map units, coarsest first.
constexpr float kGridSizes[] = {1.0f, 0.5f, 0.25f, 0.125f};

// The nearest point of the grid of size grid (map units, > 0) to p.
glm::vec2 snap_to_grid(glm::vec2 p, float grid);
