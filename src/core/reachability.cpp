// Which sectors a player can reach from the start.
#include "core/reachability.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/body.h"
#include "core/player.h"
#include "core/sector_lookup.h"

namespace {

// A way from one sector into another through one opening, as a player standing on
// the floor of from would meet it.
struct Way {
    std::size_t wall;
    std::size_t from;
    std::size_t into;
    OpeningMeasure measure;
    bool closed;         // a solid wall of some sector's run lies on the same segment
    std::size_t solid;   // that wall, when closed
};

// World units a closed way misses passing by: more than any opening's shortfall.
constexpr float kClosedShortfall = 1e30f;

// A segment's two end points, the same whichever way it runs: the lower point
// first, and -0 read as 0, so that equal points (as == sees them) give equal keys.
struct SegmentKey {
    float x1, y1, x2, y2;
    bool operator==(const SegmentKey& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

struct SegmentKeyHash {
    std::size_t operator()(const SegmentKey& k) const
    {
        std::size_t h = 0;
        for (const float v : {k.x1, k.y1, k.x2, k.y2}) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = h * 0x9E3779B97F4A7C15ull + bits;
        }
        return h;
    }
};

// Bits of the filter of openings' segments for each opening: about one solid wall
// in this many that is on no opening passes the filter.
constexpr std::size_t kFilterBitsPerOpening = 16;

// The filter's bit of a hash, of 2^log_bits: the high bits of the hash spread
// again, since round numbers leave the low ones alike.
std::size_t filter_bit(std::size_t hash, unsigned log_bits)
{
    return static_cast<std::size_t>((std::uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> (64 - log_bits));
}

// The key of a wall, or none for one with a NaN end (which equals no wall).
bool segment_key(const Wall& w, SegmentKey& key)
{
    glm::vec2 a = w.p1 + glm::vec2(0.0f), b = w.p2 + glm::vec2(0.0f);  // + 0 makes -0 into 0
    if (std::isnan(a.x) || std::isnan(a.y) || std::isnan(b.x) || std::isnan(b.y))
        return false;
    if (b.x < a.x || (b.x == a.x && b.y < a.y))
        std::swap(a, b);
    key = {a.x, a.y, b.x, b.y};
    return true;
}

// What the reach of a level needs, found once: every solid wall of a run by its
// segment, and each sector's neighbours, those joined to it by an opening of
// either one's run.
class Openings {
public:
    explicit Openings(const MapTables& map) : map_(map), neighbours_(map.num_sectors)
    {
        // Only a solid wall on the segment of an opening is ever asked for. A filter
        // of the openings' segments, a bit a hash, keeps the others out of the table:
        // a wall whose bit is clear is on no opening. Those let through besides are
        // never asked for, and the table stays far smaller than a large level's
        // solid walls.
        std::size_t openings = 0;
        for (std::size_t i = 1; i < map.num_sectors; ++i)
            for (std::size_t j = 0; j < map.sectors[i].wall_count; ++j)
                openings += map.walls[map.sectors[i].wall_start + j].portal != 0 ? 1 : 0;
        unsigned log_bits = 6;
        while ((std::size_t{1} << log_bits) < kFilterBitsPerOpening * openings)
            ++log_bits;
        const std::size_t bits = std::size_t{1} << log_bits;
        std::vector<std::uint64_t> filter(bits / 64, 0);
        const SegmentKeyHash hash;
        for (std::size_t i = 1; i < map.num_sectors; ++i) {
            const Sector& s = map.sectors[i];
            for (std::size_t j = 0; j < s.wall_count; ++j) {
                SegmentKey key;
                if (map.walls[s.wall_start + j].portal != 0 && segment_key(map.walls[s.wall_start + j], key)) {
                    const std::size_t bit = filter_bit(hash(key), log_bits);
                    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
                }
            }
        }
        for (std::size_t i = 1; i < map.num_sectors; ++i) {
            const Sector& s = map.sectors[i];
            for (std::size_t j = 0; j < s.wall_count; ++j) {
                const std::size_t k = s.wall_start + j;
                const Wall& w = map.walls[k];
                SegmentKey key;
                if (w.portal != 0 || !segment_key(w, key))
                    continue;
                const std::size_t bit = filter_bit(hash(key), log_bits);
                if ((filter[bit / 64] >> (bit % 64) & 1) != 0)
                    solids_.emplace(key, k);  // the first in slot and run order stays
            }
        }
        for (std::size_t i = 1; i < map.num_sectors; ++i) {
            const Sector& s = map.sectors[i];
            for (std::size_t j = 0; j < s.wall_count; ++j) {
                const Wall& w = map.walls[s.wall_start + j];
                const std::size_t into = static_cast<std::size_t>(w.portal);
                if (w.portal > 0 && into < map.num_sectors && into != i) {
                    neighbours_[i].push_back(into);
                    neighbours_[into].push_back(i);
                }
            }
        }
        for (std::vector<std::size_t>& n : neighbours_) {
            std::sort(n.begin(), n.end());
            n.erase(std::unique(n.begin(), n.end()), n.end());
        }
    }

    // The slots joined to slot by an opening, in increasing order.
    const std::vector<std::size_t>& neighbours(std::size_t slot) const { return neighbours_[slot]; }

    // The way through wall, of owner's run, of a body standing in from, going into into.
    Way measureWay(std::size_t wall, std::size_t owner, std::size_t from, std::size_t into) const
    {
        const float feet = map_.sectors[from].floor_height;
        Way way{wall, from, into, measureOpening(map_, wall, owner, from, into, feet, feet + kEyeHeight), false, 0};
        // The body meets every wall of every run: a solid one on the opening stops it.
        SegmentKey key;
        if (segment_key(map_.walls[wall], key)) {
            if (const auto solid = solids_.find(key); solid != solids_.end()) {
                way.closed = true;
                way.solid = solid->second;
            }
        }
        return way;
    }

    // The ways from sector from into sector into: the openings of from's run into it
    // first, then those of into's run back into from.
    std::vector<Way> waysBetween(std::size_t from, std::size_t into) const
    {
        std::vector<Way> ways;
        const auto add = [&](std::size_t owner, std::size_t other) {
            const Sector& s = map_.sectors[owner];
            for (std::size_t j = 0; j < s.wall_count; ++j) {
                const std::size_t k = s.wall_start + j;
                if (map_.walls[k].portal == static_cast<int>(other))
                    ways.push_back(measureWay(k, owner, from, into));
            }
        };
        if (from == into)
            return ways;
        add(from, into);
        add(into, from);
        return ways;
    }

private:
    const MapTables& map_;
    std::unordered_map<SegmentKey, std::size_t, SegmentKeyHash> solids_;
    std::vector<std::vector<std::size_t>> neighbours_;
};

bool passes(const Way& way) { return !way.closed && blockReason(way.measure, kJumpHeight) == BlockReason::none; }

// World units by which way misses passing, summed over what blocks it.
float shortfall(const Way& way)
{
    const OpeningMeasure& m = way.measure;
    if (way.closed)
        return kClosedShortfall;
    return std::max(0.0f, m.step - kJumpHeight) + std::max(0.0f, kHeadroom - m.clearance) +
           std::max(0.0f, kBodyWidth - m.width);
}

// All that blocks way: "is a step of 2.25 (a jump clears 1.6) and is 0.4 wide (need 0.5)".
std::string blocks(const Way& way)
{
    const OpeningMeasure& m = way.measure;
    if (way.closed)
        return "is closed by solid wall " + std::to_string(way.solid);
    std::vector<std::string> parts;
    if (m.step > kJumpHeight + kOpeningTolerance)
        parts.push_back("is a step of " + openingNumber(m.step) + " (a jump clears " + openingNumber(kJumpHeight) +
                        ")");
    if (m.clearance < kHeadroom - kOpeningTolerance) {
        if (m.clearance < 0.0f)
            parts.push_back("has its ceiling " + openingNumber(-m.clearance) + " below the eye (need " +
                            openingNumber(kHeadroom) + " above)");
        else
            parts.push_back("has its ceiling " + openingNumber(m.clearance) + " above the eye (need " +
                            openingNumber(kHeadroom) + ")");
    }
    if (m.width < kBodyWidth - kOpeningTolerance)
        parts.push_back("is " + openingNumber(m.width) + " wide (need " + openingNumber(kBodyWidth) + ")");
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : " and ") + parts[i];
    return text;
}

}  // namespace

namespace {

//
// spread
// From the start's sector through every opening that passes, neighbour by
// neighbour, until no more sectors are reached.
//
std::vector<bool> spread(const MapTables& map, const MapIndex& index, const Openings& openings)
{
    std::vector<bool> reached(map.num_sectors, false);
    const int start = index.sector_at(map, map.start.point.x, map.start.point.y);
    if (start == -1)
        return reached;
    std::vector<std::size_t> frontier{static_cast<std::size_t>(start)};
    reached[static_cast<std::size_t>(start)] = true;
    while (!frontier.empty()) {
        const std::size_t from = frontier.back();
        frontier.pop_back();
        for (const std::size_t into : openings.neighbours(from)) {
            if (reached[into])
                continue;
            const std::vector<Way> ways = openings.waysBetween(from, into);
            if (std::any_of(ways.begin(), ways.end(), passes)) {
                reached[into] = true;
                frontier.push_back(into);
            }
        }
    }
    return reached;
}

}  // namespace

std::vector<bool> reachable_sectors(const MapTables& map, const MapIndex& index)
{
    return spread(map, index, Openings(map));
}

std::vector<bool> reachable_sectors(const MapTables& map)
{
    std::optional<MapIndex> own;  // for tables that carry no index
    std::vector<bool> reached = reachable_sectors(map, map.index ? *map.index : own.emplace(map));
    reached.resize(std::max(map.num_sectors, MAX_SECTORS), false);
    return reached;
}

std::vector<std::size_t> unreachable_sectors(const MapTables& map)
{
    const std::vector<bool> reached = reachable_sectors(map);
    std::vector<std::size_t> slots;
    if (std::none_of(reached.begin(), reached.end(), [](bool r) { return r; }))
        return slots;  // the start is in no sector
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        if (!reached[i])
            slots.push_back(i);
    return slots;
}

//
// check_player
// The sectors a player cannot reach, each with the way in that comes nearest.
//
std::vector<MapDiagnostic> check_player(const MapTables& map, const MapIndex& index, const std::size_t* sector_lines)
{
    std::vector<MapDiagnostic> diagnostics;
    if (index.sector_at(map, map.start.point.x, map.start.point.y) == -1)
        return diagnostics;
    const Openings openings(map);
    const std::vector<bool> reached = spread(map, index, openings);
    for (std::size_t into = 1; into < map.num_sectors; ++into) {
        if (reached[into])
            continue;
        bool found = false;
        Way nearest{};
        // Only a neighbour has a way in; they come in slot order.
        for (const std::size_t from : openings.neighbours(into)) {
            if (!reached[from])
                continue;
            for (const Way& way : openings.waysBetween(from, into)) {
                if (!found || shortfall(way) < shortfall(nearest)) {
                    nearest = way;
                    found = true;
                }
            }
        }
        const std::string why = found ? "the way in through wall " + std::to_string(nearest.wall) + " from sector " +
                                            std::to_string(nearest.from) + " " + blocks(nearest)
                                      : std::string("no opening leads in from a reachable sector");
        diagnostics.push_back({sector_lines[into], Severity::warning,
                               "sector " + std::to_string(into) + ": cannot be reached from the start: " + why});
    }
    return diagnostics;
}

std::vector<MapDiagnostic> check_player(const MapTables& map, const MapSourceLines& lines)
{
    std::optional<MapIndex> own;
    return check_player(map, map.index ? *map.index : own.emplace(map), lines.sector_line.data());
}
