// A Doom-format map's pieces written as the sectors and walls of a map file.
#include "wad_import.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <set>

#include <glm/geometric.hpp>

#include "core/map_checks.h"
#include "core/outline.h"

namespace {

// The thing that is the first player's start.
constexpr int kPlayerOneStart = 1;

// The game's light levels run 0 to 255.
constexpr int kFullLight = 255;

// The manual door specials: pressed on the door's own line.
constexpr int kManualDoors[] = {1, 26, 27, 28, 31, 32, 33, 34, 117, 118};
// The remote ones: walked over, pressed or shot, opening (or closing) the sectors of the tag.
constexpr int kRemoteDoors[] = {2,   3,   4,   16,  29,  42,  46,  50,  61,  63,  75,  76,  86,  90,  99,  103, 105,
                                106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 133, 134, 135, 136, 137};

// "-" stands for no texture on a side, just as an empty name does.
bool named(const std::string& texture) { return !texture.empty() && texture != "-"; }

// value reduced into [0, period) when the period is known (positive).
double wrap(double value, int period)
{
    if (period <= 0)
        return value;
    // fmod keeps the sign of value, so a negative remainder is lifted by one period: with a period
    // of 64, -8 gives 56 and 130 gives 2. A tiny negative remainder can round up to the period
    // itself, which the return turns into 0 to keep the range half open.
    double r = std::fmod(value, period);
    if (r < 0)
        r += period;
    return r == period ? 0 : r + 0.0;  // (+ 0.0 makes fmod's -0 of a negative whole period 0)
}

// The heights of each Doom sector as the level has them: doors opened.
std::vector<std::pair<int, int>> sector_heights(const DoomMap& map, bool closed_doors)
{
    std::vector<std::pair<int, int>> heights;
    for (const DoomSector& s : map.sectors)
        heights.push_back({s.floor, s.ceiling});
    if (closed_doors)
        return heights;
    // Doors are marked in two ways, by the line pressed and by tag, and the ceilings are raised
    // only after all marks and neighbours are known.
    std::vector<bool> door(map.sectors.size(), false);
    std::set<int> tags;
    for (const DoomLine& line : map.lines) {
        // A manual door is the sector behind the line's second side, whatever its tag; a one-sided
        // line has no such sector and marks nothing.
        if (std::find(std::begin(kManualDoors), std::end(kManualDoors), line.special) != std::end(kManualDoors) &&
            line.side[1] != kNoSide)
            door[map.sides[line.side[1]].sector] = true;
        // Tag 0 is what untagged sectors carry, so taking it would mark all of them as doors.
        if (is_remote_door_special(line.special) && line.tag != 0)
            tags.insert(line.tag);
    }
    for (std::size_t i = 0; i < map.sectors.size(); ++i)
        if (tags.count(map.sectors[i].tag))
            door[i] = true;
    // The lowest ceiling of the sectors across each two-sided line, as the map has them.
    std::vector<int> lowest(map.sectors.size(), INT_MAX);
    for (const DoomLine& line : map.lines) {
        if (line.side[1] == kNoSide)
            continue;
        // A two-sided line is taken to have its first side as well; side[0] is used as an index
        // without a test.
        const int a = map.sides[line.side[0]].sector, b = map.sides[line.side[1]].sector;
        // A line with the same sector on both sides is no neighbour, and would hold a door down at
        // its own ceiling.
        if (a == b)
            continue;
        // The ceilings are the map's own, not ones already raised, so the outcome does not depend
        // on the order of the lines or sectors.
        lowest[a] = std::min(lowest[a], map.sectors[b].ceiling);
        lowest[b] = std::min(lowest[b], map.sectors[a].ceiling);
    }
    for (std::size_t i = 0; i < map.sectors.size(); ++i) {
        const DoomSector& s = map.sectors[i];
        // Only a door that is shut, its ceiling at or below its floor, is changed; one already
        // ajar keeps its height, and one with no neighbour has nothing to open to.
        if (!door[i] || s.ceiling > s.floor || lowest[i] == INT_MAX)
            continue;
        // With a floor of 0 and neighbouring ceilings of 128 and 72, the door opens to 72 - 4 =
        // 68. Where the result would not clear the floor the door stays shut.
        const int open = lowest[i] - kDoorGap;
        if (open > s.floor)
            heights[i].second = open;
    }
    return heights;
}

// Collects KEY=VALUE pairs, each led by a space, so that the text can be appended straight to a
// sector or wall line and adds nothing when no pair was given.
class Fields {
public:
    void add(const std::string& key, const std::string& value) { text_ += " " + key + "=" + value; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace

bool is_manual_door_special(int special)
{
    return std::find(std::begin(kManualDoors), std::end(kManualDoors), special) != std::end(kManualDoors);
}

bool is_remote_door_special(int special)
{
    return std::find(std::begin(kRemoteDoors), std::end(kRemoteDoors), special) != std::end(kRemoteDoors);
}

std::string sky_texture_name(const std::string& map_name)
{
    // The digit after E picks the sky: E3M1 gives SKY3.
    if (map_name.size() == 4 && map_name[0] == 'E' && map_name[2] == 'M' && map_name[1] >= '1' && map_name[1] <= '9')
        return std::string("SKY") + map_name[1];
    if (map_name.size() == 5 && map_name.compare(0, 3, "MAP") == 0 && std::isdigit(static_cast<unsigned char>(map_name[3])) &&
        std::isdigit(static_cast<unsigned char>(map_name[4]))) {
        const int n = std::stoi(map_name.substr(3));
        // MAP11 is the last with SKY1 and MAP20 the last with SKY2; two digits are certain here,
        // so stoi cannot fail.
        return n <= 11 ? "SKY1" : n <= 20 ? "SKY2" : "SKY3";
    }
    return "SKY1";
}

//
// import_doom_map
// Find each piece's Doom sector, then write a sector line for each piece and a
// wall line for each of its segs.
//
bool import_doom_map(const DoomMap& map, const GlNodes& nodes, const ImportOptions& options, ImportedLevel& level,
                     std::string& error)
{
    // The work goes in passes: each piece gets its Doom sector, the door heights are settled, then
    // sector and wall lines are gathered in two separate texts, because the file needs all sectors
    // before the walls. level.text and the counts are set only at the end, though a failing return
    // may leave warnings in level.
    level = ImportedLevel{};
    const double scale = options.scale;
    const std::size_t piece_count = nodes.pieces.size();

    // Which piece holds each seg, and each piece's Doom sector: that of a seg on a
    // line, else that of a piece it opens into.
    std::vector<std::size_t> piece_of(nodes.segs.size(), 0);
    // Turns the pieces' runs of segs round, so that a seg's partner can be traced to the piece it
    // belongs to.
    for (std::size_t p = 0; p < piece_count; ++p)
        for (std::size_t k = 0; k < nodes.pieces[p].count; ++k)
            piece_of[nodes.pieces[p].first + k] = p;
    for (std::size_t i = 0; i < nodes.segs.size(); ++i) {
        const GlSeg& seg = nodes.segs[i];
        // Checked for every seg before any side is looked up: the passes below use side[seg.side]
        // as an index into map.sides without asking again.
        if (seg.line >= 0 && map.lines[seg.line].side[seg.side] == kNoSide) {
            error = map.name + ": GL_SEGS seg " + std::to_string(i) + " lies on the left of line " +
                    std::to_string(seg.line) + ", which has no left side";
            return false;
        }
    }
    std::vector<int> sector_of(piece_count, -1);
    // The first seg that lies on a line decides; segs without a line, the cuts between pieces, say
    // nothing about the sector and are passed over. A piece with only such segs stays at -1 for
    // now.
    for (std::size_t p = 0; p < piece_count; ++p)
        for (std::size_t k = 0; k < nodes.pieces[p].count && sector_of[p] < 0; ++k) {
            const GlSeg& seg = nodes.segs[nodes.pieces[p].first + k];
            if (seg.line < 0)
                continue;
            sector_of[p] = map.sides[map.lines[seg.line].side[seg.side]].sector;
        }
    // A piece whose segs lie on sides of different sectors (a sector drawn inside
    // another without lines between them, a sector whose lines face outwards)
    // takes the first one's.
    std::size_t mixed = 0, first_mixed = 0;
    for (std::size_t p = 0; p < piece_count; ++p)
        for (std::size_t k = 0; k < nodes.pieces[p].count; ++k) {
            const GlSeg& seg = nodes.segs[nodes.pieces[p].first + k];
            const int side = seg.line >= 0 ? map.lines[seg.line].side[seg.side] : kNoSide;
            if (side != kNoSide && map.sides[side].sector != sector_of[p]) {
                // The break counts a piece once however many of its segs disagree, and first_mixed
                // keeps the lowest such piece for the warning.
                if (mixed++ == 0)
                    first_mixed = p;
                break;
            }
        }
    if (mixed > 0)
        level.warnings.push_back(map.name + ": " + std::to_string(mixed) +
                                 (mixed == 1 ? " piece lies" : " pieces lie") +
                                 " on the sides of more than one sector, and each takes the first one's (the first is "
                                 "GL_SSECT subsector " + std::to_string(first_mixed) + ", of sector " +
                                 std::to_string(sector_of[first_mixed]) + ")");
    // Sectors spread across partners until a pass changes nothing. If piece 5 opens only into 6,
    // and 6 into 7, which is known, the first pass settles 6 and the second 5. It must end, since
    // a piece is set at most once.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t p = 0; p < piece_count; ++p)
            for (std::size_t k = 0; k < nodes.pieces[p].count && sector_of[p] < 0; ++k) {
                const GlSeg& seg = nodes.segs[nodes.pieces[p].first + k];
                if (seg.partner >= 0 && sector_of[piece_of[seg.partner]] >= 0) {
                    sector_of[p] = sector_of[piece_of[seg.partner]];
                    changed = true;
                }
            }
    }
    // What is still unset is cut off from every piece with a line. It has to fail here, as the
    // sector number is used as an index from now on.
    for (std::size_t p = 0; p < piece_count; ++p)
        if (sector_of[p] < 0) {
            error = map.name + ": GL_SSECT subsector " + std::to_string(p) +
                    " lies on no line of the map and opens into no piece that does";
            return false;
        }

    // From here floors and ceilings come from heights rather than map.sectors, so that the sector
    // lines and the pegging of the walls agree about opened doors.
    const std::vector<std::pair<int, int>> heights = sector_heights(map, options.closed_doors);
    const auto number = [](double v) { return format_number(static_cast<float>(v)); };
    // Negating y turns Doom's north-up axis into the level's. The mirroring also reverses the
    // turning direction of a piece's outline, while each seg is still written from its own start
    // to its end.
    const auto point = [&](std::size_t v) {
        // (+ 0.0 makes a -0 of the y axis' turn 0.)
        return glm::vec2(static_cast<float>(nodes.vertices[v].x / scale + 0.0),
                         static_cast<float>(-nodes.vertices[v].y / scale + 0.0));
    };
    // Sets give each WAD name once and in sorted order. They hold the names as the WAD spells
    // them, while the level's lines carry the texture_field_name form.
    std::set<std::string> flats, walls;
    bool sky = false;
    std::string sectors_text, walls_text;
    std::size_t wall_count = 0;
    std::size_t not_convex = 0, first_not_convex = 0, doubled = 0;
    for (std::size_t p = 0; p < piece_count; ++p) {
        const int s = sector_of[p];
        const DoomSector& sector = map.sectors[s];
        const int floor = heights[s].first, ceiling = heights[s].second;
        std::size_t written = 0;
        std::vector<glm::dvec2> corners;
        std::set<std::array<float, 4>> edges;  // written so far, (x1, y1, x2, y2)
        for (std::size_t k = 0; k < nodes.pieces[p].count; ++k) {
            const std::size_t index = nodes.pieces[p].first + k;
            const GlSeg& seg = nodes.segs[index];
            const glm::vec2 a = point(seg.start), b = point(seg.end);
            if (a == b)
                continue;  // an edge the world's coordinates cannot hold; its partner goes too
            // Lines drawn over each other give a piece the same edge twice (and the
            // piece across it too): it is written once.
            if (!edges.insert({a.x, a.y, b.x, b.y}).second) {
                ++doubled;
                continue;
            }
            // Start points alone describe the outline, as each edge ends where the next begins.
            corners.push_back(a);
            // Piece p is written as sector p + 1, which leaves 0 to mean a solid wall. The numbers
            // hold because every piece gets a sector line, even one with no walls left.
            const std::size_t portal = seg.partner >= 0 ? piece_of[seg.partner] + 1 : 0;
            std::string line = number(a.x) + " " + number(a.y) + " " + number(b.x) + " " + number(b.y) + " " +
                               std::to_string(portal);
            if (seg.line >= 0) {
                const DoomLine& l = map.lines[seg.line];
                const DoomSide& side = map.sides[l.side[seg.side]];
                const int other = l.side[1 - seg.side];
                const bool two_sided = other != kNoSide;
                // A one-sided line takes its own sector's heights as the back, so that the upper
                // and lower faces below have values to work with.
                const std::pair<int, int> back = two_sided ? heights[map.sides[other].sector] : heights[s];
                const int back_floor = back.first, back_ceiling = back.second;
                // A side's texture runs from the line's start as seen from that side: v1 for the
                // first side, v2 for the second.
                const glm::dvec2 from = seg.side == 0 ? glm::dvec2(map.vertices[l.v1].x, map.vertices[l.v1].y)
                                                      : glm::dvec2(map.vertices[l.v2].x, map.vertices[l.v2].y);
                // A seg may begin partway along its line, so the distance already covered is added
                // to the side's own offset. A seg starting 96 units in, with an x_offset of 8 and
                // a texture 64 wide, gets 104, which wraps to 40.
                const double along = glm::distance(from, nodes.vertices[seg.start]) + side.x_offset;
                const bool lower_unpegged = (l.flags & kLineLowerUnpegged) != 0;
                const bool upper_unpegged = (l.flags & kLineUpperUnpegged) != 0;
                Fields fields;
                // A face: its texture, the key of its offset, and where the texture's
                // top row lies against the face's lower edge, in Doom units.
                const auto face = [&](const char* key, const char* offset_key, const std::string& texture, int bottom,
                                      auto top_of) {
                    if (!named(texture))
                        return;
                    walls.insert(texture);
                    fields.add(key, texture_field_name(texture));
                    // An unknown size becomes 0, and wrap then returns the offset unreduced. A top
                    // row set from h loses only a whole texture height by this, which makes no
                    // difference to a repeating texture.
                    std::optional<std::pair<int, int>> size;
                    if (options.wall_texture_size)
                        size = options.wall_texture_size(texture);
                    const int width = size ? size->first : 0, height = size ? size->second : 0;
                    const double u = wrap(along, width);
                    // This is the texture row at the face's lower edge, negative below the top row
                    // until it is wrapped. A one-sided wall from 0 to 72 hung from its ceiling
                    // with a texture 128 high gives 0 - 72 = -72, which wraps to 56.
                    const double v = wrap(bottom - top_of(height) - side.y_offset, height);
                    // An offset of zero on both axes is left out of the line; otherwise both
                    // numbers are written, in world units.
                    if (u != 0 || v != 0)
                        fields.add(offset_key, number(u / scale) + "," + number(v / scale));
                };
                if (two_sided) {
                    // The opening of a two-sided line runs from the higher floor to the lower
                    // ceiling, and its middle texture hangs from that top or, when lower unpegged,
                    // stands on that bottom.
                    const int bottom = std::max(floor, back_floor);
                    face("texture", "offset", side.middle, bottom, [&](int h) {
                        return lower_unpegged ? bottom + h : std::min(ceiling, back_ceiling);
                    });
                } else {
                    face("texture", "offset", side.middle, floor,
                         [&](int h) { return lower_unpegged ? floor + h : ceiling; });
                }
                // Unpegged, the upper face hangs from the front ceiling: with ceilings of 128 and
                // 72 and a texture 64 high, 72 - 128 = -56 wraps to 8. Pegged, the texture's last
                // row sits on the back ceiling, so only y_offset shifts it.
                face("upper", "upper_offset", side.upper, back_ceiling,
                     [&](int h) { return upper_unpegged ? ceiling : back_ceiling + h; });
                // Pegged, the lower face hangs from the back floor: a step from 0 to 24 with a
                // texture 128 high gives -24, which wraps to 104. Unpegged, the rows are counted
                // from the front ceiling, so they line up with a full wall hung from it.
                face("lower", "lower_offset", side.lower, floor,
                     [&](int) { return lower_unpegged ? ceiling : back_floor; });
                line += fields.text();
            }
            walls_text += line + "\n";
            // Counts only lines really written, as skipped and repeated edges must not enter the
            // sector's run.
            ++written;
        }
        // The increment is reached only when the shape has a fault, so it counts faulty pieces,
        // and the first of them is remembered by its sector number in the level. Such pieces are
        // still written.
        if (check_outline_shape(corners).fault != OutlineFault::none && not_convex++ == 0)
            first_not_convex = p + 1;

        Fields fields;
        // Pieces cut from one Doom sector share its number, which keeps them recognisable as one.
        fields.add("group", std::to_string(s));
        if (named(sector.floor_flat)) {
            flats.insert(sector.floor_flat);
            fields.add("floor", texture_field_name(sector.floor_flat));
        }
        // The sky flat is compared before the ordinary case, so it never enters flats; the texture
        // that stands for it is chosen once, by map name, after the loop.
        if (sector.ceiling_flat == kSkyFlat) {
            sky = true;
            fields.add("ceiling", "sky");
        } else if (named(sector.ceiling_flat)) {
            flats.insert(sector.ceiling_flat);
            fields.add("ceiling", texture_field_name(sector.ceiling_flat));
        }
        // Values outside 0 to 255 are held to the ends so that the fraction stays within 0 to 1; a
        // light of 51 is written as 0.2.
        const int light = std::clamp(sector.light, 0, kFullLight);
        fields.add("light", number(static_cast<float>(light) / kFullLight));
        // wall_count is still the total before this piece, which makes it the index of its first
        // wall; it must not be raised until the line is built.
        sectors_text += std::to_string(p + 1) + " " + std::to_string(wall_count) + " " + std::to_string(written) + " " +
                        number(floor / scale) + " " + number(ceiling / scale) + fields.text() + "\n";
        wall_count += written;
    }
    if (doubled > 0)
        level.warnings.push_back(map.name + ": " + std::to_string(doubled) + " edges of pieces lie on lines drawn " +
                                 "over each other, and each is written once");
    if (not_convex > 0)
        level.warnings.push_back(map.name + ": " + std::to_string(not_convex) +
                                 " pieces are not convex as the world's coordinates hold them (the first is sector " +
                                 std::to_string(first_not_convex) + ")");

    std::string text = "# " + map.name + (options.source.empty() ? "" : " of " + options.source) +
                       ", made by sectormap import\n";
    text += "texels " + number(scale) + "\n";
    if (sky) {
        const std::string name = sky_texture_name(map.name);
        // The sky's texture joins the wall textures, since no wall's side need name it and the
        // caller would otherwise not learn that it is used.
        walls.insert(name);
        text += "sky " + texture_field_name(name) + "\n";
    }
    // The first matching thing wins; further ones of the same type are ignored and counted among
    // the things left out.
    const auto start = std::find_if(map.things.begin(), map.things.end(),
                                    [](const DoomThing& t) { return t.type == kPlayerOneStart; });
    // The start turns as the vertices do: y is negated and so is the angle, so a Doom angle of 90
    // becomes -90. The angle is not scaled.
    if (start != map.things.end())
        text += "start " + number(start->x / scale + 0.0) + " " + number(-start->y / scale + 0.0) + " " +
                std::to_string(start->angle == 0 ? 0 : -start->angle) + "\n";
    else
        level.warnings.push_back(map.name + ": THINGS has no first player's start (type 1); the eye starts at the default");
    text += "[SECTOR]\n" + sectors_text + "[WALL]\n" + walls_text;

    level.text = std::move(text);
    level.flats.assign(flats.begin(), flats.end());
    level.walls.assign(walls.begin(), walls.end());
    level.sectors = piece_count;
    level.wall_lines = wall_count;
    level.things_left_out = map.things.size() - (start != map.things.end() ? 1 : 0);
    // Counts every line with a special, doors included, even where the door's sector was opened
    // above.
    level.specials_left_out = static_cast<std::size_t>(
        std::count_if(map.lines.begin(), map.lines.end(), [](const DoomLine& l) { return l.special != 0; }));
    return true;
}
