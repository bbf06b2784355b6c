// The geometry behind sectormap's checks, in process: which sectors share an area,
// which outlines are badly shaped, where a label goes, and maps at the edge of the
// store's capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/level.h"
#include "core/map.h"
#include "core/sector_lookup.h"
#include "core/map_checks.h"
#include "core/outline.h"
#include "support/scratch_dir.h"

namespace {

using glm::dvec2;
using Polygon = std::vector<dvec2>;

// A map file of solid sectors, each a closed outline through its corners.
std::string map_text(const std::vector<Polygon>& sectors)
{
    std::ostringstream sector_lines, wall_lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        const Polygon& p = sectors[i];
        sector_lines << i + 1 << " " << start << " " << p.size() << " 0 3\n";
        for (std::size_t k = 0; k < p.size(); ++k) {
            const dvec2 a = p[k], b = p[(k + 1) % p.size()];
            wall_lines.precision(10);
            wall_lines << a.x << " " << a.y << " " << b.x << " " << b.y << " 0\n";
        }
        start += p.size();
    }
    return "[SECTOR]\n" + sector_lines.str() + "[WALL]\n" + wall_lines.str();
}

Polygon box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

class MapChecksTest : public ::testing::Test {
protected:
    // Load text into state and check it.
    std::vector<MapDiagnostic> check(const std::string& text)
    {
        MapSourceLines lines{};
        const int result = load_sectors(scratch_.write("map.txt", text).c_str(), &lines);
        return check_map(tables_of(state), result, lines);
    }
    void load(const std::string& text)
    {
        ASSERT_EQ(load_sectors(scratch_.write("map.txt", text).c_str()), MAP_LOADED);
    }

    ScratchDir scratch_;
};

// The checks over a given store read that store, whatever state holds: two
// overlapping boxes loaded into a store of their own, a single far box in state.
TEST_F(MapChecksTest, TheStoreFormsReadTheGivenStore)
{
    MapState store{};
    MapSourceLines lines{};
    ASSERT_EQ(load_sectors_into(store, scratch_.write("two.txt", map_text({box(0, 0, 4, 4), box(2, 2, 6, 6)})).c_str(),
                                &lines),
              MAP_LOADED);
    MapSourceLines stateLines{};
    ASSERT_EQ(load_sectors(scratch_.write("one.txt", map_text({box(100, 100, 101, 101)})).c_str(), &stateLines),
              MAP_LOADED);

    const MapTables tables = tables_of(store);
    EXPECT_EQ(overlapping_sectors(tables), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_TRUE(overlapping_sectors(tables_of(state)).empty());
    EXPECT_EQ(walls_in_runs(tables), std::vector<bool>(8, true));
    EXPECT_EQ(sector_corners(tables, store.sectors[2]), (Polygon{{2, 2}, {6, 2}, {6, 6}, {2, 6}}));
    EXPECT_EQ(get_sector_at(tables, 5.0f, 5.0f), 2);
    EXPECT_EQ(get_sector_at(5.0f, 5.0f), -1);
    EXPECT_EQ(get_sector_at(100.5f, 100.5f), 1);
    EXPECT_EQ(get_sector_at(tables, 100.5f, 100.5f), -1);

    // The overlap, on sector 2's line (line 3), and the default start (1, 1), which
    // lies in sector 1 of the store: no start warning.
    const std::vector<MapDiagnostic> found = check_map(tables, MAP_LOADED, lines);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(format_diagnostic("two.txt", found[0]), "two.txt:3: warning: sector 2: overlaps sector 1");
}

// Past slot 31 too: of 36 boxes in a row, the last two overlap, and only they.
TEST(MapChecksOfALevel, OverlapsPastTheDesignedStoreAreFound)
{
    std::vector<Polygon> boxes;
    for (int i = 0; i < 35; ++i)
        boxes.push_back(box(2.0 * i, 0, 2.0 * i + 1, 1));
    boxes.push_back(box(68.5, 0.5, 69.5, 1.5));  // over box 35, which spans x 68 to 69
    const Level level = make_level(map_text(boxes), "boxes.txt");
    ASSERT_TRUE(level.loaded());
    ASSERT_EQ(level.num_sectors(), 37u);
    EXPECT_EQ(overlapping_sectors(level.tables()), (std::vector<std::pair<int, int>>{{35, 36}}));
    std::vector<std::string> found;
    for (const MapDiagnostic& d : level.checks)
        found.push_back(format_diagnostic("boxes.txt", d));
    EXPECT_EQ(found, (std::vector<std::string>{
                         "boxes.txt:1: warning: 36 sectors: the viewer started without arguments reads at most 31",
                         "boxes.txt:1: warning: 144 walls: the viewer started without arguments reads at most 128",
                         "boxes.txt:1: warning: the map has no start line, and the default start point (1, 1) is in "
                         "no sector: the eye follows no floor there",
                         "boxes.txt:37: warning: sector 36: overlaps sector 35",
                     }));
}

// The line-1 notes of a level past the designed store, at its edges: 31 sectors
// and 128 walls are what the viewer without arguments reads.
TEST(MapChecksOfALevel, SaysOnLineOneOnlyWhatPassesTheDesignedStore)
{
    const auto pentagon = [](double x) { return Polygon{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x + 0.5, 1.5}, {x, 1}}; };
    const auto hexagon = [](double x) {
        return Polygon{{x, 0}, {x + 0.5, -0.5}, {x + 1, 0}, {x + 1, 1}, {x + 0.5, 1.5}, {x, 1}};
    };
    struct Case {
        const char* name;
        int boxes, pentagons, hexagons;
        std::vector<std::string> notes;
    } cases[] = {
        {"31 sectors, 128 walls", 27, 4, 0, {}},
        {"32 sectors, 128 walls", 32, 0, 0, {"32 sectors: the viewer started without arguments reads at most 31"}},
        {"31 sectors, 129 walls", 27, 3, 1, {"129 walls: the viewer started without arguments reads at most 128"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Polygon> rooms;
        double x = 0;
        for (int i = 0; i < c.boxes; ++i, x += 2)
            rooms.push_back(box(x, 0, x + 1, 1));
        for (int i = 0; i < c.pentagons; ++i, x += 2)
            rooms.push_back(pentagon(x));
        for (int i = 0; i < c.hexagons; ++i, x += 2)
            rooms.push_back(hexagon(x));
        const Level level = make_level(map_text(rooms), "rooms.txt");
        ASSERT_TRUE(level.loaded());
        std::vector<std::string> notes;
        for (const MapDiagnostic& d : level.checks)
            if (d.text.find("reads at most") != std::string::npos)
                notes.push_back(d.text);
        EXPECT_EQ(notes, c.notes);
    }
}

std::vector<std::string> texts_containing(const std::vector<MapDiagnostic>& ds, const std::string& word)
{
    std::vector<std::string> found;
    for (const MapDiagnostic& d : ds)
        if (d.text.find(word) != std::string::npos)
            found.push_back(d.text);
    return found;
}

TEST_F(MapChecksTest, FindsSectorsThatShareAnAreaAndOnlyThose)
{
    const Polygon ell = {{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}};
    struct Case {
        const char* name;
        Polygon a, b;
        bool overlap;
    } cases[] = {
        {"share a wall", box(0, 0, 4, 4), box(4, 0, 6, 4), false},
        {"touch at a corner", box(0, 0, 4, 4), box(4, 4, 8, 8), false},
        {"apart", box(0, 0, 4, 4), box(10, 0, 12, 4), false},
        // No wall crosses another and neither middle lies strictly inside the other.
        {"shifted by half, sharing north and south lines", box(0, 0, 4, 4), box(2, 0, 6, 4), true},
        {"identical", box(0, 0, 4, 4), box(0, 0, 4, 4), true},
        {"identical, run the other way", box(0, 0, 4, 4), {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, true},
        {"nested", box(0, 0, 4, 4), box(1, 1, 2, 2), true},
        {"a square in the notch of an L", ell, box(2, 2, 4, 4), false},
        {"a square poking into the arm of an L", ell, box(1, 3, 3, 5), true},
        {"triangles on the two sides of a diagonal", {{0, 0}, {3, 7}, {0, 7}}, {{0, 0}, {3, 0}, {3, 7}}, false},
        {"triangles sharing part of a diagonal", {{0, 0}, {3, 7}, {0, 7}}, {{1.5, 3.5}, {6, 3.5}, {6, 14}}, false},
        {"a bar through a wall", box(0, 0, 4, 4), box(3, 1, 5, 2), true},
        {"a bow tie over a room", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, box(0, 0, 4, 4), true},
        {"a sliver of 0.001", box(0, 0, 4, 4), box(3.999, 0, 6, 4), true},
        {"far from the origin, sharing a wall", box(1e6, 1e6, 1e6 + 4, 1e6 + 4), box(1e6 + 4, 1e6, 1e6 + 6, 1e6 + 4),
         false},
        {"far from the origin, overlapping", box(1e6, 1e6, 1e6 + 4, 1e6 + 4), box(1e6 + 3, 1e6, 1e6 + 6, 1e6 + 4),
         true},
        {"a flat sector along a room's wall", box(0, 0, 4, 4), {{0, 0}, {4, 0}, {2, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(map_text({c.a, c.b}));
        const auto pairs = overlapping_sectors(tables_of(state));
        if (c.overlap) {
            ASSERT_EQ(pairs.size(), 1u);
            EXPECT_EQ(pairs[0], std::make_pair(1, 2));
        } else {
            EXPECT_TRUE(pairs.empty());
        }
    }
}

TEST_F(MapChecksTest, JudgesTheShapeOfAnOutline)
{
    struct Case {
        const char* name;
        Polygon corners;
        OutlineFault fault;
        std::size_t corner;
    } cases[] = {
        {"a square", box(0, 0, 4, 4), OutlineFault::none, 0},
        {"a square run clockwise", {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, OutlineFault::none, 0},
        {"a square with a corner midway along a side", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}, OutlineFault::none, 0},
        {"a square with a repeated corner (a zero-length wall)", {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}},
         OutlineFault::none, 0},
        {"three corners on a line", {{0, 0}, {2, 0}, {4, 0}}, OutlineFault::doubles_back, 0},
        {"one corner four times", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, OutlineFault::no_area, 0},
        {"a figure of eight touching at a corner", {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}},
         OutlineFault::crosses, 0},
        {"a five-pointed star", {{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}}, OutlineFault::crosses, 0},
        {"a square wound twice", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}, {0, 4}},
         OutlineFault::crosses, 0},
        // Its last wall, back to the first corner, crosses the second wall at (4, 2).
        {"a pentagon folded over its second wall", {{0, 0}, {4, 0}, {4, 4}, {8, 8}, {8, 4}}, OutlineFault::crosses, 1},
        {"an L run clockwise", {{0, 0}, {0, 4}, {2, 4}, {2, 2}, {4, 2}, {4, 0}}, OutlineFault::not_convex, 3},
        // A corner may turn the wrong way by a millionth of the outline's extent (4 here).
        {"a square whose midway corner dents in by 2e-6", {{0, 0}, {2, 2e-6}, {4, 0}, {4, 4}, {0, 4}},
         OutlineFault::none, 0},
        {"a square whose midway corner dents in by 1e-5", {{0, 0}, {2, 1e-5}, {4, 0}, {4, 4}, {0, 4}},
         OutlineFault::not_convex, 1},
        {"a room 1000 across dented by 5e-4", {{0, 0}, {500, 5e-4}, {1000, 0}, {1000, 1000}, {0, 1000}},
         OutlineFault::none, 0},
        {"a room 1000 across dented by 0.01", {{0, 0}, {500, 0.01}, {1000, 0}, {1000, 1000}, {0, 1000}},
         OutlineFault::not_convex, 1},
        {"a dent run clockwise", {{0, 4}, {4, 4}, {4, 0}, {2, 1e-5}, {0, 0}}, OutlineFault::not_convex, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OutlineShape shape = check_outline_shape(c.corners);
        EXPECT_EQ(shape.fault, c.fault);
        if (c.fault != OutlineFault::none && c.fault != OutlineFault::no_area) {
            EXPECT_EQ(shape.corner, c.corner);
        }
    }
}

TEST_F(MapChecksTest, PutsTheLabelWellInsideEvenWhenTheMiddleIsOutside)
{
    // A U open to the north: the centroid and the mean of the corners both lie in the gap.
    const Polygon u = {{0, 0}, {2, 0}, {2, 3}, {4, 3}, {4, 0}, {6, 0}, {6, 4}, {0, 4}};
    const Polygon square = box(10, 0, 14, 4);
    load(map_text({u, square}));

    const dvec2 in_u = label_point(sector_corners(tables_of(state), state.sectors[1]));
    EXPECT_EQ(get_sector_at(static_cast<float>(in_u.x), static_cast<float>(in_u.y)), 1);
    // Each stretch of the U is 2 wide, so the best point is about 1 from every wall.
    EXPECT_GT(std::min({in_u.x, std::abs(in_u.x - 2), std::abs(in_u.x - 4), 6 - in_u.x, in_u.y, 4 - in_u.y}), 0.9);

    const dvec2 in_square = label_point(sector_corners(tables_of(state), state.sectors[2]));
    EXPECT_NEAR(in_square.x, 12, 1e-9);
    EXPECT_NEAR(in_square.y, 2, 1e-9);
}

TEST_F(MapChecksTest, CopesWithAFullStoreOfSectorsSharingOneManySidedOutline)
{
    // 31 sectors, every one the same 128-sided polygon: each pair overlaps and shares walls.
    Polygon round;
    for (int k = 0; k < 128; ++k)
        round.push_back({1 + 50 * std::cos(k * 2 * M_PI / 128), 1 + 50 * std::sin(k * 2 * M_PI / 128)});
    std::string text = map_text({round});
    std::string extra;
    for (int i = 2; i <= 31; ++i)
        extra += std::to_string(i) + " 0 128 0 3\n";
    text.insert(text.find("[WALL]"), extra);

    const auto ds = check(text);
    EXPECT_EQ(texts_containing(ds, "overlaps").size(), 31u * 30 / 2);
    EXPECT_EQ(texts_containing(ds, "shares walls 0 to 127").size(), 31u * 30 / 2);
    for (const MapDiagnostic& d : ds)
        EXPECT_EQ(d.severity, Severity::warning) << d.text;
}

TEST_F(MapChecksTest, CopesWithAnOutlineOfManyCrossingWalls)
{
    // A 127-pointed star: every wall crosses many others, the worst case for the sweep.
    Polygon star;
    for (int k = 0; k < 127; ++k)
        star.push_back({1 + 40 * std::cos(k * 63 * 2 * M_PI / 127), 1 + 40 * std::sin(k * 63 * 2 * M_PI / 127)});
    const auto ds = check(map_text({star}));
    ASSERT_EQ(texts_containing(ds, "crosses itself").size(), 1u);
    EXPECT_EQ(texts_containing(ds, "overlaps").size(), 0u);
}

TEST_F(MapChecksTest, DiagnosticsComeInLineOrder)
{
    // Found in the order sector checks, overlaps, unused walls, start point; printed by line.
    const auto ds = check(
        "[SECTOR]\n"
        "1 0 4 0 3\n"   // line 2
        "2 0 4 5 3\n"   // line 3: floor above ceiling, overlaps and shares with sector 1
        "[WALL]\n"
        "2 0 6 0 0\n"   // line 5
        "6 0 6 4 0\n"
        "6 4 2 4 0\n"
        "2 4 2 0 0\n"
        "9 9 9 8 0\n"); // line 9: unused
    std::vector<std::size_t> lines;
    for (const MapDiagnostic& d : ds)
        lines.push_back(d.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 3, 3, 3, 9}));
    ASSERT_EQ(ds.size(), 5u);
    EXPECT_EQ(ds[0].text,
              "the map has no start line, and the default start point (1, 1) is in no sector: the eye follows no "
              "floor there");
    EXPECT_EQ(ds[1].text, "sector 2: floor 5 is above ceiling 3");
    EXPECT_EQ(ds[2].text, "sector 2: overlaps sector 1");
}

// Warnings on lines from first, every step lines apart: "w LINE".
std::vector<MapDiagnostic> warnings_on(std::size_t count, std::size_t first, std::size_t step)
{
    std::vector<MapDiagnostic> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({first + i * step, Severity::warning, "w " + std::to_string(first + i * step)});
    return out;
}

// A map's first thousand diagnostics in order of line, then one that counts the
// rest on the line of the first left out, however the lists met.
TEST(MapDiagnosticsCap, MergedListsKeepTheFirstThousandByLineAndCountTheRest)
{
    struct Case {
        const char* what;
        std::vector<MapDiagnostic> a, b;
        std::size_t last_kept_line;  // of the thousandth
        std::size_t count_line;
        std::size_t more;
    } cases[] = {
        {"600 odd lines and 600 even", warnings_on(600, 1, 2), warnings_on(600, 2, 2), 1000, 1001, 200},
        {"1,000 and none", warnings_on(1000, 1, 1), {}, 1000, 0, 0},
        {"999 and 1", warnings_on(999, 2, 1), warnings_on(1, 1, 1), 1000, 0, 0},
        {"a counted list and ten after it", warnings_on(1200, 1, 1), warnings_on(10, 5000, 1), 1000, 1001, 210},
        {"a counted list and ten before its end", warnings_on(1200, 1, 1), warnings_on(10, 1, 0), 990, 991, 210},
        {"ten and a counted list", warnings_on(10, 5000, 1), warnings_on(1200, 1, 1), 1000, 1001, 210},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        cap_diagnostics(c.a);
        cap_diagnostics(c.b);
        std::vector<MapDiagnostic> merged = c.a;
        merge_diagnostics(merged, c.b);
        const std::size_t kept = std::min<std::size_t>(merged.size(), kMaxMapDiagnostics);
        ASSERT_EQ(merged.size(), kMaxMapDiagnostics + (c.more ? 1 : 0));
        for (std::size_t i = 1; i < kept; ++i)
            ASSERT_LE(merged[i - 1].line, merged[i].line) << "at " << i;
        EXPECT_EQ(merged[kept - 1].line, c.last_kept_line);
        if (c.more) {
            const MapDiagnostic& count = merged.back();
            EXPECT_EQ(count.line, c.count_line);
            EXPECT_EQ(count.severity, Severity::warning);
            EXPECT_EQ(count.more, c.more);
            EXPECT_EQ(count.text, "… and " + std::to_string(c.more) + " more warnings");
        }
        // Merged again with nothing, or capped again, it stays as it is.
        std::vector<MapDiagnostic> again = merged;
        merge_diagnostics(again, {});
        cap_diagnostics(again);
        ASSERT_EQ(again.size(), merged.size());
        EXPECT_EQ(again.back().text, merged.back().text);
    }
}

// A refused map's errors are capped as warnings are, and counted as errors.
TEST(MapDiagnosticsCap, ARefusedMapCountsTheErrorsLeftOut)
{
    std::string text = "[SECTOR]\n1 0 1100 0 3\n[WALL]\n";
    for (int k = 0; k < 1100; ++k)
        text += std::to_string(k) + " 0 " + std::to_string(k + 1) + " 0 99\n";  // line k + 4: no sector 99
    const Level level = make_level(text, "m.txt");
    ASSERT_FALSE(level.loaded());
    ASSERT_EQ(level.checks.size(), kMaxMapDiagnostics + 1);
    EXPECT_EQ(level.checks[0].line, 4u);
    EXPECT_EQ(level.checks[0].severity, Severity::error);
    EXPECT_EQ(level.checks[kMaxMapDiagnostics - 1].line, 1003u);
    EXPECT_EQ(format_diagnostic("m.txt", level.checks.back()), "m.txt:1004: error: … and 100 more errors");
    EXPECT_EQ(level.diagnostics.size(), level.checks.size());
}

TEST_F(MapChecksTest, SaysThatNumbersUseADecimalPointWhenACommaStandsBetweenDigits)
{
    const std::string comma = "; numbers use a decimal point (0.5), not a comma";
    const std::string wall = "wall 0: the line needs five numbers: x1 y1 x2 y2 portal";
    const std::string sector = "sector 1: the line needs five numbers: id wall_start wall_count floor ceiling";
    const struct {
        const char* sector_line;
        const char* wall_line;
        std::string error;  // on the line that is refused
        std::size_t line;
    } cases[] = {
        {"1 0 1 0 3", "2 8 4 0,5 2,5", wall + comma, 4},
        {"1 0 1 0,5 3", "2 8 4 0 0", sector + comma, 2},
        {"1 0 1 0 3", "2,0 8 4 0 0", wall + comma, 4},
        // A comma beside no digit, or a line short of numbers without one: as before.
        {"1 0 1 0 3", "2 8 4 0 ,5", wall, 4},
        {"1 0 1 0 3", "2 8 4, 0 0", wall, 4},
        {"1 0 1 0 3", "2 8 4 x 0", wall, 4},
        // A comma on a line that loads says nothing of the line refused after it.
        {"1 0 1 0 3 # 1,5", "2 8 4 x 0", wall, 4},
        {"1 0 1 0 three", "2 8 4 0 0", sector, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sector_line) + " / " + c.wall_line);
        const auto ds = check(std::string("[SECTOR]\n") + c.sector_line + "\n[WALL]\n" + c.wall_line + "\n");
        ASSERT_EQ(ds.size(), 1u);
        EXPECT_EQ(ds[0].severity, Severity::error);
        EXPECT_EQ(ds[0].line, c.line);
        EXPECT_EQ(ds[0].text, c.error);
    }
}

// A "[" line that switches no section is named on its line, and only such a line;
// the loader still reads it as designed (the lines after it stay in the section before).
TEST(MapChecksOfALevel, NamesABracketLineThatIsNoSectionHeader)
{
    const std::string rest = "[SECTOR]\n1 0 4 0 3\n[WALL]\n0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n";
    const std::string headers = ": the headers are [SECTOR] and [WALL]";
    const struct {
        std::string first_line;
        std::string warning;  // on line 1; empty: none at all
    } cases[] = {
        {"[WALLS]", "'[WALLS]' is not a section header" + headers},
        {"[Sector]", "'[Sector]' is not a section header" + headers},
        {"[ WALL ]", "'[ WALL ]' is not a section header" + headers},
        {" \t[wall] the walls", "'[wall]' is not a section header" + headers},
        {"[SECTORS ] \r", "'[SECTORS ]' is not a section header" + headers},
        // A control byte ends the quote, so that the warning stays one line.
        {"[WA\rLL", "'[WA' is not a section header" + headers},
        {"[WA\tLL]", "'[WA' is not a section header" + headers},
        {"[WA\x7fLL]", "'[WA' is not a section header" + headers},
        {"[notes  ", "'[notes' is not a section header" + headers},
        {"[", "'[' is not a section header" + headers},
        {"[" + std::string(60, 'x'), "'[" + std::string(39, 'x') + "...' is not a section header" + headers},
        // Lines that switch a section, or are no bracket line at all.
        {"[WALL]", ""},
        {"  [SECTOR] the rooms", ""},
        {"[x][WALL]", ""},
        {"[WALLS][WALL]", ""},
        {"# [WALLS]", ""},
        {"x [WALLS]", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_line);
        const Level level = make_level(c.first_line + "\n" + rest, "m.txt");
        ASSERT_TRUE(level.loaded());
        std::vector<std::pair<std::size_t, std::string>> got;
        for (const MapDiagnostic& d : level.diagnostics) {
            EXPECT_EQ(d.severity, Severity::warning);
            got.push_back({d.line, d.text});
        }
        using Got = std::vector<std::pair<std::size_t, std::string>>;
        const Got expected = c.warning.empty() ? Got{} : Got{{1, c.warning}};
        EXPECT_EQ(got, expected);
    }
}

// A misspelt wall header leaves the wall lines in the sector section, where they
// read as sectors whose runs reach past no walls: the header is named among the
// errors, on its own line.
TEST(MapChecksOfALevel, NamesTheMisspeltHeaderOfARefusedMap)
{
    const Level level = make_level("[SECTOR]\n1 0 4 0 3\n[WALLS]\n0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n",
                                   "m.txt");
    ASSERT_EQ(level.result, MAP_BAD_WALL_RUN);
    std::vector<std::pair<std::size_t, Severity>> got;
    for (const MapDiagnostic& d : level.diagnostics)
        got.push_back({d.line, d.severity});
    EXPECT_EQ(got, (std::vector<std::pair<std::size_t, Severity>>{{2, Severity::error},
                                                                   {3, Severity::warning},
                                                                   {4, Severity::error},
                                                                   {5, Severity::error},
                                                                   {6, Severity::error},
                                                                   {7, Severity::error}}));
    ASSERT_EQ(level.diagnostics.size(), 6u);
    EXPECT_EQ(level.diagnostics[1].text,
              "'[WALLS]' is not a section header: the headers are [SECTOR] and [WALL]");
    EXPECT_EQ(level.diagnostics[2].text,
              "sector 2: wall run (start 0, count 4) reaches past the last wall (the map has no walls)");
}

TEST_F(MapChecksTest, SaysPlainlyThatAMapOfNoSectorsHoldsNone)
{
    // Whatever loads as no level says so once, on line 1, in place of the start's
    // warning; the other warnings stay.
    const std::string none = "the map has no sectors: there is nothing to draw and no floor to walk on";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<std::size_t, std::string>> diagnostics;
    } cases[] = {
        {"an empty file", "", {{1, none}}},
        {"the headers alone", "[SECTOR]\n[WALL]\n", {{1, none}}},
        {"bytes that are no map", std::string("\x7f" "ELF\x02\x01\n\xff\xfe garbage 1 2 3\n", 22), {{1, none}}},
        {"walls and a start but no sectors",
         "# walls only\nstart 2 2\n[WALL]\n0 0 4 0 0\n",
         {{1, none}, {4, "wall 0: is in no sector's wall run"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::size_t, std::string>> got;
        for (const MapDiagnostic& d : check(c.text)) {
            EXPECT_EQ(d.severity, Severity::warning);
            got.push_back({d.line, d.text});
        }
        EXPECT_EQ(got, c.diagnostics);
    }
}

TEST_F(MapChecksTest, ReportsAStartInNoSectorOnItsLineAsTheLookupSeesIt)
{
    // The room [0, 4] x [0, 4]; a point on its boundary belongs to it on its west and
    // north sides (the room lies on the point's higher-x or higher-y side) only.
    const std::string room = map_text({box(0, 0, 4, 4)});
    struct Case {
        const char* start_line;
        const char* warning;  // the one diagnostic, on line 2; "" for none
        const char* far = ""; // a warning before it, on the same line, for a point too far out
    } cases[] = {
        {"start 2 2 0", ""},
        {"start 0 2", ""},
        {"start 2 0", ""},
        {"start 4 2", "start point (4, 2) is in no sector: the eye follows no floor there"},
        {"start 2 4", "start point (2, 4) is in no sector: the eye follows no floor there"},
        {"start -0.25 2 180", "start point (-0.25, 2) is in no sector: the eye follows no floor there"},
        {"start 1e30 -1e30", "start point (1e+30, -1e+30) is in no sector: the eye follows no floor there",
         "start point (1e+30, -1e+30) is beyond 1e+06 either way: too far out to draw or walk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start_line);
        auto ds = check("# a room\n" + std::string(c.start_line) + "\n" + room);
        if (*c.warning == '\0') {
            EXPECT_TRUE(ds.empty()) << ds[0].text;
            continue;
        }
        if (*c.far != '\0') {
            ASSERT_EQ(ds.size(), 2u);
            EXPECT_EQ(ds[0].line, 2u);
            EXPECT_EQ(ds[0].text, c.far);
            ds.erase(ds.begin());
        }
        ASSERT_EQ(ds.size(), 1u);
        EXPECT_EQ(ds[0].line, 2u);
        EXPECT_EQ(ds[0].severity, Severity::warning);
        EXPECT_EQ(ds[0].text, c.warning);
    }
}

TEST_F(MapChecksTest, AnIgnoredStartLineLeavesTheDefaultStartToBeChecked)
{
    // The default (1, 1) lies in this room, not in the one beside it.
    const std::string near_default = map_text({box(0, 0, 2, 2)});
    const std::string beside = map_text({box(2, 0, 4, 2)});
    const std::string ignored =
        "start line is ignored: it needs two or three finite numbers, start X Y [YAW]; the eye starts at (1, 1) "
        "looking north";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::size_t, std::string>> expected;
    } cases[] = {
        {"bad numbers, default inside", "start 3\n" + near_default, {{1, ignored}}},
        {"bad numbers, default outside",
         "start 3 1 east\n" + beside,
         {{1, ignored}, {1, "default start point (1, 1) is in no sector: the eye follows no floor there"}}},
        {"a second line after a bad first", "start 3 nan\n\nstart 3 1\n" + near_default,
         {{1, ignored}, {3, "second start line is ignored: only the first, on line 1, counts"}}},
        {"a second line that would be outside", "start 1.5 1.5\nstart 9 9\n" + near_default,
         {{2, "second start line is ignored: only the first, on line 1, counts"}}},
        {"only the first extra line is reported", "start 3 1\nstart 1 1\nstart 1 1\n" + beside,
         {{2, "second start line is ignored: only the first, on line 1, counts"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::size_t, std::string>> found;
        for (const MapDiagnostic& d : check(c.text)) {
            EXPECT_EQ(d.severity, Severity::warning);
            found.push_back({d.line, d.text});
        }
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(MapChecksTest, NamesTheWayAYawLooks)
{
    struct Case {
        float yaw;
        const char* direction;
    } cases[] = {
        {0, "east"},          {45, "south-east"},  {90, "south"},       {135, "south-west"},
        {180, "west"},        {-180, "west"},      {-135, "north-west"}, {-90, "north"},
        {-45, "north-east"},  {270, "north"},      {450, "south"},      {-720, "east"},
        {30, "along yaw 30"}, {-0.5f, "along yaw -0.5"}, {44.9f, "along yaw 44.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        EXPECT_EQ(yaw_direction(c.yaw), c.direction);
    }
}

}  // namespace

namespace {

// The web build writes numbers without floating-point to_chars; its texts must be
// the desktop's, for hand-picked values and for floats spread over every exponent.
TEST(FormatNumber, ThePrintfFormWritesWhatToCharsWrites)
{
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"}, {4.0f, "4"}, {-1e30f, "-1e+30"}, {0.0f, "0"}, {-0.0f, "-0"},
        {0.1f, "0.1"}, {1e-4f, "1e-04"}, {0.001f, "0.001"}, {100000.0f, "1e+05"}, {123456.0f, "123456"},
        {1234567.0f, "1234567"}, {16777216.0f, "16777216"}, {3.4028235e38f, "3.4028235e+38"},
        {1.17549435e-38f, "1.1754944e-38"}, {1e-45f, "1e-45"}, {-2.5f, "-2.5"}, {1.0f / 3.0f, "0.33333334"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_number_by_printf(c.value), c.text);
        EXPECT_EQ(format_number(c.value), c.text);
    }
    // Every 4099th bit pattern of the finite floats (a prime stride, so the low bits vary too).
    for (std::uint64_t bits = 0; bits < 0x100000000ull; bits += 4099) {
        std::uint32_t pattern = static_cast<std::uint32_t>(bits);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isfinite(value))
            continue;
        ASSERT_EQ(format_number_by_printf(value), format_number(value)) << "bits " << std::hex << pattern;
    }
}

}  // namespace
