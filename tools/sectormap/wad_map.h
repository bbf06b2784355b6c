// A Doom-format map read from a WAD: its vertices, lines, sides, sectors and things.
//
// A map is a marker lump (its name, "E1M1" or "MAP01") followed by its lumps:
// THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SECTORS (and the node builder's SEGS,
// SSECTORS, NODES, REJECT, BLOCKMAP, which the import does not read). A Hexen-format
// map has a BEHAVIOR lump among them; a UDMF map is a marker followed by TEXTMAP.
// Every count comes from a lump's size and every index is checked against the lump
// it names before it is used, so any WAD gives a map or a message. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "wad_file.h"

// The forms a map's lumps may take; only the Doom form is read.
enum class DoomMapFormat { doom, hexen, udmf };

// A map as the WAD's directory lists it.
struct WadMapEntry {
    std::string name;            // the marker's name, "E1M1"
    std::size_t marker = 0;      // its lump index
    DoomMapFormat format = DoomMapFormat::doom;
    std::size_t sectors = 0;     // as the lumps' sizes count them (0 for UDMF)
    std::size_t lines = 0;
};

// Every map of the WAD, in directory order: each lump followed by THINGS or TEXTMAP.
std::vector<WadMapEntry> list_wad_maps(const Wad& wad);

// A side's or a line's "none" (0xFFFF in the lumps).
constexpr int kNoSide = -1;

// Line flags the import reads.
constexpr int kLineTwoSided = 0x0004;
constexpr int kLineUpperUnpegged = 0x0008;
constexpr int kLineLowerUnpegged = 0x0010;

struct DoomVertex {
    int x = 0, y = 0;  // Doom units, y north
};
struct DoomLine {
    int v1 = 0, v2 = 0;   // indices into vertices
    int flags = 0;
    int special = 0;
    int tag = 0;
    int side[2] = {kNoSide, kNoSide};  // right (front) and left (back): indices into sides, or kNoSide
};
struct DoomSide {
    int x_offset = 0, y_offset = 0;  // texels
    std::string upper, lower, middle;  // texture names as written, "-" for none
    int sector = 0;                    // index into sectors
};
struct DoomSector {
    int floor = 0, ceiling = 0;  // Doom units
    std::string floor_flat, ceiling_flat;
    int light = 0;               // 0 to 255 in the game
    int special = 0;
    int tag = 0;
};
struct DoomThing {
    int x = 0, y = 0;
    int angle = 0;  // degrees, 0 east, 90 north
    int type = 0;
    int flags = 0;
};

struct DoomMap {
    std::string name;
    std::vector<DoomVertex> vertices;
    std::vector<DoomLine> lines;
    std::vector<DoomSide> sides;
    std::vector<DoomSector> sectors;
    std::vector<DoomThing> things;
};

// The map named name (as list_wad_maps names it; upper case), read and checked.
// False, with error naming the map, the lump and the index ("MAP01: LINEDEFS line
// 12 names vertex 500, but VERTEXES holds 400 (0 to 399)"), when there is no such
// map, it is in the Hexen format or UDMF, a lump is missing, not a whole number of
// its records or more than 65536 of them, a line names a vertex or a side that is not there or has no right
// side, or a side names a sector that is not there. Faults the game tolerates (lines
// of no length, sectors whose lines do not close) are warnings, each naming the map,
// the lump and the index; the map is read with them.
bool read_doom_map(const Wad& wad, const std::string& name, DoomMap& map, std::vector<std::string>& warnings,
                   std::string& error);

// The map's name as read from the command line: upper case ("map01" is MAP01).
std::string doom_map_name(std::string name);
