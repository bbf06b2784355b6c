// The edits of the edit model: each rewrites the plan of the text (map_text.h) and
// hands it to the document to commit (map_document.cpp), which loads it back.
#include "core/map_document.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <glm/geometric.hpp>

#include "core/map_text.h"
#include "core/outline.h"

using namespace map_text;

namespace {

// How far off a wall's line a point may lie and still be on it, and how far from
// an end a point must be to be between the ends: fractions of the wall's length.
constexpr double kOnLineTolerance = 1e-6;

std::string point_text(glm::vec2 p) { return "(" + number_text(p.x) + ", " + number_text(p.y) + ")"; }

// Words for refusals that name a missing sector. The count includes slot 0, which is no sector, so
// a count of 4 gives "the map has sectors 1 to 3" and a count of 1 or less means there are none.
std::string sectors_of(std::size_t num_sectors)
{
    if (num_sectors <= 1)
        return "the map has no sectors";
    return num_sectors == 2 ? "the map has sector 1 only"
                            : "the map has sectors 1 to " + std::to_string(num_sectors - 1);
}

bool finite_point(glm::vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Where p lies along the segment a to b: 0 at a, 1 at b; and whether it lies on
// the segment's line.
struct OnLine {
    // Not clamped: a point on the line but past an end gives a t below 0 or above 1 while on_line
    // is still true, so callers that want a point between the ends must test t as well.
    double t;
    bool on_line;
};

// The cross product is the segment's length times p's distance from its line, so comparing it with
// the squared length makes the tolerance a fraction of the length. For (0, 0) to (4, 0) and p (1,
// 0), t is 4 / 16 = 0.25 and the cross product is 0. A segment without length has no direction,
// and no point counts as on it.
OnLine place_on_segment(glm::dvec2 a, glm::dvec2 b, glm::dvec2 p)
{
    const glm::dvec2 d = b - a;
    const double length2 = glm::dot(d, d);
    if (length2 == 0.0)
        return OnLine{0.0, false};
    const glm::dvec2 r = p - a;
    const double cross = d.x * r.y - d.y * r.x;
    return OnLine{glm::dot(r, d) / length2, std::fabs(cross) <= kOnLineTolerance * length2};
}

}  // namespace

//
// split_point
// Where a click at near splits the wall: a grid point on it, or the click's foot.
//
glm::vec2 split_point(const Wall& wall, glm::vec2 near, float grid)
{
    const glm::dvec2 a(wall.p1), b(wall.p2);
    const glm::dvec2 d = b - a;
    const double length2 = glm::dot(d, d);
    if (length2 == 0.0)
        return wall.p1;
    // The foot is the nearest point of the wall itself, since clamping keeps a click past an end
    // on that end. On a wall from (0, 0) to (4, 0) with grid 1, a click at (1.2, 0.7) gives t =
    // 4.8 / 16 = 0.3 and the foot (1.2, 0), which snaps to (1, 0).
    const double t = std::clamp(glm::dot(glm::dvec2(near) - a, d) / length2, 0.0, 1.0);
    const glm::vec2 foot(a + d * t);
    const glm::vec2 snapped = snap_to_grid(foot, grid);
    const OnLine on = place_on_segment(a, b, glm::dvec2(snapped));
    // Snapping can push the point off a slanted wall or onto one of its ends, where no split is
    // possible; the unsnapped foot is returned then. That foot may itself be an end when the click
    // was clamped, and split_wall refuses it.
    if (on.on_line && on.t > 0.0 && on.t < 1.0 && !same_point(snapped, wall.p1) && !same_point(snapped, wall.p2))
        return snapped;
    return foot;
}

//
// sector_of_wall
// The first sector whose run holds wall k; 0 for none.
//
std::size_t sector_of_wall(const MapTables& map, std::size_t k)
{
    // Slots start at 1, which leaves 0 free to mean that no run holds the wall. When several runs
    // hold it, the lowest slot wins.
    for (std::size_t i = 1; i < map.num_sectors; ++i)
        if (run_holds(map.sectors[i], k))
            return i;
    return 0;
}

//
// change_height
// Move a floor or a ceiling up or down.
//
EditResult MapDocument::change_height(std::size_t sector, Flat flat, float delta)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (sector < 1 || sector >= level_.num_sectors())
        return refuse("sector " + std::to_string(sector) + " does not exist (" + sectors_of(level_.num_sectors()) + ")");
    if (!std::isfinite(delta))
        return refuse("a height moves by a finite step");
    Plan p = plan();
    // The reference points into the plan, not into level_, so the document keeps its heights until
    // commit takes the plan.
    float& height = flat == Flat::floor ? p.sectors[sector].floor_height : p.sectors[sector].ceil_height;
    height += delta;
    return commit(p);
}

EditResult MapDocument::change_heights(const std::vector<std::size_t>& sectors, Flat flat, float delta)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (!std::isfinite(delta))
        return refuse("a height moves by a finite step");
    Plan p = plan();
    // Each slot is checked as it is reached; a bad one drops the whole plan, so sectors already
    // moved in it are not changed in the document. A slot listed twice moves by delta twice.
    for (const std::size_t sector : sectors) {
        if (sector < 1 || sector >= level_.num_sectors())
            return refuse("sector " + std::to_string(sector) + " does not exist (" + sectors_of(level_.num_sectors()) +
                          ")");
        float& height = flat == Flat::floor ? p.sectors[sector].floor_height : p.sectors[sector].ceil_height;
        height += delta;
    }
    return commit(p);
}

//
// set_portals
// Make walls solid or openings, their numbers alone rewritten.
//
EditResult MapDocument::set_portals(const std::vector<std::pair<std::size_t, int>>& portals)
{
    if (!loaded())
        return refuse(unloaded_reason());
    Plan p = plan();
    for (const auto& [wall, portal] : portals) {
        if (wall >= level_.num_walls())
            return refuse("wall " + std::to_string(wall) + " does not exist (the map has " +
                          std::to_string(level_.num_walls()) + " walls)");
        // Portal 0 passes this test because it stands for solid, and the upper bound holds since
        // the sector count includes slot 0. If a wall is listed twice, the later pair stands.
        if (portal < 0 || static_cast<std::size_t>(portal) >= level_.num_sectors())
            return refuse("sector " + std::to_string(portal) + " does not exist (" + sectors_of(level_.num_sectors()) +
                          ")");
        p.walls[wall].portal = portal;
    }
    return commit(p);
}

//
// set_start
// Put the start at a point, looking along yaw.
//
EditResult MapDocument::set_start(glm::vec2 point, float yaw)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (!finite_point(point) || !std::isfinite(yaw))
        return refuse("the start needs finite numbers");
    Plan p = plan();
    p.start = MapStart{point, yaw};
    // A map that already has a start line needs only the new values in the plan. Without one, a
    // line has to be made here and its index put in start_line, so the plan knows where the start
    // is.
    if (p.start_line == kNone) {
        const std::string line = "start " + number_text(point.x) + " " + number_text(point.y) + " " +
                                 number_text(yaw);
        if (level_.lines.bad_start_line) {
            // The start line the loader ignores gives way to one it reads.
            std::string& bad = p.lines[level_.lines.bad_start_line - 1];
            // The line end is copied before the line is overwritten, so the new start line keeps
            // the one its line had. bad_start_line counts from 1 with 0 for none, hence the
            // subtraction when indexing lines.
            const std::string end = line_end_of(bad);
            bad = line + end;
            p.start_line = level_.lines.bad_start_line - 1;
        } else {
            // Before the first section header, where the loader reads a start line.
            std::size_t at = p.lines.size();
            // With no section header at all, at stays at the number of lines and the start line
            // goes last. Otherwise it takes the header's index, and the header moves down by one.
            for (std::size_t i = 0; i < p.lines.size(); ++i) {
                if (header_of(p.lines[i]) != Header::none) {
                    at = i;
                    break;
                }
            }
            p.insert_line(at, line + p.line_end);
            p.start_line = at;
        }
    }
    return commit(p);
}

//
// move_corner
// Move every wall end at a point to a grid point.
//
EditResult MapDocument::move_corner(glm::vec2 from, glm::vec2 to, float grid)
{
    if (!loaded())
        return refuse(unloaded_reason());
    // Written as a negated comparison so that a NaN grid is refused along with zero and negative
    // sizes.
    if (!(grid > 0.0f) || !std::isfinite(grid))
        return refuse("the grid must be a positive size");
    if (!finite_point(to))
        return refuse("a corner moves to finite numbers");
    // The target is snapped once, so all the ends that meet at the corner land on identical
    // numbers. With grid 8, a move to (13, 3) goes to (16, 0).
    const glm::vec2 target = snap_to_grid(to, grid);
    Plan p = plan();
    bool found = false;
    // Walls of every sector are searched, so neighbours that meet at the corner and both sides of
    // an opening move together and stay matched. The two ends are tested separately, not as
    // alternatives, because a wall without length has both at the same point.
    for (Wall& w : p.walls) {
        if (same_point(w.p1, from)) {
            w.p1 = target;
            found = true;
        }
        if (same_point(w.p2, from)) {
            w.p2 = target;
            found = true;
        }
    }
    // These refusals come after the plan was changed, which does no harm: the plan is a local and
    // is dropped without a commit.
    if (!found)
        return refuse("no wall ends at " + point_text(from));
    if (same_point(from, target))
        return refuse("the corner is already at " + point_text(target));
    return commit(p);
}

//
// split_wall
// Split a wall, and the other side of an opening, at a point on it.
//
EditResult MapDocument::split_wall(std::size_t wall, glm::vec2 at)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (wall >= level_.num_walls())
        return refuse("wall " + std::to_string(wall) + " does not exist (the map has " +
                      std::to_string(level_.num_walls()) + " walls)");
    const Wall& w = level_.walls[wall];
    const std::string name = "wall " + std::to_string(wall);
    if (!finite_point(at))
        return refuse(name + " is split at finite numbers");
    const OnLine on = place_on_segment(glm::dvec2(w.p1), glm::dvec2(w.p2), glm::dvec2(at));
    // The t test alone is not enough: a point just inside an end may still count as the same point
    // as that end, and the split would leave a piece without length. A wall that has no length
    // itself is refused here too, since place_on_segment never reports a point on it.
    if (!on.on_line || !(on.t > 0.0 && on.t < 1.0) || same_point(at, w.p1) || same_point(at, w.p2))
        return refuse(point_text(at) + " is not between the ends of " + name);

    // The other side of an opening: the reversed wall in the neighbour's run.
    std::size_t other = kNone;
    if (w.portal > 0) {
        const Sector& n = level_.sectors[w.portal];
        for (std::size_t k = n.wall_start; k < n.wall_start + n.wall_count; ++k) {
            const Wall& m = level_.walls[k];
            // The two sides of an opening run opposite ways, so the partner starts where this wall
            // ends and ends where it starts. If the neighbour's run has no such wall, other stays
            // kNone and this wall alone is split.
            if (k != wall && same_point(m.p1, w.p2) && same_point(m.p2, w.p1)) {
                other = k;
                break;
            }
        }
    }
    Plan p = plan();
    // The later wall first, so that the earlier keeps its number.
    if (other != kNone && other > wall) {
        // A split puts the new half at the next number. Splitting wall 3 first would turn a
        // partner numbered 7 into 8, and split(7) would then cut the wrong wall.
        p.split(other, at);
        p.split(wall, at);
    } else {
        p.split(wall, at);
        if (other != kNone)
            p.split(other, at);
    }
    return commit(p);
}

//
// add_sector, add_sectors
// New sectors from outlines, opening onto the walls they share with the sectors
// there and with each other.
//
EditResult MapDocument::add_sector(const std::vector<glm::vec2>& corners, float floor, float ceiling)
{
    return add_sectors({NewSector{corners, floor, ceiling, {}}});
}

// Works in two stages. The first only reads level_: it checks the outlines, chooses which way they
// turn and collects every cut. The second changes the plan: it splits the shared walls, then adds
// the sectors one by one, pairing reversed walls into openings. The wall numbers gathered in the
// first stage refer to the level before any split, so the order in which the splits are applied
// matters.
EditResult MapDocument::add_sectors(const std::vector<NewSector>& news)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (news.empty())
        return refuse("no sector to add");
    for (const NewSector& n : news) {
        if (!std::isfinite(n.floor) || !std::isfinite(n.ceiling))
            return refuse("a sector's heights are finite numbers");
        for (glm::vec2 c : n.corners)
            if (!finite_point(c))
                return refuse("a sector's corners are finite numbers");
        const OutlineShape shape = check_outline_shape(std::vector<glm::dvec2>(n.corners.begin(), n.corners.end()));
        if (n.corners.size() < 3 || shape.fault == OutlineFault::no_area)
            return refuse("a sector needs at least 3 corners that are not on one line");
        if (shape.fault == OutlineFault::crosses || shape.fault == OutlineFault::doubles_back)
            return refuse("the outline crosses itself");
        for (const auto& [key, value] : n.fields) {
            // The reader is given the same words that will be written on the line. The character
            // tests are still needed, because a space in a value would make a second word and a #
            // would begin a comment.
            const LineFields check = parse_line_fields(FieldLine::sector, (" " + key + "=" + value).c_str());
            if (key.empty() || value.empty() || key.find_first_of("=# \t\r\n") != std::string::npos ||
                value.find_first_of("# \t\r\n") != std::string::npos || !check.warnings.empty())
                return refuse("a new sector's field " + key + "=" + value + " is not one the map reads" +
                              (check.warnings.empty() ? std::string() : ": " + check.warnings[0]));
        }
    }

    // The solid walls of other sectors that a side of the outline runs along.
    struct Shared {
        // wall is a number in level_, while side is an index into the outline that was passed in.
        // Reversing that outline renumbers its sides, so a list made for one direction cannot be
        // used for the other.
        std::size_t wall;
        std::size_t side;
        bool same_way;
    };
    const auto shared_walls = [&](const std::vector<glm::vec2>& poly) {
        std::vector<Shared> shared;
        for (std::size_t k = 0; k < level_.num_walls(); ++k) {
            const Wall& w = level_.walls[k];
            // Only a solid wall can become an opening, and a wall that no sector's run holds has
            // no sector to open onto. A wall without length cannot run along a side.
            if (w.portal != 0 || sector_of_wall(level_.tables(), k) == 0 || same_point(w.p1, w.p2))
                continue;
            for (std::size_t s = 0; s < poly.size(); ++s) {
                const glm::dvec2 a(poly[s]), b(poly[(s + 1) % poly.size()]);
                const OnLine c = place_on_segment(a, b, glm::dvec2(w.p1));
                const OnLine d = place_on_segment(a, b, glm::dvec2(w.p2));
                if (!c.on_line || !d.on_line)
                    continue;
                // The overlap of wall and side, in fractions of the side. For a side (0, 0) to (8,
                // 0) and a wall (12, 0) to (4, 0), the ends lie at 1.5 and 0.5, so the overlap is
                // 0.5 to 1 and the wall runs the other way. Walls that only touch at a corner
                // overlap by nothing and are not shared.
                const double lo = std::max(0.0, std::min(c.t, d.t));
                const double hi = std::min(1.0, std::max(c.t, d.t));
                if (hi - lo > kOnLineTolerance)
                    shared.push_back(Shared{k, s, d.t > c.t});
            }
        }
        return shared;
    };

    // Run against the first wall shared; with none, the way the first sector runs.
    // The new sectors all turn alike, so that where they meet they run against
    // each other.
    const auto signed_area = [](const std::vector<glm::dvec2>& c) {
        // The sum is twice the area, with a sign that tells which way the outline turns; callers
        // compare only the sign, so it is not halved.
        double area = 0.0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const glm::dvec2 a = c[i], b = c[(i + 1) % c.size()];
            area += a.x * b.y - b.x * a.y;
        }
        return area;
    };
    bool reverse = false;
    bool shares = false;
    for (const NewSector& n : news) {
        const std::vector<Shared> first_look = shared_walls(n.corners);
        if (!first_look.empty()) {
            // Two walls become an opening only when their ends are reversed, so an outline that
            // runs the same way as the wall it shares has to be turned. The first shared wall of
            // the first sector that has one decides for all of them.
            reverse = first_look.front().same_way;
            shares = true;
            break;
        }
    }
    if (!shares && level_.num_sectors() > 1 && level_.sectors[1].wall_count >= 3) {
        const std::vector<glm::dvec2> outline(news[0].corners.begin(), news[0].corners.end());
        reverse = (signed_area(sector_corners(level_.tables(), level_.sectors[1])) > 0.0) != (signed_area(outline) > 0.0);
    }

    // Each new sector's sides, with corners where a shared wall ends part-way along
    // a side; and the corners of the new sectors part-way along each shared wall:
    // where that wall splits.
    std::vector<std::vector<glm::vec2>> all_sides;
    // One entry per shared wall: its number, then its cuts as the fraction along that wall and the
    // point. Cuts from several new sectors gather in the same entry.
    std::vector<std::pair<std::size_t, std::vector<std::pair<double, glm::vec2>>>> splits;
    for (const NewSector& n : news) {
        std::vector<glm::vec2> poly = n.corners;
        if (reverse)
            std::reverse(poly.begin(), poly.end());
        // Looked up again rather than kept from the first look, because the reversal may have
        // changed which side is which.
        const std::vector<Shared> shared = shared_walls(poly);
        std::vector<glm::vec2> sides;
        for (std::size_t s = 0; s < poly.size(); ++s) {
            const glm::dvec2 a(poly[s]), b(poly[(s + 1) % poly.size()]);
            std::vector<std::pair<double, glm::vec2>> cuts;
            for (const Shared& sh : shared) {
                if (sh.side != s)
                    continue;
                // Shared walls may end part-way along a side. With a side (0, 0) to (8, 0) and a
                // wall (6, 0) to (2, 0), the cuts are at 0.75 and 0.25; sorted, they make the
                // corners (0, 0), (2, 0), (6, 0), and the middle piece matches the wall exactly.
                for (glm::vec2 end : {level_.walls[sh.wall].p1, level_.walls[sh.wall].p2}) {
                    const double t = place_on_segment(a, b, glm::dvec2(end)).t;
                    if (t > kOnLineTolerance && t < 1.0 - kOnLineTolerance)
                        cuts.emplace_back(t, end);
                }
            }
            std::sort(cuts.begin(), cuts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            sides.push_back(poly[s]);
            // Two walls that meet on the side both give their common end, which sorts next to
            // itself; comparing with the last corner keeps it from making a side without length.
            for (const auto& cut : cuts)
                if (!same_point(cut.second, sides.back()))
                    sides.push_back(cut.second);
        }

        for (const Shared& sh : shared) {
            const Wall& w = level_.walls[sh.wall];
            auto at = std::find_if(splits.begin(), splits.end(), [&](const auto& x) { return x.first == sh.wall; });
            if (at == splits.end()) {
                splits.emplace_back(sh.wall, std::vector<std::pair<double, glm::vec2>>{});
                at = splits.end() - 1;
            }
            auto& cuts = at->second;
            // The opposite case: the new outline's corners that fall inside the existing wall cut
            // that wall. A corner that two new sectors have in common is recorded once, since
            // cutting there twice would leave an empty piece.
            for (glm::vec2 c : sides) {
                const OnLine on = place_on_segment(glm::dvec2(w.p1), glm::dvec2(w.p2), glm::dvec2(c));
                if (on.on_line && on.t > kOnLineTolerance && on.t < 1.0 - kOnLineTolerance &&
                    std::none_of(cuts.begin(), cuts.end(), [&](const auto& x) { return same_point(x.second, c); }))
                    cuts.emplace_back(on.t, c);
            }
        }
        all_sides.push_back(std::move(sides));
    }
    for (auto& split : splits)
        std::sort(split.second.begin(), split.second.end(),
                  [](const auto& x, const auto& y) { return x.first > y.first; });

    Plan p = plan();
    // Later walls first, each at its farthest cut first, so earlier numbers hold.
    std::sort(splits.begin(), splits.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    // A split leaves the part nearer the wall's start at number k. With cuts at 0.75 and 0.25,
    // cutting at 0.75 first keeps the 0.25 point on wall k; the other order would leave 0.75 on
    // wall k + 1.
    for (const auto& [k, cuts] : splits)
        for (const auto& cut : cuts)
            p.split(k, cut.second);

    for (std::size_t n = 0; n < news.size(); ++n) {
        const std::vector<glm::vec2>& sides = all_sides[n];
        const std::size_t slot = p.sectors.size();
        // The slot and the first wall number are the current sizes of the plan's lists. They hold
        // only while this sector's walls are appended together, with nothing added in between.
        Sector sector{static_cast<int>(slot), news[n].floor, news[n].ceiling, p.walls.size(), sides.size()};
        std::vector<Wall> walls;
        for (std::size_t s = 0; s < sides.size(); ++s) {
            Wall w{sides[s], sides[(s + 1) % sides.size()], 0};
            for (std::size_t k = 0; k < p.walls.size(); ++k) {
                Wall& old = p.walls[k];
                // After the splits, pieces that run along each other have the same ends, so
                // comparing ends is enough. The search goes over the plan, not level_, and so also
                // finds the walls of new sectors added in earlier turns. Both sides are linked in
                // one step; a wall held by no run is passed over and the search goes on.
                if (old.portal == 0 && same_point(old.p1, w.p2) && same_point(old.p2, w.p1)) {
                    for (std::size_t i = 1; i < p.sectors.size(); ++i) {
                        if (run_holds(p.sectors[i], k)) {
                            old.portal = static_cast<int>(slot);
                            w.portal = static_cast<int>(i);
                            break;
                        }
                    }
                    if (w.portal)
                        break;
                }
            }
            walls.push_back(w);
        }

        // The previous sector's line serves as the pattern for the new one; the map's first sector
        // has none to follow.
        const std::string* sector_tmpl = slot > 1 ? &p.lines[p.sector_line[slot - 1]] : nullptr;
        std::string sector_line = p.sector_text(sector_tmpl, sector);
        if (!news[n].fields.empty()) {
            // The line end is taken off and put back so that the fields land on the line and not
            // after it.
            const std::string end = line_end_of(sector_line);
            sector_line.resize(sector_line.size() - end.size());
            for (const auto& [key, value] : news[n].fields)
                sector_line += " " + key + "=" + value;
            sector_line += end;
        }
        p.sector_line.push_back(p.append_to_section(p.sector_line, Header::sectors, std::move(sector_line)));
        p.sectors.push_back(sector);
        for (const Wall& w : walls) {
            std::string line = p.wall_text(p.last_wall_line(), w, false);
            p.wall_line.push_back(p.append_to_section(p.wall_line, Header::walls, std::move(line)));
            p.walls.push_back(w);
        }
    }
    return commit(p);
}

//
// delete_sector
// Take a sector and its walls out; openings into it become solid.
//
EditResult MapDocument::delete_sector(std::size_t sector)
{
    if (!loaded())
        return refuse(unloaded_reason());
    if (sector < 1 || sector >= level_.num_sectors())
        return refuse("sector " + std::to_string(sector) + " does not exist (" + sectors_of(level_.num_sectors()) + ")");

    Plan p = plan();
    const Sector gone = p.sectors[sector];
    std::vector<bool> removed(p.walls.size(), false);
    // Runs may overlap, so a wall goes only when no other sector's run holds it. The remaining
    // runs therefore lose none of their walls, and their counts need no change.
    for (std::size_t k = gone.wall_start; k < gone.wall_start + gone.wall_count; ++k) {
        bool elsewhere = false;
        for (std::size_t i = 1; i < p.sectors.size(); ++i)
            elsewhere = elsewhere || (i != sector && run_holds(p.sectors[i], k));
        removed[k] = !elsewhere;
    }

    std::vector<std::size_t> doomed_lines{p.sector_line[sector]};
    std::vector<std::size_t> removed_before(p.walls.size() + 1, 0);
    std::vector<Wall> walls;
    std::vector<std::size_t> wall_line;
    for (std::size_t k = 0; k < p.walls.size(); ++k) {
        // removed_before[k] is how many walls below k go away, and so how far wall k moves down.
        // If walls 4 to 7 go, a run that started at 8 has 4 removed before it and now starts at 4.
        removed_before[k + 1] = removed_before[k] + (removed[k] ? 1 : 0);
        if (removed[k]) {
            doomed_lines.push_back(p.wall_line[k]);
            continue;
        }
        Wall w = p.walls[k];
        // Slots above the deleted one move down by one, and portals follow. With sector 2 gone,
        // portal 2 becomes 0, portal 3 becomes 2 and portal 1 stays.
        if (w.portal == static_cast<int>(sector))
            w.portal = 0;
        else if (w.portal > static_cast<int>(sector))
            --w.portal;
        walls.push_back(w);
        wall_line.push_back(p.wall_line[k]);
    }
    p.walls = std::move(walls);
    p.wall_line = std::move(wall_line);
    p.sectors.erase(p.sectors.begin() + static_cast<std::ptrdiff_t>(sector));
    p.sector_line.erase(p.sector_line.begin() + static_cast<std::ptrdiff_t>(sector));
    for (std::size_t i = 1; i < p.sectors.size(); ++i) {
        Sector& s = p.sectors[i];
        // The index is held to the last entry, the total removed, so a start beyond the wall list
        // cannot read past the table.
        s.wall_start -= removed_before[std::min(s.wall_start, removed_before.size() - 1)];
    }
    // Sorting through reverse iterators puts the highest line first. Each erase then moves only
    // lines already dealt with, and the indices still to come hold.
    std::sort(doomed_lines.rbegin(), doomed_lines.rend());
    for (std::size_t line : doomed_lines)
        p.erase_line(line);
    return commit(p);
}

//
// set_field, remove_field
// One key=value word of a data line, written, replaced or taken off in place.
//
EditResult MapDocument::set_field(FieldLine kind, std::size_t index, const std::string& key, const std::string& value)
{
    return edit_field(kind, index, key, &value);
}

EditResult MapDocument::remove_field(FieldLine kind, std::size_t index, const std::string& key)
{
    return edit_field(kind, index, key, nullptr);
}

// Shared by set_field and remove_field: a null value means the key is to be taken off.
EditResult MapDocument::edit_field(FieldLine kind, std::size_t index, const std::string& key,
                                   const std::string* value)
{
    if (!loaded())
        return refuse(unloaded_reason());
    Plan p = plan();
    if (std::string why = edit_field_in(p, kind, index, key, value); !why.empty())
        return refuse(why);
    return commit(p);
}

EditResult MapDocument::set_fields(const std::vector<FieldEdit>& edits)
{
    if (!loaded())
        return refuse(unloaded_reason());
    Plan p = plan();
    // The edits work on one plan, so a later one sees the line as the earlier ones left it, and
    // the first that fails drops them all.
    for (const FieldEdit& e : edits)
        if (std::string why = edit_field_in(p, e.kind, e.index, e.key, e.value ? &*e.value : nullptr); !why.empty())
            return refuse(why);
    return commit(p);
}

std::string MapDocument::edit_field_in(Plan& p, FieldLine kind, std::size_t index, const std::string& key,
                                       const std::string* value) const
{
    const bool sector = kind == FieldLine::sector;
    const std::string name = (sector ? "sector " : "wall ") + std::to_string(index);
    if (sector ? (index < 1 || index >= level_.num_sectors()) : index >= level_.num_walls())
        return name + " does not exist (" +
               (sector ? sectors_of(level_.num_sectors())
                       : "the map has " + std::to_string(level_.num_walls()) + " walls") +
               ")";
    // The field reader is the judge of a key and its value: what it warns of is refused.
    const LineFields check = parse_line_fields(kind, (" " + key + "=" + (value ? *value : "x")).c_str());
    // Depends on the reader's wording: its warning for a key it does not know must begin with
    // "unknown key", or such keys would be taken as known here.
    const bool key_known = check.warnings.empty() || check.warnings[0].rfind("unknown key", 0) != 0;
    if (key.empty() || key.find_first_of("=# \t\r\n") != std::string::npos || !key_known)
        return name + ": unknown key '" + key + "'";
    if (value && (value->empty() || value->find_first_of("# \t\r\n") != std::string::npos))
        return name + ": the value of " + key + " is one word";
    if (value && !check.warnings.empty())
        return name + ": " + (key == "light" ? "a light is a number from 0 to 1, not '" + *value + "'"
                                             : check.warnings[0]);

    std::string& line = p.lines[sector ? p.sector_line[index] : p.wall_line[index]];
    Span spans[kDataFields];
    if (!data_spans(line, sector ? kSectorFields : kWallFields, spans))
        return name + ": its line has no five numbers";
    const std::size_t end = line.size() - line_end_of(line).size();
    // A # after the fifth number starts the comment. Fields are looked for only before it, so a
    // key=value inside a comment is neither matched nor changed.
    std::size_t stop = line.find('#', spans[4].end);
    if (stop == std::string::npos || stop > end)
        stop = end;

    // The words after the numbers, up to the comment.
    std::vector<Span> words;
    for (std::size_t at = skip_space(line, spans[4].end); at < stop; at = skip_space(line, at)) {
        std::size_t to = at;
        while (to < stop && !is_space(line[to]))
            ++to;
        words.push_back(Span{at, to});
        at = to;
        if (at >= stop)
            break;
    }
    // The = is part of the comparison, so a key does not match a longer one that begins with the
    // same letters.
    const std::string prefix = key + "=";
    std::vector<Span> matches;
    for (const Span& w : words)
        if (line.compare(w.begin, prefix.size(), prefix) == 0)
            matches.push_back(w);

    if (!value) {
        if (matches.empty())
            return name + " has no " + key;
        // The last first, so that the earlier spans hold.
        for (std::size_t i = matches.size(); i-- > 0;) {
            Span cut = matches[i];
            if (cut.begin > 0 && is_space(line[cut.begin - 1]))
                --cut.begin;
            else if (cut.end < end && is_space(line[cut.end]))
                ++cut.end;
            line.erase(cut.begin, cut.end - cut.begin);
        }
    } else if (!matches.empty()) {
        // The last of equal keys is the one that counts.
        const Span& w = matches.back();
        // Only the text after the = is replaced; the key, the spacing and any earlier duplicates
        // stay as they were.
        line.replace(w.begin + prefix.size(), w.end - w.begin - prefix.size(), *value);
    } else {
        // Between the last two words of the line: between its fields, or its numbers.
        std::size_t after = spans[4].end;
        // With fewer than two fields, the gap between the fourth and fifth numbers is the model,
        // so a line parted by tabs gets a tab. The new word goes right after the last word, which
        // leaves trailing white space and the comment behind it.
        Span gap{spans[3].end, spans[4].begin};
        if (words.size() >= 2)
            gap = Span{words[words.size() - 2].end, words.back().begin};
        if (!words.empty())
            after = words.back().end;
        line.insert(after, line.substr(gap.begin, gap.end - gap.begin) + prefix + *value);
    }
    return {};
}
