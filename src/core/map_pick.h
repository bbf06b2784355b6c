// Picking for an editor: what the eye points at in the 3-D view (a floor, a
// ceiling or a wall face, as the mesh builder draws them), what lies under a point
// of the plan (the start, a corner, a wall or a sector), and the plan's view of
// the map (zoom about a point, pan, fit).
//
// Reads the tables it is given (map.h) as an accepted load leaves them, and
// changes nothing. Plain C++ and GLM; no GL, no window.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "core/map.h"

enum class ViewPickKind { none, floor, ceiling, wall };

// The surface nearest the eye along a ray.
struct ViewPick {
    ViewPickKind kind = ViewPickKind::none;
    std::size_t sector = 0;  // the floor's or ceiling's sector, or the one whose run holds the wall
    std::size_t wall = 0;    // the wall, for a wall face
    float distance = 0.0f;   // world units along the ray's (unit) direction
    glm::vec3 point{0.0f};   // where the ray meets it, world coordinates
};

// The first face of map a ray from eye along direction (world coordinates, need not be
// of unit length) meets: a floor or ceiling fan, a solid wall from floor to
// ceiling, or the step faces of an opening that look into its sector. Faces are
// hit from either side, as the viewer draws them.
ViewPick pick_in_view(const MapTables& map, glm::vec3 eye, glm::vec3 direction);

// The corners of the face a pick names, in order round it (world coordinates):
// a wall from its floor to its ceiling, or for an opening the step the point is
// on; a floor's or ceiling's outline. None for no pick.
std::vector<glm::vec3> view_pick_outline(const MapTables& map, const ViewPick& pick);

enum class PlanPickKind { none, start, corner, wall, sector };

// What lies under a point of the plan.
struct PlanPick {
    PlanPickKind kind = PlanPickKind::none;
    glm::vec2 corner{0.0f};  // the corner (a wall end), map coordinates
    std::size_t wall = 0;    // the wall
    std::size_t sector = 0;  // the sector under the point, or the wall's
};

// What is at map point at, within reach map units: the start point first, then
// the nearest wall end, then the nearest wall held by a run (of the two sides of
// an opening, the one whose sector holds the point), then the sector the lookup
// finds there.
PlanPick pick_in_plan(const MapTables& map, glm::vec2 at, float reach);

// The plan's view: which map point is at the middle of the plan's area (the part
// of the window the plan is fitted to, beside what covers the rest) and how many
// pixels a map unit takes. North (map -y) is up: window y grows with map y.
struct PlanView {
    glm::vec2 center{0.0f};      // map coordinates at the middle of the area
    float scale = 40.0f;         // pixels per map unit
    glm::vec2 origin{0.0f};      // the area's top-left corner in the window, pixels
    glm::vec2 window{1.0f};      // the area's size, pixels

    glm::vec2 to_window(glm::vec2 map) const;
    glm::vec2 to_map(glm::vec2 pixel) const;
    // Zoom by factor, keeping the map point under pixel where it is.
    void zoom_about(glm::vec2 pixel, float factor);
    // Move the view with a drag of delta pixels: the map follows the cursor.
    void pan(glm::vec2 delta);
    // Show every wall of map, and its start, within the area with a margin of
    // margin pixels on each side; a map without walls is centred on its start at
    // the scale it has.
    void fit(const MapTables& map, float margin);
};
