// A Doom-format map made a level of ours: each piece the node builder cut it into
// is a convex sector, each edge of a piece a wall, the edge's partner the opening.
//
// Axes and units: a Doom point (x, y) is ours at (x, -y) / scale and a Doom angle A
// (0 east, 90 north) our yaw -A; heights are divided by scale too, and the level
// says "texels SCALE" so that a texel spans one Doom unit. Every piece carries
// group=N, N its Doom sector's number; its floor and ceiling name the sector's flats
// (a ceiling of the sky flat is ceiling=sky, with the preamble's "sky NAME"), light=
// its light level / 255. A wall's texture=, upper= and lower= are its side's middle,
// upper and lower textures, and offset=, upper_offset= and lower_offset= line each
// face up as the game pegs it. A closed door is opened where the game opens it. The
// first player's start and its angle are the start line. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gl_nodes.h"
#include "wad_map.h"

// Doom units to one world unit, unless told otherwise: a step of 24 is 0.5, the eye
// (1 above the floor) at 48.
constexpr double kDefaultImportScale = 48;

// How far below the lowest neighbouring ceiling the game opens a door, Doom units.
constexpr int kDoorGap = 4;

// The flat the game draws as sky.
constexpr const char* kSkyFlat = "F_SKY1";

struct ImportOptions {
    double scale = kDefaultImportScale;  // Doom units a world unit; positive and finite
    bool closed_doors = false;           // keep closed doors shut
    std::string source;                  // the WAD's file name, for the level's first comment
    // A wall texture's size in texels (width, height), when the WAD defines it: the
    // pegging of a face reduces its offsets by it. May be empty.
    std::function<std::optional<std::pair<int, int>>(std::string_view)> wall_texture_size;
};

struct ImportedLevel {
    std::string text;                  // the level's map file
    std::vector<std::string> flats;    // WAD names of the flats its floors and ceilings use, once each
    std::vector<std::string> walls;    // of the wall textures its walls use, and the sky's
    std::vector<std::string> warnings; // each naming the map
    std::size_t sectors = 0;           // pieces written
    std::size_t wall_lines = 0;
    std::size_t things_left_out = 0;   // every thing but the start used
    std::size_t specials_left_out = 0; // lines with a special
};

// The level made of map and its pieces. False, with error naming the map and the
// piece, when a piece lies on no line of the map nor opens into one that does, or
// a seg's side is not on its line.
bool import_doom_map(const DoomMap& map, const GlNodes& nodes, const ImportOptions& options, ImportedLevel& level,
                     std::string& error);

// The sky texture the game gives a map by its name: SKY1 for MAP01 to MAP11, SKY2 for
// MAP12 to MAP20, SKY3 from MAP21; SKYn for ExMy; SKY1 for any other name.
std::string sky_texture_name(const std::string& map_name);

// The lines with a special that opens a door where the player presses it (on the
// door's own line, the door the sector at its back) or remotely (the sectors of
// its tag).
bool is_manual_door_special(int special);
bool is_remote_door_special(int special);
