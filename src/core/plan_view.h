// The plan's view of a map: where a map point is drawn in the plan's window and
// back, zoom about a point, pan, and fitting the level in. For both editors' plans.
//
// Reads the tables it is given (map.h) and changes nothing else. Plain C++ and GLM.
#pragma once

#include <glm/vec2.hpp>

#include "core/map.h"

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
