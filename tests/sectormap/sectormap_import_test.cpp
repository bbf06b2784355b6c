// sectormap import: a Doom-format map made a level, in process and through the
// real binary, with glbsp as the node builder; bad WADs refused; both Freedoom WADs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/map.h"
#include "core/outline.h"
#include "gl_nodes.h"
#include "sectormap/run_tool.h"
#include "sectormap/fixture_wad.h"
#include "sectormap/test_wad.h"
#include "support/scratch_dir.h"
#include "wad_file.h"
#include "wad_import.h"
#include "wad_map.h"

namespace {

namespace fs = std::filesystem;
using namespace test_wad;

// Stands in for the WAD's texture directory in the in-process tests, which hand it to the import
// as the wall_texture_size option. The heights matter most: a V offset is reduced modulo the
// height, so the expected offsets in the pegging tests take WALLA modulo 128 and WALLB modulo 64.
// A name it does not know yields no size. The names are matched in upper case, though the level's
// text writes them in lower case.
std::optional<std::pair<int, int>> fixture_texture_size(std::string_view name)
{
    if (name == "WALLA" || name == "SKY2")
        return std::make_pair(64, 128);
    if (name == "WALLB")
        return std::make_pair(64, 64);
    return std::nullopt;
}

// A level's text read back: its preamble, sectors and walls with their fields.
struct LevelWall {
    // World units, in the level's axes, where y is the Doom map's y negated and divided by the
    // scale: vertex (408, 144) at 48 texels a unit is (8.5, -3). A wall runs so that its sector is
    // on its left with y up; the room's west wall, for one, goes from (0, 0) to (0, -8).
    double x1, y1, x2, y2;
    // The one-based slot of the sector this wall opens into, or 0 for a solid wall. Slot n is
    // therefore level.sectors[n - 1], and 0 has to be ruled out before indexing.
    std::size_t portal;
    std::map<std::string, std::string> fields;
    std::string text;  // the line as written
};
struct LevelSector {
    // The sector's walls are walls[start] to walls[start + count - 1], with start counted from 0,
    // unlike portals and slots. They follow each other round the outline, which the area and the
    // shape checks rely on.
    std::size_t start, count;
    double floor, ceiling;
    std::map<std::string, std::string> fields;
};
struct Level {
    std::vector<std::string> preamble;
    std::vector<LevelSector> sectors;  // slot - 1
    std::vector<LevelWall> walls;

    // Shoelace sum over the sector's own walls, halved. It uses both ends of each wall, so it is
    // right only for an outline that closes. The absolute value drops the winding, so an outline
    // written the wrong way round would still measure the same; the door, 0.5 by 2, gives 1.
    double area(const LevelSector& s) const
    {
        double a = 0;
        for (std::size_t k = 0; k < s.count; ++k) {
            const LevelWall& w = walls[s.start + k];
            a += w.x1 * w.y2 - w.x2 * w.y1;
        }
        return std::abs(a) / 2;
    }
    // The Doom sector a piece was cut from, by its index in SECTORS: in the fixture 0 is the room,
    // 1 the door and 2 the step room. The slot counts from 1, so 0 is no valid argument. A sector
    // written without a group makes at() throw, which fails the test.
    int group(std::size_t slot) const { return std::stoi(sectors[slot - 1].fields.at("group")); }
};

// Reads whatever is left on the line after the fixed columns, so the caller must have taken those
// first. A word is split at its first '=', so the value may hold commas or a further '='. A word
// with no '=' becomes a key with an empty value, and of a key given twice the last value stays.
std::map<std::string, std::string> read_fields(std::istringstream& in)
{
    std::map<std::string, std::string> fields;
    for (std::string word; in >> word;) {
        const std::size_t eq = word.find('=');
        fields[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return fields;
}

Level parse_level(const std::string& text)
{
    Level level;
    std::istringstream lines(text);
    // 0 until the first header, then 1 within [SECTOR] and 2 within [WALL]. Each line before the
    // first header goes to the preamble unchanged, comments included, as the tests compare the
    // preamble word for word. After a header each line is taken as a record, so a blank line there
    // would add one made of zeros and shift the slots or wall indexes after it.
    int section = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line == "[SECTOR]" || line == "[WALL]") {
            section = line == "[SECTOR]" ? 1 : 2;
            continue;
        }
        std::istringstream in(line);
        if (section == 0) {
            level.preamble.push_back(line);
        } else if (section == 1) {
            LevelSector s{};
            // Read only to get past the first column. A sector's slot is taken from its position
            // in the list, which is what portals are compared with.
            int id = 0;
            in >> id >> s.start >> s.count >> s.floor >> s.ceiling;
            s.fields = read_fields(in);
            level.sectors.push_back(s);
        } else {
            LevelWall w{};
            in >> w.x1 >> w.y1 >> w.x2 >> w.y2 >> w.portal;
            w.fields = read_fields(in);
            w.text = line;
            level.walls.push_back(w);
        }
    }
    return level;
}

// What the check would warn of in a level, counted: pieces whose outline does not
// close or is not convex, openings into no sector or into their own, and openings
// with no wall back over the same segment the other way in the sector they name.
struct LevelFaults {
    // Counted by wall, except not_convex, which is counted by sector. One wall can add to two
    // counts, as when its end misses the next wall and its opening has no wall back.
    std::size_t not_closed = 0, not_convex = 0, bad_portal = 0, unmatched = 0;
    std::string first;  // the first wall or sector at fault
    std::size_t total() const { return not_closed + not_convex + bad_portal + unmatched; }
};

LevelFaults level_faults(const Level& level)
{
    LevelFaults faults;
    // The total is looked at before the count goes up, so first is set by the earliest fault alone
    // and later ones leave it as it is. The count is passed by reference to one of the members of
    // faults, which is why the order of these two steps matters.
    const auto fault = [&](std::size_t& count, const std::string& what) {
        if (faults.total() == 0)
            faults.first = what;
        ++count;
    };
    for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot) {
        const LevelSector& s = level.sectors[slot - 1];
        std::vector<glm::dvec2> corners;
        for (std::size_t k = 0; k < s.count; ++k) {
            const LevelWall& w = level.walls[s.start + k];
            // The remainder makes the last wall's successor the first, so the closing corner is
            // tested like the others: in a sector of 4 walls, k = 3 looks at (3 + 1) % 4 = 0. A
            // count of 0 never reaches the division, as the loop body does not run.
            const LevelWall& next = level.walls[s.start + (k + 1) % s.count];
            corners.push_back({w.x1, w.y1});
            if (w.x2 != next.x1 || w.y2 != next.y1)
                fault(faults.not_closed, "sector " + std::to_string(slot) + ": " + w.text);
            if (w.portal == 0)
                continue;
            // Slots past the end and openings into the wall's own sector are counted here, and the
            // continue keeps the lookup below from indexing outside level.sectors.
            if (w.portal > level.sectors.size() || w.portal == slot) {
                fault(faults.bad_portal, w.text);
                continue;
            }
            const LevelSector& other = level.sectors[w.portal - 1];
            bool matched = false;
            for (std::size_t j = 0; j < other.count && !matched; ++j) {
                const LevelWall& back = level.walls[other.start + j];
                // The ends are compared exactly, with no tolerance: the two walls of an opening
                // have to be written with the same numbers, swapped. The wall back must also name
                // this sector, so an opening left whole on one side and cut in two on the other
                // counts as unmatched from both sides.
                matched = back.x1 == w.x2 && back.y1 == w.y2 && back.x2 == w.x1 && back.y2 == w.y1 && back.portal == slot;
            }
            if (!matched)
                fault(faults.unmatched, "sector " + std::to_string(slot) + ": " + w.text);
        }
        if (check_outline_shape(corners).fault != OutlineFault::none)
            fault(faults.not_convex, "sector " + std::to_string(slot));
    }
    return faults;
}

// Whether (x, y) is inside the sector's walls, by the even-odd rule.
bool inside(const Level& level, const LevelSector& s, double x, double y)
{
    // Flipped at each wall that a ray from the point towards greater x crosses, so an odd number
    // of crossings leaves it true. It does not depend on which way the walls run.
    bool in = false;
    for (std::size_t k = 0; k < s.count; ++k) {
        const LevelWall& w = level.walls[s.start + k];
        // Testing one end with > and the other the same way counts a corner at exactly the ray's
        // height once for the two walls that share it. It also leaves out level walls, where w.y2
        // - w.y1 is 0, before the division is reached.
        if ((w.y1 > y) != (w.y2 > y) && x < w.x1 + (y - w.y1) * (w.x2 - w.x1) / (w.y2 - w.y1))
            in = !in;
    }
    return in;
}

// The map imported in process, with glbsp; fails the test on an error.
Level import_in_process(const std::string& wad_bytes, const std::string& name, ImportOptions options,
                        ImportedLevel* imported = nullptr)
{
    // The stages feed each other in this order: WAD bytes, the Doom map, the node builder's segs
    // and pieces, the level's text, and that text parsed again. EXPECT_TRUE is used because
    // ASSERT_TRUE can stand only in a function that returns void, so after a failed stage the
    // later ones still run on what it left behind.
    Wad wad;
    std::string error;
    EXPECT_TRUE(read_wad(wad_bytes, wad, error)) << error;
    DoomMap map;
    std::vector<std::string> warnings;
    EXPECT_TRUE(read_doom_map(wad, name, map, warnings, error)) << error;
    GlNodes nodes;
    EXPECT_TRUE(build_gl_nodes(wad, map, NodeBuilder{}, nodes, error)) << error;
    ImportedLevel level;
    EXPECT_TRUE(import_doom_map(map, nodes, options, level, error)) << error;
    // A caller that needs more than the parsed text, such as the warnings, passes a place for the
    // whole result. By default there is none and only the parsed level comes back.
    if (imported)
        *imported = level;
    return parse_level(level.text);
}

// The other options keep their defaults, which the tests count on: 48 texels to the world unit,
// and shut doors opened. A test that needs something else changes its own copy before importing.
ImportOptions fixture_options()
{
    ImportOptions options;
    options.wall_texture_size = fixture_texture_size;
    return options;
}

// The walls of the level that lie along the segment (ax, ay)-(bx, by) and run its way.
std::vector<const LevelWall*> walls_along(const Level& level, double ax, double ay, double bx, double by)
{
    // These point into level.walls, so they hold only while that level lives and its walls stay as
    // they are. Keep the level in a variable of its own rather than passing the result of an
    // import straight in.
    std::vector<const LevelWall*> found;
    // A point is on the segment when the cross product is about 0, so that it is in line with the
    // ends, and it lies between them on each axis. For (8.5, -5) to (8.5, -3) the point (8.5, -4)
    // gives a cross product of 0 and, in y, 1 * -1 = -1, so it is on. A wall that is only part of
    // the segment passes too, which is how cut sides are found.
    const auto on = [&](double x, double y) {
        return std::abs((bx - ax) * (y - ay) - (by - ay) * (x - ax)) < 1e-6 &&
               (x - ax) * (x - bx) <= 1e-9 && (y - ay) * (y - by) <= 1e-9;
    };
    // The dot product keeps the walls that run the same way. Both sides of an opening lie on the
    // same segment, and this alone tells the door's side of the step from the step room's side.
    for (const LevelWall& w : level.walls)
        if (on(w.x1, w.y1) && on(w.x2, w.y2) && (w.x2 - w.x1) * (bx - ax) + (w.y2 - w.y1) * (by - ay) > 0)
            found.push_back(&w);
    return found;
}

TEST(SectormapImport, CutsEachSectorIntoConvexPiecesThatCoverItsArea)
{
    const Level level = import_in_process(fixture_wad(), "MAP15", fixture_options());
    ASSERT_FALSE(level.sectors.empty());
    // By hand: the room 8 x 8 less the pillar 2 x 2, the door 0.5 x 2, the step room 4 x 2.
    std::map<int, double> area;
    // A Doom sector may be cut into any number of pieces, depending on the node builder, so the
    // test adds areas up by group and never names a slot or a number of pieces.
    for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot)
        area[level.group(slot)] += level.area(level.sectors[slot - 1]);
    EXPECT_EQ(area.size(), 3u);
    EXPECT_NEAR(area[0], 60, 1e-9);
    EXPECT_NEAR(area[1], 1, 1e-9);
    EXPECT_NEAR(area[2], 8, 1e-9);
    // Areas that add up say nothing about the shape of single pieces, so the outlines are checked
    // on their own. The first fault's wall or sector is printed to make a failure traceable.
    const LevelFaults faults = level_faults(level);
    EXPECT_EQ(faults.not_closed, 0u) << faults.first;
    EXPECT_EQ(faults.not_convex, 0u) << faults.first;
    // No piece holds the pillar's middle (4, -4): every piece of the room is walled in there.
    for (const LevelSector& s : level.sectors)
        EXPECT_FALSE(inside(level, s, 4, -4));
}

TEST(SectormapImport, OpensEveryOpeningFromBothSidesAndJoinsTheRoomsThroughTheDoor)
{
    const Level level = import_in_process(fixture_wad(), "MAP15", fixture_options());
    std::set<std::pair<int, int>> joined;  // (group, group) that an opening joins
    for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot) {
        const LevelSector& s = level.sectors[slot - 1];
        for (std::size_t k = 0; k < s.count; ++k) {
            const LevelWall& w = level.walls[s.start + k];
            if (w.portal == 0)
                continue;
            SCOPED_TRACE(w.text);
            // These two stop the test before the lookup below, where a slot past the end would
            // index outside the sectors.
            ASSERT_LE(w.portal, level.sectors.size());
            ASSERT_NE(w.portal, slot);
            const LevelSector& other = level.sectors[w.portal - 1];
            bool matched = false;
            for (std::size_t j = 0; j < other.count; ++j) {
                const LevelWall& back = level.walls[other.start + j];
                matched = matched || (back.x1 == w.x2 && back.y1 == w.y2 && back.x2 == w.x1 && back.y2 == w.y1 &&
                                      back.portal == slot);
            }
            EXPECT_TRUE(matched);
            // Only openings found to be in range get here. The pairs are directed, so each way
            // through a doorway is recorded by the piece it leaves. Pairs such as (0, 0) turn up
            // as well, since a room with a pillar in it takes several convex pieces that open into
            // each other; the checks below do not ask about those.
            joined.insert({level.group(slot), level.group(w.portal)});
        }
    }
    // The room and the door, the door and the step room, both ways; not the room and the step.
    for (const std::pair<int, int>& p : {std::pair(0, 1), std::pair(1, 0), std::pair(1, 2), std::pair(2, 1)})
        EXPECT_EQ(joined.count(p), 1u) << p.first << " to " << p.second;
    // The room and the step room touch only by way of the door, which is half a unit thick, so a
    // direct opening between them would mean a wall tied to the wrong sector.
    EXPECT_EQ(joined.count({0, 2}), 0u);
    // The room's outer walls and the pillar are solid.
    for (const LevelWall* w : walls_along(level, 0, 0, 0, -8))
        EXPECT_EQ(w->portal, 0u);
    for (const LevelWall* w : walls_along(level, 3, -3, 5, -3))
        EXPECT_EQ(w->portal, 0u);
}

TEST(SectormapImport, GivesEachPieceItsSectorsHeightsSurfacesLightAndGroup)
{
    const Level level = import_in_process(fixture_wad(), "MAP15", fixture_options());
    // One row for each Doom sector, which all of its pieces must match. Heights are world units,
    // texels over 48: the room's ceiling 192 / 48 = 4, the step room's floor 24 / 48 = 0.5. A shut
    // door opens to 4 below the lowest ceiling next to it, min(192, 168) - 4 = 164, giving
    // 3.4166667.
    struct Expected {
        double floor, ceiling;
        const char* floor_flat;
        const char* ceiling_flat;
        const char* light;
    };
    // The door opened to 164 / 48; the step room 24 and 168 over 48.
    const std::map<int, Expected> expected = {
        {0, {0, 4, "floor0", "sky", "0.627451"}},
        {1, {0, 3.4166667, "floor1", "ceil1", "0.5019608"}},
        {2, {0.5, 3.5, "floor2", "ceil2", "1"}},
    };
    for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot) {
        SCOPED_TRACE("sector " + std::to_string(slot));
        const LevelSector& s = level.sectors[slot - 1];
        const Expected& e = expected.at(level.group(slot));
        EXPECT_NEAR(s.floor, e.floor, 1e-6);
        EXPECT_NEAR(s.ceiling, e.ceiling, 1e-6);
        EXPECT_EQ(s.fields.at("floor"), e.floor_flat);
        EXPECT_EQ(s.fields.at("ceiling"), e.ceiling_flat);
        // Light is written as a fraction of 255, so 0.5019608 is 128 / 255. It is compared as
        // text, which pins the number of digits written as well as the value.
        EXPECT_EQ(s.fields.at("light"), e.light);
    }
    // The whole preamble in order, since the comparison is of the two lists. MAP15 takes the
    // second sky, and the start's y is negative because the level's y axis is the Doom map's
    // turned over.
    const std::vector<std::string> preamble = {"# MAP15, made by sectormap import", "texels 48", "sky sky2",
                                               "start 2 -2 -90"};
    EXPECT_EQ(level.preamble, preamble);
}

TEST(SectormapImport, KeepsADoorShutWhenAsked)
{
    ImportOptions options = fixture_options();
    // With this set the door's sector keeps the map's own heights, floor and ceiling both 0, where
    // the default would raise its ceiling to 164 / 48.
    options.closed_doors = true;
    const Level level = import_in_process(fixture_wad(), "MAP15", options);
    for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot)
        if (level.group(slot) == 1) {
            EXPECT_EQ(level.sectors[slot - 1].floor, 0);
            EXPECT_EQ(level.sectors[slot - 1].ceiling, 0);
        }
}

TEST(SectormapImport, OpensOnlyDoorsAndOnlyThoseThatAreShut)
{
    struct Case {
        // Each row changes the door's surroundings in one way. A door is known either by a special
        // on the lines around it or by a remote line whose tag is the sector's own, and it is
        // opened only if its ceiling is down on its floor. A ceiling at 4 or at 100 therefore
        // stays where it is, even with a door special.
        const char* name;
        int door_special;   // on the two lines at the door
        int remote_special; // on the step room's south line, tag 7
        int door_tag;
        int door_ceiling;
        double expected_ceiling;  // world units
    } cases[] = {
        {"a manual door", 1, 0, 0, 0, 164.0 / 48},
        {"a manual door of the blue key", 26, 0, 0, 0, 164.0 / 48},
        {"a remote door, by its tag", 0, 103, 7, 0, 164.0 / 48},
        {"a lift's special is no door", 0, 62, 7, 0, 0},
        {"a door of the wrong tag", 0, 103, 8, 0, 0},
        {"no special: a closet", 0, 0, 0, 0, 0},
        {"a door already open stays", 1, 0, 0, 100, 100.0 / 48},
        {"a door ajar stays as it is", 1, 0, 0, 4, 4.0 / 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map m = fixture_map();
        m.lines[3].special = m.lines[12].special = c.door_special;
        m.lines[15].special = c.remote_special;
        m.lines[15].tag = 7;
        m.sectors[1].tag = c.door_tag;
        m.sectors[1].ceiling = c.door_ceiling;
        const Level level = import_in_process(fixture_wad(m), "MAP15", fixture_options());
        for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot)
            if (level.group(slot) == 1) {
                // The text holds a rounded number, so an exact comparison would fail: 164 / 48 is
                // 3.41666..., written as 3.4166667.
                EXPECT_NEAR(level.sectors[slot - 1].ceiling, c.expected_ceiling, 1e-6);
            }
    }
}

// The sky by the game's rule: an episode's own, and in the second game's maps the
// second sky from MAP12 and the third from MAP21.
TEST(SectormapImport, NamesEachMapsSkyAsTheGameDoes)
{
    // The pairs sit on both sides of each change, MAP11 and MAP12, MAP20 and MAP21. START fits
    // neither naming scheme and falls back to the first sky.
    const std::pair<const char*, const char*> cases[] = {
        {"E1M1", "SKY1"},  {"E2M9", "SKY2"},  {"E3M1", "SKY3"},  {"MAP01", "SKY1"}, {"MAP11", "SKY1"},
        {"MAP12", "SKY2"}, {"MAP20", "SKY2"}, {"MAP21", "SKY3"}, {"MAP32", "SKY3"}, {"START", "SKY1"},
    };
    for (const auto& [map, sky] : cases)
        EXPECT_EQ(sky_texture_name(map), sky) << map;
}

// A light past the game's 0 to 255 is taken as the nearest end of that range.
TEST(SectormapImport, TakesALightPastTheGamesRangeAsItsNearestEnd)
{
    // 256 is the closest case above the range: left unclamped it would give 256 / 255, a little
    // over 1. The results are compared as text, so -16 has to come out as 0 and not as -0.
    const std::pair<int, const char*> cases[] = {{300, "1"}, {256, "1"}, {255, "1"}, {-16, "0"}};
    for (const auto& [light, written] : cases) {
        SCOPED_TRACE(light);
        Map m = fixture_map();
        m.sectors[2].light = light;
        const Level level = import_in_process(fixture_wad(m), "MAP15", fixture_options());
        // Counted so that the test fails if no piece carries group 2; the loop alone would then
        // pass without having compared anything.
        std::size_t pieces = 0;
        for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot)
            if (level.group(slot) == 2) {
                EXPECT_EQ(level.sectors[slot - 1].fields.at("light"), written);
                ++pieces;
            }
        EXPECT_GT(pieces, 0u);
    }
}

// A lower face of a line marked lower-unpegged runs from the front sector's
// ceiling down, as the game pegs it: the step from the opened door, (0 - 164)
// mod 128 = 92 texels, where pegged it runs from the step's top, 104.
TEST(SectormapImport, AnUnpeggedLowerFaceRunsFromTheCeiling)
{
    for (const bool unpegged : {false, true}) {
        SCOPED_TRACE(unpegged ? "lower-unpegged" : "pegged");
        Map m = fixture_map();
        if (unpegged)
            m.lines[12].flags |= kLowerUnpegged;
        const Level level = import_in_process(fixture_wad(m), "MAP15", fixture_options());
        // Going from -5 to -3 selects the walls of the door's sector, which faces the step and
        // carries its lower face. The step room's walls on the same segment run the other way and
        // are not returned.
        const std::vector<const LevelWall*> walls = walls_along(level, 8.5, -5, 8.5, -3);
        ASSERT_FALSE(walls.empty());
        for (const LevelWall* w : walls) {
            SCOPED_TRACE(w->text);
            ASSERT_EQ(w->fields.count("lower_offset"), 1u);
            const std::string offset = w->fields.at("lower_offset");
            // The V part follows the comma and is in world units. Pegged: (0 - 24) mod 128 = 104,
            // over 48 is 2.1666667. Unpegged: (0 - 164) mod 128 = 92, over 48 is 1.91666..., and
            // 1.9166666 is what the single-precision number nearest to it prints as, so the last
            // digit is not a slip.
            EXPECT_EQ(offset.substr(offset.find(',') + 1), unpegged ? "1.9166666" : "2.1666667");
        }
    }
}

TEST(SectormapImport, LinesEachFaceUpAsTheGamePegsIt)
{
    const Level level = import_in_process(fixture_wad(), "MAP15", fixture_options());
    // One row for each face checked. An offset is written as U,V in world units, so the texels
    // worked out in the rows below are divided by 48: 64 gives 1.3333334, 32 gives 0.6666667 and
    // 36 gives 0.75. The V is compared as text and the U as a number, because U depends on where
    // the node builder cut the side.
    struct Case {
        const char* name;
        // The direction counts: it selects the sector whose wall this is and the end its texture
        // starts from. The door's face occurs as x = 8 from -5 to -3 for the room, and as x = 8.5
        // from -3 to -5 for the step room.
        double ax, ay, bx, by;  // the side, world units, from where its texture starts
        const char* key;        // its texture's key, and the texture
        const char* texture;
        const char* offset_key;
        int u;                  // texels along at the side's start: its x offset
        int width;              // of the texture
        // Null stands for a V of 0. The field is then left out altogether when U is 0 too, but a
        // wall cut further along the side still has one, with its V written as 0.
        const char* v;          // the offset's V, or null when no offset is written
    } cases[] = {
        // Middle faces from the ceiling down: (floor - ceiling) mod 128 = (0 - 192) mod 128 = 64.
        {"room west", 0, 0, 0, -8, "texture", "walla", "offset", 0, 64, "1.3333334"},
        // ... and 16 texels along.
        {"room south, shifted 16", 8, 0, 0, 0, "texture", "walla", "offset", 16, 64, "1.3333334"},
        // ... or a whole texture back, which is none.
        {"room north, shifted -64", 0, -8, 8, -8, "texture", "walla", "offset", -64, 64, "1.3333334"},
        // The pillar's unpegged side from the floor up: -32 mod 128 = 96 texels.
        {"pillar south, unpegged", 3, -3, 5, -3, "texture", "walla", "offset", 0, 64, "2"},
        // Its pegged sides: (0 - 192 - 32) mod 128 = 32.
        {"pillar east", 5, -3, 5, -5, "texture", "walla", "offset", 0, 64, "0.6666667"},
        // A door track, unpegged, 8 down: -8 mod 64 = 56.
        {"door track south", 8.5, -3, 8, -3, "texture", "wallb", "offset", 0, 64, "1.1666666"},
        {"door track north", 8, -5, 8.5, -5, "texture", "wallb", "offset", 0, 64, nullptr},
        // The door's face from the room, upper-unpegged: from the room's ceiling,
        // (164 - 192) mod 64 = 36 texels above its lower edge.
        {"door face from the room", 8, -5, 8, -3, "upper", "wallb", "upper_offset", 0, 64, "0.75"},
        // From the step room, pegged: from its lower edge up.
        {"door face from the step", 8.5, -3, 8.5, -5, "upper", "wallb", "upper_offset", 0, 64, nullptr},
        // The step from the door: from its top down, (0 - 24) mod 128 = 104.
        {"the step", 8.5, -5, 8.5, -3, "lower", "walla", "lower_offset", 0, 64, "2.1666667"},
        // The step room: (24 - 168) mod 128 = 112.
        {"step room east, shifted 16", 12.5, -5, 12.5, -3, "texture", "walla", "offset", 16, 64, "2.3333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<const LevelWall*> walls = walls_along(level, c.ax, c.ay, c.bx, c.by);
        ASSERT_FALSE(walls.empty());
        // Adds up the walls found, to compare with the whole side at the end. That shows that the
        // pieces between them leave no part of the side out and cover none of it twice.
        double length = 0;
        for (const LevelWall* w : walls) {
            SCOPED_TRACE(w->text);
            length += std::hypot(w->x2 - w->x1, w->y2 - w->y1);
            ASSERT_EQ(w->fields.count(c.key), 1u);
            EXPECT_EQ(w->fields.at(c.key), c.texture);
            // A wall the node builder cut from the side starts as far along the
            // texture as it is from the side's start.
            const double along = std::fmod(c.u + 48 * std::hypot(w->x1 - c.ax, w->y1 - c.ay), c.width);
            // Both parts of the offset are 0 here, and the level leaves such a field out, so there
            // is nothing to take apart below.
            if (!c.v && std::abs(along) < 1e-3) {
                EXPECT_EQ(w->fields.count(c.offset_key), 0u);
                continue;
            }
            ASSERT_EQ(w->fields.count(c.offset_key), 1u);
            const std::string offset = w->fields.at(c.offset_key);
            // Reduced by the texture's size: never below 0, nor -0.
            EXPECT_EQ(offset.find('-'), std::string::npos);
            const std::size_t comma = offset.find(',');
            ASSERT_NE(comma, std::string::npos);
            const double u = std::stod(offset.substr(0, comma)) * 48;
            // Distance round the texture, not along a line, since 0 and the width are the same
            // place. In the row shifted by -64, a wall starting 1 unit along has fmod(-64 + 48,
            // 64) = -16, while the level would say 48; they differ by 64, and 64 - 64 = 0, so they
            // agree. It also lets 63.9999 pass for 0.
            EXPECT_NEAR(std::min(std::abs(u - along), c.width - std::abs(u - along)), 0, 1e-3);
            EXPECT_EQ(offset.substr(comma + 1), c.v ? c.v : "0");
        }
        EXPECT_NEAR(length, std::hypot(c.bx - c.ax, c.by - c.ay), 1e-6);
    }
}

// The tool run on the WAD bytes wad as FIXTURE.wad in a scratch folder: import
// ARGS... with OUT there, and the environment's extras (NAME=VALUE); the child's
// TMPDIR is a folder of its own, which must be empty again afterwards.
struct ImportRun {
    ToolRun run;
    // True when the child left anything in its TMPDIR. The tests ask for false after failures and
    // timeouts too, as the node builder's files have to be removed on those paths as well.
    bool temporaries_left = false;
};

ImportRun run_sectormap(const ScratchDir& dir, const std::vector<std::string>& args,
                        const std::vector<std::string>& extras = {})
{
    // The folder has to exist before the child starts, and it is inside the scratch folder, so it
    // goes wherever that goes. Nothing but the child's temporary files may be put here, since the
    // result is judged by whether it is empty.
    const std::string tmp = dir.path("tmp");
    fs::create_directories(tmp);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    environment.push_back("TMPDIR=" + tmp);
    for (const std::string& e : extras)
        environment.push_back(e);
    ProcessOptions options;
    options.program = SECTORMAP_BIN;
    options.arguments = args;
    // The child works in the scratch folder, so the tests can give short relative names for the
    // WAD, the output and the node builder, as in ./hang.
    options.directory = dir.path();
    options.environment = environment;
    options.input = "";
    // A minute is the limit for the whole run. It is well above the 1 second the hanging node
    // builder is given, so in that test it is the tool that has to stop it; timedOut tells the two
    // apart.
    ExitResult end = Process(options).waitForExit(Milliseconds(60000));
    ImportRun result;
    // The output strings are moved out of end, so they are to be read from result from here on.
    result.run = {std::move(end.out), std::move(end.err), end.status, end.timedOut};
    result.temporaries_left = !fs::is_empty(tmp);
    return result;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string and no error, so callers first check the tool's exit status.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(SectormapImportCommand, WritesTheLevelAndItsTexturesAndSaysWhatItLeftOut)
{
    ScratchDir dir;
    dir.write("fixture.wad", fixture_wad());
    // The map is asked for in lower case and found all the same; the preamble checked below has
    // the WAD's own spelling, MAP15.
    const ImportRun r = run_sectormap(dir, {"import", "fixture.wad", "map15", "-o", "level.txt"});
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    // The summary goes to the error stream and the level to its file, so nothing may appear on
    // standard output. The error text is compared whole, which means a stray warning would fail
    // the test as well.
    EXPECT_EQ(r.run.out, "");
    // Two things besides the start; the two door lines.
    EXPECT_EQ(r.run.err, "left out: 2 things, 2 line specials\n");
    EXPECT_FALSE(r.temporaries_left);
    const Level level = parse_level(read_file(dir.path("level.txt")));
    EXPECT_EQ(level.preamble.front(), "# MAP15 of fixture.wad, made by sectormap import");
    double area = 0;
    for (const LevelSector& s : level.sectors)
        area += level.area(s);
    EXPECT_NEAR(area, 60 + 1 + 8, 1e-9);
#if __has_include("wad_textures.h")
    // Each texture the level names, as an image in textures/ beside it.
    for (const char* name : {"walla", "wallb", "sky2", "floor0", "floor1", "ceil1", "floor2", "ceil2"})
        EXPECT_TRUE(fs::is_regular_file(dir.path("textures/" + std::string(name) + ".png"))) << name;
#endif
}

TEST(SectormapImportCommand, ScalesTheLevel)
{
    ScratchDir dir;
    dir.write("fixture.wad", fixture_wad());
    const ImportRun r = run_sectormap(dir, {"import", "fixture.wad", "MAP15", "-o", "level.txt", "--scale", "96"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const Level level = parse_level(read_file(dir.path("level.txt")));
    // Twice the texels to a unit halves every length: the start moves from 2 -2 to 1 -1, and the
    // step room's heights become 24 / 96 = 0.25 and 168 / 96 = 1.75. The start's angle is no
    // length and stays at -90.
    EXPECT_EQ(level.preamble[1], "texels 96");
    EXPECT_EQ(level.preamble[3], "start 1 -1 -90");
    double area = 0;
    for (const LevelSector& s : level.sectors) {
        area += level.area(s);
        // The slot is worked out from the element's place in the vector, which is why s has to be
        // a reference and not a copy; the 1 turns an index into a slot.
        if (level.group(static_cast<std::size_t>(&s - &level.sectors[0]) + 1) == 2) {
            EXPECT_EQ(s.floor, 0.25);
            EXPECT_EQ(s.ceiling, 1.75);
        }
    }
    // An area shrinks by the square of the factor: half the length gives a quarter, 69 / 4 =
    // 17.25.
    EXPECT_NEAR(area, (60 + 1 + 8) / 4.0, 1e-9);
}

TEST(SectormapImportCommand, ListsTheMapsOfAWad)
{
    Map second = fixture_map();
    second.name = "MAP16";
    std::vector<std::pair<std::string, std::string>> lumps = fixture_map().lumps();
    for (auto& lump : second.lumps())
        lumps.push_back(std::move(lump));
    Map hexen = fixture_map();
    hexen.name = "MAP17";
    for (auto& lump : hexen.lumps())
        lumps.push_back(std::move(lump));
    // What makes MAP17 a Hexen map is this lump coming straight after its own, so it must be added
    // before the next map's marker.
    lumps.push_back({"BEHAVIOR", "ACS"});
    lumps.push_back({"MAP18", ""});
    lumps.push_back({"TEXTMAP", "namespace = \"zdoom\";"});
    lumps.push_back({"ENDMAP", ""});
    ScratchDir dir;
    dir.write("maps.wad", write_wad(true, lumps));
    const ImportRun r = run_sectormap(dir, {"import", "maps.wad"});
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    // The list is the command's result and goes to standard output, in the WAD's order. Maps in a
    // format that is not imported are listed with the reason, and they do not make the command
    // fail.
    EXPECT_EQ(r.run.out,
              "MAP15: 3 sectors, 16 lines\n"
              "MAP16: 3 sectors, 16 lines\n"
              "MAP17: Hexen format, not imported\n"
              "MAP18: UDMF, not imported\n");
    EXPECT_EQ(r.run.err, "");
}

TEST(SectormapImportCommand, RefusesAMisusedCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"import", "fixture.wad", "MAP15"}, "a map needs -o OUT"},
        {{"import", "fixture.wad", "-o", "level.txt"}, "-o needs a MAP to import"},
        {{"import", "fixture.wad", "MAP15", "-o", "level.txt", "--scale", "0"}, "--scale needs a positive number"},
        {{"import", "fixture.wad", "MAP15", "-o", "level.txt", "--scale", "-48"}, "--scale needs a positive number"},
        {{"import", "fixture.wad", "MAP15", "-o", "fixture.wad"}, "is the WAD itself"},
    };
    // One folder serves all the rows, since none of them may write level.txt; if one did, the rows
    // after it would fail too.
    ScratchDir dir;
    dir.write("fixture.wad", fixture_wad());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const ImportRun r = run_sectormap(dir, c.args);
        // 2 is the status for a misused command line. A WAD that is refused ends with 1, so
        // scripts can tell the two apart.
        EXPECT_EQ(r.run.status, 2);
        EXPECT_NE(r.run.err.find(c.message), std::string::npos) << r.run.err;
        EXPECT_FALSE(fs::exists(dir.path("level.txt")));
    }
}

// The fixture's lumps with one changed by edit.
std::string edited_wad(const std::function<void(std::vector<std::pair<std::string, std::string>>&)>& edit)
{
    // The edits go by position: LINEDEFS is lump 2 and SECTORS lump 5, so something inserted at 6
    // comes right after SECTORS. The texture lumps are added after all of the map's lumps and
    // leave those positions alone.
    std::vector<std::pair<std::string, std::string>> lumps = fixture_map().lumps();
    for (auto& lump : fixture_textures())
        lumps.push_back(std::move(lump));
    edit(lumps);
    return write_wad(false, lumps);
}

std::string edited_map(const std::function<void(Map&)>& edit)
{
    // Changes the records before they are turned into bytes. The lumps then stay well formed, and
    // only the reference that was edited is wrong, unlike in edited_wad, which can also cut or
    // remove whole lumps.
    Map m = fixture_map();
    edit(m);
    return fixture_wad(m);
}

// A WAD as a node builder writes it: the fixture's own lumps, then GL lumps of
// version 2 holding segs and subsectors as given (each seg: start, end, line, side,
// partner; each subsector: count, first).
std::string gl_wad(const std::vector<std::array<int, 5>>& segs, const std::vector<std::array<int, 2>>& pieces)
{
    std::vector<std::pair<std::string, std::string>> lumps = fixture_map().lumps();
    // The GL_VERT lump starts with the mark of version 2 and then holds coordinates in 16.16 fixed
    // point, hence the shifts by 16. It has a single vertex, (8, 8), so GL vertex 0 is the only
    // one a seg can properly name.
    std::string vert = "gNd2", seg_bytes, piece_bytes;
    put32(vert, 8 << 16), put32(vert, 8 << 16);
    // Five 16-bit numbers for each seg, in the order given. A start or end with its top bit set is
    // an index into GL_VERT and otherwise one into VERTEXES, so 0x8003 is GL vertex 3; a partner
    // of 0xFFFF means there is none.
    for (const auto& s : segs)
        for (const int v : s)
            put16(seg_bytes, v);
    for (const auto& p : pieces)
        put16(piece_bytes, p[0]), put16(piece_bytes, p[1]);
    lumps.push_back({"GL_MAP15", ""});
    lumps.push_back({"GL_VERT", vert});
    lumps.push_back({"GL_SEGS", seg_bytes});
    lumps.push_back({"GL_SSECT", piece_bytes});
    return write_wad(false, lumps);
}

TEST(SectormapImportCommand, RefusesEachBadWadByNameAndWritesNothing)
{
    const std::string good = fixture_wad();
    // A directory entry's bytes: offset, size.
    const auto set_entry = [](std::string wad, std::size_t lump, int offset, int size) {
        // The header has the directory's offset at byte 8, and each entry takes 16 bytes, offset
        // and size first, then the name. Replacing only the first 8 leaves the name readable, and
        // so the message can still say LINEDEFS.
        const std::size_t directory = static_cast<std::uint32_t>(read_i32(wad, 8));
        std::string bytes;
        put32(bytes, offset), put32(bytes, size);
        wad.replace(directory + 16 * lump, 8, bytes);
        return wad;
    };
    // Overwrites the count and the directory's offset, bytes 4 to 11, and keeps the four letters
    // before them, so the file still passes as a WAD. With a count of 2147483647, 16 bytes for
    // each entry comes to more than 32 bits can hold, which the tool's bounds test has to cope
    // with.
    const auto header = [&](int count, int directory) {
        std::string wad = good;
        std::string bytes;
        put32(bytes, count), put32(bytes, directory);
        wad.replace(4, 8, bytes);
        return wad;
    };
    // The numbers in the messages follow from the fixture. Its 16 lines of 14 bytes make 224, so 3
    // bytes less leaves 221. It has 14 vertices, 18 sides and 3 sectors, so an index equal to one
    // of those counts is the first that is too high, as sector 3 is.
    struct Case {
        const char* name;
        std::string wad;
        std::string message;
        // NAME=VALUE entries for the child, except one that starts with BUILT=, which the loop
        // below turns into a file.
        std::vector<std::string> environment;
        // Comes last and has a default, so that the rows can leave it out; only the row about a
        // missing map gives another.
        std::string map = "MAP15";
    } cases[] = {
        {"no WAD", "PWAD", "the file (4 bytes) is too short for a WAD's header", {}},
        {"not a WAD", std::string(64, 'x'), "the file does not begin with IWAD or PWAD", {}},
        {"a directory past the end", header(5, 100000),
         "the directory (offset 100000, 5 lumps) reaches past the end of the file", {}},
        {"a negative count", header(-1, 12), "the header's lump count (-1) or directory offset (12) is negative", {}},
        {"a huge count", header(0x7FFFFFFF, 12), "the directory (offset 12, 2147483647 lumps) reaches past the end", {}},
        {"a lump past the end", set_entry(good, 2, 12, 0x7FFFFFF0), "lump 2 (LINEDEFS) reaches past the end of the file",
         {}},
        {"a negative lump size", set_entry(good, 2, 12, -5), "lump 2 (LINEDEFS) reaches past the end of the file", {}},
        {"no such map", good, "the WAD has no map MAP01", {}, "MAP01"},
        {"a Hexen-format map",
         edited_wad([](auto& lumps) { lumps.insert(lumps.begin() + 6, {"BEHAVIOR", "ACS"}); }),
         "MAP15 is in the Hexen format (it has a BEHAVIOR lump), which the import does not read", {}},
        {"a UDMF map", write_wad(false, {{"MAP15", ""}, {"TEXTMAP", "x"}, {"ENDMAP", ""}}),
         "MAP15 is in UDMF (a TEXTMAP lump), which the import does not read", {}},
        {"a missing lump", edited_wad([](auto& lumps) { lumps.erase(lumps.begin() + 5); }),
         "MAP15: the map has no SECTORS lump", {}},
        {"LINEDEFS cut short", edited_wad([](auto& lumps) { lumps[2].second.resize(lumps[2].second.size() - 3); }),
         "MAP15: LINEDEFS (221 bytes) is not a whole number of 14-byte records", {}},
        {"too many lines", edited_wad([](auto& lumps) { lumps[2].second.resize(14 * 65537); }),
         "MAP15: LINEDEFS holds 65537 records; a map holds at most 65536 of each kind", {}},
        {"a line naming a missing vertex", edited_map([](Map& m) { m.lines[0].v2 = 99; }),
         "MAP15: LINEDEFS line 0 names vertex 99, but VERTEXES holds 14 (0 to 13)", {}},
        {"a line naming a missing side", edited_map([](Map& m) { m.lines[1].left = 50; }),
         "MAP15: LINEDEFS line 1 names side 50, but SIDEDEFS holds 18 (0 to 17)", {}},
        {"a line without a right side", edited_map([](Map& m) { m.lines[2].right = 0xFFFF; }),
         "MAP15: LINEDEFS line 2 has no right side", {}},
        {"a side naming a missing sector", edited_map([](Map& m) { m.sides[4].sector = 3; }),
         "MAP15: SIDEDEFS side 4 names sector 3, but SECTORS holds 3 (0 to 2)", {}},
        {"a node builder that is not there", good,
         "cannot run the node builder /nonexistent/glbsp: No such file or directory",
         {"SECTORMAP_GLBSP=/nonexistent/glbsp"}},
        {"a node builder that fails", good, "MAP15: the node builder /bin/false failed (exit status 1)",
         {"SECTORMAP_GLBSP=/bin/false"}},
        {"a node builder that hangs", good, "MAP15: the node builder ./hang did not finish in 1 s and was stopped",
         {"SECTORMAP_GLBSP=./hang", "SECTORMAP_GLBSP_SECONDS=1"}},
        {"a seg naming a missing vertex", good, "MAP15: GL_SEGS seg 0 names vertex 99, but VERTEXES holds 14 (0 to 13)",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{99, 1, 0, 0, 0xFFFF}}, {{1, 0}})}},
        {"a seg naming a missing GL vertex", good,
         "MAP15: GL_SEGS seg 0 names GL vertex 3, but GL_VERT holds 1 (0 to 0)",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{0, 0x8003, 0, 0, 0xFFFF}}, {{1, 0}})}},
        {"a seg naming a missing line", good, "MAP15: GL_SEGS seg 0 names line 500, but LINEDEFS holds 16 (0 to 15)",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{0, 1, 500, 0, 0xFFFF}}, {{1, 0}})}},
        {"a seg naming a missing partner", good,
         "MAP15: GL_SEGS seg 0 names partner seg 5, but GL_SEGS holds 1 (0 to 0)",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{0, 1, 0, 0, 5}}, {{1, 0}})}},
        {"a subsector past the segs", good,
         "MAP15: GL_SSECT subsector 1 (segs 1, count 3) is empty or reaches past GL_SEGS' 1 segs",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{0, 1, 0, 0, 0xFFFF}}, {{1, 0}, {3, 1}})}},
        {"a seg on the missing left of a line", good,
         "MAP15: GL_SEGS seg 0 lies on the left of line 0, which has no left side",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{1, 0, 0, 1, 0xFFFF}}, {{1, 0}})}},
        {"a later seg of a piece on the missing left of a line", good,
         "MAP15: GL_SEGS seg 1 lies on the left of line 0, which has no left side",
         {"SECTORMAP_GLBSP=./built", "BUILT=" + gl_wad({{0, 1, 0, 0, 0xFFFF}, {1, 0, 0, 1, 0xFFFF}}, {{2, 0}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("bad.wad", c.wad);
        dir.write("hang", "#!/bin/sh\nsleep 60\n");
        // Plays a node builder that succeeds and delivers the prepared WAD. The fifth argument is
        // the output path in the tool's call to the builder, so this script has to change with
        // that call. built.wad is found because the tool was started in this folder.
        dir.write("built", "#!/bin/sh\ncp built.wad \"$5\"\n");
        // Both scripts are run by path, as ./hang and ./built, and that takes execute permission.
        fs::permissions(dir.path("hang"), fs::perms::owner_all);
        fs::permissions(dir.path("built"), fs::perms::owner_all);
        std::vector<std::string> environment;
        for (const std::string& e : c.environment) {
            // The bytes of a WAD include zeros, which an environment string cannot hold, so they
            // go into a file for the script to copy.
            if (e.rfind("BUILT=", 0) == 0)
                dir.write("built.wad", e.substr(6));
            else
                environment.push_back(e);
        }
        const ImportRun r = run_sectormap(dir, {"import", "bad.wad", c.map, "-o", "level.txt"}, environment);
        EXPECT_EQ(r.run.status, 1);
        EXPECT_FALSE(r.run.timedOut);
        // The message has to open with the tool's and the WAD's names, and the count of newlines
        // below holds it to one line, so neither a second error nor the node builder's own output
        // may come through.
        EXPECT_EQ(r.run.err.rfind("sectormap: bad.wad: ", 0), 0u) << r.run.err;
        EXPECT_NE(r.run.err.find(c.message), std::string::npos) << r.run.err;
        EXPECT_EQ(std::count(r.run.err.begin(), r.run.err.end(), '\n'), 1) << r.run.err;
        EXPECT_FALSE(fs::exists(dir.path("level.txt")));
        EXPECT_FALSE(fs::exists(dir.path("textures")));
        EXPECT_FALSE(r.temporaries_left);
    }
}

TEST(SectormapImportCommand, ImportsWhatItCanOfAMapTheGameTolerates)
{
    ScratchDir dir;
    // A line of no length in the room, and the step room's south line gone (it no longer closes).
    dir.write("flawed.wad", edited_map([](Map& m) {
                  m.lines.push_back({0, 0, 0, 0, 0, 0, -1});
                  m.lines.erase(m.lines.begin() + 15);
              }));
    const ImportRun r = run_sectormap(dir, {"import", "flawed.wad", "MAP15", "-o", "level.txt"});
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_NE(r.run.err.find("sectormap: flawed.wad: warning: MAP15: LINEDEFS line 15 has no length (both ends at "
                             "vertex 0); left out\n"),
              std::string::npos)
        << r.run.err;
    // The place is given in the Doom map's own units and axes, as a map editor shows it; in the
    // level it would be (8.5, -3).
    EXPECT_NE(r.run.err.find("sectormap: flawed.wad: warning: MAP15: SECTORS sector 2: its lines do not close at "
                             "vertex 10 (408, 144)"),
              std::string::npos)
        << r.run.err;
    // Its lines stop at two vertices (10 and 13), and the sector is named once.
    const std::string unclosed = "SECTORS sector 2: its lines do not close";
    ASSERT_NE(r.run.err.find(unclosed), std::string::npos);
    // Searches again from one character past the first match, so a second warning about the same
    // sector would be found.
    EXPECT_EQ(r.run.err.find(unclosed, r.run.err.find(unclosed) + 1), std::string::npos) << r.run.err;
    EXPECT_TRUE(fs::is_regular_file(dir.path("level.txt")));
}

// Debian's freedoom package: both campaigns.
const char* const kFreedoomWads[] = {"/usr/share/games/doom/freedoom1.wad", "/usr/share/games/doom/freedoom2.wad"};

// The area each Doom sector's lines enclose: its right sides run round it
// clockwise (y north), its left sides the other way; holes take themselves off.
std::vector<double> doom_sector_areas(const DoomMap& map)
{
    // One entry for each sector, starting at 0 and added to by every line that has a side there.
    // The lines may come in any order, since each one adds its own share of the shoelace sum.
    std::vector<double> area(map.sectors.size(), 0);
    for (const DoomLine& line : map.lines) {
        const DoomVertex a = map.vertices[line.v1], b = map.vertices[line.v2];
        // Converted to double before multiplying, so that the products are not worked out in the
        // coordinates' own integer type.
        const double cross = static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        // A clockwise loop makes a negative shoelace sum, so subtracting it for the right side
        // gives a positive area. A line with the same sector on both sides takes away and adds the
        // same amount, so it counts for nothing. The right side is used unchecked, as the reader
        // refuses a line that has none.
        area[map.sides[line.side[0]].sector] -= cross / 2;
        if (line.side[1] != kNoSide)
            area[map.sides[line.side[1]].sector] += cross / 2;
    }
    return area;
}

TEST(SectormapImportFreedoom, CoversEveryMapsSectorsWithConvexPieces)
{
    std::size_t maps = 0;
    for (const char* path : kFreedoomWads) {
        Wad wad;
        std::string error;
        // The packaged WADs are required, not optional: without them the test fails, and the
        // message says where to get them.
        ASSERT_TRUE(read_wad_file(path, wad, error)) << error << " (Debian's package freedoom has it)";
        for (const WadMapEntry& entry : list_wad_maps(wad)) {
            SCOPED_TRACE(std::string(path) + " " + entry.name);
            ++maps;
            DoomMap map;
            std::vector<std::string> warnings;
            ASSERT_TRUE(read_doom_map(wad, entry.name, map, warnings, error)) << error;
            GlNodes nodes;
            ASSERT_TRUE(build_gl_nodes(wad, map, NodeBuilder{}, nodes, error)) << error;
            ImportedLevel imported;
            ASSERT_TRUE(import_doom_map(map, nodes, ImportOptions{}, imported, error)) << error;
            // No piece the check would call not convex.
            for (const std::string& w : imported.warnings)
                EXPECT_EQ(w.find("not convex"), std::string::npos) << w;
            const Level level = parse_level(imported.text);
            // One level sector for each piece of the node builder, so none may be dropped or split
            // on the way. The test stops here if the numbers differ, as the checks after it would
            // be about the wrong pieces.
            ASSERT_EQ(level.sectors.size(), nodes.pieces.size());
            // Nor any the check would warn of otherwise, and the start is in a piece.
            const LevelFaults faults = level_faults(level);
            EXPECT_EQ(faults.total(), 0u) << faults.not_closed << " not closed, " << faults.not_convex
                                          << " not convex, " << faults.bad_portal << " bad portals, "
                                          << faults.unmatched << " unmatched openings; the first: " << faults.first;
            const auto start_line = std::find_if(level.preamble.begin(), level.preamble.end(),
                                                 [](const std::string& l) { return l.rfind("start ", 0) == 0; });
            // Checked before the iterator is used. The six characters cut off next are the word
            // start and its space, which leaves x, y and the angle, and only the first two are
            // read.
            ASSERT_NE(start_line, level.preamble.end());
            std::istringstream start(start_line->substr(6));
            double x = 0, y = 0;
            start >> x >> y;
            EXPECT_TRUE(std::any_of(level.sectors.begin(), level.sectors.end(),
                                    [&](const LevelSector& s) { return inside(level, s, x, y); }))
                << *start_line;
            // The pieces of each Doom sector cover the area its lines enclose.
            std::vector<double> covered(map.sectors.size(), 0);
            // Back from square world units to the map's own, at the default scale: a piece of 1
            // square unit is 48 * 48 = 2304. The group indexes covered directly because it is the
            // Doom sector's number.
            for (std::size_t slot = 1; slot <= level.sectors.size(); ++slot)
                covered[level.group(slot)] += level.area(level.sectors[slot - 1]) * 48 * 48;
            const std::vector<double> enclosed = doom_sector_areas(map);
            double all_enclosed = 0, all_covered = 0;
            for (std::size_t i = 0; i < enclosed.size(); ++i) {
                all_enclosed += enclosed[i];
                all_covered += covered[i];
            }
            // The sums may differ by a thousandth, because the node builder rounds the vertices it
            // adds. A map-wide sum would hide one sector's gain against another's loss, so each
            // sector is compared after this.
            EXPECT_NEAR(all_covered, all_enclosed, all_enclosed * 1e-3);
            // So does each sector's, but for E1M6's sector 390, whose lines have it on
            // both sides (the game's trick of a sector drawn by its surroundings): they
            // enclose nothing, and the area its sides face, which the node builder
            // gives it, is taken off sector 60 around it.
            static const std::set<std::pair<std::string, std::size_t>> unenclosed = {{"E1M6", 60}, {"E1M6", 390}};
            for (std::size_t i = 0; i < enclosed.size(); ++i) {
                // The allowance is a thousandth of the area but at least 1 square map unit, which
                // keeps tiny sectors, and those that enclose nothing, from failing on rounding. A
                // sector of 64 by 64 may be off by 4.096.
                const bool off = std::abs(covered[i] - enclosed[i]) > std::max(1.0, enclosed[i] * 1e-3);
                // Works both ways: a sector not listed must match its lines, and a listed one must
                // not. If an exception stops being one, the test says so and the list has to be
                // changed.
                EXPECT_EQ(off, unenclosed.count({entry.name, i}) == 1)
                    << "sector " << i << ": pieces " << covered[i] << ", lines " << enclosed[i];
            }
        }
    }
    // Guards against a map list that comes back short, which would let the loops above pass with
    // less done: four episodes of nine maps, and 32 in the second WAD.
    EXPECT_EQ(maps, 36u + 32u);
}

TEST(SectormapImportFreedoom, ImportsEveryMapAsALevelTheCheckPassesWithTheStartInASector)
{
    for (const char* path : kFreedoomWads) {
        Wad wad;
        std::string error;
        ASSERT_TRUE(read_wad_file(path, wad, error)) << error;
        for (const WadMapEntry& entry : list_wad_maps(wad)) {
            SCOPED_TRACE(std::string(path) + " " + entry.name);
            ScratchDir dir;
            const ImportRun r = run_sectormap(dir, {"import", path, entry.name, "-o", "level.txt"});
            ASSERT_EQ(r.run.status, 0) << r.run.err;
            EXPECT_FALSE(r.temporaries_left);
            // The level is read back by the tool's own check command, from the file just written,
            // so the importer and the level reader are tested against each other.
            const ToolRun check = run_tool(SECTORMAP_BIN, {"check", "level.txt"}, dir.path());
            // Comes before the other checks so that a build with a low sector limit is reported as
            // a skip and not as a failure. GTEST_SKIP returns from the test at once, so the maps
            // after this one are not tried either.
            if (check.out.find("too many sectors: a map holds at most") != std::string::npos)
                GTEST_SKIP() << "this build's levels hold too few sectors for " << entry.name << ": "
                             << check.out.substr(0, check.out.find('\n'));
            EXPECT_EQ(check.out.find(": error: "), std::string::npos) << check.out;
            EXPECT_EQ(check.out.find("is in no sector"), std::string::npos) << check.out;
            EXPECT_EQ(check.out.find("not convex"), std::string::npos) << check.out;
            EXPECT_EQ(check.out.find("opens into"), std::string::npos) << check.out;
#if __has_include("wad_textures.h")
            // Every texture the level names is in textures/ beside it.
            const Level level = parse_level(read_file(dir.path("level.txt")));
            // A set, so a texture shared by many surfaces is looked for once. The name sky is
            // passed over above, as it marks a surface that shows the sky and does not name an
            // image.
            std::set<std::string> names;
            for (const LevelSector& s : level.sectors)
                for (const char* key : {"floor", "ceiling"})
                    if (s.fields.count(key) && s.fields.at(key) != "sky")
                        names.insert(s.fields.at(key));
            for (const LevelWall& w : level.walls)
                for (const char* key : {"texture", "upper", "lower"})
                    if (w.fields.count(key))
                        names.insert(w.fields.at(key));
            for (const std::string& name : names)
                EXPECT_TRUE(fs::is_regular_file(dir.path("textures/" + name + ".png"))) << name;
#endif
        }
    }
}

}  // namespace
