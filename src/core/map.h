// The sector map store and its text file.
//
// A level is a set of sectors: polygons in the ground plane, each with one floor
// and one ceiling height, whose edges are walls. A wall is solid, or a portal into
// the neighbouring sector named by its slot. The store has fixed capacity and no
// heap storage; it is filled once by load_sectors and only read afterwards, by the
// mesh builder, the sector lookup and the player step.
//
// Coordinates: a map point (x, y) is the world point (x, z); heights are world y.
// Depends on GLM only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

constexpr std::size_t MAX_SECTORS = 32;  // slots in MapState::sectors, slot 0 reserved
constexpr std::size_t MAX_WALLS = 128;   // slots in MapState::walls

// The most a map file may hold, in bytes. A level needs a few kilobytes; the cap
// keeps a file that never ends (a device, a pipe) from taking all memory or time.
constexpr std::size_t MAX_MAP_FILE_BYTES = std::size_t{64} * 1024 * 1024;  // 64 MiB

struct Sector {
    int id;                  // as written in the file; stored, never read
    float floor_height;      // world y of the floor
    float ceil_height;       // world y of the ceiling
    std::size_t wall_start;  // index in walls of the first wall of the run
    std::size_t wall_count;  // number of walls in the run
};

struct Wall {
    glm::vec2 p1;  // first end point, map coordinates
    glm::vec2 p2;  // second end point
    int portal;    // 0: solid; otherwise the slot of the sector on the other side
};

// Where the eye starts and which way it looks: a "start X Y [YAW]" line before the
// first section header, or these defaults when the map has none.
constexpr float kDefaultStartX = 1.0f;      // map coordinates
constexpr float kDefaultStartY = 1.0f;
constexpr float kDefaultStartYaw = -90.0f;  // degrees, as Camera::yaw: looking north (map -y)

struct MapStart {
    glm::vec2 point;  // map coordinates
    float yaw;        // degrees: 0 looks east (map +x), -90 north (map -y)
};

struct MapState {
    Sector sectors[MAX_SECTORS];
    std::size_t num_sectors;  // slots in use, counting the reserved slot 0
    Wall walls[MAX_WALLS];
    std::size_t num_walls;
    MapStart start;  // the map's start line, or the defaults
};

// The one map of the process, all zero at start.
extern MapState state;

// A view of a level's tables, whoever owns them: the designed store's fixed arrays
// (tables_of) or a level's growing ones. Algorithms that read a level (the mesh,
// the lookup, the checks, the pickers, the body) take one, so they are written once
// for both. Slot 0 of sectors is reserved, as in the store; the view owns nothing
// and is valid while its owner's tables do not change.
//
// index, when not null, is an index (map_index.h) built from these very tables:
// the lookup, the pickers, the body and the checks then find sectors and walls
// through it, with the same answers as their scans. The designed store has none.
class MapIndex;
struct MapTables {
    const Sector* sectors = nullptr;
    std::size_t num_sectors = 0;  // slots, counting the reserved slot 0
    const Wall* walls = nullptr;
    std::size_t num_walls = 0;
    MapStart start{glm::vec2(kDefaultStartX, kDefaultStartY), kDefaultStartYaw};
    const MapIndex* index = nullptr;
};

// The store's tables as a view.
inline MapTables tables_of(const MapState& store)
{
    return MapTables{store.sectors, store.num_sectors, store.walls, store.num_walls, store.start, nullptr};
}

// The references a load checks after reading: a sector's wall run lies within the
// tables' walls (whatever the size of wall_start and wall_count); a portal is 0
// (solid) or the slot of a loaded sector.
bool wall_run_fits(const MapTables& map, const Sector& sector);
bool portal_fits(const MapTables& map, int portal);

// Results of load_sectors. Every nonzero result means the store must not be used.
enum MapLoadResult : int {
    MAP_LOADED = 0,
    MAP_OPEN_FAILED = -1,      // the file cannot be opened; "Could not open file: %s\n" printed
    MAP_READ_FAILED = -2,      // a read error part-way (a directory opens but cannot be read),
                               // or no memory for a line; errno says which
    MAP_NOT_FINITE = -3,       // a field reads as nan or inf (or overflows to inf)
    MAP_BAD_WALL = -4,         // a wall line with fewer than five convertible fields
    MAP_BAD_SECTOR = -5,       // a sector line with fewer than five convertible fields
    MAP_TOO_MANY_SECTORS = -6, // a 32nd sector line (the designed store only)
    MAP_TOO_MANY_WALLS = -7,   // a 129th wall line (the designed store only)
    MAP_BAD_WALL_RUN = -8,     // a sector's wall run reaches past num_walls
    MAP_BAD_PORTAL = -9,       // a portal is neither 0 nor a loaded sector slot
    MAP_TOO_LARGE = -10,       // the file holds more than MAX_MAP_FILE_BYTES bytes
};

// A line that begins, after its white space, with "[" and switches no section
// ("[WALLS]", "[Sector]", "[ WALL ]"): the loader ignores it, as designed, and the
// checks say it is no header.
struct MapBracketLine {
    std::size_t line;  // file line, from 1
    std::string word;  // from its "[" to the first "]" (else to the end of the line), white
                       // space at the end dropped; past kBracketWordBytes, cut and "..." after
};
constexpr std::size_t kBracketWordBytes = 40;  // bytes of a bracket line kept for its warning

// Where the lines of a map file went: filled by a load when asked for, so that
// tools can point at the line behind a sector, a wall or a refusal. Lines count from 1.
struct MapSourceLines {
    std::vector<std::size_t> sector_line;  // file line of each sector slot taken (slot 0: 0)
    std::vector<std::size_t> wall_line;    // file line of each wall slot taken
    std::size_t error_line = 0;            // line that caused a nonzero result; 0 when none, or
                                           // when the file as a whole is refused (-2, -10)
    std::size_t start_line = 0;            // the start line that was read; 0 when none
    std::size_t bad_start_line = 0;        // first start line whose numbers were refused; 0 when none
    std::size_t extra_start_line = 0;      // first start line after the one read; 0 when none
    bool error_decimal_comma = false;      // the line behind error_line has a comma between two
                                           // digits, as a decimal comma ("0,5") would
    std::vector<MapBracketLine> bracket_lines;  // every "[" line read that switched no section
};

// Whether text has a comma between two digits ("0,5"): a number written with a
// decimal comma, which a scan reads as two.
bool has_decimal_comma(const char* text);

// A reader of what the loader passes over: the rest of each line, for more than the
// store keeps (a map's surface fields). Given to a load, it is called for each line
// it names, in file order, as the loader reads it; text lives only for the call.
class MapLineReader {
public:
    virtual ~MapLineReader() = default;
    // A line before the first section that is neither blank nor a comment (a start
    // line too), from its first word.
    virtual void preamble_line(std::size_t line, const char* text) = 0;
    // What follows the five numbers of a sector line read into slot, or of the wall
    // line read as wall; only for lines whose numbers were read.
    virtual void sector_rest(std::size_t line, std::size_t slot, const char* rest) = 0;
    virtual void wall_rest(std::size_t line, std::size_t wall, const char* rest) = 0;
};

// One line of the [SECTOR] (or [WALL]) section as the loader reads it, from p (its
// first word, NUL-terminated, its line feed kept): the five numbers into s (w), and
// where the fifth ends, rest bytes from p (what a MapLineReader is given; -1 when
// the scan did not say, which it always does when it reads all five). Returns
// MAP_LOADED, or the result that refuses the file for this line (MAP_BAD_SECTOR,
// MAP_BAD_WALL, MAP_NOT_FINITE), s (w) then as far as the scan got.
int read_sector_line(const char* p, Sector& s, int& rest);
int read_wall_line(const char* p, Wall& w, int& rest);

// Load the map file at path into state.
//
// Returns 0 when the whole file was read, else one of the negative results above.
// Prints only "Could not open file: %s\n" (standard output) when the file cannot be
// opened. On a nonzero result num_sectors and num_walls count the slots taken so far,
// including the slot of a line that failed to scan; nothing is ever written past the
// tables. A line of any length is one line. When lines is not null it receives the
// file line of every sector and wall and of the line behind a refusal.
//
// Before the first section header, a line "start X Y [YAW]" (two or three finite
// numbers, then nothing but white space or a "#" comment) sets state.start; without
// one, or when its numbers are refused, the defaults hold. Only the first start line
// counts. A start line never refuses the file: tools report it through lines.
//
// The file is read in pieces, and never more than MAX_MAP_FILE_BYTES + 1 bytes of
// it: a longer file (or a device or pipe that never ends) is MAP_TOO_LARGE as soon
// as that byte past the cap arrives. A read that fails, or a line for which no
// memory can be had, is MAP_READ_FAILED, never a clean end of the file; errno then
// tells why (EISDIR, EIO, ENOMEM, ...).
int load_sectors(const char* path, MapSourceLines* lines = nullptr);
// The same into the given store, with the same message; reader, when not null,
// reads the lines' rest in the same pass.
int load_sectors(MapState& store, const char* path, MapSourceLines* lines = nullptr,
                 MapLineReader* reader = nullptr);

// load_sectors into the given store, printing nothing: a file that cannot be opened
// is MAP_OPEN_FAILED with errno saying why (ENOENT, EACCES, ...), for callers that
// report it in their own words. Otherwise as load_sectors, store for state.
int load_sectors_into(MapState& store, const char* path, MapSourceLines* lines = nullptr,
                      MapLineReader* reader = nullptr);

// A map file's bytes, size of them from text (no NUL needed), into store by the
// rules of load_sectors_into, for a map held in memory.
// Never MAP_OPEN_FAILED, nor MAP_READ_FAILED but when no memory can be had for a
// line; more than MAX_MAP_FILE_BYTES bytes is MAP_TOO_LARGE. Prints nothing.
int load_sectors_from_text(MapState& store, const char* text, std::size_t size, MapSourceLines* lines = nullptr,
                           MapLineReader* reader = nullptr);

// A map file's bytes, size of them from text, into growing tables (a level's,
// level.h) by the same rules as load_sectors_from_text, with no cap but the file's:
// never MAP_TOO_MANY_SECTORS nor MAP_TOO_MANY_WALLS; MAP_READ_FAILED (errno ENOMEM)
// when no memory can be had for the tables or a line. sectors receives the reserved
// slot 0 and then one sector a sector line; the tables are emptied first, and on a
// nonzero result hold the slots taken so far, as the store's counts do. Prints nothing.
int load_map_tables(std::vector<Sector>& sectors, std::vector<Wall>& walls, MapStart& start, const char* text,
                    std::size_t size, MapSourceLines* lines = nullptr, MapLineReader* reader = nullptr);

// A capped file's bytes: the whole file at path, read in pieces and never more than
// MAX_MAP_FILE_BYTES + 1 bytes of it. MAP_LOADED with bytes filled; MAP_OPEN_FAILED
// (errno says why), MAP_READ_FAILED (errno says why) or MAP_TOO_LARGE with bytes
// empty. Prints nothing.
int read_map_file(const char* path, std::string& bytes);
// The same from an open stream (standard input), read to its end; the stream stays open.
int read_map_stream(std::FILE* file, std::string& bytes);
