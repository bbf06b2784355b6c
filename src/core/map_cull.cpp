// The walk of the openings from the eye's sector, narrowing the screen as it goes.
#include "core/map_cull.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace {

// A part of the screen in normalised device coordinates, x and y from -1 to 1.
struct ScreenRect {
    float x0 = 1, y0 = 1, x1 = -1, y1 = -1;  // empty

    bool empty() const { return x0 > x1 || y0 > y1; }
    bool holds(const ScreenRect& r) const { return x0 <= r.x0 && y0 <= r.y0 && r.x1 <= x1 && r.y1 <= y1; }
};

const ScreenRect kWholeScreen{-1, -1, 1, 1};

// Device units an opening's projection is widened by, so that rounding never cuts
// off the edge of what is seen through it: far under a pixel at any window size.
constexpr float kScreenSlack = 1e-4f;

ScreenRect meet(const ScreenRect& a, const ScreenRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

ScreenRect join(const ScreenRect& a, const ScreenRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

//
// project_opening
// The screen box of the wall's rectangle between bottom and top: its corners in
// clip space, the polygon cut by the near plane (z + w >= 0), then divided by w.
//
ScreenRect project_opening(const glm::mat4& viewProjection, const Wall& w, float bottom, float top)
{
    const glm::vec4 corners[4] = {
        viewProjection * glm::vec4(w.p1.x, bottom, w.p1.y, 1.0f),
        viewProjection * glm::vec4(w.p2.x, bottom, w.p2.y, 1.0f),
        viewProjection * glm::vec4(w.p2.x, top, w.p2.y, 1.0f),
        viewProjection * glm::vec4(w.p1.x, top, w.p1.y, 1.0f),
    };
    ScreenRect r;
    const auto add = [&](const glm::vec4& c) {
        // On or in front of the near plane w is at least the near distance.
        if (!(c.w > 0.0f))
            return;
        const float x = c.x / c.w, y = c.y / c.w;
        r = join(r, ScreenRect{x, y, x, y});
    };
    for (int k = 0; k < 4; ++k) {
        const glm::vec4& a = corners[k];
        const glm::vec4& b = corners[(k + 1) % 4];
        const float da = a.z + a.w, db = b.z + b.w;
        if (da >= 0.0f)
            add(a);
        if ((da >= 0.0f) != (db >= 0.0f))
            add(a + (b - a) * (da / (da - db)));
    }
    if (r.empty())
        return r;
    return {r.x0 - kScreenSlack, r.y0 - kScreenSlack, r.x1 + kScreenSlack, r.y1 + kScreenSlack};
}

// Whether any point of the box (map x, z, heights y) can be in view: false only
// when all eight corners lie outside one plane of the view's frustum.
bool box_in_view(const glm::mat4& viewProjection, const MapBox& box, float low, float high)
{
    glm::vec4 c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = viewProjection * glm::vec4((k & 1) ? box.hi.x : box.lo.x, (k & 2) ? high : low,
                                          (k & 4) ? box.hi.y : box.lo.y, 1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-1.0f, 1.0f}) {
            bool all_out = true;
            for (int k = 0; k < 8 && all_out; ++k)
                all_out = side * c[k][axis] > c[k].w;
            if (all_out)
                return false;
        }
    }
    return true;
}

// Twice the signed area of a sector's corners: its sign says on which side of its
// walls it lies (positive: to the left of each wall, looking from p1 to p2).
double twice_area(const MapTables& map, const Sector& s)
{
    double area = 0;
    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const Wall& w = map.walls[s.wall_start + j];
        area += static_cast<double>(w.p1.x) * w.p2.y - static_cast<double>(w.p2.x) * w.p1.y;
    }
    return area;
}

double distance_to_wall(const Wall& w, glm::vec2 p)
{
    const glm::dvec2 a(w.p1), b(w.p2), q(p);
    const glm::dvec2 ab = b - a;
    const double len2 = glm::dot(ab, ab);
    const double t = len2 > 0 ? std::clamp(glm::dot(q - a, ab) / len2, 0.0, 1.0) : 0.0;
    return glm::length(a + ab * t - q);
}

std::vector<std::size_t> in_frustum(const MapTables& map, const glm::mat4& viewProjection)
{
    std::vector<std::size_t> slots;
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        if (s.wall_count == 0)
            continue;
        MapBox box = wall_box(map.walls[s.wall_start]);
        for (std::size_t j = 1; j < s.wall_count; ++j) {
            const MapBox w = wall_box(map.walls[s.wall_start + j]);
            box.lo = glm::min(box.lo, w.lo);
            box.hi = glm::max(box.hi, w.hi);
        }
        if (box_in_view(viewProjection, box, std::min(s.floor_height, s.ceil_height),
                        std::max(s.floor_height, s.ceil_height)))
            slots.push_back(i);
    }
    return slots;
}

}  // namespace

//
// visible_sectors
// Each sector keeps the union of the screen through which it has been reached; a
// sector is walked again only when that grows, so the walk ends.
//
std::vector<std::size_t> visible_sectors(const MapTables& map, const MapIndex& index, const glm::vec3& eye,
                                         const glm::mat4& viewProjection)
{
    const int here = index.sector_at(map, eye.x, eye.z);
    if (here < 0)
        return in_frustum(map, viewProjection);

    std::vector<ScreenRect> seen(map.num_sectors);
    std::vector<std::size_t> pending;
    const auto reach = [&](std::size_t slot, const ScreenRect& through) {
        if (seen[slot].holds(through) && !seen[slot].empty())
            return;
        seen[slot] = join(seen[slot], through);
        pending.push_back(slot);
    };
    reach(static_cast<std::size_t>(here), kWholeScreen);

    // Near a wall the near plane may reach past it: every sector whose run holds a
    // wall that close starts with the whole screen.
    const glm::vec2 at(eye.x, eye.z);
    std::vector<std::size_t> near;
    index.walls_in_box(MapBox{at - glm::vec2(kCullNearWall), at + glm::vec2(kCullNearWall)}, near);
    near.erase(std::remove_if(near.begin(), near.end(),
                              [&](std::size_t k) { return !(distance_to_wall(map.walls[k], at) <= kCullNearWall); }),
               near.end());
    if (!near.empty()) {
        for (std::size_t i = 1; i < map.num_sectors; ++i) {
            const Sector& s = map.sectors[i];
            const auto first = std::lower_bound(near.begin(), near.end(), s.wall_start);
            if (first != near.end() && *first < s.wall_start + s.wall_count)
                reach(i, kWholeScreen);
        }
    }

    while (!pending.empty()) {
        const std::size_t slot = pending.back();
        pending.pop_back();
        const Sector& s = map.sectors[slot];
        const ScreenRect through = seen[slot];
        const double side = twice_area(map, s);
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = map.walls[s.wall_start + j];
            if (w.portal <= 0 || static_cast<std::size_t>(w.portal) >= map.num_sectors ||
                static_cast<std::size_t>(w.portal) == slot)
                continue;
            // Seen from behind its line (the side away from this sector), the
            // opening leads nowhere the eye looks through this sector.
            const double facing = (static_cast<double>(w.p2.x) - w.p1.x) * (static_cast<double>(eye.z) - w.p1.y) -
                                  (static_cast<double>(w.p2.y) - w.p1.y) * (static_cast<double>(eye.x) - w.p1.x);
            if ((side > 0 && facing < 0) || (side < 0 && facing > 0))
                continue;
            const Sector& n = map.sectors[w.portal];
            const float bottom = std::max(s.floor_height, n.floor_height);
            const float top = std::min(s.ceil_height, n.ceil_height);
            if (!(top > bottom))
                continue;  // shut by its heights
            const ScreenRect beyond = meet(through, project_opening(viewProjection, w, bottom, top));
            if (!beyond.empty())
                reach(static_cast<std::size_t>(w.portal), beyond);
        }
    }

    std::vector<std::size_t> slots;
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        if (!seen[i].empty())
            slots.push_back(i);
    return slots;
}

//
// with_wall_twins
// Each sector's walls, and the runs of the sectors the index files near each one.
//
std::vector<std::size_t> with_wall_twins(const MapTables& map, const MapIndex& index,
                                         const std::vector<std::size_t>& sectors)
{
    std::vector<bool> drawn(map.num_sectors, false);
    for (const std::size_t i : sectors)
        if (i < map.num_sectors)
            drawn[i] = true;
    std::vector<std::size_t> nearby;
    for (const std::size_t i : sectors) {
        if (i >= map.num_sectors)
            continue;
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = map.walls[s.wall_start + j];
            index.sectors_in_box(wall_box(w), nearby);
            for (const std::size_t o : nearby) {
                if (drawn[o])
                    continue;
                const Sector& other = map.sectors[o];
                for (std::size_t m = 0; m < other.wall_count; ++m) {
                    const Wall& v = map.walls[other.wall_start + m];
                    if ((v.p1 == w.p1 && v.p2 == w.p2) || (v.p1 == w.p2 && v.p2 == w.p1)) {
                        drawn[o] = true;
                        break;
                    }
                }
            }
        }
    }
    std::vector<std::size_t> slots;
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        if (drawn[i])
            slots.push_back(i);
    return slots;
}
