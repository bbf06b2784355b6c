// The surfaces of a map: a texture for every floor, ceiling and wall, and a light
// level for every sector.
//
// They are optional key=value words after the five numbers of a data line, which
// load_sectors never reads, so every reader of the five numbers keeps working:
//
//     [SECTOR]
//     1 0 4 0.0 3.0   floor=stone ceiling=wood light=0.6
//     [WALL]
//     0 0 4 0 0       texture=brick offset=0.5,0
//     4 0 4 4 2       lower=trim upper=plaster upper_offset=0,0.25
//
// Sector keys: floor=NAME, ceiling=NAME (or ceiling=sky), light=L (0 black to 1
// full, the default). Wall keys: texture=NAME (a solid face, and the default of the
// steps), upper=NAME and lower=NAME (the steps above and below an opening),
// offset=U,V (world units added to the face's texture coordinates), upper_offset=U,V
// and lower_offset=U,V (the steps' own, in place of offset). A "#" ends the fields.
// NAME is letters, digits, '_' and '-'; its image is NAME.png in the first texture
// folder that holds it (texture_folders). Preamble lines: "textures DIR" names the
// map's own folder; "texels N" makes an image span its size in texels / N world
// units and repeat plainly; "sky NAME" is the texture of the sky that a ceiling=sky
// opens onto.
//
// Nothing here ever refuses a map: a bad word is reported and otherwise ignored.
// Read in the loader's one pass over the lines (MapSurfaceReader); plain C++, no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map.h"
#include "core/map_checks.h"

// The most warnings the fields of one line report; the rest are counted after
// them, in one more ("… and N more on this line").
constexpr std::size_t kMaxLineWarnings = 5;

// Light level of a sector that names none: full brightness.
constexpr float kFullLight = 1.0f;

// The group of a sector that names none.
constexpr long kNoGroup = -1;
// The most digits a group number has: any room number of a level fits.
constexpr std::size_t kMaxGroupDigits = 9;

struct SectorSurfaces {
    std::string floor;      // texture name; empty: the brick
    std::string ceiling;    // texture name; empty: the brick (or the sky, when sky is set)
    bool sky = false;       // ceiling=sky: no ceiling face, the map's sky above
    float light = kFullLight;  // 0 (black) to 1 (full brightness)
    long group = kNoGroup;     // group=N: the room of which the sector is one piece
};

struct WallSurfaces {
    std::string texture;  // the solid face, and the default of the steps; empty: the brick
    std::string upper;    // the step above an opening; empty: texture
    std::string lower;    // the step below an opening; empty: texture
    glm::vec2 offset{0.0f, 0.0f};  // world units added to (u, v) on the solid face, and on the steps
    std::optional<glm::vec2> upper_offset;  // the step above's own offset; none: offset
    std::optional<glm::vec2> lower_offset;  // the step below's own offset; none: offset
};

// The fields of a level's walls, by wall: most walls of a large level name none, so
// only those that do keep a WallSurfaces of their own, and every other reads as one
// shared empty WallSurfaces. Two tables are equal when their walls hold the same,
// however each came to be stored.
class WallSurfaceTable {
public:
    // The fields of wall w (below size()); the shared empty one for a wall without fields.
    const WallSurfaces& operator[](std::size_t w) const;
    std::size_t size() const { return slot_.size(); }
    bool empty() const { return slot_.empty(); }
    // Walls on to n: the walls added have no fields, those past n are dropped.
    void resize(std::size_t n);
    void reserve(std::size_t n) { slot_.reserve(n); }
    // Gives wall w (below size()) the fields fields.
    void set(std::size_t w, WallSurfaces fields);
    // Wall w's own fields to change in place (w below size()), made empty first if it
    // had none.
    WallSurfaces& edit(std::size_t w);
    // The walls that hold their own fields; the others have none.
    std::size_t stored() const { return fields_.size(); }

    friend bool operator==(const WallSurfaceTable& a, const WallSurfaceTable& b);
    friend bool operator!=(const WallSurfaceTable& a, const WallSurfaceTable& b) { return !(a == b); }

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;
    std::vector<std::uint32_t> slot_;    // by wall: its entry in fields_, or kNone
    std::vector<WallSurfaces> fields_;   // the fields of the walls that have their own
};

// True when a and b hold the same fields.
bool operator==(const WallSurfaces& a, const WallSurfaces& b);
inline bool operator!=(const WallSurfaces& a, const WallSurfaces& b) { return !(a == b); }

// What one line's fields said, and what was wrong with them, in the order met.
struct LineFields {
    SectorSurfaces sector;  // for a sector line
    WallSurfaces wall;      // for a wall line
    bool any = false;       // some field took effect
    std::vector<std::string> warnings;  // texts without the "sector N: " or "wall N: " prefix
};

enum class FieldLine { sector, wall };

// The fields of one data line: text is what follows its fifth number. Unknown keys,
// words without '=', bad names and values are warnings and change nothing; a light
// outside 0..1 is clamped, with a warning; of two equal keys the last counts, with a
// warning. The first kMaxLineWarnings warnings are given, then one that counts the
// rest; time and memory grow with the words, not with their warnings.
LineFields parse_line_fields(FieldLine kind, const char* text);

// True when name is a texture name: one or more letters, digits, '_' and '-'.
bool is_texture_name(std::string_view name);

// A number as fields and the viewer's options write it: decimal, the whole of text,
// and finite as a float. An optional sign, digits with at most one decimal point,
// and an optional exponent ("-0.5", "2.", ".25", "1e2"); false for anything else,
// hexadecimal ("0x1p3"), "inf" and "nan" among them, leaving value as it was.
bool parse_decimal_number(const std::string& text, float& value);

struct MapSurfaces {
    std::vector<SectorSurfaces> sectors;  // by slot, num_sectors of them (slot 0 unused)
    WallSurfaceTable walls;               // by wall, num_walls of them
    std::string textures_dir;             // the preamble's "textures DIR", as written; empty when none
    std::size_t textures_line = 0;        // its file line; 0 when none
    // The preamble's "texels N": an image spans its width / texels by its height /
    // texels world units and repeats plainly. 0 when none: one world unit an image,
    // repeated mirrored.
    float texels = 0.0f;
    std::size_t texels_line = 0;          // its file line; 0 when none
    std::string sky;                      // the preamble's "sky NAME"; empty when none
    std::size_t sky_line = 0;             // its file line; 0 when none
    bool any_field = false;  // some line names a field, or the preamble a textures folder
    std::vector<std::string> folders;        // where its textures are looked for (texture_folders)
    std::vector<MapDiagnostic> diagnostics;  // the warnings of the fields, with their lines, within the cap
};

// The fields of a sector line as a load reads them: parse_line_fields, and a
// warning for a ceiling open to the sky when preamble (the map's surfaces as its
// lines before the first header gave them) names no sky line.
LineFields read_sector_fields(const char* text, const MapSurfaces& preamble);

// The diagnostic of one warning of sector slot's fields (a text of LineFields::
// warnings) on its file line, as a load reports it: "sector 3: unknown key 'x'".
MapDiagnostic sector_field_warning(std::size_t line, std::size_t slot, const std::string& text);

// Reads a map's fields in the loader's one pass over its lines: give it to a load
// (load_sectors, load_sectors_into, load_sectors_from_text), then take the fields
// of the map that loaded. So a map read from a pipe has its fields too.
class MapSurfaceReader final : public MapLineReader {
public:
    void preamble_line(std::size_t line, const char* text) override;
    void sector_rest(std::size_t line, std::size_t slot, const char* rest) override;
    void wall_rest(std::size_t line, std::size_t wall, const char* rest) override;

    // The fields read, with an entry for every sector and wall of map (the tables
    // the load filled, result 0), by the loader's numbering; the reader is then
    // empty again, for another load.
    MapSurfaces take(const MapTables& map);
    // Room for the fields of walls walls before a load, for a large map.
    void reserve(std::size_t walls) { surfaces_.walls.reserve(walls); }

private:
    void took(std::size_t line, const std::string& name, const LineFields& fields);
    void warn(std::size_t line, std::string text);

    MapSurfaces surfaces_;
    std::size_t bad_textures_line_ = 0;  // a textures line that was refused; 0 when none
    std::size_t bad_texels_line_ = 0;    // a texels line that was refused; 0 when none
    std::size_t bad_sky_line_ = 0;       // a sky line that was refused; 0 when none
    std::size_t left_out_ = 0;           // warnings past kMaxMapDiagnostics, only counted
    std::size_t left_out_line_ = 0;      // the line of the first of them
};

// The folders, in order, where a texture NAME.png of the map at map_path is looked
// for, each with a trailing '/': the preamble's folder (relative to the map's own
// folder) if it names one, else textures/ beside the map; then data_dir's
// sources/textures/. A map_path of "" (standard input) puts the map's own folder
// at the working directory.
std::vector<std::string> texture_folders(const std::string& map_path, const MapSurfaces& surfaces,
                                         const std::string& data_dir);

// The path of NAME.png in the first of folders that holds it as a file; "" when none does.
std::string find_texture(const std::vector<std::string>& folders, const std::string& name);

// When no folder holds NAME.png as a file but one holds something else by that
// name (a folder, a pipe), why it cannot be used, as read_texture_image says it
// (of the first such); "" otherwise.
std::string texture_entry_problem(const std::vector<std::string>& folders, const std::string& name);

// Every texture that a sector or wall names and no folder holds, and every one
// whose image cannot be used: a warning on its line ("sector 3: floor texture
// 'stone' not found (looked in textures/, ...)", "wall 2: texture 'trim' cannot be
// used: textures/trim.png is empty"). Each image found is read and decoded once
// (read_texture_image) to know; one only a folder or a pipe of its name holds
// cannot be used either. The images of layers (the level's texture names in the
// order of its layers, surface_layer_names) are read as the viewer loads them,
// within the level's budget (layer_image_problems); one that no layer shows is
// read on its own. In order of line, within the cap (cap_diagnostics).
std::vector<MapDiagnostic> check_textures(const MapSurfaces& surfaces, const MapSourceLines& lines,
                                          const std::vector<std::string>& folders,
                                          const std::vector<std::string>& layers);
// The same, with why the image found for each name cannot be used already known
// (a viewer that has just loaded them): problem(name) is that reason, "" for one in
// use. It is asked only about names that some folder holds as a file.
std::vector<MapDiagnostic> check_textures(const MapSurfaces& surfaces, const MapSourceLines& lines,
                                          const std::vector<std::string>& folders,
                                          const std::function<std::string(const std::string& name)>& problem);

// Why the image of each of layers (a level's texture names in the order of its
// layers) cannot be used, as the viewer finds when it loads them: each is looked for
// in folders and read in that order, its size (from its header) counted against one
// TextureBudget of budget bytes; one that would pass the budget is refused without
// being decoded and counts for nothing, as does one that cannot be used. "" for one
// that can be used, and for one that no folder holds.
std::vector<std::string> layer_image_problems(const std::vector<std::string>& folders,
                                              const std::vector<std::string>& layers, std::size_t budget);

// Where the textures of surfaces, read from the map at map_path ("" for standard
// input) that loaded with lines, are looked for (texture_folders with data_dir),
// and a warning added for each one missing or that cannot be used, its layers
// (the level's texture names in layer order) read within the budget.
void find_map_textures(MapSurfaces& surfaces, const std::string& map_path, const MapSourceLines& lines,
                       const std::string& data_dir, const std::vector<std::string>& layers);

// The names a wall's faces use: the solid face, the step below and the step above.
const std::string& solid_texture(const WallSurfaces& wall);
const std::string& lower_texture(const WallSurfaces& wall);
const std::string& upper_texture(const WallSurfaces& wall);

// The offsets a wall's faces use, in world units: the solid face's (offset), the
// step below's and the step above's (their own, or offset when they name none).
glm::vec2 lower_offset(const WallSurfaces& wall);
glm::vec2 upper_offset(const WallSurfaces& wall);

// True when some sector's ceiling is the sky.
bool has_sky_ceiling(const MapSurfaces& surfaces);
