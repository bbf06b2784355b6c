// Sectors that share an area or walls, through the index and a sort.
#include "core/sector_pairs.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/common.hpp>

#include "core/outline.h"

namespace {

using glm::dvec2;

struct Segment {
    dvec2 a, b;         // a.x <= b.x, so that the same wall either way gives the same numbers
    std::size_t wall;   // the wall it is
};

Segment segment_of(const Wall& w, std::size_t k)
{
    dvec2 a(w.p1), b(w.p2);
    if (b.x < a.x || (b.x == a.x && b.y < a.y))
        std::swap(a, b);
    return {a, b, k};
}

// Coordinates closer than this are the same, as the whole-plane sweep judges them:
// kOutlineTolerance of the largest coordinate of a wall in some sector's run.
double sweep_tolerance(const MapTables& map)
{
    double scale = 1;
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Segment g = segment_of(map.walls[s.wall_start + j], 0);
            scale = std::max({scale, std::abs(g.a.x), std::abs(g.a.y), std::abs(g.b.x), std::abs(g.b.y)});
        }
    }
    return scale * kOutlineTolerance;
}

//
// sweep
// Cut the plane in vertical slabs at every end and crossing of the segments; in
// each slab wider than tolerance, walk up its middle line and call cell(k) for
// the stretch above the k-th segment it crosses (in order of height) and below the
// next, when that stretch is taller than tolerance. slab() is called at the foot
// of each middle line, crossed(g) for the segment g at each crossing, before the
// cell above it.
//
template <typename Slab, typename Crossed, typename Cell>
void sweep(const std::vector<Segment>& segments, double tolerance, Slab slab, Crossed crossed, Cell cell)
{
    std::vector<double> cuts;
    for (const Segment& s : segments) {
        cuts.push_back(s.a.x);
        cuts.push_back(s.b.x);
    }
    for (std::size_t i = 0; i < segments.size(); ++i)
        for (std::size_t k = i + 1; k < segments.size(); ++k)
            if (const auto at = segment_meeting(segments[i].a, segments[i].b, segments[k].a, segments[k].b))
                cuts.push_back(at->x);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    std::vector<std::pair<double, std::size_t>> crossings;
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        if (cuts[c + 1] - cuts[c] <= tolerance)
            continue;
        const double x = (cuts[c] + cuts[c + 1]) / 2;
        crossings.clear();
        for (std::size_t g = 0; g < segments.size(); ++g) {
            const Segment& s = segments[g];
            if (s.a.x < x && x < s.b.x)
                crossings.push_back({s.a.y + (s.b.y - s.a.y) * ((x - s.a.x) / (s.b.x - s.a.x)), g});
        }
        std::sort(crossings.begin(), crossings.end());
        slab();
        for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
            crossed(crossings[k].second);
            if (crossings[k + 1].first - crossings[k].first > tolerance) {
                cell();
            }
        }
    }
}

//
// pair_shares_area
// The sweep of two sectors' walls alone: a stretch inside both is a shared area.
//
bool pair_shares_area(const MapTables& map, std::size_t i, std::size_t j, double tolerance)
{
    const Sector& a = map.sectors[i];
    const Sector& b = map.sectors[j];
    std::vector<Segment> segments;
    std::vector<unsigned> owners;  // bit 0: in a's run, bit 1: in b's run
    for (std::size_t n = 0; n < a.wall_count; ++n) {
        const std::size_t k = a.wall_start + n;
        segments.push_back(segment_of(map.walls[k], k));
        owners.push_back(k >= b.wall_start && k < b.wall_start + b.wall_count ? 3u : 1u);
    }
    for (std::size_t n = 0; n < b.wall_count; ++n) {
        const std::size_t k = b.wall_start + n;
        if (k >= a.wall_start && k < a.wall_start + a.wall_count)
            continue;  // one segment for a wall both runs hold
        segments.push_back(segment_of(map.walls[k], k));
        owners.push_back(2u);
    }
    unsigned inside = 0;
    bool shared = false;
    sweep(
        segments, tolerance, [&] { inside = 0; }, [&](std::size_t g) { inside ^= owners[g]; },
        [&] {
            if (inside == 3u)
                shared = true;
        });
    return shared;
}

//
// plane_shares_area
// The sweep of every wall of every run at once, for levels with a sector whose
// region reaches past its box.
//
std::vector<std::pair<int, int>> plane_shares_area(const MapTables& map, double tolerance)
{
    std::vector<std::vector<std::size_t>> owners(map.num_walls);
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j)
            owners[s.wall_start + j].push_back(i);
    }
    std::vector<Segment> segments;
    for (std::size_t k = 0; k < map.num_walls; ++k)
        if (!owners[k].empty())
            segments.push_back(segment_of(map.walls[k], k));
    std::set<std::size_t> inside;
    std::set<std::pair<int, int>> shared;
    sweep(
        segments, tolerance, [&] { inside.clear(); },
        [&](std::size_t g) {
            for (const std::size_t i : owners[segments[g].wall])
                if (!inside.erase(i))
                    inside.insert(i);
        },
        [&] {
            for (auto p = inside.begin(); p != inside.end(); ++p)
                for (auto q = std::next(p); q != inside.end(); ++q)
                    shared.insert({static_cast<int>(*p), static_cast<int>(*q)});
        });
    return {shared.begin(), shared.end()};
}

// Whether some sector has walls whose region the index cannot bound.
bool any_open_outline(const MapTables& map)
{
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        if (!outline_closed(map, s))
            return true;
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = map.walls[s.wall_start + j];
            if (!std::isfinite(w.p1.x) || !std::isfinite(w.p1.y) || !std::isfinite(w.p2.x) ||
                !std::isfinite(w.p2.y))
                return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::pair<int, int>> sectors_sharing_area(const MapTables& map, const MapIndex& index)
{
    const double tolerance = sweep_tolerance(map);
    if (any_open_outline(map))
        return plane_shares_area(map, tolerance);
    // A shared area lies in both sectors' boxes, and is wider and taller than
    // tolerance: boxes that only touch (neighbours) need no sweep.
    std::vector<glm::dvec2> lo(map.num_sectors), hi(map.num_sectors);
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Segment g = segment_of(map.walls[s.wall_start + j], 0);
            const glm::dvec2 a(g.a.x, std::min(g.a.y, g.b.y)), b(g.b.x, std::max(g.a.y, g.b.y));
            lo[i] = j == 0 ? a : glm::min(lo[i], a);
            hi[i] = j == 0 ? b : glm::max(hi[i], b);
        }
    }
    std::vector<std::pair<int, int>> pairs;
    for (const auto& [i, j] : index.sector_pairs_that_may_meet())
        if (std::min(hi[i].x, hi[j].x) - std::max(lo[i].x, lo[j].x) > tolerance &&
            std::min(hi[i].y, hi[j].y) - std::max(lo[i].y, lo[j].y) > tolerance && pair_shares_area(map, i, j, tolerance))
            pairs.push_back({static_cast<int>(i), static_cast<int>(j)});
    return pairs;
}

//
// shared_runs
// Runs in order of their start; each meets those still open when it starts.
//
std::vector<SharedRun> shared_runs(const MapTables& map)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        if (map.sectors[i].wall_count != 0)
            order.push_back(i);
    const auto start = [&](std::size_t i) { return map.sectors[i].wall_start; };
    const auto end = [&](std::size_t i) { return map.sectors[i].wall_start + map.sectors[i].wall_count; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return start(a) < start(b); });

    std::vector<SharedRun> shared;
    std::vector<std::size_t> open;
    for (const std::size_t j : order) {
        open.erase(std::remove_if(open.begin(), open.end(), [&](std::size_t i) { return end(i) <= start(j); }),
                   open.end());
        for (const std::size_t i : open) {
            const std::size_t first = start(j);
            const std::size_t last = std::min(end(i), end(j)) - 1;
            shared.push_back({std::max(i, j), std::min(i, j), first, last});
        }
        open.push_back(j);
    }
    std::sort(shared.begin(), shared.end(), [](const SharedRun& a, const SharedRun& b) {
        return a.sector != b.sector ? a.sector < b.sector : a.other < b.other;
    });
    return shared;
}
