// The sector map store and its text file.
//
// The file is read line by line. Blank lines and "#" comments are skipped; a line
// starting with "[" may switch the section; any other line is a data line of the
// current section. Lines are read whole, whatever their length, so the tail of a
// long line is never taken for a line of its own.
#include "map/map.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

MapState state;

namespace {

enum class Section { none, sectors, walls };

constexpr int kFieldsPerLine = 5;

// Owns the FILE and the line buffer of one load, so every way out closes the file.
struct MapFile {
    std::FILE* file = nullptr;
    char* line = nullptr;
    std::size_t capacity = 0;

    ~MapFile()
    {
        std::free(line);
        if (file)
            std::fclose(file);
    }
};

bool finite(float v) { return std::isfinite(v); }

bool sector_is_finite(const Sector& s) { return finite(s.floor_height) && finite(s.ceil_height); }

bool wall_is_finite(const Wall& w)
{
    return finite(w.p1.x) && finite(w.p1.y) && finite(w.p2.x) && finite(w.p2.y);
}

//
// parse_start
// The numbers of a start line after its keyword: X Y and an optional YAW, all
// finite, then only white space or a comment. False leaves start as it was.
//
bool parse_start(const char* p, MapStart& start)
{
    float numbers[3];
    int count = 0;
    for (;;) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0' || *p == '#')
            break;
        if (count == 3)
            return false;
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p || !finite(v))
            return false;
        if (*end && !std::isspace(static_cast<unsigned char>(*end)) && *end != '#')
            return false;
        numbers[count++] = v;
        p = end;
    }
    if (count < 2)
        return false;
    start.point = glm::vec2(numbers[0], numbers[1]);
    start.yaw = count == 3 ? numbers[2] : kDefaultStartYaw;
    return true;
}

// A preamble line is a start line when its first word is "start".
const char* start_keyword_end(const char* p)
{
    constexpr char kKeyword[] = "start";
    constexpr std::size_t kLength = sizeof kKeyword - 1;
    if (std::strncmp(p, kKeyword, kLength) != 0)
        return nullptr;
    const char next = p[kLength];
    if (next != '\0' && !std::isspace(static_cast<unsigned char>(next)))
        return nullptr;
    return p + kLength;
}

//
// check_references
// After reading: every wall run lies within the walls, every portal names a loaded sector.
//
int check_references(MapSourceLines* lines)
{
    for (std::size_t i = 1; i < state.num_sectors; ++i) {
        const Sector& s = state.sectors[i];
        // Written so that a huge wall_start or wall_count cannot wrap around.
        if (s.wall_start > state.num_walls || s.wall_count > state.num_walls - s.wall_start) {
            if (lines)
                lines->error_line = lines->sector_line[i];
            return MAP_BAD_WALL_RUN;
        }
    }
    for (std::size_t k = 0; k < state.num_walls; ++k) {
        const int portal = state.walls[k].portal;
        if (portal < 0 || static_cast<std::size_t>(portal) >= state.num_sectors) {
            if (lines)
                lines->error_line = lines->wall_line[k];
            return MAP_BAD_PORTAL;
        }
    }
    return MAP_LOADED;
}

}  // namespace

//
// load_sectors
// Fill state from the map file at path; 0 on success, a negative MapLoadResult otherwise.
//
int load_sectors(const char* path, MapSourceLines* lines)
{
    state.num_sectors = 1;
    state.num_walls = 0;
    state.start = MapStart{glm::vec2(kDefaultStartX, kDefaultStartY), kDefaultStartYaw};
    if (lines) {
        lines->error_line = 0;
        lines->start_line = 0;
        lines->bad_start_line = 0;
        lines->extra_start_line = 0;
    }
    bool start_seen = false;

    MapFile f;
    f.file = std::fopen(path, "r");
    if (!f.file) {
        std::printf("Could not open file: %s\n", path);
        return MAP_OPEN_FAILED;
    }

    Section section = Section::none;
    std::size_t line_number = 0;
    for (;;) {
        const ssize_t length = getline(&f.line, &f.capacity, f.file);
        if (length < 0)
            return std::ferror(f.file) ? MAP_READ_FAILED : check_references(lines);
        ++line_number;
        const auto fail = [&](int result) {
            if (lines)
                lines->error_line = line_number;
            return result;
        };

        const char* p = f.line;
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0' || *p == '#')
            continue;

        if (*p == '[') {
            if (std::strstr(p, "[SECTOR]"))
                section = Section::sectors;
            else if (std::strstr(p, "[WALL]"))
                section = Section::walls;
            continue;
        }

        if (section == Section::none) {
            if (const char* rest = start_keyword_end(p)) {
                if (start_seen) {
                    if (lines && lines->extra_start_line == 0)
                        lines->extra_start_line = line_number;
                } else {
                    start_seen = true;
                    const bool read = parse_start(rest, state.start);
                    if (lines)
                        (read ? lines->start_line : lines->bad_start_line) = line_number;
                }
            }
        } else if (section == Section::sectors) {
            if (state.num_sectors == MAX_SECTORS)
                return fail(MAP_TOO_MANY_SECTORS);
            const std::size_t n = state.num_sectors++;
            Sector& s = state.sectors[n];
            if (lines)
                lines->sector_line[n] = line_number;
            if (std::sscanf(p, "%d %zu %zu %f %f", &s.id, &s.wall_start, &s.wall_count,
                            &s.floor_height, &s.ceil_height) < kFieldsPerLine)
                return fail(MAP_BAD_SECTOR);
            if (!sector_is_finite(s))
                return fail(MAP_NOT_FINITE);
        } else if (section == Section::walls) {
            if (state.num_walls == MAX_WALLS)
                return fail(MAP_TOO_MANY_WALLS);
            const std::size_t n = state.num_walls++;
            Wall& w = state.walls[n];
            if (lines)
                lines->wall_line[n] = line_number;
            if (std::sscanf(p, "%f %f %f %f %d", &w.p1.x, &w.p1.y, &w.p2.x, &w.p2.y, &w.portal) <
                kFieldsPerLine)
                return fail(MAP_BAD_WALL);
            if (!wall_is_finite(w))
                return fail(MAP_NOT_FINITE);
        }
    }
}
