// The reachability fuzzer: arbitrary bytes as a map file, and on a map that loads,
// which sectors a player reaches from the start (sectormap check --player).
//
// The answers stay within the slots (one a slot of the store, none for slot 0 or a
// slot past the map's sectors) and agree with one another: the sectors reached,
// those not reached, and the warnings of check_player, one on the line of each
// sector not reached, in slot order, over the store and over the map's tables. By
// the rules of the body (body.h) worked out here on their own, an opening from a
// sector reached that a player passes leads to a sector reached, and every sector
// reached but the start's has a way in from one reached that does not fail. The
// start's sector, as the lookup finds it, is reached, and nothing is when the start
// is in no sector. Every other sector reached has an opening to a sector reached,
// and a warning that names a way in names an opening between that sector and one
// reached; one that names none has no opening from a sector reached. Last, a map
// with one of its openings made solid reaches no sector the map did not.
#include "core/map.h"
#include "core/map_checks.h"
#include "core/body.h"
#include "core/map_index.h"
#include "core/player.h"
#include "core/reachability.h"
#include "core/sector_lookup.h"
#include "fuzz_require.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Openings made solid, at most, one map each: spread evenly over the map's walls.
constexpr std::size_t kSolidTried = 8;

// Whether some wall joins sectors a and b: one in a's run leading into b, or one
// in b's run leading into a.
bool joined(const MapState& map, std::size_t a, std::size_t b)
{
    const auto leads = [&](std::size_t from, std::size_t into) {
        const Sector& s = map.sectors[from];
        for (std::size_t j = 0; j < s.wall_count; ++j)
            if (static_cast<std::size_t>(map.walls[s.wall_start + j].portal) == into)
                return true;
        return false;
    };
    return leads(a, b) || leads(b, a);
}

// How an opening through wall k from sector from into sector into meets a player
// standing on from's floor, by the rules alone: passes, fails, or too near a limit
// to say (within the limits' tolerance, widened for the rounding of large numbers).
enum class Verdict { passes, fails, near };

Verdict judge(const MapState& map, std::size_t k, std::size_t from, std::size_t into)
{
    const Sector& a = map.sectors[from];
    const Sector& b = map.sectors[into];
    const Wall& w = map.walls[k];
    const double big = std::max({std::fabs(double(a.floor_height)), std::fabs(double(a.ceil_height)),
                                 std::fabs(double(b.floor_height)), std::fabs(double(b.ceil_height)),
                                 std::fabs(double(w.p1.x)), std::fabs(double(w.p1.y)), std::fabs(double(w.p2.x)),
                                 std::fabs(double(w.p2.y)), 1.0});
    const double slack = 2.0 * kOpeningTolerance + 1e-5 * big;
    const double step = double(b.floor_height) - a.floor_height;
    const double eye = std::max(double(a.floor_height), double(b.floor_height)) + kEyeHeight;
    const double clearance = std::min(double(a.ceil_height), double(b.ceil_height)) - eye;
    const double width = std::hypot(double(w.p2.x) - w.p1.x, double(w.p2.y) - w.p1.y);
    const double margins[] = {kJumpHeight - step, clearance - kHeadroom, width - kBodyWidth};
    bool near = false;
    for (const double m : margins) {
        if (m < -slack)
            return Verdict::fails;
        near = near || m <= slack;
    }
    // A solid wall of some run on the same segment, either way round, closes it.
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& o = map.walls[s.wall_start + j];
            if (o.portal == 0 && ((o.p1 == w.p1 && o.p2 == w.p2) || (o.p1 == w.p2 && o.p2 == w.p1)))
                return Verdict::fails;
        }
    }
    return near ? Verdict::near : Verdict::passes;
}

// Whether wall k joins sector a to b, from either side.
bool wall_joins(const MapState& map, std::size_t k, std::size_t a, std::size_t b)
{
    if (k >= map.num_walls)
        return false;
    const auto in_run = [&](std::size_t slot) {
        const Sector& s = map.sectors[slot];
        return k >= s.wall_start && k - s.wall_start < s.wall_count;
    };
    const std::size_t portal = static_cast<std::size_t>(map.walls[k].portal);
    return (in_run(a) && portal == b) || (in_run(b) && portal == a);
}

// The number after prefix at the front of text, and what follows it.
bool number_after(const std::string& text, std::size_t& at, const std::string& prefix, std::size_t& value)
{
    if (text.compare(at, prefix.size(), prefix) != 0)
        return false;
    at += prefix.size();
    const std::size_t digits = text.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string::npos)
        return false;
    value = std::stoul(text.substr(at, digits - at));
    at = digits;
    return true;
}

void check_reach(const MapSourceLines& lines)
{
    const MapState& map = state;
    const MapTables tables = tables_of(map);
    const MapIndex index(tables);

    const std::vector<bool> reached = reachable_sectors();
    FUZZ_REQUIRE(reached.size() == MAX_SECTORS);
    FUZZ_REQUIRE(!reached[0]);
    for (std::size_t i = map.num_sectors; i < MAX_SECTORS; ++i)
        FUZZ_REQUIRE(!reached[i]);
    const std::vector<bool> over_tables = reachable_sectors(tables, index);
    FUZZ_REQUIRE(over_tables.size() == map.num_sectors);
    for (std::size_t i = 0; i < map.num_sectors; ++i)
        FUZZ_REQUIRE(over_tables[i] == reached[i]);

    const int start = get_sector_at(map, map.start.point.x, map.start.point.y);
    FUZZ_REQUIRE(start == -1 || (start >= 1 && static_cast<std::size_t>(start) < map.num_sectors));
    const std::vector<std::size_t> unreached = unreachable_sectors();
    const std::vector<MapDiagnostic> warnings = check_player(lines);
    if (start == -1) {
        for (std::size_t i = 0; i < map.num_sectors; ++i)
            FUZZ_REQUIRE(!reached[i]);
        FUZZ_REQUIRE(unreached.empty() && warnings.empty());
        return;
    }
    FUZZ_REQUIRE(reached[static_cast<std::size_t>(start)]);

    std::vector<std::size_t> not_reached;
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        if (!reached[i]) {
            not_reached.push_back(i);
            continue;
        }
        if (i == static_cast<std::size_t>(start))
            continue;
        bool from_reached = false;
        for (std::size_t j = 1; j < map.num_sectors && !from_reached; ++j)
            from_reached = j != i && reached[j] && joined(map, i, j);
        FUZZ_REQUIRE(from_reached);
    }
    FUZZ_REQUIRE(unreached == not_reached);

    // By the rules: from a sector reached, an opening that passes reaches the sector
    // beyond; a sector reached, but the start's, is reached through one that does
    // not fail.
    for (std::size_t into = 1; into < map.num_sectors; ++into) {
        bool way_in = false;
        for (std::size_t k = 0; k < map.num_walls; ++k) {
            for (std::size_t from = 1; from < map.num_sectors; ++from) {
                if (from == into || !reached[from] || !wall_joins(map, k, from, into))
                    continue;
                const Verdict v = judge(map, k, from, into);
                if (v == Verdict::passes)
                    FUZZ_REQUIRE(reached[into]);
                way_in = way_in || v != Verdict::fails;
            }
        }
        if (reached[into] && into != static_cast<std::size_t>(start))
            FUZZ_REQUIRE(way_in);
    }

    FUZZ_REQUIRE(warnings.size() == not_reached.size());
    FUZZ_REQUIRE(check_player(tables, index, lines.sector_line).size() == warnings.size());
    for (std::size_t n = 0; n < warnings.size(); ++n) {
        const MapDiagnostic& d = warnings[n];
        const std::size_t into = not_reached[n];
        FUZZ_REQUIRE(d.severity == Severity::warning && d.line == lines.sector_line[into]);
        FUZZ_REQUIRE(d.text.find_first_of("\n\r") == std::string::npos);
        const std::string head = "sector " + std::to_string(into) + ": cannot be reached from the start: ";
        FUZZ_REQUIRE(d.text.compare(0, head.size(), head) == 0);
        std::size_t at = head.size();
        std::size_t wall = 0, from = 0;
        if (number_after(d.text, at, "the way in through wall ", wall)) {
            FUZZ_REQUIRE(number_after(d.text, at, " from sector ", from));
            FUZZ_REQUIRE(from >= 1 && from < map.num_sectors && reached[from]);
            FUZZ_REQUIRE(wall_joins(map, wall, from, into));
        } else {
            FUZZ_REQUIRE(d.text.substr(head.size()) == "no opening leads in from a reachable sector");
            for (std::size_t j = 1; j < map.num_sectors; ++j)
                FUZZ_REQUIRE(!reached[j] || !joined(map, into, j));
        }
    }

    // An opening made solid opens no new way.
    std::vector<std::size_t> openings;
    for (std::size_t k = 0; k < map.num_walls; ++k)
        if (map.walls[k].portal != 0)
            openings.push_back(k);
    const std::size_t step = openings.size() > kSolidTried ? openings.size() / kSolidTried : 1;
    for (std::size_t n = 0; n < openings.size(); n += step) {
        MapState closed = map;
        closed.walls[openings[n]].portal = 0;
        const MapTables closed_tables = tables_of(closed);
        const std::vector<bool> still = reachable_sectors(closed_tables, MapIndex(closed_tables));
        FUZZ_REQUIRE(still.size() == map.num_sectors);
        for (std::size_t i = 0; i < map.num_sectors; ++i)
            FUZZ_REQUIRE(!still[i] || reached[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MapSourceLines lines{};
    if (load_sectors_from_text(state, reinterpret_cast<const char*>(data), size, &lines) != MAP_LOADED)
        return 0;
    check_reach(lines);
    return 0;
}
