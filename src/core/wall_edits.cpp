// Edits of walls: openings closed and opened both ways, textures lined up.
#include "core/wall_edits.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "core/map_checks.h"

namespace {

// How far off a wall's line a corner may lie and still run along it, as a fraction
// of the wall's length.
constexpr double kAlongTolerance = 1e-6;

std::string number_text(double v) { return format_number(v == 0.0 ? 0.0f : static_cast<float>(v)); }

std::string point_text(glm::vec2 p) { return "(" + number_text(p.x) + ", " + number_text(p.y) + ")"; }

std::string wall_name(std::size_t k) { return "wall " + std::to_string(k); }

WallsEdited refused(std::string reason)
{
    WallsEdited result;
    result.edit.reason = std::move(reason);
    return result;
}

bool same_point(glm::vec2 a, glm::vec2 b) { return a.x == b.x && a.y == b.y; }

// The slot of the sector whose run holds wall k, or 0.
std::size_t owner_of(const Level& level, std::size_t k)
{
    return k < level.num_walls() ? sector_of_wall(level.tables(), k) : 0;
}

// The wall of sector slot's run from b to a, if any.
std::optional<std::size_t> reversed_in(const Level& level, std::size_t slot, glm::vec2 a, glm::vec2 b)
{
    const Sector& s = level.sectors[slot];
    for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k)
        if (same_point(level.walls[k].p1, b) && same_point(level.walls[k].p2, a))
            return k;
    return std::nullopt;
}

// Where point p lies along the wall from a to b (0 at a, 1 at b), when it lies on
// the wall's line.
std::optional<double> along(glm::vec2 a, glm::vec2 b, glm::vec2 p)
{
    const glm::dvec2 d = glm::dvec2(b) - glm::dvec2(a), r = glm::dvec2(p) - glm::dvec2(a);
    const double len2 = glm::dot(d, d);
    if (len2 == 0 || std::abs(d.x * r.y - d.y * r.x) > kAlongTolerance * len2)
        return std::nullopt;
    return glm::dot(r, d) / len2;
}

std::string words_for(std::size_t wall, std::optional<std::size_t> other, const char* done)
{
    return wall_name(wall) + (other ? " and " + wall_name(*other) : std::string()) + ": " + done;
}

WallsEdited made(EditResult edit, std::string words)
{
    WallsEdited result;
    result.edit = std::move(edit);
    if (result.edit.made)
        result.words = std::move(words);
    return result;
}

}  // namespace

//
// close_wall
// Both sides of an opening made solid.
//
WallsEdited close_wall(MapDocument& doc, std::size_t wall)
{
    const Level& level = doc.level();
    if (!doc.loaded())
        return refused("the map does not load: fix its errors first");
    if (wall >= level.num_walls())
        return refused(wall_name(wall) + " does not exist (the map has " + std::to_string(level.num_walls()) +
                       " walls)");
    const Wall& w = level.walls[wall];
    if (w.portal <= 0)
        return refused(wall_name(wall) + " is solid already");
    const std::size_t slot = owner_of(level, wall);
    std::vector<std::pair<std::size_t, int>> portals{{wall, 0}};
    std::optional<std::size_t> other;
    if (static_cast<std::size_t>(w.portal) < level.num_sectors()) {
        const std::optional<std::size_t> found = reversed_in(level, static_cast<std::size_t>(w.portal), w.p1, w.p2);
        // One that opens elsewhere is not this opening's other side.
        if (found.has_value() && level.walls[found.value()].portal == static_cast<int>(slot)) {
            portals.emplace_back(found.value(), 0);
            other = found;
        }
    }
    return made(doc.set_portals(portals), words_for(wall, other, "closed"));
}

//
// open_wall
// A solid wall opened onto the reversed wall of another sector, both ways.
//
WallsEdited open_wall(MapDocument& doc, std::size_t wall)
{
    const Level& level = doc.level();
    if (!doc.loaded())
        return refused("the map does not load: fix its errors first");
    if (wall >= level.num_walls())
        return refused(wall_name(wall) + " does not exist (the map has " + std::to_string(level.num_walls()) +
                       " walls)");
    const Wall& w = level.walls[wall];
    const std::size_t slot = owner_of(level, wall);
    if (slot == 0)
        return refused(wall_name(wall) + " is in no sector's wall run");
    if (w.portal != 0)
        return refused(wall_name(wall) + " is open already (into sector " + std::to_string(w.portal) + ")");

    for (std::size_t i = 1; i < level.num_sectors(); ++i) {
        if (i == slot)
            continue;
        if (const std::optional<std::size_t> other = reversed_in(level, i, w.p1, w.p2)) {
            const int their = level.walls[*other].portal;
            if (their != 0 && their != static_cast<int>(slot))
                return refused(wall_name(*other) + ", the other side of " + wall_name(wall) + ", opens into sector " +
                               std::to_string(their) + " already");
            return made(doc.set_portals({{wall, static_cast<int>(i)}, {*other, static_cast<int>(slot)}}),
                        words_for(wall, other, "opened"));
        }
    }

    // No reversed wall: a wall of another sector along this one, with other ends,
    // wants the longer of the two split at an end of the shorter.
    const float length = glm::distance(w.p1, w.p2);
    for (std::size_t i = 1; i < level.num_sectors(); ++i) {
        if (i == slot)
            continue;
        const Sector& s = level.sectors[i];
        for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k) {
            const Wall& m = level.walls[k];
            const std::optional<double> a = along(w.p1, w.p2, m.p1), b = along(w.p1, w.p2, m.p2);
            if (!a || !b || std::min(std::max(*a, *b), 1.0) - std::max(std::min(*a, *b), 0.0) <= kAlongTolerance)
                continue;
            const bool this_longer = length >= glm::distance(m.p1, m.p2);
            const std::size_t longer = this_longer ? wall : k;
            const Wall& lw = this_longer ? w : m;
            const Wall& sw = this_longer ? m : w;
            glm::vec2 at = sw.p1;
            for (const glm::vec2 end : {sw.p1, sw.p2}) {
                const std::optional<double> t = along(lw.p1, lw.p2, end);
                if (t && *t > kAlongTolerance && *t < 1 - kAlongTolerance) {
                    at = end;
                    break;
                }
            }
            return refused(wall_name(wall) + " runs along " + wall_name(k) + " of sector " + std::to_string(i) +
                           " but their ends differ: split " + wall_name(longer) + " at " + point_text(at) +
                           " first, then open it");
        }
    }
    return refused(wall_name(wall) + " has no wall of another sector on its other side: an opening needs one "
                                     "with the same two corners the other way round");
}

//
// align_walls
// U offsets carried on round the sector from the aimed wall's end.
//
WallsEdited align_walls(MapDocument& doc, std::size_t wall)
{
    const Level& level = doc.level();
    if (!doc.loaded())
        return refused("the map does not load: fix its errors first");
    if (wall >= level.num_walls())
        return refused(wall_name(wall) + " does not exist (the map has " + std::to_string(level.num_walls()) +
                       " walls)");
    const std::size_t slot = owner_of(level, wall);
    if (slot == 0)
        return refused(wall_name(wall) + " is in no sector's wall run");
    const Sector& s = level.sectors[slot];
    const WallSurfaceTable& faces = level.surfaces.walls;
    const std::string& texture = faces[wall].texture;

    std::vector<FieldEdit> edits;
    std::vector<std::size_t> lined;
    // As the mesh counts u: from 0 at a wall's start to its float length at its end,
    // the offset added.
    float u = faces[wall].offset.x + glm::distance(level.walls[wall].p1, level.walls[wall].p2);
    const std::size_t at = wall - s.wall_start;
    for (std::size_t step = 1; step < s.wall_count; ++step) {
        const std::size_t k = s.wall_start + (at + step) % s.wall_count;
        if (faces[k].texture != texture)
            break;
        edits.push_back(FieldEdit{FieldLine::wall, k, "offset", number_text(u) + "," + number_text(faces[k].offset.y)});
        lined.push_back(k);
        u += glm::distance(level.walls[k].p1, level.walls[k].p2);
    }
    if (lined.empty())
        return refused(wall_name(wall) + ": the next wall round sector " + std::to_string(slot) +
                       " has another texture, so there is nothing to line up");

    std::string names = lined.size() == 1 ? wall_name(lined[0]) : "walls ";
    for (std::size_t i = 0; lined.size() > 1 && i < lined.size(); ++i)
        names += (i == 0 ? "" : i + 1 == lined.size() ? " and " : ", ") + std::to_string(lined[i]);
    return made(doc.set_fields(edits), names + ": lined up with " + wall_name(wall));
}
