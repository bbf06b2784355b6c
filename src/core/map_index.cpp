// The grid index of a level's sectors and walls.
#include "core/map_index.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace {

// Cells the grid aims at for each wall of the level: a room's box then covers a
// cell or a few, and a cell holds a few walls.
constexpr double kCellsPerWall = 0.5;
constexpr std::size_t kMostCells = std::size_t{1} << 22;  // 4 Mi cells, 32 MiB of cell starts

// How far, relative to the largest coordinate of a sector, the lookup's crossing
// (a quotient and a sum in float) can land outside the x range of its wall: a few
// float roundings (6e-8 each), with room to spare.
constexpr float kCrossingSlack = 1e-5f;

bool finite_box(const MapBox& b)
{
    return std::isfinite(b.lo.x) && std::isfinite(b.lo.y) && std::isfinite(b.hi.x) && std::isfinite(b.hi.y);
}

bool box_holds(const MapBox& b, float x, float y) { return b.lo.x <= x && x <= b.hi.x && b.lo.y <= y && y <= b.hi.y; }

}  // namespace

// The even-odd crossing test of one sector's walls. Only walls whose ends lie on
// different sides of the line through z count, so y2 - y1 is never zero below;
// comparisons with NaN are false, so a NaN point is in no sector.
bool sector_holds(const MapTables& map, const Sector& s, float x, float z)
{
    bool inside = false;
    for (std::size_t j = 0; j < s.wall_count; ++j) {
        const Wall& w = map.walls[s.wall_start + j];
        const float x1 = w.p1.x, y1 = w.p1.y;
        const float x2 = w.p2.x, y2 = w.p2.y;
        if ((y1 > z) != (y2 > z)) {
            const float xc = (x2 - x1) * (z - y1) / (y2 - y1) + x1;
            if (xc > x)
                inside = !inside;
        }
    }
    return inside;
}

bool boxes_meet(const MapBox& a, const MapBox& b)
{
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y;
}

MapBox wall_box(const Wall& wall)
{
    return {glm::vec2(std::min(wall.p1.x, wall.p2.x), std::min(wall.p1.y, wall.p2.y)),
            glm::vec2(std::max(wall.p1.x, wall.p2.x), std::max(wall.p1.y, wall.p2.y))};
}

bool outline_closed(const MapTables& map, const Sector& sector)
{
    for (std::size_t j = 0; j < sector.wall_count; ++j) {
        const std::size_t next = j + 1 == sector.wall_count ? 0 : j + 1;
        if (map.walls[sector.wall_start + j].p2 != map.walls[sector.wall_start + next].p1)
            return false;
    }
    return true;
}

//
// MapIndex
// Boxes first (a closed outline's region lies in its box, widened by the lookup's
// rounding), then one grid over all the finite boxes, then both tables filed in it.
//
MapIndex::MapIndex(const MapTables& map)
{
    sectorBoxes_.assign(map.num_sectors, MapBox{});
    sectorFiled_.assign(map.num_sectors, false);
    bool any = false;
    MapBox all{};
    const auto grow = [&](const MapBox& b) {
        if (!any) {
            all = b;
            any = true;
            return;
        }
        all.lo = glm::min(all.lo, b.lo);
        all.hi = glm::max(all.hi, b.hi);
    };

    for (std::size_t i = 1; i < map.num_sectors; ++i) {
        const Sector& s = map.sectors[i];
        if (s.wall_count == 0)
            continue;  // holds no point, shares no area
        MapBox box = wall_box(map.walls[s.wall_start]);
        for (std::size_t j = 1; j < s.wall_count; ++j) {
            const MapBox w = wall_box(map.walls[s.wall_start + j]);
            box.lo = glm::min(box.lo, w.lo);
            box.hi = glm::max(box.hi, w.hi);
        }
        // glm::min and max pass a NaN over; test every end point for it instead.
        bool finite = true;
        for (std::size_t j = 0; j < s.wall_count; ++j) {
            const Wall& w = map.walls[s.wall_start + j];
            finite = finite && finite_box(MapBox{w.p1, w.p2});
        }
        if (!finite || !outline_closed(map, s)) {
            sectorsApart_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        const float slack = kCrossingSlack * std::max(std::fabs(box.lo.x), std::fabs(box.hi.x)) + 1e-30f;
        box.lo.x -= slack;
        box.hi.x += slack;
        sectorBoxes_[i] = box;
        sectorFiled_[i] = true;
        grow(box);
    }

    wallBoxes_.resize(map.num_walls);
    wallFiled_.assign(map.num_walls, false);
    for (std::size_t k = 0; k < map.num_walls; ++k) {
        wallBoxes_[k] = wall_box(map.walls[k]);
        if (finite_box(MapBox{map.walls[k].p1, map.walls[k].p2})) {
            wallFiled_[k] = true;
            grow(wallBoxes_[k]);
        } else {
            wallsApart_.push_back(static_cast<std::uint32_t>(k));
        }
    }
    if (!any)
        return;
    bounds_ = all;

    // Cells about square, about kCellsPerWall of them a wall.
    const double width = static_cast<double>(all.hi.x) - all.lo.x;
    const double height = static_cast<double>(all.hi.y) - all.lo.y;
    const double wanted = std::clamp(kCellsPerWall * static_cast<double>(map.num_walls + map.num_sectors), 1.0,
                                     static_cast<double>(kMostCells));
    if (width > 0 && height > 0) {
        const double side = std::sqrt(width * height / wanted);
        columns_ = static_cast<std::size_t>(std::clamp(std::ceil(width / side), 1.0, wanted));
        rows_ = static_cast<std::size_t>(std::clamp(std::ceil(height / side), 1.0, wanted));
    } else {
        columns_ = width > 0 ? static_cast<std::size_t>(wanted) : 1;
        rows_ = height > 0 ? static_cast<std::size_t>(wanted) : 1;
    }
    originX_ = all.lo.x;
    originY_ = all.lo.y;
    cellWidth_ = width > 0 ? static_cast<float>(width / static_cast<double>(columns_)) : 1.0f;
    cellHeight_ = height > 0 ? static_cast<float>(height / static_cast<double>(rows_)) : 1.0f;
    if (!(cellWidth_ > 0.0f) || !std::isfinite(cellWidth_))
        cellWidth_ = 1.0f, columns_ = 1;
    if (!(cellHeight_ > 0.0f) || !std::isfinite(cellHeight_))
        cellHeight_ = 1.0f, rows_ = 1;

    sectorCells_ = file(sectorBoxes_, sectorFiled_);
    wallCells_ = file(wallBoxes_, wallFiled_);
}

// Cells are found by one monotone formula for every box and point, so a box that
// meets another, or holds a point, covers the cell of that point or of their meeting.
std::size_t MapIndex::column(float x) const
{
    const float c = std::floor((x - originX_) / cellWidth_);
    if (!(c > 0.0f))
        return 0;
    return c >= static_cast<float>(columns_ - 1) ? columns_ - 1 : static_cast<std::size_t>(c);
}

std::size_t MapIndex::row(float y) const
{
    const float r = std::floor((y - originY_) / cellHeight_);
    if (!(r > 0.0f))
        return 0;
    return r >= static_cast<float>(rows_ - 1) ? rows_ - 1 : static_cast<std::size_t>(r);
}

bool MapIndex::cover(const MapBox& box, std::size_t& c0, std::size_t& c1, std::size_t& r0, std::size_t& r1) const
{
    if (columns_ == 0)
        return false;
    c0 = column(box.lo.x);
    c1 = column(box.hi.x);
    r0 = row(box.lo.y);
    r1 = row(box.hi.y);
    return true;
}

//
// file
// Count each cell's items, turn the counts into starts, then place the items, in
// increasing order within each cell.
//
MapIndex::Cells MapIndex::file(const std::vector<MapBox>& boxes, const std::vector<bool>& filed) const
{
    Cells cells;
    cells.first.assign(columns_ * rows_ + 1, 0);
    std::size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!filed[i] || !cover(boxes[i], c0, c1, r0, r1))
            continue;
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                ++cells.first[r * columns_ + c + 1];
    }
    for (std::size_t c = 1; c < cells.first.size(); ++c)
        cells.first[c] += cells.first[c - 1];
    cells.items.resize(cells.first.back());
    std::vector<std::uint32_t> next(cells.first.begin(), cells.first.end() - 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!filed[i] || !cover(boxes[i], c0, c1, r0, r1))
            continue;
        for (std::size_t r = r0; r <= r1; ++r)
            for (std::size_t c = c0; c <= c1; ++c)
                cells.items[next[r * columns_ + c]++] = static_cast<std::uint32_t>(i);
    }
    return cells;
}

//
// sector_at
// The sectors filed in the point's cell whose box holds it, and those kept apart,
// tried in slot order by the lookup's own test.
//
int MapIndex::sector_at(const MapTables& map, float x, float z) const
{
    if (std::isnan(x) || std::isnan(z))
        return -1;
    // The filed candidates come in slot order, the apart ones too: merge the two.
    std::size_t a = 0;
    const auto try_apart_below = [&](std::size_t limit) -> int {
        for (; a < sectorsApart_.size() && sectorsApart_[a] < limit; ++a)
            if (sector_holds(map, map.sectors[sectorsApart_[a]], x, z))
                return static_cast<int>(sectorsApart_[a]);
        return -1;
    };
    if (columns_ != 0) {
        const std::size_t cell = row(z) * columns_ + column(x);
        for (std::uint32_t f = sectorCells_.first[cell]; f < sectorCells_.first[cell + 1]; ++f) {
            const std::uint32_t i = sectorCells_.items[f];
            if (!box_holds(sectorBoxes_[i], x, z))
                continue;
            if (const int apart = try_apart_below(i); apart >= 0)
                return apart;
            if (sector_holds(map, map.sectors[i], x, z))
                return static_cast<int>(i);
        }
    }
    return try_apart_below(map.num_sectors);
}

//
// walls_in_box
// Each wall is taken in one cell only: the lowest cell it shares with the box.
//
void MapIndex::walls_in_box(const MapBox& box, std::vector<std::size_t>& out) const
{
    out.clear();
    std::size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (cover(box, c0, c1, r0, r1)) {
        for (std::size_t r = r0; r <= r1; ++r) {
            for (std::size_t c = c0; c <= c1; ++c) {
                const std::size_t cell = r * columns_ + c;
                for (std::uint32_t f = wallCells_.first[cell]; f < wallCells_.first[cell + 1]; ++f) {
                    const std::uint32_t k = wallCells_.items[f];
                    const MapBox& w = wallBoxes_[k];
                    if (!boxes_meet(w, box) || std::max(column(w.lo.x), c0) != c || std::max(row(w.lo.y), r0) != r)
                        continue;
                    out.push_back(k);
                }
            }
        }
    }
    for (const std::uint32_t k : wallsApart_)
        if (boxes_meet(wallBoxes_[k], box))
            out.push_back(k);
    std::sort(out.begin(), out.end());
}

//
// sectors_in_box
// As walls_in_box: each sector taken in the lowest cell it shares with the box.
//
void MapIndex::sectors_in_box(const MapBox& box, std::vector<std::size_t>& out) const
{
    out.clear();
    std::size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (cover(box, c0, c1, r0, r1)) {
        for (std::size_t r = r0; r <= r1; ++r) {
            for (std::size_t c = c0; c <= c1; ++c) {
                const std::size_t cell = r * columns_ + c;
                for (std::uint32_t f = sectorCells_.first[cell]; f < sectorCells_.first[cell + 1]; ++f) {
                    const std::uint32_t i = sectorCells_.items[f];
                    const MapBox& b = sectorBoxes_[i];
                    if (!boxes_meet(b, box) || std::max(column(b.lo.x), c0) != c || std::max(row(b.lo.y), r0) != r)
                        continue;
                    out.push_back(i);
                }
            }
        }
    }
    out.insert(out.end(), sectorsApart_.begin(), sectorsApart_.end());
    std::sort(out.begin(), out.end());
}

//
// sector_pairs_that_may_meet
// Sector by sector in slot order, its partners of higher slots: in each cell it
// covers, those whose boxes meet its own, taken in the lowest cell the two share;
// those kept apart; and, for one kept apart, every sector that has walls. Each
// sector's few partners sorted give the pairs in order, with no sort of them all.
//
std::vector<std::pair<std::size_t, std::size_t>> MapIndex::sector_pairs_that_may_meet() const
{
    const std::size_t slots = sectorFiled_.size();
    std::vector<bool> apart(slots, false);
    for (const std::uint32_t i : sectorsApart_)
        apart[i] = true;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<std::size_t> partners;
    std::size_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    for (std::size_t i = 1; i < slots; ++i) {
        partners.clear();
        if (sectorFiled_[i] && cover(sectorBoxes_[i], c0, c1, r0, r1)) {
            const MapBox& a = sectorBoxes_[i];
            for (std::size_t r = r0; r <= r1; ++r) {
                for (std::size_t c = c0; c <= c1; ++c) {
                    const std::size_t cell = r * columns_ + c;
                    const auto begin = sectorCells_.items.begin() + sectorCells_.first[cell];
                    const auto end = sectorCells_.items.begin() + sectorCells_.first[cell + 1];
                    for (auto f = std::upper_bound(begin, end, static_cast<std::uint32_t>(i)); f != end; ++f) {
                        const MapBox& b = sectorBoxes_[*f];
                        if (boxes_meet(a, b) && std::max(c0, column(b.lo.x)) == c && std::max(r0, row(b.lo.y)) == r)
                            partners.push_back(*f);
                    }
                }
            }
            for (auto j = std::upper_bound(sectorsApart_.begin(), sectorsApart_.end(), static_cast<std::uint32_t>(i));
                 j != sectorsApart_.end(); ++j)
                partners.push_back(*j);
        } else if (apart[i]) {
            for (std::size_t j = i + 1; j < slots; ++j)
                if (sectorFiled_[j] || apart[j])
                    partners.push_back(j);
        }
        std::sort(partners.begin(), partners.end());
        for (const std::size_t j : partners)
            pairs.push_back({i, j});
    }
    return pairs;
}
