// The surfaces of a map: the key=value words after a line's five numbers, the
// textures line, where a texture is looked for, and what the loader makes of it all.
#include "core/map_surfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/level.h"
#include "core/map_mesh.h"
#include "core/surface_mesh.h"
#include "support/many_warnings.h"
#include "support/scratch_dir.h"
#include "support/two_rooms.h"
#include "support/unusable_images.h"

namespace {

// One row for a sector line's tail: the text goes to parse_line_fields and the rest is what must
// come out of it. Rows stop after warnings unless the ceiling is the sky, so sky has a default of
// false.
struct SectorCase {
    const char* text;  // what follows the fifth number
    // An empty string stands both for a line that names no floor and for one whose name was
    // refused: "floor=st.one" expects "" here and a warning below. The ceiling works the same way.
    const char* floor;
    const char* ceiling;
    // The expected value is 1 when no light is given and also when the light is refused, so only
    // the warnings tell "light=dim" from an empty line.
    float light;
    // Compared whole, so a row fails on a missing warning, an extra one, or the right ones in
    // another order.
    std::vector<std::string> warnings;
    bool sky = false;
};

// The room a sector is a piece of: a whole decimal number, or a warning and none.
TEST(LineFields, SectorGroups)
{
    // The common end of each refusal. A row puts "bad group '" and the refused value in front of
    // it, so "group=" expects "bad group '': a group is..." with nothing between the quotes.
    const std::string bad = "': a group is a whole number from 0, of at most 9 digits";
    const struct {
        const char* text;
        // A refused value expects kNoGroup, the same as no group at all. The limit is by digits:
        // 999999999 has nine and is taken, 1000000000 has ten and is refused rather than cut down.
        long group;
        std::vector<std::string> warnings;
    } cases[] = {
        {"", kNoGroup, {}},
        {"group=0", 0, {}},
        {"group=417 floor=stone", 417, {}},
        {"group=999999999", 999999999, {}},
        {"group=1000000000", kNoGroup, {"bad group '1000000000" + bad}},
        {"group=-1", kNoGroup, {"bad group '-1" + bad}},
        {"group=1.5", kNoGroup, {"bad group '1.5" + bad}},
        {"group=0x10", kNoGroup, {"bad group '0x10" + bad}},
        {"group=", kNoGroup, {"bad group '" + bad}},
        {"group=3 group=4", 4, {"group is given twice; the last, group=4, counts"}},
    };
    for (const auto& c : cases) {
        // The checks below stand in a loop, so without the trace a failure would give the source
        // line but not the row.
        SCOPED_TRACE(c.text);
        const LineFields f = parse_line_fields(FieldLine::sector, c.text);
        EXPECT_EQ(f.sector.group, c.group);
        EXPECT_EQ(f.warnings, c.warnings);
        // A refused value does not count as a field: "group=1.5" gives a warning, yet any must
        // stay false, because nothing was taken from the line. "group=0" does count, since 0 is a
        // group like the others.
        EXPECT_EQ(f.any, c.group != kNoGroup || std::string(c.text).find("floor=") != std::string::npos);
    }
    // The keys known depend on the kind of line passed in. The same word that sets a sector's
    // group above is an unknown key on a wall's line, and the only thing it yields there is the
    // warning.
    EXPECT_EQ(parse_line_fields(FieldLine::wall, "group=2").warnings,
              (std::vector<std::string>{"unknown key 'group'"}));
}

TEST(LineFields, SectorWords)
{
    // A refused value leaves its field at the default and reading goes on: "floor=ok light=2
    // bogus" keeps the floor, clamps the light to 1 and then warns of the last word. Out of range
    // and unreadable differ: 1.5 is clamped, but 1e39 is past what a float can hold (about 3.4e38)
    // and is refused like a word. A '#' ends the fields even in the middle of a word, as in
    // "floor=stone#light=0.2".
    const SectorCase cases[] = {
        {"", "", "", 1.0f, {}},
        {"   \t\r\n", "", "", 1.0f, {}},
        {" floor=stone ceiling=wood light=0.6", "stone", "wood", 0.6f, {}},
        {"light=0.25 ceiling=Wood_2 floor=a-b", "a-b", "Wood_2", 0.25f, {}},
        {"light=0 floor=x", "x", "", 0.0f, {}},
        {"light=1", "", "", 1.0f, {}},
        {"floor=stone # ceiling=wood light=0.2", "stone", "", 1.0f, {}},
        {"floor=stone#light=0.2", "stone", "", 1.0f, {}},
        {"# floor=stone", "", "", 1.0f, {}},
        {"floor=stone floor=wood", "wood", "", 1.0f, {"floor is given twice; the last, floor=wood, counts"}},
        {"light=0.2 light=0.7", "", "", 0.7f, {"light is given twice; the last, light=0.7, counts"}},
        {"light=1.5", "", "", 1.0f, {"light 1.5 is outside 0 to 1; clamped to 1"}},
        {"light=-0.25", "", "", 0.0f, {"light -0.25 is outside 0 to 1; clamped to 0"}},
        {"light=dim", "", "", 1.0f, {"bad light 'dim': a light is a number from 0 to 1"}},
        {"light=0.5x", "", "", 1.0f, {"bad light '0.5x': a light is a number from 0 to 1"}},
        {"light=nan", "", "", 1.0f, {"bad light 'nan': a light is a number from 0 to 1"}},
        {"light=", "", "", 1.0f, {"bad light '': a light is a number from 0 to 1"}},
        // Numbers are decimal, as the map's own numbers are documented.
        {"light=.5", "", "", 0.5f, {}},
        {"light=+5e-1", "", "", 0.5f, {}},
        {"light=1.", "", "", 1.0f, {}},
        {"light=25E-2", "", "", 0.25f, {}},
        {"light=0x1p-2", "", "", 1.0f, {"bad light '0x1p-2': a light is a number from 0 to 1"}},
        {"light=0X.8", "", "", 1.0f, {"bad light '0X.8': a light is a number from 0 to 1"}},
        {"light=0x0", "", "", 1.0f, {"bad light '0x0': a light is a number from 0 to 1"}},
        {"light=inf", "", "", 1.0f, {"bad light 'inf': a light is a number from 0 to 1"}},
        {"light=-Infinity", "", "", 1.0f, {"bad light '-Infinity': a light is a number from 0 to 1"}},
        {"light=1e39", "", "", 1.0f, {"bad light '1e39': a light is a number from 0 to 1"}},
        {"light=1e", "", "", 1.0f, {"bad light '1e': a light is a number from 0 to 1"}},
        {"light=.", "", "", 1.0f, {"bad light '.': a light is a number from 0 to 1"}},
        {"light=-", "", "", 1.0f, {"bad light '-': a light is a number from 0 to 1"}},
        {"light=.e1", "", "", 1.0f, {"bad light '.e1': a light is a number from 0 to 1"}},
        // A comma between two digits is a decimal comma, as on a line of numbers.
        {"light=0,5", "", "", 1.0f,
         {"bad light '0,5': a light is a number from 0 to 1; numbers use a decimal point (0.5), not a comma"}},
        {"light=,5", "", "", 1.0f, {"bad light ',5': a light is a number from 0 to 1"}},
        {"light=0,", "", "", 1.0f, {"bad light '0,': a light is a number from 0 to 1"}},
        {"flor=stone", "", "", 1.0f, {"unknown key 'flor'"}},
        {"texture=brick", "", "", 1.0f, {"unknown key 'texture'"}},
        {"Floor=stone", "", "", 1.0f, {"unknown key 'Floor'"}},
        {"stone", "", "", 1.0f, {"'stone' is not a key=value field"}},
        {"floor=st.one", "", "", 1.0f, {"bad floor texture name 'st.one': a name is letters, digits, '_' and '-'"}},
        {"ceiling=", "", "", 1.0f, {"bad ceiling texture name '': a name is letters, digits, '_' and '-'"}},
        {"floor=a/b", "", "", 1.0f, {"bad floor texture name 'a/b': a name is letters, digits, '_' and '-'"}},
        {"floor=a=b", "", "", 1.0f, {"bad floor texture name 'a=b': a name is letters, digits, '_' and '-'"}},
        {"floor=ok light=2 bogus", "ok", "", 1.0f,
         {"light 2 is outside 0 to 1; clamped to 1", "'bogus' is not a key=value field"}},
        // The sky is a ceiling's value, not a texture of that name; of two ceilings the last counts.
        {"ceiling=sky", "", "", 1.0f, {}, true},
        {"ceiling=sky ceiling=wood", "", "wood", 1.0f, {"ceiling is given twice; the last, ceiling=wood, counts"}},
        {"ceiling=wood ceiling=sky", "", "", 1.0f, {"ceiling is given twice; the last, ceiling=sky, counts"}, true},
        {"ceiling=Sky", "", "Sky", 1.0f, {}},
        {"floor=sky", "sky", "", 1.0f, {}},
    };
    for (const SectorCase& c : cases) {
        // The text is put in quotes because some rows are empty or only white space, which would
        // not show in a failure message otherwise.
        SCOPED_TRACE(std::string("fields \"") + c.text + "\"");
        const LineFields f = parse_line_fields(FieldLine::sector, c.text);
        EXPECT_EQ(f.sector.floor, c.floor);
        EXPECT_EQ(f.sector.ceiling, c.ceiling);
        // Compared within a few units in the last place, as values such as 0.6 and 0.7 have no
        // exact float.
        EXPECT_FLOAT_EQ(f.sector.light, c.light);
        // The last ceiling must undo the one before it in both directions: after "ceiling=sky
        // ceiling=wood" sky is false and the name is wood; after "ceiling=wood ceiling=sky" sky is
        // true and the name is empty again.
        EXPECT_EQ(f.sector.sky, c.sky);
        EXPECT_EQ(f.warnings, c.warnings);
    }
}

// A line's first five warnings, then one that counts the rest; every word still
// read, so a good field after them takes effect.
TEST(LineFields, ALineGivesItsFirstFiveWarningsAndCountsTheRest)
{
    // Each copy has a space before it, so the result can be followed directly by more fields:
    // repeated("a", 20) + " floor=stone" is 21 words.
    const auto repeated = [](const std::string& word, int times) {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += " " + word;
        return text;
    };
    const std::string not_a_field = "'a' is not a key=value field";
    // The first light on a line is no repeat, so eight copies of light=0.5 give seven of these
    // warnings: five are kept and the sixth entry counts the other two.
    const std::string twice = "light is given twice; the last, light=0.5, counts";
    // The expected list holds at most six entries, five texts and the count. In the last row eight
    // warnings arise: two clamps, two repeats of light, the words x, y and z, and the bad floor
    // name. The first five are listed and the count says 3.
    struct Case {
        std::string text;
        const char* floor;
        float light;
        std::vector<std::string> warnings;
    } cases[] = {
        {repeated("a", 5), "", 1.0f, std::vector<std::string>(5, not_a_field)},
        {repeated("a", 20) + " floor=stone", "stone", 1.0f,
         {not_a_field, not_a_field, not_a_field, not_a_field, not_a_field, "… and 15 more on this line"}},
        {repeated("light=0.5", 8), "", 0.5f, {twice, twice, twice, twice, twice, "… and 2 more on this line"}},
        {"light=2 light=3 x y z floor=w.v light=0.5", "", 0.5f,
         {"light 2 is outside 0 to 1; clamped to 1", "light is given twice; the last, light=3, counts",
          "light 3 is outside 0 to 1; clamped to 1", "'x' is not a key=value field", "'y' is not a key=value field",
          "… and 3 more on this line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fields \"" + c.text + "\"");
        const LineFields f = parse_line_fields(FieldLine::sector, c.text.c_str());
        EXPECT_EQ(f.sector.floor, c.floor);
        // In the last row the light that counts is the line's final word, behind the point where
        // warnings stop being listed. A parser that gave up at the fifth warning would leave 1
        // here instead of 0.5.
        EXPECT_FLOAT_EQ(f.sector.light, c.light);
        EXPECT_EQ(f.warnings, c.warnings);
    }
}

// One row for a wall line's tail, used like SectorCase. The two step offsets come after the
// warnings and default to none, so only rows about them have to spell them out.
struct WallCase {
    const char* text;
    const char* texture;
    const char* upper;
    const char* lower;
    // Zero stands for no offset as well as a refused one. An offset is taken whole or not at all:
    // "offset=1,0x8" expects {0, 0}, not {1, 0}.
    glm::vec2 offset;
    std::vector<std::string> warnings;
    // Optional, because a step without an offset of its own must stay distinguishable from one
    // that names 0,0: the first falls back to the wall's offset, the second does not.
    std::optional<glm::vec2> upper_offset = std::nullopt;
    std::optional<glm::vec2> lower_offset = std::nullopt;
};

TEST(LineFields, WallWords)
{
    // White space ends a word before its value is looked at, so "offset=1, 2" is two words, a bad
    // offset '1,' and a stray '2', each with a warning. A bad offset does not stop the words after
    // it: "offset=1 texture=x" still sets the texture. Sector keys such as floor and light are
    // unknown here.
    const WallCase cases[] = {
        {"", "", "", "", {0, 0}, {}},
        {"texture=brick offset=0.5,0", "brick", "", "", {0.5f, 0}, {}},
        {"lower=trim upper=plaster", "", "plaster", "trim", {0, 0}, {}},
        {"offset=-1.25,2e1", "", "", "", {-1.25f, 20.0f}, {}},
        {"offset=1 texture=x", "x", "", "", {0, 0}, {"bad offset '1': an offset is two numbers, offset=U,V"}},
        {"offset=1,", "", "", "", {0, 0}, {"bad offset '1,': an offset is two numbers, offset=U,V"}},
        // A second comma between digits is a decimal comma; the one between U and V is not.
        {"offset=1,2,3", "", "", "", {0, 0},
         {"bad offset '1,2,3': an offset is two numbers, offset=U,V; numbers use a decimal point (0.5), not a comma"}},
        {"offset=0,5,0,25", "", "", "", {0, 0},
         {"bad offset '0,5,0,25': an offset is two numbers, offset=U,V; numbers use a decimal point (0.5), not a "
          "comma"}},
        {"offset=0,5x", "", "", "", {0, 0}, {"bad offset '0,5x': an offset is two numbers, offset=U,V"}},
        {"offset=1,,2", "", "", "", {0, 0}, {"bad offset '1,,2': an offset is two numbers, offset=U,V"}},
        {"offset=a,b", "", "", "", {0, 0}, {"bad offset 'a,b': an offset is two numbers, offset=U,V"}},
        {"offset=.5,-2.e1", "", "", "", {0.5f, -20.0f}, {}},
        {"offset=0x10,0x1p3", "", "", "", {0, 0}, {"bad offset '0x10,0x1p3': an offset is two numbers, offset=U,V"}},
        {"offset=1,0x8", "", "", "", {0, 0}, {"bad offset '1,0x8': an offset is two numbers, offset=U,V"}},
        {"offset=0x1.8p1,0", "", "", "", {0, 0}, {"bad offset '0x1.8p1,0': an offset is two numbers, offset=U,V"}},
        {"offset=inf,0", "", "", "", {0, 0}, {"bad offset 'inf,0': an offset is two numbers, offset=U,V"}},
        {"offset=0,NAN", "", "", "", {0, 0}, {"bad offset '0,NAN': an offset is two numbers, offset=U,V"}},
        {"offset=1, 2", "", "", "", {0, 0},
         {"bad offset '1,': an offset is two numbers, offset=U,V", "'2' is not a key=value field"}},
        {"offset=1,2 offset=3,4", "", "", "", {3, 4}, {"offset is given twice; the last, offset=3,4, counts"}},
        {"txture=brick", "", "", "", {0, 0}, {"unknown key 'txture'"}},
        {"floor=stone light=0.5", "", "", "", {0, 0}, {"unknown key 'floor'", "unknown key 'light'"}},
        {"=brick", "", "", "", {0, 0}, {"unknown key ''"}},
        {"upper=a!b lower=c", "", "", "c", {0, 0},
         {"bad upper texture name 'a!b': a name is letters, digits, '_' and '-'"}},
        {"texture=a # texture=b", "a", "", "", {0, 0}, {}},
        // Each step's own offset, apart from offset and from each other.
        {"offset=1,2 upper_offset=0.5,-1 lower_offset=0,3", "", "", "", {1, 2}, {}, glm::vec2(0.5f, -1), glm::vec2(0, 3)},
        {"upper_offset=4,5", "", "", "", {0, 0}, {}, glm::vec2(4, 5)},
        {"lower_offset=-2,0.25", "", "", "", {0, 0}, {}, std::nullopt, glm::vec2(-2, 0.25f)},
        {"upper_offset=1", "", "", "", {0, 0}, {"bad upper_offset '1': an offset is two numbers, upper_offset=U,V"}},
        {"lower_offset=a,0", "", "", "", {0, 0}, {"bad lower_offset 'a,0': an offset is two numbers, lower_offset=U,V"}},
        {"lower_offset=0x1,0", "", "", "", {0, 0},
         {"bad lower_offset '0x1,0': an offset is two numbers, lower_offset=U,V"}},
        {"upper_offset=1,1 upper_offset=2,2", "", "", "", {0, 0},
         {"upper_offset is given twice; the last, upper_offset=2,2, counts"}, glm::vec2(2, 2)},
        {"Upper_offset=1,1", "", "", "", {0, 0}, {"unknown key 'Upper_offset'"}},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(std::string("fields \"") + c.text + "\"");
        const LineFields f = parse_line_fields(FieldLine::wall, c.text);
        EXPECT_EQ(f.wall.texture, c.texture);
        EXPECT_EQ(f.wall.upper, c.upper);
        EXPECT_EQ(f.wall.lower, c.lower);
        // Exact comparison works because the numbers in the table, such as 0.5, -1.25 and 20, are
        // exact as floats.
        EXPECT_EQ(f.wall.offset, c.offset);
        // A row that expects no value fails if the parser stores 0,0 instead, and the refused
        // "upper_offset=1" must also leave it without a value.
        EXPECT_EQ(f.wall.upper_offset, c.upper_offset);
        EXPECT_EQ(f.wall.lower_offset, c.lower_offset);
        EXPECT_EQ(f.warnings, c.warnings);
    }
}

// Each step picks its offset separately: one with its own value uses that, the other the wall's.
// Here the upper step has 3,4 while the lower one, with nothing set, gives the wall's 1,2.
TEST(LineFields, StepsFallBackToTheWallsOffset)
{
    WallSurfaces wall;
    wall.offset = glm::vec2(1, 2);
    wall.upper_offset = glm::vec2(3, 4);
    EXPECT_EQ(upper_offset(wall), glm::vec2(3, 4));
    EXPECT_EQ(lower_offset(wall), glm::vec2(1, 2));
    // An offset of 0,0 that is set must win over the wall's 1,2. The fallback therefore has to ask
    // whether a value is present, not whether it differs from zero.
    wall.lower_offset = glm::vec2(0, 0);
    EXPECT_EQ(lower_offset(wall), glm::vec2(0, 0));
}

// For textures the empty string means none named, so a step falls back when its own name is empty.
// With texture stone and upper plaster, the upper step shows plaster and the lower one stone.
TEST(LineFields, StepsFallBackToTheWallsTexture)
{
    WallSurfaces wall;
    wall.texture = "stone";
    wall.upper = "plaster";
    EXPECT_EQ(solid_texture(wall), "stone");
    EXPECT_EQ(upper_texture(wall), "plaster");
    EXPECT_EQ(lower_texture(wall), "stone");
    // With no name on the wall either, the fallback ends in the empty string, which callers have
    // to take as no texture.
    EXPECT_EQ(lower_texture(WallSurfaces{}), "");
}

// The two-room example with fields on its lines and a textures line.
constexpr const char* kFieldMap =
    "textures art   # the map's own images\n"  // line 1
    "start 1.5 3 0\n"
    "[SECTOR]\n"
    "1 0 4 0.0 3.0   floor=stone ceiling=wood light=0.6\n"  // line 4
    "2 4 4 0.5 2.5 light=1.5 # the alcove\n"
    "[WALL]\n"
    "0 0 4 0 0       texture=brick offset=0.5,0\n"  // line 7
    "4 0 4 4 2       lower=trim upper=plaster\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0 txture=x\n"  // line 10
    "4 0 6 0 0\n"
    "6 0 6 4 0\n"
    "6 4 4 4 0\n"
    "4 4 4 0 1\n";

// The same map with every field, comment and the textures line taken away.
constexpr const char* kBareMap =
    "start 1.5 3 0\n"
    "[SECTOR]\n"
    "1 0 4 0.0 3.0\n"
    "2 4 4 0.5 2.5\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n"
    "4 0 6 0 0\n"
    "6 0 6 4 0\n"
    "6 4 4 4 0\n"
    "4 4 4 0 1\n";

// Fields may add to a map but must not change its geometry. The bare map is loaded and meshed
// first and kept as copies; the map with fields is then loaded over the same globals and compared
// with them.
TEST(MapSurfaces, TheLoaderReadsTheSameMapWithOrWithoutFields)
{
    ScratchDir dir;
    ASSERT_EQ(load_sectors(dir.write("bare.txt", kBareMap).c_str()), MAP_LOADED);
    // A copy, as the next load_sectors writes into the same global state. A reference would end up
    // comparing the second map with itself.
    const MapState bare = state;
    build_map_mesh();
    // Copied for the same reason: build_map_mesh below fills map_mesh again.
    const std::vector<MapVertex> bare_mesh = map_mesh;

    ASSERT_EQ(load_sectors(dir.write("fields.txt", kFieldMap).c_str()), MAP_LOADED);
    // The counts are asserted, not just expected, since the byte comparisons below take their
    // lengths from the bare map.
    ASSERT_EQ(state.num_sectors, bare.num_sectors);
    ASSERT_EQ(state.num_walls, bare.num_walls);
    // Compared as bytes, which covers every member without naming it, along with any padding
    // between them.
    EXPECT_EQ(std::memcmp(state.sectors, bare.sectors, sizeof bare.sectors[0] * bare.num_sectors), 0);
    EXPECT_EQ(std::memcmp(state.walls, bare.walls, sizeof bare.walls[0] * bare.num_walls), 0);
    EXPECT_EQ(state.start.point, bare.start.point);
    EXPECT_EQ(state.start.yaw, bare.start.yaw);
    // The mesh does not follow a load by itself. Without this call map_mesh would still be the
    // bare map's and the comparison would prove nothing.
    build_map_mesh();
    // Has to stop the test on a mismatch: the memcmp after it uses map_mesh's size for both
    // buffers and would read past the end of a shorter bare_mesh.
    ASSERT_EQ(map_mesh.size(), bare_mesh.size());
    EXPECT_EQ(std::memcmp(map_mesh.data(), bare_mesh.data(), sizeof(MapVertex) * map_mesh.size()), 0);
}

// Checks that a field ends up at the index the loader gives its sector or wall, and that each
// warning carries the line of the file it came from.
TEST(MapSurfaces, ReadsEveryLinesFieldsByTheLoadersNumbering)
{
    ScratchDir dir;
    const std::string path = dir.write("fields.txt", kFieldMap);
    MapSourceLines lines{};
    MapSurfaceReader fields;
    // The loader fills three things in one pass: the map in state, the line numbers in lines, and
    // the fields gathered by the reader. take then turns the gathered fields into tables that
    // match the map just loaded, so it must follow the load and be given the same map.
    ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
    const MapSurfaces s = fields.take(tables_of(state));

    EXPECT_TRUE(s.any_field);
    EXPECT_EQ(s.textures_dir, "art");
    EXPECT_EQ(s.textures_line, 1u);
    // The file's sectors are in slots 1 and 2, and the table is indexed by slot, so it has three
    // entries, slot 0 included.
    ASSERT_EQ(s.sectors.size(), 3u);
    EXPECT_EQ(s.sectors[1].floor, "stone");
    EXPECT_EQ(s.sectors[1].ceiling, "wood");
    EXPECT_FLOAT_EQ(s.sectors[1].light, 0.6f);
    // The file says 1.5 for the alcove. The clamped value is stored and the warning about it is
    // checked below.
    EXPECT_FLOAT_EQ(s.sectors[2].light, 1.0f);
    // Walls are numbered from 0 in the order of their lines, so the eight wall lines, 7 to 14 of
    // the file, are walls 0 to 7.
    ASSERT_EQ(s.walls.size(), 8u);
    EXPECT_EQ(s.walls[0].texture, "brick");
    EXPECT_EQ(s.walls[0].offset, glm::vec2(0.5f, 0.0f));
    EXPECT_EQ(s.walls[1].lower, "trim");
    EXPECT_EQ(s.walls[1].upper, "plaster");
    EXPECT_EQ(s.walls[2].texture, "");

    ASSERT_EQ(s.diagnostics.size(), 2u);
    EXPECT_EQ(s.diagnostics[0].line, 5u);
    // The parser's own text starts at "light"; the sector's or wall's number is put in front when
    // the warning becomes one of the map.
    EXPECT_EQ(s.diagnostics[0].text, "sector 2: light 1.5 is outside 0 to 1; clamped to 1");
    EXPECT_EQ(s.diagnostics[1].line, 10u);
    EXPECT_EQ(s.diagnostics[1].text, "wall 3: unknown key 'txture'");
}

// The other side of any_field: a map file with no fields on its lines must leave it false and give
// no warnings.
TEST(MapSurfaces, AMapWithoutFieldsUsesNone)
{
    MapSourceLines lines{};
    MapSurfaceReader fields;
    ASSERT_EQ(load_sectors(state, kTwoRoomMapPath, &lines, &fields), MAP_LOADED);
    const MapSurfaces s = fields.take(tables_of(state));
    EXPECT_FALSE(s.any_field);
    EXPECT_TRUE(s.diagnostics.empty());
}

// One write to a table of walls' fields: set (or edit) wall's texture, or resize.
struct WallWrite {
    // set replaces a wall's fields as a whole. edit changes only texture and upper through a
    // reference and keeps the rest, so an offset from an earlier set survives it. resize uses the
    // wall member as the new size.
    enum { set, edit, resize } how;
    std::size_t wall;     // the wall written, or the size resized to
    const char* texture;  // the texture written; "" for empty fields
};

// Makes fields that can be told from an edited wall's: besides the texture they carry an offset
// made from the name's length, so "a" gives 1,0.5. An edit on an unwritten wall leaves the offset
// at its default.
WallSurfaces textured(const char* texture)
{
    WallSurfaces fields;
    fields.texture = texture;
    // An empty name must give fields equal to WallSurfaces{}, offset included, because the tests
    // use it to empty a wall again.
    if (*texture != '\0')
        fields.offset = glm::vec2(static_cast<float>(std::strlen(texture)), 0.5f);
    return fields;
}

// Plays the writes on the table and, when model is given, on a plain vector with one entry a wall.
// The vector is simple enough to serve as the expected result; a null model skips it when two
// tables are compared with each other.
void apply(const std::vector<WallWrite>& writes, WallSurfaceTable& table, std::vector<WallSurfaces>* model)
{
    for (const WallWrite& w : writes) {
        if (w.how == WallWrite::resize) {
            // The vector drops entries past the new size and adds empty ones when it grows, so a
            // table must do likewise: wall 4 written, then a resize to 3 and to 6, has to read as
            // empty.
            table.resize(w.wall);
            if (model)
                model->resize(w.wall);
        } else if (w.how == WallWrite::set) {
            table.set(w.wall, textured(w.texture));
            if (model)
                (*model)[w.wall] = textured(w.texture);
        } else {
            // The reference must lead to fields of this wall's own, even if it had none before.
            // After set "a" and edit "b" on the same wall, the expected result is texture b, upper
            // u and still the offset 1,0.5.
            WallSurfaces& fields = table.edit(w.wall);
            fields.texture = w.texture;
            fields.upper = "u";
            if (model) {
                (*model)[w.wall].texture = w.texture;
                (*model)[w.wall].upper = "u";
            }
        }
    }
}

// Every wall reads what was last written to it, and a wall never written reads as
// empty, whatever the others were given, in whatever order.
TEST(WallSurfaceTable, EachWallReadsWhatWasLastWrittenToItAndTheOthersNone)
{
    using W = WallWrite;
    // The rows vary the order of wall numbers, repeated writes and sizes, as a table that stores
    // only some walls has to keep its lookup right through all of these. Writes below the highest
    // wall so far, such as 4, then 1, then 5, and writes after a shrink are the cases where a
    // stored position could go stale.
    const struct {
        const char* what;
        std::vector<WallWrite> writes;
    } cases[] = {
        {"none", {{W::resize, 4, ""}}},
        {"out of order", {{W::resize, 6, ""}, {W::set, 4, "b"}, {W::set, 1, "a"}, {W::set, 5, "c"}}},
        {"edited without fields before", {{W::resize, 5, ""}, {W::edit, 3, "e"}, {W::edit, 0, "f"}}},
        {"edited with fields before", {{W::resize, 3, ""}, {W::set, 1, "a"}, {W::edit, 1, "b"}, {W::edit, 2, "c"}}},
        {"written twice", {{W::resize, 3, ""}, {W::set, 2, "a"}, {W::set, 0, "z"}, {W::set, 2, "b"}}},
        {"emptied", {{W::resize, 3, ""}, {W::set, 1, "a"}, {W::set, 2, "b"}, {W::set, 1, ""}}},
        {"empty on a wall without", {{W::resize, 3, ""}, {W::set, 0, ""}, {W::set, 1, "a"}}},
        {"shrunk and grown",
         {{W::resize, 5, ""}, {W::set, 4, "d"}, {W::set, 1, "a"}, {W::set, 3, "c"},
          {W::resize, 3, ""}, {W::resize, 6, ""}, {W::set, 5, "e"}}},
        {"shrunk with several kept",
         {{W::resize, 6, ""}, {W::set, 5, "x"}, {W::set, 2, "b"}, {W::set, 0, "a"}, {W::edit, 1, "c"},
          {W::resize, 4, ""}, {W::set, 3, "d"}, {W::edit, 2, "e"}}},
        {"grown past fields", {{W::resize, 2, ""}, {W::set, 1, "a"}, {W::resize, 9, ""}, {W::edit, 8, "h"}}},
    };
    for (const auto& c : cases) {
        WallSurfaceTable table;
        std::vector<WallSurfaces> model;
        apply(c.writes, table, &model);
        // Asserted so that the loop, which runs to the model's size, does not index past the
        // table.
        ASSERT_EQ(table.size(), model.size()) << c.what;
        for (std::size_t w = 0; w < model.size(); ++w) {
            EXPECT_EQ(table[w].texture, model[w].texture) << c.what << ", wall " << w;
            EXPECT_EQ(table[w].upper, model[w].upper) << c.what << ", wall " << w;
            EXPECT_EQ(table[w].offset, model[w].offset) << c.what << ", wall " << w;
        }
        // A table without fields written still reads every wall as empty.
        WallSurfaceTable fresh;
        // A second table, made after the writes, guards the empty fields that unwritten walls
        // share. If an edit had written into those, its "u" would show up here in a table that had
        // no writes.
        fresh.resize(3);
        for (std::size_t w = 0; w < 3; ++w)
            EXPECT_TRUE(fresh[w] == WallSurfaces{}) << c.what << ", wall " << w << " of a table never written";
    }
}

// Two tables are equal when their walls hold the same, not when they were written alike.
TEST(WallSurfaceTable, EqualWhenEveryWallHoldsTheSame)
{
    using W = WallWrite;
    // The writes on each side may differ in order and number. A wall set to "a" and then emptied
    // must equal one never written, and a table cut from 4 walls to 3 must forget what wall 3
    // held.
    const struct {
        std::vector<WallWrite> a, b;
        bool equal;
    } cases[] = {
        {{{W::resize, 3, ""}, {W::set, 2, "b"}, {W::set, 0, "a"}}, {{W::resize, 3, ""}, {W::set, 0, "a"}, {W::set, 2, "b"}}, true},
        {{{W::resize, 3, ""}, {W::set, 1, "a"}, {W::set, 1, ""}}, {{W::resize, 3, ""}}, true},
        {{{W::resize, 3, ""}, {W::set, 1, ""}}, {{W::resize, 3, ""}}, true},
        {{{W::resize, 4, ""}, {W::set, 3, "a"}, {W::resize, 3, ""}}, {{W::resize, 3, ""}}, true},
        {{{W::resize, 3, ""}, {W::set, 1, "a"}}, {{W::resize, 3, ""}, {W::set, 2, "a"}}, false},
        {{{W::resize, 3, ""}, {W::set, 1, "a"}}, {{W::resize, 3, ""}, {W::set, 1, "b"}}, false},
        {{{W::resize, 3, ""}, {W::set, 1, "a"}}, {{W::resize, 3, ""}, {W::edit, 1, "a"}}, false},
        {{{W::resize, 3, ""}}, {{W::resize, 4, ""}}, false},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        WallSurfaceTable a;
        WallSurfaceTable b;
        apply(cases[n].a, a, nullptr);
        apply(cases[n].b, b, nullptr);
        // Checked both ways round and with != as well, because a comparison that walks only one
        // side's stored walls could miss those stored in the other. In the row that pits set "a"
        // against edit "a" the textures agree, but upper and offset differ.
        EXPECT_EQ(a == b, cases[n].equal) << "case " << n;
        EXPECT_EQ(b == a, cases[n].equal) << "case " << n;
        EXPECT_EQ(a != b, !cases[n].equal) << "case " << n;
    }
    WallSurfaces stepped;
    stepped.upper_offset = glm::vec2(0.0f, 0.0f);
    EXPECT_FALSE(stepped == WallSurfaces{}) << "an upper offset of 0,0 is an offset named";
    // These two walls differ only in the values of their lower offsets, both of which are present,
    // so comparing mere presence would call them equal.
    WallSurfaces lowered;
    lowered.lower_offset = glm::vec2(1.0f, 0.0f);
    WallSurfaces lowered_elsewhere;
    lowered_elsewhere.lower_offset = glm::vec2(0.0f, 1.0f);
    EXPECT_FALSE(lowered == lowered_elsewhere);
    lowered.lower = "trim";
    EXPECT_FALSE(lowered == textured(""));
}

// A load keeps fields of its own only for the walls whose lines name some: the
// others, most walls of a large level, share the empty ones.
TEST(MapSurfaces, OnlyTheWallsThatNameFieldsKeepFieldsOfTheirOwn)
{
    ScratchDir dir;
    MapSourceLines lines{};
    MapSurfaceReader fields;
    ASSERT_EQ(load_sectors(state, dir.write("fields.txt", kFieldMap).c_str(), &lines, &fields), MAP_LOADED);
    const MapSurfaces s = fields.take(tables_of(state));
    ASSERT_EQ(s.walls.size(), 8u);
    // stored counts the walls that have fields of their own, while size counts all eight. The line
    // of wall 3 has a word on it, but no field came of it, so it takes no storage.
    EXPECT_EQ(s.walls.stored(), 2u) << "walls 0 and 1 name fields; wall 3's only key is unknown";
    for (std::size_t w = 2; w < 8; ++w)
        EXPECT_TRUE(s.walls[w] == WallSurfaces{}) << "wall " << w;

    // The reader is empty again after take: the next load's walls have their own fields only.
    ASSERT_EQ(load_sectors(state, dir.write("bare.txt", kBareMap).c_str(), &lines, &fields), MAP_LOADED);
    // The same reader is used for a second load without being reset by hand. Wall 0 had the
    // texture brick in the first load, so anything left behind by take would be visible in the
    // checks below.
    const MapSurfaces bare = fields.take(tables_of(state));
    ASSERT_EQ(bare.walls.size(), 8u);
    EXPECT_EQ(bare.walls.stored(), 0u);
    EXPECT_TRUE(bare.walls[0] == WallSurfaces{});
}

// One row for the lines ahead of the map proper. Without an accepted textures line dir is empty
// and line is 0, a number no real line has, as lines count from 1.
struct PreambleCase {
    const char* preamble;
    const char* dir;
    std::size_t line;
    std::vector<std::string> warnings;  // "LINE: TEXT"
};

// The keyword has to be a whole word in lower case: "texturesart" and "Textures" are passed over
// without a warning. Only the first textures line can count, even if it is refused, so after a
// bare "textures" the good line that follows is refused too and the map has no folder.
TEST(MapSurfaces, TheTexturesLine)
{
    const PreambleCase cases[] = {
        {"textures art\n", "art", 1, {}},
        {"# art\n\ttextures   ../shared/art  # comment\n", "../shared/art", 2, {}},
        {"textures\n", "", 0, {"1: textures line is ignored: it needs one folder, textures DIR"}},
        {"textures a b\n", "", 0, {"1: textures line is ignored: it needs one folder, textures DIR"}},
        {"textures a\ntextures b\n", "a", 1, {"2: second textures line is ignored: only the first, on line 1, counts"}},
        {"textures\ntextures b\n", "", 0,
         {"1: textures line is ignored: it needs one folder, textures DIR",
          "2: second textures line is ignored: only the first, on line 1, counts"}},
        {"texturesart\n", "", 0, {}},
        {"Textures art\n", "", 0, {}},
    };
    for (const PreambleCase& c : cases) {
        SCOPED_TRACE(std::string("preamble \"") + c.preamble + "\"");
        ScratchDir dir;
        const std::string path = dir.write("map.txt", std::string(c.preamble) + kBareMap);
        MapSourceLines lines{};
        MapSurfaceReader fields;
        ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
        const MapSurfaces s = fields.take(tables_of(state));
        EXPECT_EQ(s.textures_dir, c.dir);
        EXPECT_EQ(s.textures_line, c.line);
        // The bare map has no fields, so an accepted textures line alone must make any_field true,
        // and a refused one must leave it false though it gave a warning.
        EXPECT_EQ(s.any_field, c.line != 0);
        // Number and text are joined into one string, so a single comparison checks the line, the
        // text, the order and the count.
        std::vector<std::string> warnings;
        for (const MapDiagnostic& d : s.diagnostics)
            warnings.push_back(std::to_string(d.line) + ": " + d.text);
        EXPECT_EQ(warnings, c.warnings);
    }
}

// The texels and sky lines of the preamble: what each reads, on which line, and
// the warnings ("LINE: TEXT") of those it refuses.
TEST(MapSurfaces, TheTexelsAndSkyLines)
{
    struct Case {
        const char* preamble;
        float texels;
        std::size_t texels_line;
        const char* sky;
        std::size_t sky_line;
        std::vector<std::string> warnings;
    };
    // The two refusals have one text each, whatever is wrong with the value: a missing number, two
    // numbers, zero, a negative, hexadecimal, nan and a number past a float's range all expect the
    // same words.
    const char* const kTexelsForm = "texels line is ignored: it needs one number above 0, texels N";
    const char* const kSkyForm = "sky line is ignored: it needs one texture name, sky NAME (letters, digits, '_' and '-')";
    const Case cases[] = {
        {"texels 48\n", 48.0f, 1, "", 0, {}},
        {"# units\n  texels\t0.5  # half a texel a unit\n", 0.5f, 2, "", 0, {}},
        {"texels 1e2\n", 100.0f, 1, "", 0, {}},
        {"texels\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels 0\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels -48\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels 48 64\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels 0x30\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels nan\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels inf\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels 1e39\n", 0.0f, 0, "", 0, {std::string("1: ") + kTexelsForm}},
        {"texels 48\ntexels 64\n", 48.0f, 1, "", 0, {"2: second texels line is ignored: only the first, on line 1, counts"}},
        {"texels x\ntexels 64\n", 0.0f, 0, "", 0,
         {std::string("1: ") + kTexelsForm, "2: second texels line is ignored: only the first, on line 1, counts"}},
        {"texels48\n", 0.0f, 0, "", 0, {}},
        {"Texels 48\n", 0.0f, 0, "", 0, {}},
        {"sky sky1\n", 0.0f, 0, "sky1", 1, {}},
        {"sky Night-2_b # the stars\n", 0.0f, 0, "Night-2_b", 1, {}},
        {"sky\n", 0.0f, 0, "", 0, {std::string("1: ") + kSkyForm}},
        {"sky a b\n", 0.0f, 0, "", 0, {std::string("1: ") + kSkyForm}},
        {"sky a.png\n", 0.0f, 0, "", 0, {std::string("1: ") + kSkyForm}},
        {"sky a\nsky b\n", 0.0f, 0, "a", 1, {"2: second sky line is ignored: only the first, on line 1, counts"}},
        {"skyline\n", 0.0f, 0, "", 0, {}},
        {"texels 64\nsky clouds\ntextures art\n", 64.0f, 1, "clouds", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("preamble \"") + c.preamble + "\"");
        ScratchDir dir;
        const std::string path = dir.write("map.txt", std::string(c.preamble) + kBareMap);
        // Made anew for each row, so a value read from one preamble cannot pass for the next
        // one's.
        MapSourceLines lines{};
        MapSurfaceReader fields;
        ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
        const MapSurfaces s = fields.take(tables_of(state));
        EXPECT_FLOAT_EQ(s.texels, c.texels);
        EXPECT_EQ(s.texels_line, c.texels_line);
        EXPECT_EQ(s.sky, c.sky);
        EXPECT_EQ(s.sky_line, c.sky_line);
        EXPECT_EQ(s.any_field, c.texels_line != 0 || c.sky_line != 0);
        std::vector<std::string> warnings;
        for (const MapDiagnostic& d : s.diagnostics)
            warnings.push_back(std::to_string(d.line) + ": " + d.text);
        EXPECT_EQ(warnings, c.warnings);
    }
}

// A ceiling of sky without a sky line is warned of on its sector's line; with one,
// a sky texture that no folder holds is warned of on the sky line.
TEST(MapSurfaces, ASkyCeilingNeedsASkyLineAndItsImage)
{
    // The text replaced, "1 0 4 0.0 3.0", is 13 characters long; the rest of the line and the map
    // stay as they were, so line numbers do not move.
    const std::string skyless = std::string(kBareMap).replace(std::string(kBareMap).find("1 0 4 0.0 3.0"),
                                                               13, "1 0 4 0.0 3.0 ceiling=sky");
    ScratchDir dir;
    MapSourceLines lines{};
    MapSurfaceReader fields;
    ASSERT_EQ(load_sectors(state, dir.write("skyless.txt", skyless).c_str(), &lines, &fields), MAP_LOADED);
    MapSurfaces s = fields.take(tables_of(state));
    EXPECT_TRUE(s.sectors[1].sky);
    ASSERT_EQ(s.diagnostics.size(), 1u);
    EXPECT_EQ(s.diagnostics[0].line, 3u);
    EXPECT_EQ(s.diagnostics[0].text, "sector 1: ceiling=sky, but no sky line names the sky's texture (sky NAME, "
                                     "before the first header): the sky shows the background colour");

    // Adding the sky line in front satisfies the reader, which knows only that a name is given.
    // Whether an image by that name exists comes out later, in check_textures.
    const std::string path = dir.write("sky.txt", "sky stars\n" + skyless);
    ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
    s = fields.take(tables_of(state));
    EXPECT_TRUE(s.diagnostics.empty());
    const std::vector<MapDiagnostic> missing = check_textures(s, lines, {dir.path("textures") + "/"}, std::vector<std::string>{});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].line, 1u);
    EXPECT_EQ(missing[0].text, "sky texture 'stars' not found (looked in " + dir.path("textures") + "/)");
}

// The first folder is resolved against the folder of the map file, with "textures" when the map
// names none; the second is fixed below the data folder. Each ends in '/', so a file name can be
// put straight after it.
TEST(TextureFolders, TheMapsFolderThenTheData)
{
    MapSurfaces none;
    MapSurfaces named;
    named.textures_dir = "art";
    MapSurfaces up;
    up.textures_dir = "../shared/";
    MapSurfaces absolute;
    absolute.textures_dir = "/srv/art";
    EXPECT_EQ(texture_folders("levels/x.txt", none, "/usr/share/sectorwalk"),
              (std::vector<std::string>{"levels/textures/", "/usr/share/sectorwalk/sources/textures/"}));
    EXPECT_EQ(texture_folders("x.txt", none, "/data"),
              (std::vector<std::string>{"textures/", "/data/sources/textures/"}));
    // An empty map path is treated like a file in the current folder, so the result has no leading
    // '/', which would point at the root.
    EXPECT_EQ(texture_folders("", none, "/data"), (std::vector<std::string>{"textures/", "/data/sources/textures/"}));
    EXPECT_EQ(texture_folders("levels/x.txt", named, "/data"),
              (std::vector<std::string>{"levels/art/", "/data/sources/textures/"}));
    // The ".." is worked out in the text: levels/ and ../shared/ make shared/, with one slash at
    // the end though the map's own name already had one.
    EXPECT_EQ(texture_folders("levels/x.txt", up, "/data"),
              (std::vector<std::string>{"shared/", "/data/sources/textures/"}));
    // An absolute folder replaces the map's folder instead of being put after it.
    EXPECT_EQ(texture_folders("levels/x.txt", absolute, "/data"),
              (std::vector<std::string>{"/srv/art/", "/data/sources/textures/"}));
}

TEST(TextureFolders, TheFirstFolderThatHoldsTheImageWins)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.path("own"));
    std::filesystem::create_directories(dir.path("data"));
    const std::vector<std::string> folders = {dir.path("own") + "/", dir.path("data") + "/"};
    // The files hold a plain word, not an image. The search goes by name and by being a file, and
    // leaves it to later steps to find out whether the content can be decoded.
    dir.write("own/stone.png", "own");
    dir.write("data/stone.png", "data");
    dir.write("data/wood.png", "data");
    std::filesystem::create_directories(dir.path("own/grass.png"));  // a folder, not an image
    dir.write("data/grass.png", "data");
    // Both folders hold a stone.png, so the order of the list decides. Wood is only in the second,
    // and a name in neither gives an empty string, not an error.
    EXPECT_EQ(find_texture(folders, "stone"), dir.path("own") + "/stone.png");
    EXPECT_EQ(find_texture(folders, "wood"), dir.path("data") + "/wood.png");
    EXPECT_EQ(find_texture(folders, "grass"), dir.path("data") + "/grass.png");
    EXPECT_EQ(find_texture(folders, "water"), "");
}

// The layers of surfaces, read beside the map in state: in the order its mesh names them.
std::vector<std::string> layers_of(const MapSurfaces& surfaces)
{
    // The faces come from the global mesh, which has to be built for the map now in state;
    // otherwise the names would be read by another map's sector and wall numbers.
    build_map_mesh();
    return surface_layer_names(map_mesh_faces, surfaces);
}

// Stone and trim are put in the folder, while wood, brick and plaster are left out. The result
// lists just those three, in the order of their lines.
TEST(TextureFolders, EveryMissingTextureIsReportedOnItsLine)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.path("art"));
    const std::string png = usablePngBytes(dir.path("scratch.png"));
    dir.write("art/stone.png", png);
    dir.write("art/trim.png", png);
    const std::string path = dir.write("fields.txt", kFieldMap);
    MapSourceLines lines{};
    MapSurfaceReader fields;
    ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
    const MapSurfaces s = fields.take(tables_of(state));
    // The second folder does not exist. That is not an error in itself, but it is named in each
    // warning, so the reader sees every place that was tried.
    const std::vector<std::string> folders = {dir.path("art") + "/", "/nowhere/sources/textures/"};
    std::vector<std::string> found;
    // check_textures returns its own findings only: the clamped light and the unknown key of this
    // map stay in s.diagnostics and must not turn up in the list.
    for (const MapDiagnostic& d : check_textures(s, lines, folders, layers_of(s)))
        found.push_back(std::to_string(d.line) + ": " + d.text);
    const std::string in = " (looked in " + dir.path("art") + "/, /nowhere/sources/textures/)";
    EXPECT_EQ(found, (std::vector<std::string>{"4: sector 1: ceiling texture 'wood' not found" + in,
                                               "7: wall 0: texture 'brick' not found" + in,
                                               "8: wall 1: upper texture 'plaster' not found" + in}));
}

// An image that is there and cannot be used is named on each line that uses it, in
// the check's form, with why; one that can is not. A name that a later folder holds
// as a file is that file, whatever an earlier folder holds by that name.
// Past a map's first thousand, a field's warning or a missing texture's is only
// counted where it is found: no text is kept for it.
TEST(TextureFolders, AMapsWarningsPastTheCapAreCountedWhereTheyAreFound)
{
    // 2,500 walls: the even ones 1,250 words that are no field, the odd ones 1,250
    // textures that no folder holds.
    const Level level = make_level(many_warnings_map(2500), "m.txt");
    ASSERT_TRUE(level.loaded());
    const std::vector<MapDiagnostic>& fields = level.surfaces.diagnostics;
    // One more than the cap: the extra entry at the end has no finding of its own but holds in
    // more how many were left out.
    ASSERT_EQ(fields.size(), kMaxMapDiagnostics + 1);
    // Words that are no field are on the even walls, so the thousandth one is on wall 2 * 999 =
    // 1998. Of 1,250 in all, 250 remain to be counted.
    EXPECT_EQ(fields[kMaxMapDiagnostics - 1].text, "wall 1998: 'x' is not a key=value field");
    EXPECT_EQ(fields.back().more, 250u);
    // The counting entry takes the line of the first warning that was left out, here the next even
    // wall, 2000.
    EXPECT_EQ(fields.back().line, many_warnings_wall_line(2000));

    // The missing textures have a cap of their own: the thousand field warnings already found do
    // not use it up, and 1,000 texts plus a count of 250 come out again.
    const std::vector<MapDiagnostic> missing =
        check_textures(level.surfaces, level.lines, {"nowhere/"}, std::vector<std::string>{});
    ASSERT_EQ(missing.size(), kMaxMapDiagnostics + 1);
    EXPECT_EQ(missing[0].text, "wall 1: texture 'nope' not found (looked in nowhere/)");
    // Textures are named on the odd walls, so the thousandth is wall 2 * 999 + 1 = 1999 and the
    // first one only counted is wall 2001.
    EXPECT_EQ(missing[kMaxMapDiagnostics - 1].line, many_warnings_wall_line(1999));
    EXPECT_EQ(missing.back().more, 250u);
    EXPECT_EQ(missing.back().line, many_warnings_wall_line(2001));
}

TEST(TextureFolders, EveryImageThatCannotBeUsedIsReportedOnItsLineWithWhy)
{
    for (const UnusableImage& kind : unusableImages()) {
        SCOPED_TRACE(kind.kind);
        ScratchDir dir;
        std::filesystem::create_directories(dir.path("art"));
        std::filesystem::create_directories(dir.path("data"));
        const std::string png = usablePngBytes(dir.path("scratch.png"));
        dir.write("art/stone.png", png);
        dir.write("art/wood.png", png);
        dir.write("art/trim.png", png);
        dir.write("art/plaster.png", png);
        const std::string image = dir.path("art/brick.png");
        // Asserted because a kind that could not be made, say a special file the system refuses,
        // would leave no brick.png and turn the result into a plain "not found".
        ASSERT_TRUE(kind.make(image, dir.path("scratch.png")));
        // Wall 1's lower step now names brick as wall 0 does, so one bad image is used on two
        // lines and must be reported on both, each time with the name of the face that shows it.
        const std::string path = dir.write("fields.txt", with_line(kFieldMap, "4 0 4 4 2       lower=trim upper=plaster",
                                                                   "4 0 4 4 2       lower=brick upper=plaster"));
        MapSourceLines lines{};
        MapSurfaceReader fields;
        ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
        const MapSurfaces s = fields.take(tables_of(state));
        // The data folder is still empty at this point, so the bad image is the only entry called
        // brick.png and has to be named as the reason.
        const std::vector<std::string> folders = {dir.path("art") + "/", dir.path("data") + "/"};
        std::vector<std::string> found;
        for (const MapDiagnostic& d : check_textures(s, lines, folders, layers_of(s)))
            found.push_back(std::to_string(d.line) + ": " + d.text);
        const std::string why = " cannot be used: " + image + " " + kind.reason;
        EXPECT_EQ(found, (std::vector<std::string>{"7: wall 0: texture 'brick'" + why,
                                                   "8: wall 1: lower texture 'brick'" + why}));

        // Now a good image of the same name lies in the later folder, and what happens depends on
        // the kind of the first one. A folder or a FIFO is not a file, so the search goes past it
        // and nothing is reported. The other kinds are files, so they are still the ones found and
        // both lines are reported again.
        dir.write("data/brick.png", png);
        const std::vector<MapDiagnostic> after = check_textures(s, lines, folders, layers_of(s));
        if (std::string(kind.kind) == "a folder" || std::string(kind.kind) == "a FIFO")
            EXPECT_TRUE(after.empty()) << after.front().text;
        else
            EXPECT_EQ(after.size(), 2u);
    }
}

// The layers' images are taken in layer order against one budget: one that would
// pass it is refused from its header (a header alone here, which a decode would
// call cut short), and a later one that fits what is left is still taken; the
// same images in the other order refuse another. One that cannot be used takes
// nothing of the budget, and a name no folder holds is for the check to say.
TEST(TextureFolders, TheLayersImagesAreTakenInOrderWithinTheBudget)
{
    // The budget is 400 bytes, and the sizes noted beside the images are what each one takes of it
    // once loaded, not the size of its file.
    ScratchDir dir;
    const std::vector<std::string> folders = {dir.path() + "/"};
    ASSERT_TRUE(writePng(Image::solid(4, 4, Rgb{9, 9, 9}), dir.path("small.png")));  // 85 bytes
    ASSERT_TRUE(writePng(Image::solid(2, 2, Rgb{9, 9, 9}), dir.path("tiny.png")));   // 21 bytes
    // The file has a header that claims 8 x 8 pixels and no pixels behind it. Its message
    // therefore shows how far it got: "does not fit" if it was refused by its header, "cut short"
    // if it was decoded.
    dir.write("claim.png", pngHeaderClaiming(8, 8));                                // 341 bytes
    dir.write("broken.png", "not a PNG");
    const std::string over = " does not fit the level's 400 bytes of textures";
    const std::string claimOver = dir.path("claim.png") + over;
    struct Case {
        std::vector<std::string> layers;
        // One entry a layer, in the same order, empty when there is nothing to say about it. The
        // layer "gone", which no folder holds, also expects an empty entry.
        std::vector<std::string> problems;
    } cases[] = {
        {{"claim", "small", "tiny"}, {dir.path("claim.png") + " is cut short or damaged: its pixels do not decode",
                                      "", ""}},
        {{"small", "claim", "tiny"}, {"", claimOver, ""}},
        {{"broken", "small", "gone", "tiny"},
         {dir.path("broken.png") + " is not an image that can be decoded (a PNG file, whole)", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers.front() + ", " + c.layers[1]);
        // With claim first, its 341 bytes fit in 400, so it is decoded and fails. It must give its
        // share back, as 400 - 341 = 59 would not hold small's 85. With small first, 400 - 85 =
        // 315 is left, claim is refused by its header, and tiny's 21 still fit.
        EXPECT_EQ(layer_image_problems(folders, c.layers, 400), c.problems);
    }
}

// Whoever colours or picks a triangle relies on map_mesh_faces running parallel to map_mesh, so
// both the order and the numbers are checked, one triangle at a time.
TEST(MapMeshFaces, EveryTriangleKnowsItsSectorWallAndFace)
{
    // The two-room example (support/two_rooms.h): the room gives wall 0 solid, the
    // opening's lower step and upper face (wall 1), walls 2 and 3 solid, then two
    // floor and two ceiling triangles; the alcove walls 4 to 6 solid, nothing for
    // wall 7, then its flats.
    ASSERT_EQ(load_sectors(kTwoRoomMapPath), MAP_LOADED);
    build_map_mesh();
    // One face record stands for one triangle, so triangle t has the vertices 3t to 3t + 2 of the
    // mesh.
    ASSERT_EQ(map_mesh_faces.size() * 3, map_mesh.size());
    using K = MapFaceKind;
    struct Expected {
        K kind;
        // A flat belongs to no wall and carries wall 0. The check below compares it too, so kind
        // has to be looked at before wall means anything.
        std::size_t sector, wall;
    };
    const Expected expected[] = {
        {K::solid, 1, 0},   {K::lower, 1, 1},   {K::upper, 1, 1},   {K::solid, 1, 2},
        {K::solid, 1, 3},   {K::floor, 1, 0},   {K::ceiling, 1, 0}, {K::floor, 1, 0},
        {K::ceiling, 1, 0}, {K::solid, 2, 4},   {K::solid, 2, 5},   {K::solid, 2, 6},
        {K::floor, 2, 0},   {K::ceiling, 2, 0}, {K::floor, 2, 0},   {K::ceiling, 2, 0},
    };
    // Wall faces are quads: two triangles each; flats are one triangle each.
    std::vector<Expected> triangles;
    for (const Expected& e : expected) {
        // The table has eight wall faces and eight flats, so it unfolds to 8 * 2 + 8 = 24
        // triangles, or 72 vertices.
        const bool quad = e.kind != K::floor && e.kind != K::ceiling;
        for (int t = 0; t < (quad ? 2 : 1); ++t)
            triangles.push_back(e);
    }
    ASSERT_EQ(map_mesh_faces.size(), triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        SCOPED_TRACE("triangle " + std::to_string(t));
        EXPECT_EQ(map_mesh_faces[t].kind, triangles[t].kind);
        EXPECT_EQ(map_mesh_faces[t].sector, triangles[t].sector);
        EXPECT_EQ(map_mesh_faces[t].wall, triangles[t].wall);
    }
}

TEST(SurfaceMesh, EveryVertexHasItsFacesLayerItsSectorsLightAndItsWallsOffset)
{
    ScratchDir dir;
    const std::string path = dir.write("fields.txt", kFieldMap);
    MapSourceLines lines{};
    MapSurfaceReader fields;
    ASSERT_EQ(load_sectors(state, path.c_str(), &lines, &fields), MAP_LOADED);
    const MapSurfaces s = fields.take(tables_of(state));
    build_map_mesh();

    // The room's faces in mesh order: wall 0 (brick, a name like any other), the
    // opening's lower step (trim) and upper face (plaster), walls 2 and 3 (nothing),
    // then floor (stone) and ceiling (wood) twice; the alcove names nothing.
    const std::vector<std::string> names = surface_layer_names(map_mesh_faces, s);
    // Names are in the order in which the mesh first shows them, without repeats or the empty
    // name. Layer 0 is kept for faces that name nothing, so name i of the list is layer i + 1:
    // brick is 1 and wood is 5.
    EXPECT_EQ(names, (std::vector<std::string>{"brick", "trim", "plaster", "stone", "wood"}));
    const std::vector<SurfaceVertex> v = build_surface_vertices(tables_of(state), map_mesh_faces, s, names);
    ASSERT_EQ(v.size(), map_mesh.size());
    // A stretch of neighbouring vertices that expect the same values. A quad is 6 vertices and a
    // flat triangle 3, so walls 2 and 3, which name nothing, make one stretch of 12.
    struct Expected {
        std::size_t vertices;
        float layer, light;
        glm::vec2 offset;
    };
    // The counts add up to 6 + 6 + 6 + 12 + 4 * 3 + 30 = 72. Light comes from the sector and holds
    // for its walls as well, so the untextured walls 2 and 3 still have 0.6; the alcove's 1.5 was
    // clamped to 1.
    const Expected expected[] = {
        {6, 1, 0.6f, {0.5f, 0}}, {6, 2, 0.6f, {0, 0}}, {6, 3, 0.6f, {0, 0}}, {12, 0, 0.6f, {0, 0}},
        {3, 4, 0.6f, {0, 0}},    {3, 5, 0.6f, {0, 0}}, {3, 4, 0.6f, {0, 0}}, {3, 5, 0.6f, {0, 0}},
        {18 + 12, 0, 1.0f, {0, 0}},
    };
    std::size_t at = 0;
    for (const Expected& e : expected)
        for (std::size_t k = 0; k < e.vertices; ++k, ++at) {
            // Checked before v is indexed, and it stops the test, in case the table's counts run
            // past the vertices.
            ASSERT_LT(at, v.size());
            SCOPED_TRACE("vertex " + std::to_string(at));
            EXPECT_EQ(v[at].layer, e.layer);
            EXPECT_FLOAT_EQ(v[at].light, e.light);
            EXPECT_EQ(v[at].offset, e.offset);
        }
    // Makes sure that the table reached the last vertex; a mesh longer than the table would
    // otherwise leave its end unchecked.
    EXPECT_EQ(at, v.size());
}

// Each face of a wall takes its own offset: the solid face offset=, the steps
// theirs or offset='s. A ceiling open to the sky is hidden, and so is the step
// above an opening between two sectors open to the sky, but not one into a
// sector under a roof.
TEST(SurfaceMesh, EachWallFaceHasItsOwnOffsetAndTheSkysFacesAreHidden)
{
    // The two sector lines decide what is open to the sky, and the three flags say which faces
    // must then be hidden. The upper step needs both sectors open; with just one of them open it
    // is still drawn.
    struct Case {
        const char* room;    // the room's sector line
        const char* alcove;  // the alcove's
        bool room_ceiling_hidden, upper_hidden, alcove_ceiling_hidden;
    };
    const Case cases[] = {
        {"1 0 4 0.0 3.0", "2 4 4 0.5 2.5", false, false, false},
        {"1 0 4 0.0 3.0 ceiling=sky", "2 4 4 0.5 2.5", true, false, false},
        {"1 0 4 0.0 3.0", "2 4 4 0.5 2.5 ceiling=sky", false, false, true},
        {"1 0 4 0.0 3.0 ceiling=sky", "2 4 4 0.5 2.5 ceiling=sky", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.room) + " / " + c.alcove);
        std::string map = "sky clouds\n" + std::string(kBareMap);
        // Each text is looked up again just before it is replaced, because the replacements before
        // it may have moved everything behind them.
        map.replace(map.find("1 0 4 0.0 3.0"), 13, c.room);
        map.replace(map.find("2 4 4 0.5 2.5"), 13, c.alcove);
        // The newline is part of the text searched for and makes up the tenth character, so the
        // match ends at the end of the line. Wall 0 is solid, so its step offsets 9,9 and 8,8 must
        // not appear anywhere.
        map.replace(map.find("0 0 4 0 0\n"), 10, "0 0 4 0 0 offset=1,2 upper_offset=9,9 lower_offset=8,8\n");
        map.replace(map.find("4 0 4 4 2\n"), 10, "4 0 4 4 2 offset=1,2 upper_offset=3,4 lower_offset=5,6\n");
        // Only a lower offset on a solid wall: its face has to stay at 0,0, as the steps fall back
        // to the wall's offset but the wall does not borrow from its steps.
        map.replace(map.find("4 4 0 4 0\n"), 10, "4 4 0 4 0 lower_offset=7,7\n");
        ScratchDir dir;
        MapSourceLines lines{};
        MapSurfaceReader fields;
        ASSERT_EQ(load_sectors(state, dir.write("map.txt", map).c_str(), &lines, &fields), MAP_LOADED);
        const MapSurfaces s = fields.take(tables_of(state));
        build_map_mesh();
        const std::vector<std::string> names = surface_layer_names(map_mesh_faces, s);
        const std::vector<SurfaceVertex> v = build_surface_vertices(tables_of(state), map_mesh_faces, s, names);
        ASSERT_EQ(v.size(), map_mesh.size());
        // The room's faces in mesh order: wall 0 (solid), wall 1's lower and upper
        // steps, walls 2 and 3, then its flats, a floor and a ceiling triangle in turn.
        const float sky = static_cast<float>(sky_layer(names, s));
        // The sky has a layer above 0 only if at least one ceiling is open to it; the sky line at
        // the top of the file does not give it one by itself.
        EXPECT_EQ(sky > 0.0f, c.room_ceiling_hidden || c.alcove_ceiling_hidden);
        // First vertices of the room's faces at six a quad: wall 0, the lower and the upper step,
        // wall 2, wall 3 at 24, and the flats from 30. A change in the mesh's order would have to
        // be followed here.
        const std::size_t wall0 = 0, lower = 6, upper = 12, wall2 = 18, flats = 30;
        EXPECT_EQ(v[wall0].offset, glm::vec2(1, 2));
        EXPECT_EQ(v[lower].offset, glm::vec2(5, 6));
        EXPECT_EQ(v[upper].offset, glm::vec2(3, 4));
        EXPECT_EQ(v[wall2].offset, glm::vec2(0, 0));  // a solid face ignores lower_offset
        EXPECT_EQ(v[lower].layer, 0.0f);
        EXPECT_EQ(v[upper].layer == kHiddenLayer, c.upper_hidden);
        for (std::size_t k = flats; k < flats + 12; ++k) {
            SCOPED_TRACE("room flat vertex " + std::to_string(k));
            // Floor and ceiling triangles alternate, three vertices each, so of every six the last
            // three are ceiling: 33 to 35 and 39 to 41.
            const bool ceiling = (k - flats) % 6 >= 3;
            EXPECT_EQ(v[k].layer == kHiddenLayer, ceiling && c.room_ceiling_hidden);
            EXPECT_EQ(v[k].offset, glm::vec2(0, 0));
        }
        const MapMeshRange alcove{map_mesh_sectors[2]};
        // The alcove's flats are the last 12 vertices of its range. They are counted from its end,
        // so the number of its wall faces does not matter here.
        for (std::size_t k = alcove.first + alcove.count - 12; k < alcove.first + alcove.count; ++k) {
            SCOPED_TRACE("alcove flat vertex " + std::to_string(k));
            const bool ceiling = (k - (alcove.first + alcove.count - 12)) % 6 >= 3;
            EXPECT_EQ(v[k].layer == kHiddenLayer, ceiling && c.alcove_ceiling_hidden);
        }
        // A hidden face is in no run of the draw.
        std::vector<MapMeshRange> runs;
        // The number of layers is one more than the names because of layer 0, the one for faces
        // without a texture.
        const std::vector<std::uint32_t> order = surface_draw_order(v, names.size() + 1, runs);
        const std::size_t hidden =
            static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](const SurfaceVertex& x) { return x.layer == kHiddenLayer; }));
        // With both sectors open, two triangles are hidden in each of the two ceilings and in the
        // upper step, 18 vertices, so 54 of the 72 are left in the order.
        EXPECT_EQ(order.size(), v.size() - hidden);
        for (const std::uint32_t k : order)
            EXPECT_NE(v[k].layer, kHiddenLayer);
    }
}

TEST(SurfaceMesh, TheDrawOrderRunsOneLayerAfterAnother)
{
    // Four triangles of layers 2, 0, 2, 1, and one of layer 7 past the layers (the brick's).
    std::vector<SurfaceVertex> v;
    // Three equal vertices make a triangle, so triangle t starts at index 3t and the numbers in
    // the expected order can be read back to it.
    for (const float layer : {2.0f, 0.0f, 2.0f, 1.0f, 7.0f})
        v.insert(v.end(), 3, SurfaceVertex{{0, 0}, layer, 1.0f});
    std::vector<MapMeshRange> runs;
    const std::vector<std::uint32_t> order = surface_draw_order(v, 3, runs);
    // Triangles keep the mesh's order within a layer. Layer 7 is not below the 3 layers given, so
    // its vertices 12 to 14 join layer 0, behind 3 to 5; then come layer 1 with 9 to 11 and layer
    // 2 with triangles 0 and 2.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 4, 5, 12, 13, 14, 9, 10, 11, 0, 1, 2, 6, 7, 8}));
    // There is one run for each layer, and a run is a range of positions in the order, not of
    // vertices: layer 2 starts at 6 + 3 = 9.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].count, 6u);
    EXPECT_EQ(runs[1].first, 6u);
    EXPECT_EQ(runs[1].count, 3u);
    EXPECT_EQ(runs[2].first, 9u);
    EXPECT_EQ(runs[2].count, 6u);
}

// The vertices and the draw order built into vectors that held another level's,
// larger or smaller, are what a build anew gives, in the room the vectors had
// where it is enough.
TEST(SurfaceMesh, VerticesAndDrawOrderBuiltIntoUsedVectorsAreTheFreshOnesInTheirRoom)
{
    ScratchDir dir;
    MapSourceLines lines{};
    MapSurfaceReader fields;
    ASSERT_EQ(load_sectors(state, dir.write("fields.txt", kFieldMap).c_str(), &lines, &fields), MAP_LOADED);
    const MapSurfaces s = fields.take(tables_of(state));
    build_map_mesh();
    const std::vector<MapFace> all = map_mesh_faces;
    // Three triangles, 9 vertices, so vectors that held a whole mesh have to shrink; stale
    // vertices left at the end would show in the size.
    const std::vector<MapFace> few(all.begin(), all.begin() + 3);
    const std::vector<std::string> names = surface_layer_names(all, s);

    // Each member has a value that differs from the defaults and from most results, so a vertex
    // that is not overwritten is noticed.
    const SurfaceVertex stale{{9.0f, 9.0f}, 2.0f, 0.25f};
    const struct {
        const char* what;
        std::size_t held;  // stale vertices (and indices) the vectors hold before
    } cases[] = {{"empty", 0}, {"fewer", 4}, {"as many", 3 * all.size()}, {"more", 3 * all.size() + 40}};
    for (const std::vector<MapFace>* faces : {&all, &few}) {
        // The overloads that return new vectors give the expected result; the ones below that fill
        // the caller's vectors must agree with them.
        const std::vector<SurfaceVertex> fresh = build_surface_vertices(tables_of(state), *faces, s, names);
        std::vector<MapMeshRange> fresh_runs;
        const std::vector<std::uint32_t> fresh_order = surface_draw_order(fresh, names.size() + 1, fresh_runs);
        ASSERT_FALSE(fresh_order.empty());
        for (const auto& c : cases) {
            const std::string what = std::string(c.what) + (faces == &few ? ", few faces" : ", every face");
            std::vector<SurfaceVertex> vertices(c.held, stale);
            std::vector<std::uint32_t> order(c.held, 7u);
            // Two runs with senseless ranges: the number of runs and their contents both have to
            // be replaced, not added to.
            std::vector<MapMeshRange> runs(2, MapMeshRange{5, 5});
            // The addresses are taken before the build. If they are the same afterwards, no new
            // memory was used, which is what callers who rebuild often gain from passing their own
            // vectors.
            const SurfaceVertex* room = vertices.data();
            const std::uint32_t* order_room = order.data();
            build_surface_vertices(tables_of(state), *faces, s, names, vertices);
            // The order is the last argument here and not the return value; the runs are filled
            // along with it and belong to it.
            surface_draw_order(vertices, names.size() + 1, runs, order);
            ASSERT_EQ(vertices.size(), fresh.size()) << what;
            EXPECT_EQ(std::memcmp(vertices.data(), fresh.data(), sizeof(SurfaceVertex) * fresh.size()), 0) << what;
            EXPECT_EQ(order, fresh_order) << what;
            ASSERT_EQ(runs.size(), fresh_runs.size()) << what;
            for (std::size_t l = 0; l < runs.size(); ++l)
                EXPECT_TRUE(runs[l].first == fresh_runs[l].first && runs[l].count == fresh_runs[l].count)
                    << what << ", layer " << l;
            // Room can only be kept if the old size was enough. With all 24 faces, 4 stale
            // vertices are too few for 72; with the three faces, 72 stale ones are plenty for 9.
            if (c.held >= fresh.size()) {
                EXPECT_EQ(vertices.data(), room) << what << ": the vertices' room is kept";
            }
            if (c.held >= fresh_order.size()) {
                EXPECT_EQ(order.data(), order_room) << what << ": the order's room is kept";
            }
        }
    }
}

// Vertices of sectors laid one after the other, a triangle a layer given (H for
// hidden), with one triangle of no sector after the first: the mesh's ranges and
// the vertices.
constexpr float H = kHiddenLayer;
// A small mesh made of nothing but layers, enough for the sorting tests: ranges has one entry a
// sector and counts in vertices.
struct LaidSectors {
    std::vector<MapMeshRange> ranges;
    std::vector<SurfaceVertex> vertices;
};
LaidSectors lay_sectors(const std::vector<std::vector<float>>& sectors)
{
    LaidSectors laid;
    for (std::size_t s = 0; s < sectors.size(); ++s) {
        // The range is noted before the sector's vertices are added, so the current size is where
        // it starts; a layer makes one triangle, hence the factor 3.
        laid.ranges.push_back({laid.vertices.size(), 3 * sectors[s].size()});
        for (const float layer : sectors[s])
            laid.vertices.insert(laid.vertices.end(), 3, SurfaceVertex{{0, 0}, layer, 1.0f});
        // The odd triangle is of layer 1 and lies in no range. If sector 0 has two faces, it takes
        // vertices 6 to 8 and sector 1 starts at 9, so code that takes the sectors to be without
        // gaps fails here.
        if (s == 0)
            laid.vertices.insert(laid.vertices.end(), 3, SurfaceVertex{{0, 0}, 1.0f, 1.0f});
    }
    return laid;
}

// The order sorted for the sectors before, then mended for the sectors changed,
// against the order sorted whole for them after: the same order, runs and pieces,
// and every entry that differs from the order before within the range written (to
// the end when the order's size changed).
TEST(SurfaceMesh, TheDrawOrderMendedWhereSectorsMovedLayersIsTheWholeSorts)
{
    // before lists the layers of each sector's faces; changed gives a sector's new list by slot,
    // with as many faces as it had. The two layer counts include layer 0 and differ only where a
    // layer is added.
    struct Case {
        const char* what;
        std::vector<std::vector<float>> before;
        std::size_t layers_before;
        std::map<std::size_t, std::vector<float>> changed;
        std::size_t layers;
    } cases[] = {
        {"a sector's faces all moved to another layer", {{1, 1}, {2}, {1, 2}, {2, 2}}, 3, {{1, {1}}}, 3},
        {"a sector's faces moved to a later layer, past others", {{1}, {1, 1}, {1}, {2}, {2, 1}}, 3, {{1, {2, 2}}}, 3},
        {"faces moved to an earlier layer", {{2}, {1, 2}, {2, 2}, {1}}, 3, {{2, {1, 0}}}, 3},
        // Both go where sector 2's entries of layer 2 start: sector 0's first.
        {"two sectors given a layer neither had, at one place", {{1}, {1}, {2}, {1}}, 3, {{0, {2}}, {1, {2}}}, 3},
        // Its entries of layer 1 go at that run's end, where its old run of layer 2 began.
        {"a sector given the layer before the one it leaves", {{1}, {2, 2}, {2}}, 3, {{1, {1, 2}}}, 3},
        {"a layer added after the others", {{1, 2}, {2}, {1, 2}}, 3, {{1, {3}}, {2, {1, 3}}}, 4},
        {"a face hidden, one shown again", {{1, H}, {2, 1}, {1}}, 3, {{0, {1, 2}}, {1, {H, 1}}}, 3},
        // The entries after it move up, to the order's end.
        {"a face hidden", {{1, 2}, {2, 1}, {1}, {2}}, 3, {{1, {H, 1}}}, 3},
        {"a face shown", {{1, 2}, {H, 1}, {1}, {2}}, 3, {{1, {1, 1}}}, 3},
        {"a face past the layers, drawn as layer 0", {{0, 1}, {2}, {1}}, 3, {{1, {7}}, {2, {0}}}, 3},
        {"the first and the last sector", {{1, 2}, {2}, {1}, {2, 1}}, 3, {{0, {2, 2}}, {3, {1, 1}}}, 3},
        {"nothing moved", {{1, 2}, {2}, {1}}, 3, {{1, {2}}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaidSectors laid = lay_sectors(c.before);
        std::vector<MapMeshRange> runs;
        std::vector<std::uint32_t> order = surface_draw_order(laid.vertices, c.layers_before, runs);
        // The pieces tell where in the order the entries of each sector and layer lie. The mend
        // depends on them to find what to move, so they have to come from this very order and its
        // runs.
        SurfaceSectorPieces pieces = surface_sector_pieces(order, runs, laid.ranges);
        // Kept because the mend writes into order itself, and the check of the written range needs
        // to know what was there.
        const std::vector<std::uint32_t> before = order;

        std::vector<std::vector<float>> after_sectors = c.before;
        std::vector<std::size_t> changed;
        // The map is sorted by slot, so the changed sectors are handed over in ascending order.
        for (const auto& [slot, layers] : c.changed) {
            after_sectors[slot] = layers;
            changed.push_back(slot);
        }
        const LaidSectors after = lay_sectors(after_sectors);
        // A face may change its layer or be hidden, but it keeps its vertices; the ranges of the
        // sectors are therefore the same before and after.
        ASSERT_EQ(after.vertices.size(), laid.vertices.size());
        std::vector<MapMeshRange> want_runs;
        const std::vector<std::uint32_t> want = surface_draw_order(after.vertices, c.layers, want_runs);
        const SurfaceSectorPieces want_pieces = surface_sector_pieces(want, want_runs, after.ranges);

        // A range far behind the end of these short orders. If the mend does not set it, no
        // changed entry lies within it and the last loop fails.
        MapMeshRange written{99, 99};
        ASSERT_TRUE(update_surface_draw_order(after.vertices, c.layers, after.ranges, changed, order, runs, pieces,
                                              written));
        EXPECT_EQ(order, want);
        ASSERT_EQ(runs.size(), want_runs.size());
        for (std::size_t l = 0; l < runs.size(); ++l)
            EXPECT_TRUE(runs[l].first == want_runs[l].first && runs[l].count == want_runs[l].count) << "layer " << l;
        // The pieces are compared as well, because the next mend starts from them: a right order
        // with stale pieces would only go wrong one edit later.
        EXPECT_EQ(pieces.first, want_pieces.first);
        ASSERT_EQ(pieces.pieces.size(), want_pieces.pieces.size());
        for (std::size_t p = 0; p < pieces.pieces.size(); ++p)
            EXPECT_TRUE(pieces.pieces[p].layer == want_pieces.pieces[p].layer &&
                        pieces.pieces[p].indices.first == want_pieces.pieces[p].indices.first &&
                        pieces.pieces[p].indices.count == want_pieces.pieces[p].indices.count)
                << "piece " << p;
        // In the case "a face hidden" the order goes from 21 entries to 18, and places 15 to 17
        // change from vertices 9 to 11 to 18 to 20. Whoever copies only the written range has to
        // get everything up to the new end.
        if (order.size() != before.size()) {
            EXPECT_EQ(written.first + written.count, order.size());
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            // An entry past the old end counts as changed. The range may be wider than needed, as
            // entries in it that stayed the same are not held against it.
            if (k >= before.size() || order[k] != before[k]) {
                EXPECT_TRUE(k >= written.first && k < written.first + written.count) << "entry " << k << " not written";
            }
        }
    }
}

// Pieces not found of the mesh's sectors, or fewer layers than the order has runs:
// no mend, and nothing changed.
TEST(SurfaceMesh, TheDrawOrderIsNotMendedWithoutItsPiecesOrWithLayersTakenAway)
{
    // Layers 0 to 2 give three runs. In the second case just two layers are asked for, so a run
    // would have no layer to belong to.
    const LaidSectors laid = lay_sectors({{1, 2}, {2}, {1}});
    std::vector<MapMeshRange> runs;
    const std::vector<std::uint32_t> order = surface_draw_order(laid.vertices, 3, runs);
    const SurfaceSectorPieces pieces = surface_sector_pieces(order, runs, laid.ranges);
    struct Case {
        const char* what;
        SurfaceSectorPieces pieces;
        std::size_t layers;
    } cases[] = {
        {"no pieces", SurfaceSectorPieces{}, 3},
        {"a layer taken away", pieces, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case works on copies, so the originals can show afterwards that a refused mend left
        // order, runs and pieces as they were.
        std::vector<std::uint32_t> o = order;
        std::vector<MapMeshRange> r = runs;
        SurfaceSectorPieces p = c.pieces;
        MapMeshRange written;
        EXPECT_FALSE(update_surface_draw_order(laid.vertices, c.layers, laid.ranges, {1}, o, r, p, written));
        EXPECT_EQ(o, order);
        EXPECT_EQ(r.size(), runs.size());
        EXPECT_EQ(p.pieces.size(), c.pieces.pieces.size());
    }
}

// One floor face a sector, the floors named as given (and the sky's texture for a
// map whose last sector's ceiling is the sky): the names are kept through an edit
// of some floors exactly when the names and first faces made again are the same,
// and where that cannot be known from the faces changed, they are made again.
TEST(SurfaceMesh, TheLayerNamesAreKeptThroughAnEditOnlyWhereTheFacesChangedMoveNoName)
{
    // before gives the floor's name for each sector, with "" for the brick, and changed the new
    // names by sector. kept is the expected answer, and the test first proves it from names made
    // anew.
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::map<std::size_t, std::string> changed;
        bool sky;
        bool kept;
    } cases[] = {
        {"a face given a name met before it", {"a", "b", "a", "b"}, {{2, "b"}}, false, true},
        {"a face given the brick", {"a", "b", "a"}, {{2, ""}}, false, true},
        {"the brick given a name met before it", {"a", "", "b", "a"}, {{1, "a"}}, false, true},
        {"two faces swapping names met before them", {"a", "b", "a", "b"}, {{2, "b"}, {3, "a"}}, false, true},
        // The names stay a, b, but b's first face moves.
        {"a face given a name first met after it", {"a", "a", "b", "b"}, {{1, "b"}}, false, false},
        {"the brick given a name first met after it", {"a", "", "b"}, {{1, "b"}}, false, false},
        {"a name's first face given another", {"a", "b", "a"}, {{0, "b"}}, false, false},
        {"a name's only face given the brick", {"a", "b", "c"}, {{1, ""}}, false, false},
        {"a face given a name no face showed", {"a", "b", "a"}, {{2, "c"}}, false, false},
        {"a face given the sky's texture, which no face showed", {"a", "b", "a", "b"}, {{2, "clouds"}}, true, false},
        {"a face given a name met before it, with a sky", {"a", "b", "a", "b"}, {{2, "b"}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MapFace> faces;
        MapSurfaces surfaces;
        for (std::size_t s = 0; s < c.before.size(); ++s) {
            // There is one face a sector, so the index of a face is also its sector's slot. That
            // is why the slot can stand for the face in the list of changes below.
            faces.push_back({MapFaceKind::floor, s, 0});
            SectorSurfaces sector;
            sector.floor = c.before[s];
            surfaces.sectors.push_back(sector);
        }
        if (c.sky) {
            surfaces.sky = "clouds";
            // This sector has no ceiling among the faces, so the sky's texture belongs to the map
            // here without a face of the mesh that shows it.
            surfaces.sectors.back().sky = true;
        }
        // For each name, the first face that shows it. The names alone are not enough: a, a, b, b
        // with face 1 changed to b still gives a, b, but the first face of b moves from 2 to 1.
        std::vector<std::size_t> first;
        const std::vector<std::string> names = surface_layer_names(faces, surfaces, &first);
        std::vector<FaceTextureChange> changes;
        for (const auto& [slot, name] : c.changed) {
            // The old name has to be noted before the line below overwrites it; a change carries
            // the face, the name it had and the name it gets.
            changes.push_back({slot, surfaces.sectors[slot].floor, name});
            surfaces.sectors[slot].floor = name;
        }
        std::vector<std::size_t> first_now;
        const std::vector<std::string> names_now = surface_layer_names(faces, surfaces, &first_now);
        const bool same = names_now == names && first_now == first;
        // Checks the table itself: if a row's kept does not match what a full rebuild shows, the
        // row is wrong and the answer below would mean nothing.
        ASSERT_EQ(same, c.kept) << "the case's own names";
        // Gets only the old names, their first faces and the changes, not the mesh, so it has to
        // decide without going through the faces again.
        EXPECT_EQ(surface_layer_names_kept(names, first, changes), c.kept);
    }
}

// The picture is 4 x 4 pixels with checks of 2 x 2. A pixel is magenta when x / 2 + y / 2, in
// whole numbers, is even: 3,3 gives 1 + 1 = 2, while 2,0 gives 1 and is black.
TEST(SurfaceMesh, TheMissingTexturePatternIsMagentaAndBlackChecks)
{
    const std::vector<unsigned char> p = missing_texture_pixels(4, 2);
    const auto pixel = [&](int x, int y) {
        // Rows follow one another without a gap, at three bytes a pixel, so the last pixel, 3,3,
        // starts at byte (3 * 4 + 3) * 3 = 45 of 48.
        const unsigned char* q = &p[static_cast<std::size_t>((y * 4 + x) * 3)];
        // Widened to int so that a failed check prints numbers and not characters.
        return std::vector<int>{q[0], q[1], q[2]};
    };
    const std::vector<int> magenta = {255, 0, 255}, black = {0, 0, 0};
    EXPECT_EQ(pixel(0, 0), magenta);
    EXPECT_EQ(pixel(1, 1), magenta);
    EXPECT_EQ(pixel(2, 0), black);
    EXPECT_EQ(pixel(0, 2), black);
    EXPECT_EQ(pixel(3, 3), magenta);
}

}  // namespace
