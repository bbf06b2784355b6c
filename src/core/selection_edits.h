// Edits of many sectors at once: a set of sectors moved, deleted, copied and
// pasted, each one edit of the document (one step of undo).
//
// A moved or pasted set keeps its sectors' heights, the fields and comments of
// their lines and of their walls' lines, and its openings from one of its sectors to another;
// its openings to sectors left behind become solid walls, and where it then meets
// other sectors along their solid walls it opens onto them, as a drawn sector does
// (MapDocument::add_sectors). A moved sector takes a new slot after the last (the
// slots after the old ones shift down); a pasted room's group=N gets a number of
// its own, as a drawn room does (room_edits.h), so the copy is a room apart.
//
// Built on MapDocument's edits, made on a document opened from the text and then
// applied whole (MapDocument::apply_text). No GL, prints nothing.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map_document.h"

// A set of sectors as a value: what paste_sectors puts back, anywhere.
struct SectorCopy {
    using Fields = std::vector<std::pair<std::string, std::string>>;  // key, value, as the line has them
    struct Piece {
        std::vector<glm::vec2> corners;   // its outline, along its run: side s from corner s to s + 1
        float floor = 0.0f;
        float ceiling = 0.0f;
        Fields fields;                    // of its sector line
        std::vector<Fields> side_fields;  // per side, of its wall's line
        std::vector<int> opens_to;        // per side: the piece it opens onto, or -1 (solid or out of the set)
        std::string comment;              // its sector line's comment, with the white space before it; or ""
        std::vector<std::string> side_comments;  // per side, its wall line's
    };
    std::vector<Piece> pieces;
    // The grid point nearest the middle of the pieces' bounds: the point a paste
    // puts at the point it is given.
    glm::vec2 anchor{0.0f};
    bool empty() const { return pieces.empty(); }
};

// The sectors of slots (each once; slots that are no sector are passed over), in
// the order given, anchored on the grid of size grid.
SectorCopy copy_sectors(const MapDocument& doc, const std::vector<std::size_t>& slots, float grid);

// The copy added with its anchor at the grid point nearest at: new slots after the
// last, in the copy's order.
EditResult paste_sectors(MapDocument& doc, const SectorCopy& copy, glm::vec2 at, float grid);

// The sectors of slots moved by the grid step nearest by (each axis snapped to the
// grid): taken out and put back at their new place, after the last slot.
EditResult move_sectors(MapDocument& doc, const std::vector<std::size_t>& slots, glm::vec2 by, float grid);

// The sectors of slots taken out, with their walls; openings into them become solid.
EditResult delete_sectors(MapDocument& doc, const std::vector<std::size_t>& slots);
