// The reachability fuzzer: arbitrary bytes as a map file, and on a map that loads,
// which sectors a player reaches from the start (sectormap check --player), on the
// level the bytes make (with no cap but the file's) and, when they fit there, on
// the designed store, where the answers are the level's.
//
// The answers stay within the slots (one a slot of the tables, MAX_SECTORS at
// least, none for slot 0 or a slot past the map's sectors) and agree with one
// another: the sectors reached, those not reached, and the warnings of
// check_player, one on the line of each sector not reached, in slot order, with the
// index made by the caller or not. By the rules of the body (body.h) worked out
// here on their own, an opening from a sector reached that a player passes leads to
// a sector reached, and every sector reached but the start's has a way in from one
// reached that does not fail. The start's sector, as the lookup finds it, is
// reached, and nothing is when the start is in no sector. Every other sector
// reached has an opening to a sector reached, and a warning that names a way in
// names an opening between that sector and one reached; one that names none has no
// opening from a sector reached. Last, a map with one of its openings made solid
// reaches no sector the map did not.
#include "core/level.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/body.h"
#include "core/map_index.h"
#include "core/player.h"
#include "core/reachability.h"
#include "core/sector_lookup.h"
#include "fuzz_require.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Openings made solid, at most, one map each: spread evenly over the map's walls.
constexpr std::size_t kSolidTried = 8;

// What the rules below need of a map's tables, worked out once: the sectors whose
// runs hold each wall, the sectors each one is joined to by some wall (one in its
// run leading out, or one in the other's run leading in), and the segments of the
// solid walls of some run, either way round.
struct Layout {
    std::vector<std::vector<std::size_t>> owners;  // by wall
    std::vector<std::vector<std::size_t>> joined;  // by slot
    std::set<std::array<float, 4>> solid;

    explicit Layout(const MapTables& map) : owners(map.num_walls), joined(map.num_sectors)
    {
        for (std::size_t i = 1; i < map.num_sectors; ++i) {
            const Sector& s = map.sectors[i];
            for (std::size_t j = 0; j < s.wall_count; ++j) {
                const std::size_t k = s.wall_start + j;
                const Wall& w = map.walls[k];
                owners[k].push_back(i);
                if (w.portal != 0) {
                    const std::size_t into = static_cast<std::size_t>(w.portal);
                    joined[i].push_back(into);
                    joined[into].push_back(i);
                } else {
                    solid.insert({w.p1.x, w.p1.y, w.p2.x, w.p2.y});
                    solid.insert({w.p2.x, w.p2.y, w.p1.x, w.p1.y});
                }
            }
        }
    }
};

// How an opening through wall k from sector from into sector into meets a player
// standing on from's floor, by the rules alone: passes, fails, or too near a limit
// to say (within the limits' tolerance, widened for the rounding of large numbers).
enum class Verdict { passes, fails, near };

Verdict judge(const MapTables& map, const Layout& layout, std::size_t k, std::size_t from, std::size_t into)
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
    // Beside another opening along a run that holds it, the gap may be wider than
    // the wall (openingWidth): the rules alone say nothing of a width short of it.
    bool beside_opening = false;
    for (const std::size_t owner : layout.owners[k]) {
        const Sector& s = map.sectors[owner];
        const std::size_t at = k - s.wall_start, n = s.wall_count;
        beside_opening = beside_opening || map.walls[s.wall_start + (at + 1) % n].portal != 0 ||
                         map.walls[s.wall_start + (at + n - 1) % n].portal != 0;
    }
    const double margins[] = {kJumpHeight - step, clearance - kHeadroom,
                              beside_opening ? std::max(0.0, width - kBodyWidth) : width - kBodyWidth};
    bool near = false;
    for (const double m : margins) {
        if (m < -slack)
            return Verdict::fails;
        near = near || m <= slack;
    }
    // A solid wall of some run on the same segment, either way round, closes it.
    if (layout.solid.count({w.p1.x, w.p1.y, w.p2.x, w.p2.y}) != 0)
        return Verdict::fails;
    return near ? Verdict::near : Verdict::passes;
}

// Whether wall k joins sector a to b, from either side.
bool wall_joins(const MapTables& map, std::size_t k, std::size_t a, std::size_t b)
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

bool same_warnings(const std::vector<MapDiagnostic>& a, const std::vector<MapDiagnostic>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t n = 0; n < a.size(); ++n)
        if (a[n].line != b[n].line || a[n].severity != b[n].severity || a[n].text != b[n].text)
            return false;
    return true;
}

// What check_reach found of a map: the sectors reached, one a slot, and the warnings.
struct Reach {
    std::vector<bool> reached;
    std::vector<MapDiagnostic> warnings;
};

// The answers on map (tables a load accepted, lines where its lines went) hold
// every contract above; returns them.
Reach check_reach(const MapTables& map, const MapSourceLines& lines)
{
    const MapIndex index(map);
    FUZZ_REQUIRE(lines.sector_line.size() == map.num_sectors);

    const std::vector<bool> reached = reachable_sectors(map);
    FUZZ_REQUIRE(reached.size() == std::max(map.num_sectors, MAX_SECTORS));
    FUZZ_REQUIRE(!reached[0]);
    for (std::size_t i = map.num_sectors; i < reached.size(); ++i)
        FUZZ_REQUIRE(!reached[i]);
    const std::vector<bool> with_index = reachable_sectors(map, index);
    FUZZ_REQUIRE(with_index.size() == map.num_sectors);
    for (std::size_t i = 0; i < map.num_sectors; ++i)
        FUZZ_REQUIRE(with_index[i] == reached[i]);

    const int start = get_sector_at(map, map.start.point.x, map.start.point.y);
    FUZZ_REQUIRE(start == -1 || (start >= 1 && static_cast<std::size_t>(start) < map.num_sectors));
    const std::vector<std::size_t> unreached = unreachable_sectors(map);
    const std::vector<MapDiagnostic> warnings = check_player(map, lines);
    FUZZ_REQUIRE(same_warnings(check_player(map, index, lines.sector_line.data()), warnings));
    if (start == -1) {
        for (std::size_t i = 0; i < map.num_sectors; ++i)
            FUZZ_REQUIRE(!reached[i]);
        FUZZ_REQUIRE(unreached.empty() && warnings.empty());
        return Reach{with_index, warnings};
    }
    FUZZ_REQUIRE(reached[static_cast<std::size_t>(start)]);

    const Layout layout(map);
    std::vector<std::size_t> not_reached;
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        if (!reached[i]) {
            not_reached.push_back(i);
            continue;
        }
        if (i == static_cast<std::size_t>(start))
            continue;
        bool from_reached = false;
        for (const std::size_t j : layout.joined[i])
            from_reached = from_reached || (j != i && reached[j]);
        FUZZ_REQUIRE(from_reached);
    }
    FUZZ_REQUIRE(unreached == not_reached);

    // By the rules: from a sector reached, an opening that passes reaches the sector
    // beyond; a sector reached, but the start's, is reached through one that does
    // not fail. Each opening is tried both ways, from every run that holds it.
    std::vector<bool> way_in(map.num_sectors, false);
    const auto try_way = [&](std::size_t k, std::size_t from, std::size_t into) {
        if (from == into || !reached[from])
            return;
        const Verdict v = judge(map, layout, k, from, into);
        if (v == Verdict::passes)
            FUZZ_REQUIRE(reached[into]);
        if (v != Verdict::fails)
            way_in[into] = true;
    };
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        const std::size_t portal = static_cast<std::size_t>(map.walls[k].portal);
        if (portal == 0)
            continue;
        for (const std::size_t owner : layout.owners[k]) {
            try_way(k, owner, portal);
            try_way(k, portal, owner);
        }
    }
    for (std::size_t into = 1; into < map.num_sectors; ++into)
        if (reached[into] && into != static_cast<std::size_t>(start))
            FUZZ_REQUIRE(way_in[into]);

    FUZZ_REQUIRE(warnings.size() == not_reached.size());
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
            for (const std::size_t j : layout.joined[into])
                FUZZ_REQUIRE(j == into || !reached[j]);
        }
    }

    // An opening made solid opens no new way.
    std::vector<std::size_t> openings;
    for (std::size_t k = 0; k < map.num_walls; ++k)
        if (map.walls[k].portal != 0)
            openings.push_back(k);
    const std::size_t step = openings.size() > kSolidTried ? openings.size() / kSolidTried : 1;
    std::vector<Wall> closed_walls(map.walls, map.walls + map.num_walls);
    for (std::size_t n = 0; n < openings.size(); n += step) {
        const int portal = closed_walls[openings[n]].portal;
        closed_walls[openings[n]].portal = 0;
        const MapTables closed{map.sectors, map.num_sectors, closed_walls.data(), closed_walls.size(), map.start};
        const std::vector<bool> still = reachable_sectors(closed, MapIndex(closed));
        FUZZ_REQUIRE(still.size() == map.num_sectors);
        for (std::size_t i = 0; i < map.num_sectors; ++i)
            FUZZ_REQUIRE(!still[i] || reached[i]);
        closed_walls[openings[n]].portal = portal;
    }
    return Reach{with_index, warnings};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Level level = make_level(bytes, "reach");
    MapState store{};
    MapSourceLines store_lines;
    const int stored = load_sectors_from_text(store, bytes.data(), bytes.size(), &store_lines);
    if (!level.loaded()) {
        FUZZ_REQUIRE(stored != MAP_LOADED);
        return 0;
    }
    const Reach on_level = check_reach(level.tables(), level.lines);
    if (stored != MAP_LOADED)
        return 0;
    // The store holds what the level holds, so a player reaches the same sectors.
    const Reach on_store = check_reach(tables_of(store), store_lines);
    FUZZ_REQUIRE(on_store.reached == on_level.reached);
    FUZZ_REQUIRE(same_warnings(on_store.warnings, on_level.warnings));
    return 0;
}
