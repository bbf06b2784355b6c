// Picking in the 3-D view and in the plan, and the plan's view.
#include "core/map_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "core/map_index.h"
#include "core/sector_lookup.h"

namespace {

// Finds what a ray in the 3-D view or a point of the plan touches, and maps plan coordinates to
// window pixels and back. The ray pick tests the walls, steps and fans that the mesh builder makes
// and keeps the smallest ray parameter; view_pick_outline later rebuilds the corners of that face
// from state, so both must run on the same map. The plan pick tries start, wall ends, walls and
// sector in that order. Infinity stands for a miss, so a miss never compares as nearer.
constexpr float kNoHit = std::numeric_limits<float>::infinity();
constexpr float kLeastScale = 1e-3f;  // pixels per map unit: the farthest a plan zooms out
constexpr float kMostScale = 1e5f;    // and the nearest it zooms in

// Where the ray meets the plane y = height inside the triangle a b c of the
// ground plane; kNoHit when it does not, or when the triangle has no area (its
// corners on one line: the mesh draws nothing there, and three equal corners
// would otherwise hold every point of the plane).
float hit_flat(glm::vec3 eye, glm::vec3 dir, float height, glm::vec2 a, glm::vec2 b, glm::vec2 c)
{
    if (dir.y == 0.0f)
        return kNoHit;
    const float t = (height - eye.y) / dir.y;
    if (!(t > 0.0f))
        return kNoHit;
    const glm::vec2 p(eye.x + t * dir.x, eye.z + t * dir.z);
    const auto side = [](glm::vec2 u, glm::vec2 v, glm::vec2 q) {
        return (v.x - u.x) * (q.y - u.y) - (v.y - u.y) * (q.x - u.x);
    };
    const float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    const bool has_negative = d1 < 0.0f || d2 < 0.0f || d3 < 0.0f;
    const bool has_positive = d1 > 0.0f || d2 > 0.0f || d3 > 0.0f;
    return (has_negative && has_positive) || (!has_negative && !has_positive) ? kNoHit : t;
}

// Where the ray meets the vertical face over the segment a to b between heights
// bottom and top; kNoHit when it does not.
float hit_face(glm::vec3 eye, glm::vec3 dir, glm::vec2 a, glm::vec2 b, float bottom, float top)
{
    const glm::vec2 o(eye.x, eye.z), d(dir.x, dir.z), e = b - a;
    // Solves o + t*d = a + s*e by cross products. Zero means the ray runs parallel to the wall or
    // straight up or down, or the wall has no length. With o (0,0), d (0,2), a (-1,4), b (1,4) it
    // is -4, giving t = 2 and s = 0.5, the middle of the wall.
    const float denominator = d.x * e.y - d.y * e.x;
    if (denominator == 0.0f)
        return kNoHit;
    const glm::vec2 r = a - o;
    const float t = (r.x * e.y - r.y * e.x) / denominator;
    const float s = (r.x * d.y - r.y * d.x) / denominator;
    if (!(t > 0.0f) || s < 0.0f || s > 1.0f)
        return kNoHit;
    const float y = eye.y + t * dir.y;
    return y >= bottom && y <= top ? t : kNoHit;
}

// Projects p onto the segment and clamps to its ends; a zero-length segment is measured from a.
// For p (7,4), a (0,0), b (4,0), s is 28/16, clamped to 1, and the distance is 5.
float distance_to_segment(glm::vec2 p, glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 e = b - a;
    const float length2 = glm::dot(e, e);
    const float s = length2 > 0.0f ? std::clamp(glm::dot(p - a, e) / length2, 0.0f, 1.0f) : 0.0f;
    return glm::distance(p, a + e * s);
}

}  // namespace

//
// pick_in_view
// The nearest face along the ray, of the faces the mesh builder makes.
//
std::vector<glm::vec3> view_pick_outline(const MapTables& map, const ViewPick& pick)
{
    std::vector<glm::vec3> corners;
    if (pick.kind == ViewPickKind::none || pick.sector >= map.num_sectors)
        return corners;
    const Sector& s = map.sectors[pick.sector];
    if (pick.kind == ViewPickKind::wall) {
        const Wall& w = map.walls[pick.wall];
        float bottom = s.floor_height, top = s.ceil_height;
        if (w.portal) {
            const Sector& n = map.sectors[w.portal];
            if (pick.point.y <= n.floor_height)
                top = n.floor_height;
            else
                bottom = n.ceil_height;
        }
        corners = {{w.p1.x, bottom, w.p1.y}, {w.p2.x, bottom, w.p2.y}, {w.p2.x, top, w.p2.y}, {w.p1.x, top, w.p1.y}};
    } else {
        const float y = pick.kind == ViewPickKind::floor ? s.floor_height : s.ceil_height;
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const glm::vec2 p = map.walls[s.wall_start + j].p1;
            corners.emplace_back(p.x, y, p.y);
        }
    }
    return corners;
}

namespace {

// The faces of sector i (those the mesh builder makes of its run and outline) that
// the ray meets nearer than the best so far, in the order of the scan.
void pick_sector(const MapTables& map, std::size_t i, glm::vec3 eye, glm::vec3 direction, float& nearest,
                 ViewPick& best)
{
    const auto take = [&](float t, ViewPickKind kind, std::size_t sector, std::size_t wall) {
        if (t < nearest) {
            nearest = t;
            best = ViewPick{kind, sector, wall, 0.0f, glm::vec3(0.0f)};
        }
    };
    const Sector& s = map.sectors[i];
    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const std::size_t k = s.wall_start + j;
        const Wall& w = map.walls[k];
        if (w.portal == 0) {
            take(hit_face(eye, direction, w.p1, w.p2, s.floor_height, s.ceil_height), ViewPickKind::wall, i, k);
            continue;
        }
        const Sector& n = map.sectors[w.portal];
        if (n.floor_height > s.floor_height)
            take(hit_face(eye, direction, w.p1, w.p2, s.floor_height, n.floor_height), ViewPickKind::wall, i, k);
        if (n.ceil_height < s.ceil_height)
            take(hit_face(eye, direction, w.p1, w.p2, n.ceil_height, s.ceil_height), ViewPickKind::wall, i, k);
    }
    if (s.wall_count < 3)
        return;
    const Wall* run = &map.walls[s.wall_start];
    for (std::size_t j = 1; j + 1 < s.wall_count; ++j) {
        take(hit_flat(eye, direction, s.floor_height, run[0].p1, run[j].p1, run[j + 1].p1), ViewPickKind::floor, i, 0);
        take(hit_flat(eye, direction, s.ceil_height, run[0].p1, run[j].p1, run[j + 1].p1), ViewPickKind::ceiling, i,
             0);
    }
}

// The ray's parameters t >= 0 at which its ground-plane trace is inside box
// (t0 <= t <= t1); false when it never is.
bool ray_in_box(glm::vec2 o, glm::vec2 d, const MapBox& box, float& t0, float& t1)
{
    t0 = 0.0f;
    t1 = kNoHit;
    for (int axis = 0; axis < 2; ++axis) {
        if (d[axis] == 0.0f) {
            if (!(o[axis] >= box.lo[axis] && o[axis] <= box.hi[axis]))
                return false;
            continue;
        }
        float a = (box.lo[axis] - o[axis]) / d[axis], b = (box.hi[axis] - o[axis]) / d[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

// World units a box about the ray's trace is widened by, for the rounding of the
// hits' arithmetic at coordinates as large as c.
float trace_pad(float c) { return 1e-3f + 1e-5f * c; }

//
// sectors_along_ray
// The sectors whose faces the ray may meet at or before the nearest hit: the
// index's sectors near its trace, taken a cell's length of the trace at a time
// and tried as found, until the nearest hit lies within what was taken. Into out,
// in slot order.
//
void sectors_along_ray(const MapTables& map, const MapIndex& index, glm::vec3 eye, glm::vec3 direction,
                       std::vector<std::size_t>& out)
{
    const glm::vec2 o(eye.x, eye.z), d(direction.x, direction.z);
    const MapBox& all = index.bounds();
    const float far = std::max({std::fabs(o.x), std::fabs(o.y), std::fabs(all.lo.x), std::fabs(all.lo.y),
                                std::fabs(all.hi.x), std::fabs(all.hi.y)});
    const float pad = trace_pad(far);
    std::vector<std::size_t> found;
    std::vector<bool> seen(map.num_sectors, false);
    float nearest = kNoHit;
    ViewPick best;
    const auto gather = [&](const MapBox& box) {
        index.sectors_in_box(box, found);
        for (const std::size_t i : found) {
            if (seen[i])
                continue;
            seen[i] = true;
            out.push_back(i);
            pick_sector(map, i, eye, direction, nearest, best);
        }
    };
    out.clear();
    const float length = glm::length(d);
    const MapBox widened{all.lo - glm::vec2(pad), all.hi + glm::vec2(pad)};
    float t = 0.0f, t_end = 0.0f;
    if (!(length > 0.0f) || !std::isfinite(length)) {
        // Straight up or down: every hit is over the eye's point.
        gather(MapBox{o - glm::vec2(pad), o + glm::vec2(pad)});
    } else if (ray_in_box(o, d, widened, t, t_end)) {
        const glm::vec2 cell = index.cell_size();
        const float stride = std::max(std::min(cell.x, cell.y), pad) / length;  // in t, a cell's length of trace
        for (;;) {
            float t1 = std::min(t + stride, t_end);
            if (!(t1 > t))
                t1 = t_end;  // a stride lost in t's rounding: the rest at once
            const glm::vec2 a = o + d * t, b = o + d * t1;
            gather(MapBox{glm::min(a, b) - glm::vec2(pad), glm::max(a, b) + glm::vec2(pad)});
            if (nearest <= t1 || t1 >= t_end)
                break;
            t = t1;
        }
    }
    // Those kept apart come with every box; a ray that misses the grid takes them here.
    for (const std::size_t i : index.sectors_apart())
        if (!seen[i]) {
            seen[i] = true;
            out.push_back(i);
        }
    std::sort(out.begin(), out.end());
}

}  // namespace

ViewPick pick_in_view(const MapTables& map, glm::vec3 eye, glm::vec3 direction)
{
    ViewPick best;
    float nearest = kNoHit;
    const bool finite = std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z) &&
                        std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
    if (map.index && finite) {
        // The sectors the ray may meet first, tried again in slot order so that a
        // tie goes as the scan has it.
        std::vector<std::size_t> sectors;
        sectors_along_ray(map, *map.index, eye, direction, sectors);
        for (const std::size_t i : sectors)
            pick_sector(map, i, eye, direction, nearest, best);
    } else {
        for (std::size_t i = 1; i < map.num_sectors; ++i)
            pick_sector(map, i, eye, direction, nearest, best);
    }
    if (best.kind != ViewPickKind::none) {
        best.point = eye + direction * nearest;
        best.distance = nearest * glm::length(direction);
    }
    return best;
}

//
// pick_in_plan
// The start, a corner, a wall or a sector at a point of the plan.
//
PlanPick pick_in_plan(const MapTables& map, glm::vec2 at, float reach)
{
    PlanPick pick;
    if (glm::distance(at, map.start.point) <= reach) {
        pick.kind = PlanPickKind::start;
        pick.corner = map.start.point;
        return pick;
    }
    const int under = get_sector_at(map, at.x, at.y);
    // Through the index, only the walls and runs near the point, in the scan's order.
    const bool near_only = map.index && std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(reach);
    std::vector<std::size_t> walls, sectors;
    if (near_only) {
        const float pad = std::max(reach, 0.0f) * 1.001f + trace_pad(std::max(std::fabs(at.x), std::fabs(at.y)));
        const MapBox box{at - glm::vec2(pad), at + glm::vec2(pad)};
        map.index->walls_in_box(box, walls);
        map.index->sectors_in_box(box, sectors);
    }
    float nearest = reach;
    const std::size_t wall_count = near_only ? walls.size() : map.num_walls;
    for (std::size_t n = 0; n < wall_count; ++n) {
        const std::size_t k = near_only ? walls[n] : n;
        for (glm::vec2 end : {map.walls[k].p1, map.walls[k].p2}) {
            const float d = glm::distance(at, end);
            if (d <= nearest) {
                nearest = d;
                pick.kind = PlanPickKind::corner;
                pick.corner = end;
            }
        }
    }
    if (pick.kind == PlanPickKind::corner)
        return pick;

    nearest = reach;
    const std::size_t sector_count = near_only ? sectors.size() : (map.num_sectors > 0 ? map.num_sectors - 1 : 0);
    for (std::size_t n = 0; n < sector_count; ++n) {
        const std::size_t i = near_only ? sectors[n] : n + 1;
        const Sector& s = map.sectors[i];
        for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k) {
            const float d = distance_to_segment(at, map.walls[k].p1, map.walls[k].p2);
            if (d <= nearest) {
                nearest = d;
                pick.kind = PlanPickKind::wall;
                pick.wall = k;
                pick.sector = i;
            }
        }
    }
    // Of the two sides of an opening, the one of the sector under the point.
    if (pick.kind == PlanPickKind::wall && under > 0 && pick.sector != static_cast<std::size_t>(under)) {
        const Wall& w = map.walls[pick.wall];
        const Sector& s = map.sectors[under];
        for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k) {
            const Wall& o = map.walls[k];
            if (o.p1 == w.p2 && o.p2 == w.p1) {
                pick.wall = k;
                pick.sector = static_cast<std::size_t>(under);
                break;
            }
        }
    }
    if (pick.kind == PlanPickKind::wall)
        return pick;
    if (under > 0) {
        pick.kind = PlanPickKind::sector;
        pick.sector = static_cast<std::size_t>(under);
    }
    return pick;
}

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
