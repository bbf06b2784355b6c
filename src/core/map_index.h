// An index of a level's sectors and walls, for levels too large to scan.
//
// A uniform grid over the ground plane, built once from a level's tables: each
// sector is filed in the cells its bounding box covers, each wall in the cells of
// its segment's box. The questions it answers have the same answers as a scan of
// every sector or wall (the designed lookup, a box test of each wall), found by
// looking only at the cells concerned: the sector at a point, the walls in a box,
// and the pairs of sectors whose boxes meet (those that may share an area).
//
// Exact on any tables, not only on accepted ones: a sector whose outline is not
// closed (its region by the even-odd rule then reaches past its box) or that has
// a coordinate that is not finite is kept apart and tried for every question.
// Building takes time and memory linear in the sectors and walls plus the cells
// their boxes cover. The index keeps its own copy of what it needs and does not
// refer to the tables afterwards, except sector_at, which reads the walls of the
// few sectors it tries: the tables must be the ones it was built from, unchanged.
// Plain C++ and GLM; no GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/map.h"

// A closed box of the ground plane, map coordinates: the points with
// lo.x <= x <= hi.x and lo.y <= y <= hi.y.
struct MapBox {
    glm::vec2 lo;
    glm::vec2 hi;
};

// Whether two closed boxes have a point in common (touching counts).
bool boxes_meet(const MapBox& a, const MapBox& b);

// Whether the outline of sector s holds the world point (x, z): the even-odd test
// the lookup makes, with the designed lookup's arithmetic.
bool sector_holds(const MapTables& map, const Sector& s, float x, float z);

// The box of a wall's two end points.
MapBox wall_box(const Wall& wall);

// Whether a sector's outline is closed: every wall of its run ends where the next
// one (the first, after the last) starts. A sector of no walls is closed.
bool outline_closed(const MapTables& map, const Sector& sector);

class MapIndex {
public:
    MapIndex() = default;
    explicit MapIndex(const MapTables& map);

    // The slot of the first sector in slot order whose outline holds the world
    // point (x, z) by the even-odd rule, or -1: the answer of get_sector_at on the
    // same tables, for every point (a NaN coordinate gives -1).
    int sector_at(const MapTables& map, float x, float z) const;

    // Into out (emptied first), in increasing order, each wall of the tables whose
    // box meets the closed box: the walls near a point, a segment or a body.
    void walls_in_box(const MapBox& box, std::vector<std::size_t>& out) const;

    // Into out (emptied first), in increasing order, each sector slot whose box
    // meets the closed box, and every sector kept apart: a superset of the sectors
    // with a wall or a point of their region in the box (those of no walls left out).
    void sectors_in_box(const MapBox& box, std::vector<std::size_t>& out) const;

    // The sectors kept apart (tried for every question), in slot order.
    const std::vector<std::uint32_t>& sectors_apart() const { return sectorsApart_; }

    // The box of everything filed in the grid (a sector or wall kept apart may lie
    // outside it), and the size of one cell; an empty index's box is the point 0.
    const MapBox& bounds() const { return bounds_; }
    glm::vec2 cell_size() const { return glm::vec2(cellWidth_, cellHeight_); }

    // Every pair of sector slots (lower slot first, in increasing order) whose
    // boxes meet, or of which one is kept apart (its region reaches past its box):
    // the pairs that may share an area. Sectors of no walls pair with none.
    std::vector<std::pair<std::size_t, std::size_t>> sector_pairs_that_may_meet() const;

    std::size_t cells() const { return columns_ * rows_; }

private:
    // One grid's contents: the items of cell c are items[first[c]] to items[first[c + 1] - 1].
    struct Cells {
        std::vector<std::uint32_t> first;
        std::vector<std::uint32_t> items;
    };

    float originX_ = 0.0f, originY_ = 0.0f;  // map coordinates of the grid's low corner
    float cellWidth_ = 1.0f, cellHeight_ = 1.0f;
    std::size_t columns_ = 0, rows_ = 0;
    MapBox bounds_{glm::vec2(0.0f), glm::vec2(0.0f)};

    std::vector<MapBox> sectorBoxes_;                // by slot; widened to hold the region
    std::vector<bool> sectorFiled_;                  // by slot: in the grid (else apart, or no walls)
    std::vector<std::uint32_t> sectorsApart_;        // tried for every question, in slot order
    Cells sectorCells_;
    std::vector<MapBox> wallBoxes_;                  // by wall
    std::vector<bool> wallFiled_;                    // by wall: in the grid (else apart)
    std::vector<std::uint32_t> wallsApart_;          // walls with a coordinate that is not finite
    Cells wallCells_;

    // The cell column or row of a coordinate, clamped to the grid.
    std::size_t column(float x) const;
    std::size_t row(float y) const;
    // The cells a box covers: columns c0..c1, rows r0..r1; false when the grid is empty.
    bool cover(const MapBox& box, std::size_t& c0, std::size_t& c1, std::size_t& r0, std::size_t& r1) const;
    Cells file(const std::vector<MapBox>& boxes, const std::vector<bool>& filed) const;
};
