// Edits of rooms: a room of any shape added as convex sectors that share one group,
// and a change made to every sector of a group at once.
//
// A room is its outline and holes, cut by cut_room (room_outline.h) into pieces;
// each piece is a sector with the line field group=N, N one more than the largest
// group of the level (1 when it names none), so that no other room has it. The
// pieces open onto each other (with the same floor and ceiling, such an opening
// draws nothing) and onto the sectors they meet, as a drawn sector does
// (MapDocument::add_sector). Each edit is one edit of the document: one step of
// undo. Built on MapDocument's edits; no GL, prints nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/level.h"
#include "core/map_document.h"

struct RoomAdded {
    EditResult edit;                 // the document's; its reason when refused
    long group = kNoGroup;           // when made: the room's group
    std::vector<std::size_t> slots;  // when made: its sectors, in slot order
};

// Add the room inside outline less the holes with these heights. Refused, the
// document as it was, with cut_room's reason or the edit's.
RoomAdded add_room(MapDocument& doc, const std::vector<glm::vec2>& outline,
                   const std::vector<std::vector<glm::vec2>>& holes, float floor, float ceiling);

// The group a new room of level gets: one more than the largest it names, else 1.
long next_group(const Level& level);

// The sectors (slots, in order) whose line names group=group.
std::vector<std::size_t> group_sectors(const Level& level, long group);

// Raise (delta > 0) or lower the floor or ceiling of every sector of a group.
// Refused when no sector is in it ("no sector is in group 4").
EditResult change_group_height(MapDocument& doc, long group, Flat flat, float delta);

// Set (value) or clear (no value) a field on every sector of a group: floor=,
// ceiling=, light=, as MapDocument::set_field takes them. Refused whole when one
// sector's edit would be, or when no sector is in it.
EditResult set_group_field(MapDocument& doc, long group, const std::string& key, const std::string* value);
