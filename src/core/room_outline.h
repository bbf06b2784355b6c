// Rooms of any shape: a simple outline, concave or not, with holes in it (pillars),
// cut into convex pieces that cover it exactly, each a sector the floor fan of the
// map format can draw.
//
// The cut works on the corners as given (float map coordinates, in double). Each
// cut starts at a reflex corner and resolves it: a diagonal to another corner where
// one lies in the corner's window (the directions that leave both parts of its
// angle at most a straight angle), else the straight run of one of its walls, on to
// the first wall it meets, where a new corner is made (rounded to float, and put
// into the wall on the other side as well, so that the pieces meet corner to
// corner). A hole is first joined to the outline by a cut of the same kind, so a
// room of r reflex corners (the holes' corners count as the room sees them) never
// takes more than r + 1 pieces, and so never more than r + 2h + 1 with h holes.
// Corners on a straight line are kept, on the piece whose wall they lie on.
//
// Plain C++ and GLM; no GL, prints nothing.
#pragma once

#include <string>
#include <vector>

#include <glm/vec2.hpp>

// A room cut into convex pieces, or why it cannot be.
struct RoomPieces {
    // Each piece's corners, counter-clockwise (left turns, x east and y north), no
    // corner repeated; every piece convex by the map checker's rule.
    std::vector<std::vector<glm::vec2>> pieces;
    // Why the room was refused; empty when cut. "the outline crosses itself at (4,
    // 2)", "hole 1 is not inside the outline", "hole 2 touches the outline at (0,
    // 3): a hole lies inside the room, clear of its walls and of the other holes".
    std::string refusal;
};

// Cut the room inside outline (either way round) less the holes (each either way
// round) into convex pieces. Refused: an outline or hole of fewer than 3 corners
// not on one line, one that crosses itself or doubles back, a hole not wholly
// inside the outline, one that touches the outline or another hole, one inside
// another hole.
RoomPieces cut_room(const std::vector<glm::vec2>& outline, const std::vector<std::vector<glm::vec2>>& holes);
