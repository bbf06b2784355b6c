// Where the editor's "start at the eye" (Home) puts the start: the eye's place and
// direction, written as an author would write them rather than as the walk left
// them (0.51760155 1.336566).
//
// Window-free; reads the tables it is given through the sector lookup.
#pragma once

#include <glm/vec2.hpp>

#include "core/map.h"

// Decimals a start is written with when it is not on the grid.
constexpr int kStartDecimals = 3;

// The start for an eye at map point eye looking along yaw (degrees), with the
// editor's grid step grid (map units, > 0). The point is the grid point nearest
// the eye when that point lies in the sector the eye stands in (outside every
// sector: in none either), so the start stays in the room it was set in; off the
// grid, the eye's point to kStartDecimals decimals. The yaw is kept to
// kStartDecimals decimals. A zero is never written -0. A coordinate that is not
// finite stays as it is (the document refuses it).
MapStart start_at_eye(const MapTables& map, glm::vec2 eye, float yaw, float grid);
