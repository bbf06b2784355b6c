// A level as a value: the sectors, walls and start of a map file's bytes in tables
// that grow with the file, where each line went, the load's result, the surfaces
// its lines name and the diagnostics `sectormap check` gives it.
//
// Every reader of a map but the viewer started with no arguments (which fills the
// designed store, map.h) makes one with make_level: the viewer with a map, its
// --watch and --edit, the page and sectormap. Its tables() is the view the
// algorithms take (the mesh, the lookup, the checks, the pickers, the body), so a
// level and the designed store are read by the same code. No cap but the file's
// MAX_MAP_FILE_BYTES and memory. Plain C++ and GLM; no GL.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_index.h"
#include "core/map_surfaces.h"

// Where a level's textures are looked for (texture_folders): from the map's path
// ("" for standard input: the working directory) and the data folder.
struct LevelTextures {
    std::string map_path;
    std::string data_dir;
};

// Levels of more sectors than this (the most the viewer started with no arguments
// reads) carry an index of their tables, through which the lookup, the pickers,
// the body and the checks find what they need; smaller ones are scanned, as designed.
constexpr std::size_t kIndexAboveSectors = 31;

struct Level {
    std::string name;                            // as messages name the map
    std::vector<Sector> sectors = std::vector<Sector>(1);  // by slot; slot 0 reserved
    std::vector<Wall> walls;
    MapStart start{glm::vec2(kDefaultStartX, kDefaultStartY), kDefaultStartYaw};
    MapSourceLines lines;                        // the file line of each sector and wall, and the rest
    int result = MAP_LOADED;                     // the load's MapLoadResult
    // Of an accepted level, the fields of its lines; their folders and the warnings
    // of textures not found only when make_level was told where to look.
    MapSurfaces surfaces;
    std::vector<MapDiagnostic> checks;       // check_map's: a refused file's errors, an accepted one's warnings
    std::vector<MapDiagnostic> diagnostics;  // all that `sectormap check` says: checks, then those of the fields
                                             // and of the textures not found, in order of line
    // Of a level of more than kIndexAboveSectors sectors, the index of its tables
    // (shared by copies, which hold the same tables); null for a smaller one.
    std::shared_ptr<const MapIndex> index;

    bool loaded() const { return result == MAP_LOADED; }
    // Slots in use, counting the reserved slot 0, and walls: as the store counts them.
    std::size_t num_sectors() const { return sectors.size(); }
    std::size_t num_walls() const { return walls.size(); }
    // The view of the tables; valid while the level is neither changed nor moved.
    MapTables tables() const
    {
        return MapTables{sectors.data(), sectors.size(), walls.data(), walls.size(), start, index.get()};
    }
};

// The level of a map file's bytes, named name in messages. The default Level is
// the empty level (the reserved slot only, no walls, the default start). A refused
// file gives a level with result nonzero, tables as far as the loader got, its
// errors in checks and diagnostics, and no surfaces. With textures, an accepted
// level's surfaces get their folders and the warnings of textures no folder holds.
// Prints nothing; never fails otherwise (no memory is MAP_READ_FAILED).
Level make_level(std::string_view bytes, std::string name, const LevelTextures* textures = nullptr);

// What an edit changed of a level, for what is kept made from it (a copy of it, its
// mesh, its surfaces' vertices): anything (whole), or the heights and the fields of
// some sectors and nothing else (their field warnings, and so the diagnostics, with
// them).
struct LevelChange {
    bool whole = true;
    std::vector<std::size_t> sectors;  // when not whole: the slots whose heights changed, increasing
    std::vector<std::size_t> fields;   // when not whole: the slots whose surfaces changed, increasing
};

// Bring level, make_level's of before (without textures), to make_level's of after
// with the same name, in place, for the cost of the lines that differ: when the two
// texts differ only within sector lines, in their heights and the words after their
// numbers (the same lines, the same ids and wall runs), and the lines read plainly.
// The fields of a changed line are read as the load reads them, and its warnings
// take the place of those it had. True when done, change then saying what changed;
// false, level untouched, for any other edit, and where the outcome is not known
// from the lines alone (the field warnings past the cap, a line's last field taken
// off): make the level of after whole.
bool update_level(Level& level, std::string_view before, std::string_view after, LevelChange& change);

// "12 sectors, 48 walls" ("1 sector, 1 wall"): a level's counts, for a status line
// (the reserved slot 0 not counted).
std::string level_counts(const MapTables& map);
