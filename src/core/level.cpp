// A level as a value: one pass of the loader over a map's bytes, then its checks.
#include "core/level.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "core/map_mesh.h"
#include "core/surface_mesh.h"

// Texts of more lines than this have room made for their tables before the load.
constexpr std::size_t kReserveAboveLines = 4096;

//
// make_level
// The loader's one pass (the fields read in it), then the checks and the surfaces.
//
Level make_level(std::string_view bytes, std::string name, const LevelTextures* textures)
{
    Level level;
    level.name = std::move(name);
    MapSurfaceReader fields;
    // Room for as many sectors and walls as the text has lines, at most: growing
    // the tables of a large level line by line would copy them over and over.
    const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (lines > kReserveAboveLines) {
        level.walls.reserve(lines);
        level.lines.wall_line.reserve(lines);
        fields.reserve(lines);
    }
    level.result = load_map_tables(level.sectors, level.walls, level.start, bytes.data(), bytes.size(),
                                   &level.lines, &fields);
    // Only an accepted level's wall runs and portals are known to lie within its tables.
    if (level.loaded() && level.num_sectors() - 1 > kIndexAboveSectors)
        level.index = std::make_shared<const MapIndex>(level.tables());
    level.checks = check_map(level.tables(), level.result, level.lines);
    level.diagnostics = level.checks;
    if (!level.loaded())
        return level;
    level.surfaces = fields.take(level.tables());
    if (textures) {
        // The images are read in the order of the layers the viewer draws, for its budget.
        std::vector<std::string> layers;
        if (level.surfaces.any_field) {
            MapMesh mesh;
            build_map_mesh(level.tables(), mesh);
            layers = surface_layer_names(mesh.faces, level.surfaces);
        }
        find_map_textures(level.surfaces, textures->map_path, level.lines, textures->data_dir, layers);
    }
    merge_diagnostics(level.diagnostics, level.surfaces.diagnostics);
    return level;
}

namespace {

// Where the line that holds byte at of text starts.
std::size_t line_start(std::string_view text, std::size_t at)
{
    while (at > 0 && text[at - 1] != '\n')
        --at;
    return at;
}

// The next line of text from at (with its line feed), and at moved past it.
std::string_view next_line(std::string_view text, std::size_t& at)
{
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    const std::string_view line = text.substr(at, end - at);
    at = end;
    return line;
}

// Read line (a sector line, its line feed kept) as the loader does into s, through
// text (which then holds it); rest is what follows its numbers, within line.
bool read_data_line(std::string_view line, std::string& text, Sector& s, std::string_view& rest)
{
    text.assign(line);
    const char* p = text.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p == '\0' || *p == '#' || *p == '[')
        return false;
    int end = -1;
    if (read_sector_line(p, s, end) != MAP_LOADED || end < 0)
        return false;
    rest = line.substr(static_cast<std::size_t>(p - text.c_str()) + static_cast<std::size_t>(end));
    return true;
}

// Bytes compared at a time, by memcmp, before the byte that differs is looked for.
constexpr std::size_t kCompareBlock = 4096;

// How many of the first n bytes of a and b are the same, from the start.
std::size_t common_start(const char* a, const char* b, std::size_t n)
{
    std::size_t at = 0;
    while (n - at >= kCompareBlock && std::memcmp(a + at, b + at, kCompareBlock) == 0)
        at += kCompareBlock;
    while (at < n && a[at] == b[at])
        ++at;
    return at;
}

// How many of the last n bytes before a_end and b_end are the same, from the end.
std::size_t common_end(const char* a_end, const char* b_end, std::size_t n)
{
    std::size_t back = 0;
    while (n - back >= kCompareBlock &&
           std::memcmp(a_end - back - kCompareBlock, b_end - back - kCompareBlock, kCompareBlock) == 0)
        back += kCompareBlock;
    while (back < n && a_end[-1 - static_cast<std::ptrdiff_t>(back)] == b_end[-1 - static_cast<std::ptrdiff_t>(back)])
        ++back;
    return back;
}

// The line feeds among the first n bytes of text.
std::size_t line_feeds(const char* text, std::size_t n)
{
    std::size_t feeds = 0;
    for (std::size_t i = 0; i < n; ++i)
        feeds += text[i] == '\n';
    return feeds;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fields of a sector line brought in place: its slot, its file line, what
// they say and their warnings.
struct FieldsRead {
    std::size_t slot;
    std::size_t line;
    SectorSurfaces surfaces;
    std::vector<MapDiagnostic> warnings;
};

bool same_surfaces(const SectorSurfaces& a, const SectorSurfaces& b)
{
    return a.floor == b.floor && a.ceiling == b.ceiling && a.sky == b.sky && same_bits(a.light, b.light) &&
           a.group == b.group;
}

// The fields' warnings of a level's surfaces with those of each line of changed
// (in increasing order of line) in place of the ones it had: false when a load
// would not give them all (past the cap, or a count of some left out already).
bool replace_field_warnings(std::vector<MapDiagnostic>& diagnostics, const std::vector<FieldsRead>& changed)
{
    for (const MapDiagnostic& d : diagnostics)
        if (d.more != 0)
            return false;
    const auto by_line = [](const MapDiagnostic& d, std::size_t line) { return d.line < line; };
    std::vector<MapDiagnostic> out;
    out.reserve(diagnostics.size());
    auto at = diagnostics.begin();
    for (const FieldsRead& f : changed) {
        const auto first = std::lower_bound(at, diagnostics.end(), f.line, by_line);
        auto last = first;
        while (last != diagnostics.end() && last->line == f.line)
            ++last;
        out.insert(out.end(), std::make_move_iterator(at), std::make_move_iterator(first));
        out.insert(out.end(), f.warnings.begin(), f.warnings.end());
        at = last;
    }
    out.insert(out.end(), std::make_move_iterator(at), std::make_move_iterator(diagnostics.end()));
    if (out.size() > kMaxMapDiagnostics)
        return false;
    diagnostics = std::move(out);
    return true;
}

}  // namespace

//
// update_level
// The texts' common start and end, cut back to whole lines; each line between them
// is read again on its own and must be the same sector line in all but its heights
// and the fields after its numbers.
//
bool update_level(Level& level, std::string_view before, std::string_view after, LevelChange& change)
{
    if (!level.loaded() || !level.surfaces.folders.empty() || after.size() > MAX_MAP_FILE_BYTES)
        return false;
    const std::size_t shorter = std::min(before.size(), after.size());
    const std::size_t prefix = common_start(before.data(), after.data(), shorter);
    const std::size_t suffix = common_end(before.data() + before.size(), after.data() + after.size(),
                                          shorter - prefix);
    // The lines that differ: from the start of the first to the last line feed of
    // the common end (or the end of the text).
    const std::size_t first = line_start(before, prefix);
    std::size_t tail = 0;  // bytes after the lines that differ, the same in both
    for (std::size_t t = suffix; t-- > 1;)
        if (before[before.size() - t - 1] == '\n') {  // within the common end, so after's too
            tail = t;
            break;
        }
    const std::string_view was = before.substr(first, before.size() - tail - first);
    const std::string_view now = after.substr(first, after.size() - tail - first);
    if (std::count(was.begin(), was.end(), '\n') != std::count(now.begin(), now.end(), '\n') ||
        (was.empty() != now.empty()))
        return false;
    std::size_t line = 1 + line_feeds(before.data(), first);

    const std::vector<std::size_t>& sector_lines = level.lines.sector_line;
    std::vector<std::size_t> slots;
    std::vector<Sector> heights;  // the new sector of each of slots
    std::vector<FieldsRead> fields;  // the lines whose words after the numbers changed, in order
    bool any_field = level.surfaces.any_field;
    std::string text;             // the line read, NUL-terminated as the loader's
    std::string old_text;
    for (std::size_t a = 0, b = 0; a < was.size(); ++line) {
        const std::string_view old_line = next_line(was, a);
        const std::string_view new_line = next_line(now, b);
        if (old_line == new_line)
            continue;
        const auto found = std::lower_bound(sector_lines.begin() + 1, sector_lines.end(), line);
        if (found == sector_lines.end() || *found != line)
            return false;  // not a sector line: a wall, the start, a header, a comment
        const std::size_t slot = static_cast<std::size_t>(found - sector_lines.begin());
        const Sector& old = level.sectors[slot];
        Sector read = old;
        std::string_view new_rest;
        if (!read_data_line(new_line, text, read, new_rest))
            return false;  // no sector line now, or one the loader refuses
        Sector was_read = old;
        std::string_view old_rest;
        if (!read_data_line(old_line, old_text, was_read, old_rest))
            return false;
        if (read.id != old.id || read.wall_start != old.wall_start || read.wall_count != old.wall_count)
            return false;
        if (old_rest != new_rest) {
            // Read from the line's own text, NUL-terminated where the loader's is.
            const char* new_fields = text.c_str() + (new_rest.data() - new_line.data());
            const char* old_fields = old_text.c_str() + (old_rest.data() - old_line.data());
            LineFields now_read = read_sector_fields(new_fields, level.surfaces);
            if (now_read.any)
                any_field = true;
            else if (read_sector_fields(old_fields, level.surfaces).any)
                return false;  // whether another line still names a field is not known here
            FieldsRead f{slot, line, std::move(now_read.sector), {}};
            f.warnings.reserve(now_read.warnings.size());
            for (const std::string& warning : now_read.warnings)
                f.warnings.push_back(sector_field_warning(line, slot, warning));
            fields.push_back(std::move(f));
        }
        if (same_bits(read.floor_height, old.floor_height) && same_bits(read.ceil_height, old.ceil_height))
            continue;
        slots.push_back(slot);
        heights.push_back(read);
    }
    std::vector<MapDiagnostic> field_warnings = level.surfaces.diagnostics;
    if (!fields.empty() && !replace_field_warnings(field_warnings, fields))
        return false;

    std::vector<Sector> before_heights;
    before_heights.reserve(slots.size());
    for (std::size_t n = 0; n < slots.size(); ++n)
        before_heights.push_back(level.sectors[slots[n]]);

    std::vector<MapDiagnostic> checks = level.checks;
    for (std::size_t n = 0; n < slots.size(); ++n)
        level.sectors[slots[n]] = heights[n];
    if (!recheck_heights(level.tables(), level.lines, slots, before_heights, checks)) {
        for (std::size_t n = 0; n < slots.size(); ++n)
            level.sectors[slots[n]] = before_heights[n];
        return false;
    }
    std::vector<std::size_t> field_slots;
    for (FieldsRead& f : fields) {
        SectorSurfaces& kept = level.surfaces.sectors[f.slot];
        if (same_surfaces(kept, f.surfaces))
            continue;
        kept = std::move(f.surfaces);
        field_slots.push_back(f.slot);
    }
    level.surfaces.any_field = any_field;
    level.surfaces.diagnostics = std::move(field_warnings);
    level.checks = std::move(checks);
    level.diagnostics = level.checks;
    merge_diagnostics(level.diagnostics, level.surfaces.diagnostics);
    change.whole = false;
    change.sectors = std::move(slots);
    change.fields = std::move(field_slots);
    return true;
}

std::string level_counts(const MapTables& map)
{
    const std::size_t sectors = map.num_sectors - 1;
    return std::to_string(sectors) + (sectors == 1 ? " sector, " : " sectors, ") + std::to_string(map.num_walls) +
           (map.num_walls == 1 ? " wall" : " walls");
}
