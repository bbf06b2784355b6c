// Edits of walls: an opening closed or a solid wall opened, both sides at once, and
// the textures of the walls round a sector lined up with one of them.
//
// Built on MapDocument's edits, each one edit of the document (one step of undo);
// no GL, prints nothing.
#pragma once

#include <cstddef>
#include <string>

#include "core/map_document.h"

struct WallsEdited {
    EditResult edit;    // the document's; its reason when refused
    std::string words;  // when made, for the status line: "wall 7 and wall 12: closed"
};

// Make an opening solid, and its other side (the reversed wall in the run of the
// sector it opens into) with it: "wall 7 and wall 12: closed". Refused for a wall
// that is solid already.
WallsEdited close_wall(MapDocument& doc, std::size_t wall);

// Open a solid wall onto the wall of another sector with the same two corners the
// other way round, both ways: "wall 7 and wall 12: opened". Refused when there is
// none; where a wall of another sector runs along it with other ends, the reason
// says which wall to split where ("wall 7 runs along wall 12 of sector 3 but their
// ends differ: split wall 12 at (4, 2) first, then open it").
WallsEdited open_wall(MapDocument& doc, std::size_t wall);

// Line the texture of the walls that follow wall round its sector up with it: each
// gets the U offset at which its texture runs on from the end of the wall before
// (the wall's length on from that wall's own U offset), its V offset kept. The run
// stops at a wall whose texture differs from wall's, or back at wall. "walls 8, 9
// and 10: lined up with wall 7". Refused when the next wall already has another
// texture (nothing to line up).
WallsEdited align_walls(MapDocument& doc, std::size_t wall);
