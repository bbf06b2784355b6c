// Which sectors of a level the eye can see, so that a large level draws only those.
//
// From the eye's sector the walk goes out through each opening (a portal wall,
// open between the higher of the two floors and the lower of the two ceilings):
// the opening's rectangle is projected to the screen, clipped by the near plane,
// and the sector beyond is seen within the part of the screen that the opening
// and every opening before it on the way leave open. An opening seen from behind
// its line, one shut by its heights, or one outside what is left of the screen
// stops the walk there.
//
// Conservative: a sector with a face in view is never left out (a few out of view
// may be kept). A sector whose wall lies on the same segment as a wall of a sector
// in view (two rooms back to back) may show its face there too, where the depth
// test picks between the two: with_wall_twins adds those. The eye in no sector is drawn from every sector whose box is in
// the view; an eye within kCullNearWall of a wall starts the walk from every
// sector whose run holds such a wall, with the whole screen, since the near plane
// may then reach past the wall.
//
// Reads the tables and the index built from them; changes nothing. Plain C++ and
// GLM; no GL.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "core/map.h"
#include "core/map_index.h"

// World units: an eye closer than this to a wall may see past it through the near
// plane; well above the viewer's near plane (0.1) across its widest corner.
constexpr float kCullNearWall = 0.5f;

// The slots of the sectors that can be seen, in increasing order, from eye (world
// x, y, z) through viewProjection (projection times view, GL's clip space: depth
// from -1 to 1).
std::vector<std::size_t> visible_sectors(const MapTables& map, const MapIndex& index, const glm::vec3& eye,
                                         const glm::mat4& viewProjection);

// The sectors given (slots in increasing order) and every sector with a wall on the
// same segment as one of theirs (either way round), found through the index, in
// increasing order: what to draw of the sectors in view, since two faces in one
// plane may each show in places.
std::vector<std::size_t> with_wall_twins(const MapTables& map, const MapIndex& index,
                                         const std::vector<std::size_t>& sectors);
