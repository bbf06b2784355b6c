// Which sectors a player can reach from the start, for sectormap check --player.
//
// From the sector of the start point, a player goes on into a neighbouring sector
// through an opening that the body of playtest (body.h) passes by walking, falling
// or jumping: a step up of at most kJumpHeight from the floor it stands on, any step
// down, the lowest ceiling at least kHeadroom above where the eye would be, and an
// opening at least kBodyWidth wide, and no solid wall on the same segment (the
// other side of a one-sided opening, which stops the body too). An opening leads
// both ways, whichever of its two sectors' runs holds it.
//
// Reads the tables it is given (map.h), start included, through their index, in
// time about linear in the level; changes nothing. Plain C++; no GL.
#pragma once

#include <cstddef>
#include <vector>

#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_index.h"

// For every sector slot of map (slot 0 and those past num_sectors false, at least
// MAX_SECTORS of them), whether a player reaches it from the start. All false when
// the start is in no sector.
std::vector<bool> reachable_sectors(const MapTables& map);

// The slots of the sectors a player cannot reach from the start, in order: those an
// editor's plan marks, the sectors check_player warns of. None when the start is in
// no sector.
std::vector<std::size_t> unreachable_sectors(const MapTables& map);

// One warning on the line of each sector that cannot be reached, in slot order:
// "sector 9: cannot be reached from the start: the way in through wall 41 from
// sector 6 is a step of 2.25 (a jump clears 1.6)", naming of the ways in from
// reachable sectors the one that comes nearest to passing and all that blocks it
// ("... is closed by solid wall 7" for a solid wall on it), or "... from the
// start: no opening leads in from a reachable sector". Nothing
// when the start is in no sector (check_map says so already).
std::vector<MapDiagnostic> check_player(const MapTables& map, const MapSourceLines& lines);

// The same two with an index of map already made: reachable_sectors gives one
// entry a slot of the tables; check_player puts each warning on sector_lines[slot],
// the file line of each slot.
std::vector<bool> reachable_sectors(const MapTables& map, const MapIndex& index);
std::vector<MapDiagnostic> check_player(const MapTables& map, const MapIndex& index, const std::size_t* sector_lines);
