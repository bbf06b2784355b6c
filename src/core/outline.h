// Geometry of sector outlines, for the level tools.
//
// The corners of a sector (the p1 points of its walls, the points its floor and
// ceiling fans are built from), the shape test of that corner polygon (area,
// doubling back, crossing itself, convexity), the sweep that finds sectors whose
// regions share an area, and a point well inside an outline for a label.
//
// Everything works in double on the tables' float coordinates and reads the tables
// it is given without changing them. It relies on what the loader guarantees for
// an accepted file (wall runs within num_walls) and copes with any
// outline such a file can hold: no walls, zero-length walls, collinear corners.
// Plain C++ and GLM; no GL.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map.h"

// For each loaded wall, whether some sector's run holds it: the walls the viewer
// draws and the lookup sees.
std::vector<bool> walls_in_runs(const MapTables& map);

// The corners of a sector of map: the p1 point of each wall of its run, in run order.
std::vector<glm::dvec2> sector_corners(const MapTables& map, const Sector& sector);

// What is wrong with a corner polygon, judged as the closed polygon through its
// corners in order. Zero-length edges (a corner repeated) are skipped; corners on a
// straight line are fine, and so is a corner that turns the wrong way by less than
// kConvexTolerance.
enum class OutlineFault {
    none,          // simple and convex
    no_area,       // fewer than 3 distinct corners
    doubles_back,  // an edge runs straight back along the one before it
    crosses,       // two edges that are not neighbours meet
    not_convex,    // simple, but turns the other way at a corner
};

struct OutlineShape {
    OutlineFault fault = OutlineFault::none;
    std::size_t corner = 0;   // doubles_back, not_convex: the corner; crosses: the first edge's corner
    std::size_t other = 0;    // crosses: the corner that starts the second edge
    glm::dvec2 at{0.0, 0.0};  // where: the corner, or the point where the two edges meet
};

// How far a corner may lie on the wrong side of the line through the corners
// before and after it and still count as convex, relative to the outline's largest
// coordinate (or 1, if that is less): some eight steps of a float's precision, so
// that a straight run of corners rounded to floats passes, and a real dent of a
// hundredth of a unit in a level a thousand units across does not.
constexpr double kConvexTolerance = 1e-6;

// The first fault of the polygon through corners (edge k runs from corner k to the
// next corner). Corner indices are positions in corners.
OutlineShape check_outline_shape(const std::vector<glm::dvec2>& corners);

// Every pair of sector slots (lower slot first, in increasing order) whose regions
// share an area of the ground plane. A sector's region is what the sector lookup
// sees: the points enclosed by its walls, as segments from p1 to p2, by the
// even-odd rule. Sharing a wall or a corner is not sharing an area.
std::vector<std::pair<int, int>> overlapping_sectors(const MapTables& map);

// Relative size below which two coordinates are taken as the same: far below the
// resolution of the float coordinates of a map, far above double rounding.
constexpr double kOutlineTolerance = 1e-9;

// A point that the closed segments a-b and c-d have in common, if any.
std::optional<glm::dvec2> segment_meeting(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c, glm::dvec2 d);

// A point inside the polygon through corners (even-odd rule), as far from its edges
// as a scan finds: for a label. Of points equally clear, the one nearest the mean
// of the corners; for an outline with no area, that is a point on the outline.
glm::dvec2 label_point(const std::vector<glm::dvec2>& corners);
