// The checks of a map file: the loader's refusals as errors, the rest as warnings.
#include "core/map_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/outline.h"
#include "core/sector_lookup.h"
#include "core/sector_pairs.h"

namespace {

using glm::dvec2;

// Sector lines hold id wall_start wall_count floor ceiling; wall lines x1 y1 x2 y2 portal.
constexpr std::size_t kMaxFileSectors = MAX_SECTORS - 1;  // slots 1 to 31
constexpr std::size_t kMaxFileMiB = MAX_MAP_FILE_BYTES / (1024 * 1024);

class Report {
public:
    Report(const MapTables& map, const MapSourceLines& lines) : map_(map), lines_(lines) {}

    void add(std::size_t line, Severity severity, std::string text)
    {
        diagnostics_.push_back({line, severity, std::move(text)});
    }
    void sector(std::size_t slot, Severity severity, const std::string& text)
    {
        add(lines_.sector_line[slot], severity, "sector " + std::to_string(slot) + ": " + text);
    }
    void wall(std::size_t k, Severity severity, const std::string& text)
    {
        add(lines_.wall_line[k], severity, "wall " + std::to_string(k) + ": " + text);
    }
    // A wall as part of a sector's run: on the wall's line, named by the sector.
    void sector_wall(std::size_t slot, std::size_t k, const std::string& text)
    {
        add(lines_.wall_line[k], Severity::warning, "sector " + std::to_string(slot) + ": " + text);
    }
    bool has_line(std::size_t line) const
    {
        return std::any_of(diagnostics_.begin(), diagnostics_.end(),
                           [&](const MapDiagnostic& d) { return d.line == line; });
    }

    std::vector<MapDiagnostic> take()
    {
        std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                         [](const MapDiagnostic& a, const MapDiagnostic& b) { return a.line < b.line; });
        cap_diagnostics(diagnostics_);
        return std::move(diagnostics_);
    }

    const MapTables& store() const { return map_; }
    const MapSourceLines& lines() const { return lines_; }

private:
    const MapTables map_;
    const MapSourceLines& lines_;
    std::vector<MapDiagnostic> diagnostics_;
};

std::string point(dvec2 p)
{
    return "(" + format_number(static_cast<float>(p.x)) + ", " + format_number(static_cast<float>(p.y)) + ")";
}
std::string point(glm::vec2 p) { return point(dvec2(p)); }

std::string wall_name(std::size_t k) { return "wall " + std::to_string(k); }

// "wall 6" or "walls 6 to 9".
std::string wall_range(std::size_t first, std::size_t last)
{
    return first == last ? wall_name(first)
                         : "walls " + std::to_string(first) + " to " + std::to_string(last);
}

std::string walls_loaded(const MapTables& map)
{
    if (map.num_walls == 0)
        return "the map has no walls";
    return "the map has " + std::to_string(map.num_walls) + (map.num_walls == 1 ? " wall, " : " walls, ") +
           wall_range(0, map.num_walls - 1);
}

std::string sectors_loaded(const MapTables& map)
{
    if (map.num_sectors <= 1)
        return "the map has no sectors";
    return map.num_sectors == 2 ? "the map has sector 1 only"
                                  : "the map has sectors 1 to " + std::to_string(map.num_sectors - 1);
}

//
// report_bad_references
// Every wall run past the walls and every portal naming no sector; the store has
// been read whole when the loader refuses a file for these.
//
void report_bad_references(Report& report)
{
    const MapTables& map = report.store();
    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        if (!wall_run_fits(map, s))
            report.sector(i, Severity::error,
                          "wall run (start " + std::to_string(s.wall_start) + ", count " +
                              std::to_string(s.wall_count) + ") reaches past the last wall (" +
                              walls_loaded(map) + ")");
    }
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        const int portal = map.walls[k].portal;
        if (!portal_fits(map, portal))
            report.wall(k, Severity::error,
                        "portal " + std::to_string(portal) + " is not a sector (" + sectors_loaded(map) + ")");
    }
}

//
// report_refusal
// The errors of a file that load_sectors refused with result.
//
void report_refusal(Report& report, int result)
{
    const MapTables& map = report.store();
    const MapSourceLines& lines = report.lines();
    const std::size_t line = lines.error_line;
    // The slot of the line that failed to scan, when it took one.
    const std::size_t last_sector = map.num_sectors - 1;
    const bool on_sector = last_sector >= 1 && lines.sector_line[last_sector] == line;
    const bool on_wall = map.num_walls >= 1 && lines.wall_line[map.num_walls - 1] == line;
    // Said after "the line needs five numbers" when a decimal comma may be why.
    const std::string comma = lines.error_decimal_comma ? kDecimalCommaHint : "";

    switch (result) {
    case MAP_OPEN_FAILED:
        report.add(0, Severity::error, "cannot open the file");
        return;
    case MAP_READ_FAILED:
        report.add(0, Severity::error, "cannot read the file");
        return;
    case MAP_TOO_LARGE:
        report.add(0, Severity::error,
                   "the file is too large: a map holds at most " + std::to_string(kMaxFileMiB) + " MiB");
        return;
    case MAP_NOT_FINITE:
        if (on_sector) {
            const Sector& s = map.sectors[last_sector];
            report.sector(last_sector, Severity::error,
                          std::string(std::isfinite(s.floor_height) ? "ceiling height" : "floor height") +
                              " is not a finite number");
            return;
        }
        if (on_wall) {
            const std::size_t k = map.num_walls - 1;
            const Wall& w = map.walls[k];
            const char* field = !std::isfinite(w.p1.x)   ? "x1"
                                : !std::isfinite(w.p1.y) ? "y1"
                                : !std::isfinite(w.p2.x) ? "x2"
                                                         : "y2";
            report.wall(k, Severity::error, std::string(field) + " is not a finite number");
            return;
        }
        break;
    case MAP_BAD_WALL:
        if (on_wall) {
            report.wall(map.num_walls - 1, Severity::error,
                        "the line needs five numbers: x1 y1 x2 y2 portal" + comma);
            return;
        }
        break;
    case MAP_BAD_SECTOR:
        if (on_sector) {
            report.sector(last_sector, Severity::error,
                          "the line needs five numbers: id wall_start wall_count floor ceiling" + comma);
            return;
        }
        break;
    case MAP_TOO_MANY_SECTORS:
        report.add(line, Severity::error,
                   "too many sectors: a map holds at most " + std::to_string(kMaxFileSectors));
        return;
    case MAP_TOO_MANY_WALLS:
        report.add(line, Severity::error,
                   "too many walls: a map holds at most " + std::to_string(MAX_WALLS));
        return;
    case MAP_BAD_WALL_RUN:
    case MAP_BAD_PORTAL:
        report_bad_references(report);
        if (report.has_line(line))
            return;
        break;
    default:
        break;
    }
    // A refusal this tool does not know how to explain still gets its line.
    report.add(line, Severity::error, "the map is refused (result " + std::to_string(result) + ")");
}

//
// check_outline
// Closure, wall count and shape of one sector's outline.
//
void check_outline(Report& report, std::size_t slot)
{
    const MapTables& map = report.store();
    const Sector& s = map.sectors[slot];
    if (s.wall_count < 3) {
        const std::string count = s.wall_count == 0   ? "no walls"
                                  : s.wall_count == 1 ? "1 wall"
                                                      : std::to_string(s.wall_count) + " walls";
        report.sector(slot, Severity::warning,
                      "has " + count + "; a sector needs at least 3 for a floor and a ceiling");
    }

    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const std::size_t k = s.wall_start + j;
        const bool last = j + 1 == s.wall_count;
        const std::size_t next = last ? s.wall_start : k + 1;
        if (map.walls[k].p2 == map.walls[next].p1)
            continue;
        report.sector_wall(slot, k,
                           "outline is not closed: " + wall_name(k) + (last ? " (the last)" : "") +
                               " ends at " + point(map.walls[k].p2) + " but " + wall_name(next) +
                               (last ? " (the first)" : "") + " starts at " + point(map.walls[next].p1));
    }

    if (s.wall_count < 3)
        return;
    const OutlineShape shape = check_outline_shape(sector_corners(map, s));
    const std::size_t k = s.wall_start + shape.corner;
    switch (shape.fault) {
    case OutlineFault::none:
        break;
    case OutlineFault::no_area:
        report.sector(slot, Severity::warning, "outline has no area: fewer than 3 distinct corners");
        break;
    case OutlineFault::doubles_back:
        report.sector_wall(slot, k, "outline doubles back at " + point(shape.at) + ", the start of " + wall_name(k));
        break;
    case OutlineFault::crosses:
        report.sector_wall(slot, k,
                           "outline crosses itself: " + wall_name(k) + " and " +
                               wall_name(s.wall_start + shape.other) + " meet at " + point(shape.at));
        break;
    case OutlineFault::not_convex:
        report.sector_wall(slot, k, "outline is not convex at " + point(shape.at) + ", the start of " + wall_name(k));
        break;
    }
}

//
// check_heights
// A sector's floor above its ceiling.
//
bool floor_above_ceiling(const Sector& s) { return s.floor_height > s.ceil_height; }

void check_heights(Report& report, std::size_t slot)
{
    const Sector& s = report.store().sectors[slot];
    if (floor_above_ceiling(s))
        report.sector(slot, Severity::warning,
                      "floor " + format_number(s.floor_height) + " is above ceiling " + format_number(s.ceil_height));
}

bool far(float v) { return std::fabs(v) > kFarCoordinate; }

bool far_heights(const Sector& s) { return far(s.floor_height) || far(s.ceil_height); }

std::string far_text()
{
    return " is beyond " + format_number(kFarCoordinate) + " either way: too far out to draw or walk";
}

// The first of a sector's heights beyond kFarCoordinate; beyond is far_text().
void check_far_heights(Report& report, std::size_t slot, const std::string& beyond)
{
    const Sector& s = report.store().sectors[slot];
    if (far(s.floor_height))
        report.sector(slot, Severity::warning, "floor " + format_number(s.floor_height) + beyond);
    else if (far(s.ceil_height))
        report.sector(slot, Severity::warning, "ceiling " + format_number(s.ceil_height) + beyond);
}

//
// check_openings
// Every portal of a sector's run: not into itself, and matched by the neighbour's
// wall on the same segment, run the other way, opening back.
//
void check_openings(Report& report, std::size_t slot)
{
    const MapTables& map = report.store();
    const Sector& s = map.sectors[slot];
    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const std::size_t k = s.wall_start + j;
        const Wall& w = map.walls[k];
        if (w.portal == 0)
            continue;
        const std::size_t neighbour = static_cast<std::size_t>(w.portal);
        if (neighbour == slot) {
            report.sector_wall(slot, k, wall_name(k) + " is a portal into its own sector");
            continue;
        }
        const Sector& n = map.sectors[neighbour];
        bool matched = false;
        std::size_t other_side = 0;
        bool found = false;
        for (std::size_t i = 0; i < n.wall_count && !matched; ++i) {
            const std::size_t m = n.wall_start + i;
            const Wall& back = map.walls[m];
            if (back.p1 != w.p2 || back.p2 != w.p1)
                continue;
            if (static_cast<std::size_t>(back.portal) == slot)
                matched = true;
            else if (!found) {
                found = true;
                other_side = m;
            }
        }
        if (matched)
            continue;
        if (!found) {
            report.sector_wall(slot, k,
                               wall_name(k) + " from " + point(w.p1) + " to " + point(w.p2) + " opens into sector " +
                                   std::to_string(neighbour) + ", but sector " + std::to_string(neighbour) +
                                   " has no wall from " + point(w.p2) + " to " + point(w.p1));
            continue;
        }
        const int back = map.walls[other_side].portal;
        const std::string opens = wall_name(k) + " opens into sector " + std::to_string(neighbour);
        report.sector_wall(slot, k,
                           opens + ", but the other side, " + wall_name(other_side) + " of sector " +
                               std::to_string(neighbour) + ", " +
                               (back == 0 ? std::string("is solid")
                                          : "opens into sector " + std::to_string(back)));
    }
}

//
// check_shared_runs
// Pairs of sectors whose runs hold the same walls; reported on the later sector.
//
void check_shared_runs(Report& report)
{
    for (const SharedRun& run : shared_runs(report.store()))
        report.sector(run.sector, Severity::warning,
                      "wall run shares " + wall_range(run.first, run.last) + " with sector " +
                          std::to_string(run.other));
}

//
// check_start
// The start line: numbers the loader refused, a second start line, and a start
// point outside every sector, on the start line that was read (else on the refused
// one, else on line 1).
//
void check_start(Report& report)
{
    const MapTables& map = report.store();
    const MapSourceLines& lines = report.lines();
    // A refused start line leaves the defaults in the store.
    const MapStart& start = map.start;
    if (lines.bad_start_line != 0)
        report.add(lines.bad_start_line, Severity::warning,
                   "start line is ignored: it needs two or three finite numbers, start X Y [YAW]; the eye starts at " +
                       point(start.point) + " looking " + yaw_direction(start.yaw));
    if (lines.extra_start_line != 0) {
        const std::size_t first = lines.start_line != 0 ? lines.start_line : lines.bad_start_line;
        report.add(lines.extra_start_line, Severity::warning,
                   "second start line is ignored: only the first, on line " + std::to_string(first) + ", counts");
    }

    // A map of no sectors has its own warning, which says why the start is in none.
    if (map.num_sectors <= 1 || get_sector_at(map, start.point.x, start.point.y) >= 0)
        return;
    const std::string outside = " is in no sector: the eye follows no floor there";
    if (lines.start_line != 0)
        report.add(lines.start_line, Severity::warning, "start point " + point(start.point) + outside);
    else if (lines.bad_start_line != 0)
        report.add(lines.bad_start_line, Severity::warning, "default start point " + point(start.point) + outside);
    else
        report.add(kWholeMapLine, Severity::warning,
                   "the map has no start line, and the default start point " + point(start.point) + outside);
}

//
// check_far_coordinates
// Heights, wall end points and the start point beyond kFarCoordinate either way:
// the first such field of each sector and wall.
//
void check_far_coordinates(Report& report)
{
    const MapTables& map = report.store();
    const std::string beyond = far_text();
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        check_far_heights(report, i, beyond);
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        const Wall& w = map.walls[k];
        const std::pair<const char*, float> fields[] = {{"x1", w.p1.x}, {"y1", w.p1.y}, {"x2", w.p2.x}, {"y2", w.p2.y}};
        for (const auto& [name, value] : fields) {
            if (far(value)) {
                report.wall(k, Severity::warning, std::string(name) + " " + format_number(value) + beyond);
                break;
            }
        }
    }
    const glm::vec2 start = map.start.point;
    if (report.lines().start_line != 0 && (far(start.x) || far(start.y)))
        report.add(report.lines().start_line, Severity::warning, "start point " + point(start) + beyond);
}

//
// check_bracket_lines
// Each "[" line that switched no section: a header misspelt ("[WALLS]", "[Sector]")
// sends the lines after it into the section before, where they read as something else.
//
void check_bracket_lines(Report& report)
{
    for (const MapBracketLine& bracket : report.lines().bracket_lines)
        report.add(bracket.line, Severity::warning,
                   "'" + bracket.word + "' is not a section header: the headers are [SECTOR] and [WALL]");
}

}  // namespace

//
// check_map
// Errors of a refused file, or the warnings of an accepted one, in line order.
//
std::vector<MapDiagnostic> check_map(const MapTables& map, int load_result, const MapSourceLines& lines)
{
    Report report(map, lines);
    if (load_result != MAP_LOADED) {
        report_refusal(report, load_result);
        check_bracket_lines(report);
        return report.take();
    }
    check_bracket_lines(report);
    // A level holds what its file holds; the designed store of the viewer started
    // without arguments refuses a file past its tables.
    if (map.num_sectors - 1 > kMaxFileSectors)
        report.add(kWholeMapLine, Severity::warning,
                   std::to_string(map.num_sectors - 1) + " sectors: the viewer started without arguments reads at most " +
                       std::to_string(kMaxFileSectors));
    if (map.num_walls > MAX_WALLS)
        report.add(kWholeMapLine, Severity::warning,
                   std::to_string(map.num_walls) + " walls: the viewer started without arguments reads at most " +
                       std::to_string(MAX_WALLS));
    // A file of no sector lines (empty, cut short by a save, not a map at all)
    // loads as an empty level, which shows nothing.
    if (map.num_sectors <= 1)
        report.add(kWholeMapLine, Severity::warning,
                   "the map has no sectors: there is nothing to draw and no floor to walk on");

    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        check_outline(report, i);
        check_openings(report, i);
        check_heights(report, i);
    }

    std::optional<MapIndex> own;  // for tables that carry no index
    const MapIndex& index = map.index ? *map.index : own.emplace(map);
    for (const auto& [lower, higher] : sectors_sharing_area(map, index))
        report.sector(static_cast<std::size_t>(higher), Severity::warning,
                      "overlaps sector " + std::to_string(lower));
    check_shared_runs(report);

    const std::vector<bool> used = walls_in_runs(map);
    for (std::size_t k = 0; k < map.num_walls; ++k)
        if (!used[k])
            report.wall(k, Severity::warning, "is in no sector's wall run");
    check_far_coordinates(report);

    check_start(report);
    return report.take();
}

//
// recheck_heights
// On each sector's line its diagnostics lie in the order check_map finds them: its
// outline's, its floor above its ceiling, the overlaps and shared runs, then its
// far heights. Only the second and the last depend on the heights.
//
bool recheck_heights(const MapTables& map, const MapSourceLines& lines, const std::vector<std::size_t>& slots,
                     const std::vector<Sector>& before, std::vector<MapDiagnostic>& diagnostics)
{
    if (!diagnostics.empty() && diagnostics.back().more != 0)
        return false;  // what the cap left out is not known
    const std::string beyond = far_text();
    for (std::size_t n = 0; n < slots.size(); ++n) {
        const std::size_t slot = slots[n];
        const std::size_t line = lines.sector_line[slot];
        const auto on_line = std::equal_range(diagnostics.begin(), diagnostics.end(), MapDiagnostic{line, {}, {}},
                                              [](const MapDiagnostic& a, const MapDiagnostic& b) {
                                                  return a.line < b.line;
                                              });
        Report outline(map, lines);
        check_outline(outline, slot);
        const std::vector<MapDiagnostic> found = outline.take();
        const std::size_t outline_count = static_cast<std::size_t>(
            std::count_if(found.begin(), found.end(), [&](const MapDiagnostic& d) { return d.line == line; }));
        const std::size_t old_above = floor_above_ceiling(before[n]) ? 1 : 0;
        const std::size_t old_far = far_heights(before[n]) ? 1 : 0;
        const std::size_t have = static_cast<std::size_t>(on_line.second - on_line.first);
        if (have < outline_count + old_above + old_far)
            return false;  // not the diagnostics of the map before
        Report now(map, lines);
        check_heights(now, slot);
        std::vector<MapDiagnostic> above = now.take();
        Report far_now(map, lines);
        check_far_heights(far_now, slot, beyond);
        std::vector<MapDiagnostic> far_heights_now = far_now.take();

        std::vector<MapDiagnostic> group(on_line.first, on_line.first + static_cast<std::ptrdiff_t>(outline_count));
        group.insert(group.end(), above.begin(), above.end());
        group.insert(group.end(), on_line.first + static_cast<std::ptrdiff_t>(outline_count + old_above),
                     on_line.second - static_cast<std::ptrdiff_t>(old_far));
        group.insert(group.end(), far_heights_now.begin(), far_heights_now.end());
        const std::ptrdiff_t at = on_line.first - diagnostics.begin();
        diagnostics.erase(on_line.first, on_line.second);
        diagnostics.insert(diagnostics.begin() + at, group.begin(), group.end());
    }
    return diagnostics.size() <= kMaxMapDiagnostics;
}

const char* severity_name(Severity severity) { return severity == Severity::error ? "error" : "warning"; }

namespace {

// What a map's diagnostics past the cap were, for their count: how many, from
// which line, and whether an error is among them.
struct LeftOut {
    std::size_t count = 0;
    std::size_t line = 0;
    bool error = false;

    void add(std::size_t from_line, std::size_t n, Severity severity)
    {
        if (n == 0)
            return;
        line = count == 0 ? from_line : std::min(line, from_line);
        count += n;
        error = error || severity == Severity::error;
    }
    // Take the count a list already ends with off it.
    void take_from(std::vector<MapDiagnostic>& diagnostics)
    {
        if (!diagnostics.empty() && diagnostics.back().more != 0) {
            add(diagnostics.back().line, diagnostics.back().more, diagnostics.back().severity);
            diagnostics.pop_back();
        }
    }
    // Leave out all of diagnostics past the cap, then end it with the count.
    void cap(std::vector<MapDiagnostic>& diagnostics)
    {
        if (diagnostics.size() > kMaxMapDiagnostics) {
            for (auto d = diagnostics.begin() + kMaxMapDiagnostics; d != diagnostics.end(); ++d)
                add(d->line, 1, d->severity);
            diagnostics.erase(diagnostics.begin() + kMaxMapDiagnostics, diagnostics.end());
        }
        if (count == 0)
            return;
        diagnostics.push_back(left_out_diagnostic(line, count, error));
    }
};

}  // namespace

MapDiagnostic left_out_diagnostic(std::size_t line, std::size_t count, bool error)
{
    return {line, error ? Severity::error : Severity::warning,
            "… and " + std::to_string(count) + (error ? " more errors" : " more warnings"), count};
}

void cap_diagnostics(std::vector<MapDiagnostic>& diagnostics)
{
    LeftOut left_out;
    left_out.take_from(diagnostics);
    left_out.cap(diagnostics);
}

void merge_diagnostics(std::vector<MapDiagnostic>& diagnostics, const std::vector<MapDiagnostic>& more)
{
    LeftOut left_out;
    left_out.take_from(diagnostics);
    const bool more_counted = !more.empty() && more.back().more != 0;
    diagnostics.insert(diagnostics.end(), more.begin(), more_counted ? more.end() - 1 : more.end());
    if (more_counted)
        left_out.add(more.back().line, more.back().more, more.back().severity);
    std::stable_sort(diagnostics.begin(), diagnostics.end(),
                     [](const MapDiagnostic& a, const MapDiagnostic& b) { return a.line < b.line; });
    left_out.cap(diagnostics);
}

std::string format_diagnostic(const std::string& file, const MapDiagnostic& d)
{
    const std::string where = d.line != 0 ? file + ":" + std::to_string(d.line) : file;
    return where + ": " + severity_name(d.severity) + ": " + d.text;
}

std::string yaw_direction(float yaw)
{
    // Yaw grows clockwise as seen from above with north up: 0 east, 90 south.
    static const char* const kPoints[] = {"east",      "south-east", "south",      "south-west",
                                          "west",      "north-west", "north",      "north-east"};
    constexpr float kPointStep = 45.0f;  // degrees between neighbouring compass points
    const float turn = std::fmod(yaw, 360.0f);
    const float positive = turn < 0 ? turn + 360.0f : turn;
    const float steps = positive / kPointStep;
    if (steps == std::floor(steps) && steps < 8)
        return kPoints[static_cast<int>(steps)];
    return "along yaw " + format_number(yaw);
}
