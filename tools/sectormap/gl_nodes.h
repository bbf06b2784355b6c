// A Doom-format map cut into convex pieces by the node builder glBSP.
//
// glbsp (Debian's package of that name) is run as a child process on a temporary
// WAD that holds only the map's own lumps, in a private temporary folder, with its
// output read back from the GL lumps it writes: GL_VERT (the vertices it adds, in
// 16.16 fixed point), GL_SEGS (the edges of the pieces, each naming its vertices,
// its line and side, or none for an edge along a cut, and its partner on the other
// side) and GL_SSECT (each piece, a subsector, as a run of segs). Running the
// program rather than linking its library keeps it apart: the library builds every
// level of the WAD it is handed and reports a fatal error through a callback that
// must not return, and the program's failures (a crash, a hang) stay in the child.
// Versions 2, 3 and 5 of the GL lumps are read (glbsp writes 2, and 5 when a map
// is too large for it); every index in them is checked. Plain C++ and POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "wad_file.h"
#include "wad_map.h"

// An edge of a piece, running start to end with the piece on its right (as a
// line's right side is, in Doom's axes).
struct GlSeg {
    std::size_t start = 0, end = 0;  // indices into GlNodes::vertices
    int line = -1;                   // the map's line it lies on, or -1 along a cut
    int side = 0;                    // 0: the line's right side, 1: its left
    std::int64_t partner = -1;       // the seg over the same edge the other way, or -1
};

struct GlNodes {
    std::vector<glm::dvec2> vertices;  // Doom units: the map's VERTEXES as written out, then GL_VERT's
    std::vector<GlSeg> segs;
    struct Piece {
        std::size_t first = 0, count = 0;  // a run of segs
    };
    std::vector<Piece> pieces;             // GL_SSECT's subsectors, in order
};

// How the node builder is run.
struct NodeBuilder {
    std::string program = "glbsp";  // a name looked up in PATH, or a path
    int seconds = 120;              // past this it is killed
};

// The pieces of map (as read_doom_map read it, from wad) as glbsp builds them:
// run with -noprune (so that lines and sides keep their numbers), its output's GL
// lumps read with read_gl_nodes. The temporary folder and its files are removed on
// every path. False with error ("MAP01: the node builder glbsp failed (exit status
// 1): LAST LINE OF ITS OUTPUT", "... did not finish in 120 s and was stopped",
// "cannot run the node builder glbsp: REASON", or read_gl_nodes') otherwise.
bool build_gl_nodes(const Wad& wad, const DoomMap& map, const NodeBuilder& builder, GlNodes& nodes,
                    std::string& error);

// Read the GL lumps of map_name from built, a WAD as glbsp writes it, the map's
// VERTEXES there giving the seg ends that are not GL vertices. Every vertex, line,
// partner and seg index is checked (lines against line_count); false with error
// naming the map, the lump and the index when one is out of range, a lump is
// missing or not whole records, or the version is not 2, 3 or 5.
bool read_gl_nodes(const Wad& built, const std::string& map_name, std::size_t line_count, GlNodes& nodes,
                   std::string& error);

// A PWAD holding one map of wad: its marker and the lumps the node builder reads
// (THINGS, LINEDEFS, SIDEDEFS, VERTEXES, SECTORS), bytes as they are in wad.
std::string single_map_wad(const Wad& wad, const std::string& map_name);
