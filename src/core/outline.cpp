// Geometry of sector outlines: shape test, overlap sweep, label point.
#include "core/outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include <glm/geometric.hpp>

namespace {

using glm::dvec2;

constexpr double kRelativeTolerance = kOutlineTolerance;

// Scan lines per band between two corner heights when looking for a label point.
constexpr int kLabelScanSteps = 8;

double cross(dvec2 u, dvec2 v) { return u.x * v.y - u.y * v.x; }
double dot(dvec2 u, dvec2 v) { return u.x * v.x + u.y * v.y; }

// Twice the signed area of the triangle a, b, c: positive when it turns left.
double orient(dvec2 a, dvec2 b, dvec2 c) { return cross(b - a, c - a); }

// Whether p, known to lie on the line through a and b, lies on the segment a-b.
bool within(dvec2 a, dvec2 b, dvec2 p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool opposite_signs(double u, double v) { return (u > 0 && v < 0) || (u < 0 && v > 0); }

double distance_to_segment(dvec2 p, dvec2 a, dvec2 b)
{
    const dvec2 ab = b - a;
    const double len2 = dot(ab, ab);
    const double t = len2 > 0 ? std::clamp(dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const dvec2 q = a + ab * t - p;
    return std::sqrt(dot(q, q));
}

struct Corner {
    dvec2 p;
    std::size_t index;  // position in the caller's corner list
};

}  // namespace

namespace {

// segment_meeting with o1 and o2, the sides of c and d of the line a-b, given.
std::optional<dvec2> segment_meeting_given(dvec2 a, dvec2 b, dvec2 c, dvec2 d, double o1, double o2)
{
    // The sides of a and b of the line c-d are worked out only where they decide:
    // most pairs of a room's walls lie wholly on one side of each other.
    if (opposite_signs(o1, o2)) {
        const double o3 = orient(c, d, a), o4 = orient(c, d, b);
        if (opposite_signs(o3, o4))
            return a + (b - a) * (o3 / (o3 - o4));
    }
    if (o1 == 0 && within(a, b, c))
        return c;
    if (o2 == 0 && within(a, b, d))
        return d;
    if (within(c, d, a) && orient(c, d, a) == 0)
        return a;
    if (within(c, d, b) && orient(c, d, b) == 0)
        return b;
    return std::nullopt;
}

}  // namespace

//
// segment_meeting
// A point that the closed segments a-b and c-d have in common, if any.
//
std::optional<dvec2> segment_meeting(dvec2 a, dvec2 b, dvec2 c, dvec2 d)
{
    return segment_meeting_given(a, b, c, d, orient(a, b, c), orient(a, b, d));
}

//
// walls_in_runs
// Marks every wall of every loaded sector's run.
//
std::vector<bool> walls_in_runs(const MapTables& map)
{
    std::vector<bool> used(map.num_walls, false);
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        for (std::size_t j = 0; j < map.sectors[i].wall_count; ++j)
            used[map.sectors[i].wall_start + j] = true;
    return used;
}

//
// sector_corners
// The p1 points of the sector's walls, in run order.
//
std::vector<glm::dvec2> sector_corners(const MapTables& map, const Sector& sector)
{
    std::vector<dvec2> corners;
    corners.reserve(sector.wall_count);
    for (std::size_t j = 0; j < sector.wall_count; ++j)
        corners.push_back(dvec2(map.walls[sector.wall_start + j].p1));
    return corners;
}

//
// check_outline_shape
// The first fault of the closed polygon through the corners, or none.
//
OutlineShape check_outline_shape(const std::vector<glm::dvec2>& corners)
{
    // Drop zero-length edges: keep a corner only when the next one differs. The
    // kept corner is the last of a repeated run, so its own edge is the real one.
    std::vector<Corner> c;
    const std::size_t n = corners.size();
    for (std::size_t j = 0; j < n; ++j)
        if (corners[j] != corners[(j + 1) % n])
            c.push_back({corners[j], j});

    OutlineShape shape;
    const std::size_t m = c.size();
    if (m < 3) {
        shape.fault = OutlineFault::no_area;
        return shape;
    }
    const auto next = [&](std::size_t k) { return c[(k + 1) % m].p; };
    const auto edge = [&](std::size_t k) { return next(k) - c[k].p; };

    // An edge that runs straight back along the one before it, at corner k.
    for (std::size_t k = 0; k < m; ++k) {
        const dvec2 before = edge((k + m - 1) % m), after = edge(k);
        if (cross(before, after) == 0 && dot(before, after) < 0) {
            shape.fault = OutlineFault::doubles_back;
            shape.corner = c[k].index;
            shape.at = c[k].p;
            return shape;
        }
    }
    // Two edges that are not neighbours and meet. Neighbours share a corner and
    // meet nowhere else, since none runs back along the other. The side of each
    // corner of the line of edge i is worked out once: it is the end of one edge
    // and the start of the next.
    std::vector<double> side(m);
    for (std::size_t i = 0; i < m; ++i) {
        const dvec2 a = c[i].p, b = next(i);
        for (std::size_t k = i + 2; k <= m; ++k)
            side[k % m] = orient(a, b, c[k % m].p);
        for (std::size_t k = i + 2; k < m; ++k) {
            if (i == 0 && k == m - 1)
                continue;
            if (const auto at = segment_meeting_given(a, b, c[k].p, next(k), side[k], side[(k + 1) % m])) {
                shape.fault = OutlineFault::crosses;
                shape.corner = c[i].index;
                shape.other = c[k].index;
                shape.at = *at;
                return shape;
            }
        }
    }

    // Simple: convex when every turn goes the way the outline runs round.
    double area2 = 0;
    for (std::size_t k = 0; k < m; ++k)
        area2 += cross(c[k].p, next(k));
    if (area2 == 0) {
        shape.fault = OutlineFault::no_area;
        return shape;
    }
    // A corner may lie on the wrong side of the line through its neighbours by a
    // hair: what rounding the corners to floats can do to a straight run.
    double extent = 1;
    for (const Corner& k : c)
        extent = std::max({extent, std::abs(k.p.x), std::abs(k.p.y)});
    const double slack = kConvexTolerance * extent;
    for (std::size_t k = 0; k < m; ++k) {
        const double turn = cross(edge((k + m - 1) % m), edge(k));
        const double chord = glm::length(next(k) - c[(k + m - 1) % m].p);
        const bool hair = chord > 0 && std::abs(turn) <= slack * chord;
        if (!hair && ((turn > 0 && area2 < 0) || (turn < 0 && area2 > 0))) {
            shape.fault = OutlineFault::not_convex;
            shape.corner = c[k].index;
            shape.at = c[k].p;
            return shape;
        }
    }
    return shape;
}

//
// overlapping_sectors
// Sweep the plane in vertical slabs cut at every wall end and wall crossing.
//
// Inside a slab no two walls cross, so the walls that span it cut it into cells, and
// each cell lies wholly inside or outside each sector. Walking up the middle line of
// the slab and flipping each sector's bit at each of its walls gives the sectors of
// every cell (even-odd); a cell of real height in two sectors is a shared area.
//
std::vector<std::pair<int, int>> overlapping_sectors(const MapTables& map)
{
    // Which sectors' runs hold each wall, in slot order (a wall is held by a run or
    // two in a sensible map).
    std::vector<std::vector<int>> owners(map.num_walls);
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j)
            owners[s.wall_start + j].push_back(static_cast<int>(i));
    }

    struct Segment {
        dvec2 a, b;  // a.x <= b.x, so that the same wall either way gives the same numbers
        const std::vector<int>* owners;
    };
    std::vector<Segment> segments;
    double scale = 1;
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        if (owners[k].empty())
            continue;
        dvec2 a(map.walls[k].p1), b(map.walls[k].p2);
        if (b.x < a.x || (b.x == a.x && b.y < a.y))
            std::swap(a, b);
        segments.push_back({a, b, &owners[k]});
        scale = std::max({scale, std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)});
    }
    const double tolerance = scale * kRelativeTolerance;

    std::vector<double> cuts;
    for (const Segment& s : segments) {
        cuts.push_back(s.a.x);
        cuts.push_back(s.b.x);
    }
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (std::size_t k = i + 1; k < segments.size(); ++k)
            if (const auto at = segment_meeting(segments[i].a, segments[i].b, segments[k].a,
                                                segments[k].b))
                cuts.push_back(at->x);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::set<std::pair<int, int>> shared;
    std::vector<std::pair<double, const std::vector<int>*>> crossings;
    std::vector<int> inside;  // the sectors of the cell above the crossing, in slot order
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        if (cuts[c + 1] - cuts[c] <= tolerance)
            continue;
        const double x = (cuts[c] + cuts[c + 1]) / 2;
        crossings.clear();
        for (const Segment& s : segments)
            if (s.a.x < x && x < s.b.x)
                crossings.push_back(
                    {s.a.y + (s.b.y - s.a.y) * ((x - s.a.x) / (s.b.x - s.a.x)), s.owners});
        std::sort(crossings.begin(), crossings.end());
        inside.clear();
        for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
            for (const int owner : *crossings[k].second) {
                const auto at = std::lower_bound(inside.begin(), inside.end(), owner);
                if (at != inside.end() && *at == owner)
                    inside.erase(at);
                else
                    inside.insert(at, owner);
            }
            if (crossings[k + 1].first - crossings[k].first <= tolerance)
                continue;
            for (std::size_t i = 0; i < inside.size(); ++i)
                for (std::size_t j = i + 1; j < inside.size(); ++j)
                    shared.insert({inside[i], inside[j]});
        }
    }
    return std::vector<std::pair<int, int>>(shared.begin(), shared.end());
}

//
// label_point
// Scan horizontal lines between the corner heights; of the middles of the inside
// stretches, take the one farthest from every edge.
//
glm::dvec2 label_point(const std::vector<glm::dvec2>& corners)
{
    const std::size_t n = corners.size();
    if (n == 0)
        return dvec2(0.0);
    dvec2 mean(0.0);
    for (const dvec2& p : corners)
        mean += p;
    mean /= static_cast<double>(n);

    std::vector<double> heights;
    for (const dvec2& p : corners)
        heights.push_back(p.y);
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());

    dvec2 best = mean;
    double best_clearance = -1;
    std::vector<double> xs;
    for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
        for (int step = 1; step < kLabelScanSteps; ++step) {
            const double y = heights[h] + (heights[h + 1] - heights[h]) * step / kLabelScanSteps;
            xs.clear();
            // y lies strictly between corner heights, so no corner is on the line.
            for (std::size_t k = 0; k < n; ++k) {
                const dvec2 a = corners[k], b = corners[(k + 1) % n];
                if ((a.y < y) != (b.y < y))
                    xs.push_back(a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y)));
            }
            std::sort(xs.begin(), xs.end());
            for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
                const dvec2 p((xs[k] + xs[k + 1]) / 2, y);
                double clearance = INFINITY;
                for (std::size_t e = 0; e < n; ++e)
                    clearance = std::min(clearance, distance_to_segment(p, corners[e], corners[(e + 1) % n]));
                // Of points equally clear, the one nearest the middle of the corners.
                const double slack = kRelativeTolerance * (1 + clearance);
                const bool clearer = clearance > best_clearance + slack;
                const bool as_clear = clearance >= best_clearance - slack;
                const dvec2 to_mean = p - mean, best_to_mean = best - mean;
                if (clearer || (as_clear && dot(to_mean, to_mean) < dot(best_to_mean, best_to_mean))) {
                    best_clearance = std::max(best_clearance, clearance);
                    best = p;
                }
            }
        }
    }
    return best;
}
