// The plan's view: map points to window pixels and back.
#include "core/plan_view.h"

#include <algorithm>

#include <glm/common.hpp>

namespace {

constexpr float kLeastScale = 1e-3f;  // pixels per map unit: the farthest a plan zooms out
constexpr float kMostScale = 1e5f;    // and the nearest it zooms in

}  // namespace

glm::vec2 PlanView::to_window(glm::vec2 map) const { return (map - center) * scale + origin + window * 0.5f; }

glm::vec2 PlanView::to_map(glm::vec2 pixel) const { return (pixel - origin - window * 0.5f) / scale + center; }

void PlanView::zoom_about(glm::vec2 pixel, float factor)
{
    const glm::vec2 held = to_map(pixel);
    scale = std::clamp(scale * factor, kLeastScale, kMostScale);
    center = held - (pixel - origin - window * 0.5f) / scale;
}

void PlanView::pan(glm::vec2 delta) { center -= delta / scale; }

void PlanView::fit(const MapTables& map, float margin)
{
    if (map.num_walls == 0) {
        center = map.start.point;
        return;
    }
    glm::vec2 lo = map.start.point, hi = lo;
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        for (glm::vec2 p : {map.walls[k].p1, map.walls[k].p2}) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    center = (lo + hi) * 0.5f;
    const glm::vec2 room = glm::max(window - 2.0f * margin, glm::vec2(1.0f));
    const glm::vec2 extent = glm::max(hi - lo, glm::vec2(1e-3f));
    scale = std::clamp(std::min(room.x / extent.x, room.y / extent.y), kLeastScale, kMostScale);
}
