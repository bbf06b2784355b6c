// Which sectors a player can reach from the start.
#include "core/reachability.h"

#include <algorithm>
#include <string>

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

Way measureWay(const MapTables& map, std::size_t wall, std::size_t from, std::size_t into)
{
    const float feet = map.sectors[from].floor_height;
    Way way{wall, from, into, measureOpening(map, wall, from, into, feet, feet + kEyeHeight), false, 0};
    // The body meets every wall of every run: a solid one on the opening stops it.
    const Wall& w = map.walls[wall];
    for (std::size_t i = 1; i < map.num_sectors && !way.closed; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& other = map.walls[s.wall_start + j];
            const bool same = (other.p1 == w.p1 && other.p2 == w.p2) || (other.p1 == w.p2 && other.p2 == w.p1);
            if (other.portal == 0 && same) {
                way.closed = true;
                way.solid = s.wall_start + j;
                break;
            }
        }
    }
    return way;
}

// The ways from sector from into sector into: the openings of from's run into it
// first, then those of into's run back into from.
std::vector<Way> waysBetween(const MapTables& map, std::size_t from, std::size_t into)
{
    std::vector<Way> ways;
    const auto add = [&](std::size_t owner, std::size_t other) {
        const Sector& s = map.sectors[owner];
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const std::size_t k = s.wall_start + j;
            if (map.walls[k].portal == static_cast<int>(other))
                ways.push_back(measureWay(map, k, from, into));
        }
    };
    if (from == into)
        return ways;
    add(from, into);
    add(into, from);
    return ways;
}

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

//
// reachable_sectors
// Spread from the start's sector through every opening that passes, until no
// more sectors are reached.
//
std::vector<bool> reachable_sectors(const MapTables& map)
{
    std::vector<bool> reached(std::max(map.num_sectors, MAX_SECTORS), false);
    const int start = get_sector_at(map, map.start.point.x, map.start.point.y);
    if (start == -1)
        return reached;
    reached[static_cast<std::size_t>(start)] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t from = 1; from < map.num_sectors; ++from) {
            if (!reached[from])
                continue;
            for (std::size_t into = 1; into < map.num_sectors; ++into) {
                if (reached[into])
                    continue;
                const std::vector<Way> ways = waysBetween(map, from, into);
                if (std::any_of(ways.begin(), ways.end(), passes)) {
                    reached[into] = true;
                    grew = true;
                }
            }
        }
    }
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
std::vector<MapDiagnostic> check_player(const MapTables& map, const MapSourceLines& lines)
{
    std::vector<MapDiagnostic> diagnostics;
    if (get_sector_at(map, map.start.point.x, map.start.point.y) == -1)
        return diagnostics;
    const std::vector<bool> reached = reachable_sectors(map);
    for (std::size_t into = 1; into < map.num_sectors; ++into) {
        if (reached[into])
            continue;
        bool found = false;
        Way nearest{};
        for (std::size_t from = 1; from < map.num_sectors; ++from) {
            if (!reached[from])
                continue;
            for (const Way& way : waysBetween(map, from, into)) {
                if (!found || shortfall(way) < shortfall(nearest)) {
                    nearest = way;
                    found = true;
                }
            }
        }
        const std::string why = found ? "the way in through wall " + std::to_string(nearest.wall) + " from sector " +
                                            std::to_string(nearest.from) + " " + blocks(nearest)
                                      : std::string("no opening leads in from a reachable sector");
        diagnostics.push_back({lines.sector_line[into], Severity::warning,
                               "sector " + std::to_string(into) + ": cannot be reached from the start: " + why});
    }
    return diagnostics;
}
