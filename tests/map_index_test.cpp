// The level's grid index and what the checks, the pickers and the body find
// through it: the same answers as the designed scans, on hand-built tables, on
// generated levels of rooms, and on random levels compared with the designed
// lookup, the whole-plane sweep and the scans of every sector and wall.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <glm/common.hpp>

#include "core/body.h"
#include "core/camera.h"
#include "core/level.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_index.h"
#include "core/map_pick.h"
#include "core/reachability.h"
#include "core/outline.h"
#include "core/sector_lookup.h"
#include "core/sector_pairs.h"
#include "gridlevel/grid_level.h"

namespace {

// Tables built in the test: sectors from slot 1, walls from 0.
struct Tables {
    std::vector<Sector> sectors{Sector{0, 0, 0, 0, 0}};
    std::vector<Wall> walls;

    // A sector whose walls run through corners, closed unless open is set (the
    // last wall, back to the first corner, left out).
    std::size_t add(const std::vector<glm::vec2>& corners, bool open = false)
    {
        const std::size_t first = walls.size();
        const std::size_t n = corners.size() - (open ? 1 : 0);
        for (std::size_t k = 0; k < n; ++k)
            walls.push_back({corners[k], corners[(k + 1) % corners.size()], 0});
        sectors.push_back(Sector{static_cast<int>(sectors.size()), 0, 3, first, n});
        return sectors.size() - 1;
    }
    std::size_t add_box(float x0, float y0, float x1, float y1) { return add({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

    MapTables view() const { return MapTables{sectors.data(), sectors.size(), walls.data(), walls.size(), {}}; }

    // The same tables in a designed store, for the designed scans.
    MapState store() const
    {
        MapState s{};
        EXPECT_LE(sectors.size(), MAX_SECTORS);
        EXPECT_LE(walls.size(), MAX_WALLS);
        s.num_sectors = sectors.size();
        s.num_walls = walls.size();
        for (std::size_t i = 0; i < sectors.size(); ++i)
            s.sectors[i] = sectors[i];
        for (std::size_t k = 0; k < walls.size(); ++k)
            s.walls[k] = walls[k];
        return s;
    }
};

const float kNaN = std::nanf("");

TEST(MapIndexTest, SectorAtGivesTheLookupsAnswerInEachCase)
{
    Tables t;
    t.add_box(0, 0, 4, 4);                        // 1
    t.add_box(4, 0, 6, 4);                        // 2: shares the wall x = 4 with 1
    t.add_box(1, 1, 3, 3);                        // 3: inside 1, so never found
    t.add({{10, 0}, {10, 10}}, true);             // 4: one wall; holds what lies left of it
    t.sectors.push_back(Sector{5, 0, 3, 0, 0});   // 5: no walls
    t.add_box(20, 20, 22, 22);                    // 6
    const MapTables map = t.view();
    const MapIndex index(map);
    const MapState store = t.store();

    struct Case {
        float x, z;
        int expected;
    } cases[] = {
        {2, 2, 1},     {5, 2, 2},       {4, 2, 2},     {0, 2, 1},   {2, 0, 1},       {6, 2, 4},
        {2, 4, 4},     {-1, 2, 4},      {-1e30f, 9, 4}, {11, 5, -1}, {10, 5, -1},    {9.99f, 9.99f, 4},
        {10, 10, -1},  {21, 21, 6},     {22, 21, -1},  {20, 20, 6}, {kNaN, 2, -1},   {2, kNaN, -1},
        {-INFINITY, 5, 4}, {INFINITY, 5, -1}, {21, -INFINITY, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        EXPECT_EQ(index.sector_at(map, c.x, c.z), c.expected);
        EXPECT_EQ(get_sector_at(tables_of(store), c.x, c.z), c.expected);
    }
}

// A grid of rooms holds a point in the room of its whole cell, the lower x and z
// edges included: room (c, r) holds c * size <= x < (c + 1) * size, and so for z.
TEST(MapIndexTest, SectorAtFindsTheRoomOfEveryPointOfAGeneratedLevel)
{
    for (const std::size_t rooms : {1u, 7u, 30u, 2500u}) {
        SCOPED_TRACE(rooms);
        const GridLevel level = make_grid_level(rooms);
        const MapTables map = level.tables();
        const MapIndex index(map);
        const auto expected = [&](float x, float z) {
            const float c = std::floor(x / kGridRoomSize), r = std::floor(z / kGridRoomSize);
            if (c < 0 || r < 0 || c >= static_cast<float>(level.columns))
                return -1;
            const std::size_t n = static_cast<std::size_t>(r) * level.columns + static_cast<std::size_t>(c);
            return n < rooms ? static_cast<int>(n + 1) : -1;
        };
        std::mt19937 random(static_cast<unsigned>(rooms));
        const float extent = kGridRoomSize * static_cast<float>(level.columns + 1);
        std::uniform_int_distribution<int> on_grid(-4, static_cast<int>(extent) * 4);  // quarter units: walls, doors
        std::uniform_real_distribution<float> anywhere(-kGridRoomSize, extent);
        for (int n = 0; n < 4000; ++n) {
            const bool snapped = n % 2 == 0;
            const float x = snapped ? static_cast<float>(on_grid(random)) / 4 : anywhere(random);
            const float z = snapped ? static_cast<float>(on_grid(random)) / 4 : anywhere(random);
            ASSERT_EQ(index.sector_at(map, x, z), expected(x, z)) << x << ", " << z;
        }
    }
}

// Random levels of boxes, triangles and open outlines on a half-unit lattice, so
// that corners, walls and cell borders coincide, compared with the designed scans.
Tables random_level(std::mt19937& random)
{
    std::uniform_int_distribution<int> coordinate(0, 24);  // half units, 0 to 12
    std::uniform_int_distribution<int> kind(0, 5);
    const auto point = [&] { return glm::vec2(coordinate(random) / 2.0f, coordinate(random) / 2.0f); };
    Tables t;
    while (t.sectors.size() < 24 && t.walls.size() + 4 <= MAX_WALLS) {
        const glm::vec2 a = point(), b = point();
        const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
        switch (kind(random)) {
        case 0:
        case 1:
            t.add_box(lo.x, lo.y, hi.x, hi.y);
            break;
        case 2: {  // a neighbour on the right, sharing a wall
            const float w = static_cast<float>(coordinate(random) % 4 + 1);
            t.add_box(lo.x, lo.y, hi.x, hi.y);
            t.add_box(hi.x, lo.y, hi.x + w, hi.y);
            break;
        }
        case 3:
            t.add({a, b, point()});
            break;
        case 4:
            t.add({a, b, point()}, true);
            break;
        default: {  // the run of an earlier sector, or part of it
            const Sector s = t.sectors.size() > 1 ? t.sectors[1 + random() % (t.sectors.size() - 1)] : Sector{};
            if (s.wall_count > 0 && random() % 2 == 0)
                t.sectors.push_back(Sector{0, 0, 3, s.wall_start, s.wall_count});
            else if (s.wall_count > 0)
                t.sectors.push_back(Sector{0, 0, 3, s.wall_start + random() % s.wall_count, 1 + random() % 3});
            else
                t.add_box(lo.x, lo.y, hi.x, hi.y);
            break;
        }
        }
    }
    // Keep every run within the walls.
    for (Sector& s : t.sectors)
        if (s.wall_start + s.wall_count > t.walls.size())
            s.wall_count = t.walls.size() - s.wall_start;
    return t;
}

TEST(MapIndexTest, SectorAtAgreesWithTheLookupOnRandomLevels)
{
    std::mt19937 random(26);
    for (int level = 0; level < 200; ++level) {
        const Tables t = random_level(random);
        const MapTables map = t.view();
        const MapIndex index(map);
        const MapState store = t.store();
        std::uniform_int_distribution<int> quarter(-8, 60);
        for (int n = 0; n < 300; ++n) {
            const float x = quarter(random) / 4.0f, z = quarter(random) / 4.0f;
            ASSERT_EQ(index.sector_at(map, x, z), get_sector_at(tables_of(store), x, z))
                << "level " << level << " at " << x << ", " << z;
        }
    }
}

TEST(MapIndexTest, WallsInABoxAreEveryWallWhoseBoxMeetsIt)
{
    std::mt19937 random(4);
    std::vector<Tables> levels;
    for (int n = 0; n < 40; ++n)
        levels.push_back(random_level(random));
    const GridLevel grid = make_grid_level(500);
    Tables big;
    big.sectors = grid.sectors;
    big.walls = grid.walls;
    levels.push_back(big);

    for (std::size_t l = 0; l < levels.size(); ++l) {
        const MapTables map = levels[l].view();
        const MapIndex index(map);
        float extent = 0;
        for (const Wall& w : levels[l].walls)
            extent = std::max({extent, w.p1.x, w.p1.y, w.p2.x, w.p2.y});
        std::uniform_int_distribution<int> half(-2, static_cast<int>(extent) * 2 + 2);
        std::vector<std::size_t> found;
        for (int n = 0; n < 300; ++n) {
            const glm::vec2 a(half(random) / 2.0f, half(random) / 2.0f);
            // Points, thin boxes along a wall's line, and boxes of a few rooms.
            const glm::vec2 size(n % 3 == 0 ? 0.0f : static_cast<float>(random() % 9) / 2,
                                 n % 5 == 0 ? 0.0f : static_cast<float>(random() % 9) / 2);
            const MapBox box{a, a + size};
            std::vector<std::size_t> expected;
            for (std::size_t k = 0; k < levels[l].walls.size(); ++k)
                if (boxes_meet(wall_box(levels[l].walls[k]), box))
                    expected.push_back(k);
            index.walls_in_box(box, found);
            ASSERT_EQ(found, expected) << "level " << l << " box " << a.x << ", " << a.y << " size " << size.x
                                       << ", " << size.y;
        }
    }
}

TEST(MapIndexTest, SectorsSharingAreaAreThoseTheWholePlaneSweepFinds)
{
    std::mt19937 random(11);
    int overlapping = 0;
    for (int level = 0; level < 300; ++level) {
        const Tables t = random_level(random);
        const MapState store = t.store();
        const MapTables map = t.view();
        const auto expected = overlapping_sectors(tables_of(store));
        overlapping += !expected.empty();
        ASSERT_EQ(sectors_sharing_area(map, MapIndex(map)), expected) << "level " << level;
    }
    EXPECT_GT(overlapping, 100);  // the comparison saw many levels with shared areas
}

// On the half-unit lattice a box widened by the lookup's rounding meets another
// just when the boxes of their walls meet, so every pair is known from the walls:
// two sectors with walls pair when their boxes meet or either outline is open.
TEST(MapIndexTest, SectorPairsThatMayMeetAreThoseWhoseBoxesMeetOrThatHaveAnOpenOutline)
{
    std::mt19937 random(17);
    int with_open = 0;
    for (int level = 0; level < 300; ++level) {
        const Tables t = random_level(random);
        const MapTables map = t.view();
        std::vector<std::pair<std::size_t, std::size_t>> expected;
        const auto box_of = [&](const Sector& s) {
            MapBox box = wall_box(map.walls[s.wall_start]);
            for (std::size_t j = 1; j < s.wall_count; ++j) {
                const MapBox w = wall_box(map.walls[s.wall_start + j]);
                box = MapBox{glm::min(box.lo, w.lo), glm::max(box.hi, w.hi)};
            }
            return box;
        };
        bool open = false;
        for (std::size_t i = 1; i < map.num_sectors; ++i)
            for (std::size_t j = i + 1; j < map.num_sectors; ++j) {
                const Sector &a = map.sectors[i], &b = map.sectors[j];
                if (a.wall_count == 0 || b.wall_count == 0)
                    continue;
                const bool apart = !outline_closed(map, a) || !outline_closed(map, b);
                open = open || apart;
                if (apart || boxes_meet(box_of(a), box_of(b)))
                    expected.push_back({i, j});
            }
        with_open += open;
        ASSERT_EQ(MapIndex(map).sector_pairs_that_may_meet(), expected) << "level " << level;
    }
    EXPECT_GT(with_open, 100);  // many levels had a sector kept apart
}

TEST(MapIndexTest, SharedRunsNameEachLaterSectorAndTheWallsItShares)
{
    Tables t;
    t.walls.resize(12, Wall{{0, 0}, {1, 0}, 0});
    const auto run = [&](std::size_t start, std::size_t count) {
        t.sectors.push_back(Sector{0, 0, 3, start, count});
    };
    run(4, 4);  // 1: walls 4-7
    run(0, 4);  // 2: walls 0-3, apart from 1
    run(6, 4);  // 3: walls 6-9, shares 6-7 with 1
    run(5, 0);  // 4: no walls, shares none
    run(0, 12); // 5: every wall
    run(7, 1);  // 6: wall 7

    struct Expected {
        std::size_t sector, other, first, last;
    } expected[] = {
        {3, 1, 6, 7}, {5, 1, 4, 7}, {5, 2, 0, 3}, {5, 3, 6, 9}, {6, 1, 7, 7}, {6, 3, 7, 7}, {6, 5, 7, 7},
    };
    const std::vector<SharedRun> found = shared_runs(t.view());
    ASSERT_EQ(found.size(), std::size(expected));
    for (std::size_t n = 0; n < found.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(found[n].sector, expected[n].sector);
        EXPECT_EQ(found[n].other, expected[n].other);
        EXPECT_EQ(found[n].first, expected[n].first);
        EXPECT_EQ(found[n].last, expected[n].last);
    }
}

// A generated level of 9 rooms (as many as the designed store's walls hold), and
// two sectors more: a box over rooms 1 and 2, and a sector whose run is the box's
// own walls. The checks say exactly this.
TEST(MapIndexTest, ChecksOfAGeneratedLevelNameEachOverlapAndSharedRunOnItsLine)
{
    const GridLevel level = make_grid_level(9);
    std::string text = grid_level_text(level);
    const std::size_t box_walls = level.walls.size();
    const std::string sectors_end = "[WALL]\n";
    const std::string extra_sectors = "10 " + std::to_string(box_walls) + " 4 0 3\n11 " + std::to_string(box_walls) +
                                      " 4 0 3\n";
    text.insert(text.find(sectors_end), extra_sectors);
    text += "1 1 6 1 0\n6 1 6 3 0\n6 3 1 3 0\n1 3 1 1 0\n";

    MapState store{};
    MapSourceLines lines{};
    ASSERT_EQ(load_sectors_from_text(store, text.data(), text.size(), &lines), MAP_LOADED);
    std::vector<std::string> found;
    for (const MapDiagnostic& d : check_map(tables_of(store), MAP_LOADED, lines))
        found.push_back(format_diagnostic("grid.txt", d));
    // Four lines before the sectors: the comment, textures, start, [SECTOR].
    const std::string box = std::to_string(box_walls), box_last = std::to_string(box_walls + 3);
    EXPECT_EQ(found, (std::vector<std::string>{
                         "grid.txt:14: warning: sector 10: overlaps sector 1",
                         "grid.txt:14: warning: sector 10: overlaps sector 2",
                         "grid.txt:15: warning: sector 11: overlaps sector 1",
                         "grid.txt:15: warning: sector 11: overlaps sector 2",
                         "grid.txt:15: warning: sector 11: overlaps sector 10",
                         "grid.txt:15: warning: sector 11: wall run shares walls " + box + " to " + box_last +
                             " with sector 10",
                     }));
}

}  // namespace

namespace {

// The levels the pickers and the body are compared on: random levels of the kind
// above, given heights and openings (so that steps, lintels and narrow ways stop
// the body), and generated grids of rooms with doorways and steps.
struct ComparedLevel {
    std::string name;
    Tables tables;
    float extent;  // map units: every coordinate lies within 0 to extent
};

std::vector<ComparedLevel> compared_levels(std::mt19937& random)
{
    std::vector<ComparedLevel> levels;
    for (int n = 0; n < 30; ++n) {
        Tables t = random_level(random);
        std::uniform_int_distribution<int> quarter(0, 8);
        for (std::size_t i = 1; i < t.sectors.size(); ++i) {
            t.sectors[i].floor_height = quarter(random) / 4.0f;
            t.sectors[i].ceil_height = 1.5f + quarter(random) / 4.0f;
        }
        for (Wall& w : t.walls)
            if (random() % 3 == 0)
                w.portal = 1 + static_cast<int>(random() % (t.sectors.size() - 1));
        levels.push_back({"random " + std::to_string(n), t, 12.0f});
    }
    // A comb of thin rooms 0.2 apart, closer than the body is wide: one move's
    // pushes carry the body from tooth to tooth, far from where its step put it.
    Tables comb;
    for (int tooth = 0; tooth < 20; ++tooth)
        comb.add_box(0.2f * static_cast<float>(tooth), 0.0f, 0.2f * static_cast<float>(tooth) + 0.01f, 4.0f);
    levels.push_back({"comb", comb, 4.0f});
    for (const std::size_t rooms : {40u, 900u}) {
        const GridLevel grid = make_grid_level(rooms);
        Tables t;
        t.sectors = grid.sectors;
        t.walls = grid.walls;
        levels.push_back({"grid of " + std::to_string(rooms), t,
                          kGridRoomSize * static_cast<float>(std::max(grid.columns, grid.rows))});
    }
    return levels;
}

// The tables with their index, as a large level carries them.
MapTables indexed(const MapTables& map, const MapIndex& index)
{
    MapTables with = map;
    with.index = &index;
    return with;
}

// Rays from eyes inside, above, below and beside the level, in every direction
// (straight up and down and along the axes too), pick the same face, sector, wall
// and distance through the index as by the scan of every sector.
TEST(MapIndexTest, PickInViewFindsTheScansFaceThroughTheIndex)
{
    std::mt19937 random(2026);
    std::size_t hits = 0;
    for (const ComparedLevel& level : compared_levels(random)) {
        SCOPED_TRACE(level.name);
        const MapTables scanned = level.tables.view();
        const MapIndex index(scanned);
        const MapTables map = indexed(scanned, index);
        std::uniform_real_distribution<float> across(-2.0f, level.extent + 2.0f), height(-1.0f, 4.0f),
            unit(-1.0f, 1.0f);
        const glm::vec3 axes[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {1, 0, 1}, {0.3f, -0.2f, 0.0f}};
        for (int n = 0; n < 600; ++n) {
            const glm::vec3 eye(n % 4 == 0 ? std::round(across(random)) : across(random), height(random),
                                across(random));
            const glm::vec3 direction =
                n % 7 == 0 ? axes[static_cast<std::size_t>(n / 7) % std::size(axes)]
                           : glm::vec3(unit(random), unit(random) * 0.5f, unit(random));
            const ViewPick want = pick_in_view(scanned, eye, direction);
            const ViewPick got = pick_in_view(map, eye, direction);
            SCOPED_TRACE(testing::Message() << "eye " << eye.x << ", " << eye.y << ", " << eye.z << " along "
                                            << direction.x << ", " << direction.y << ", " << direction.z);
            ASSERT_EQ(got.kind, want.kind);
            ASSERT_EQ(got.sector, want.sector);
            ASSERT_EQ(got.wall, want.wall);
            ASSERT_EQ(got.distance, want.distance);
            hits += want.kind != ViewPickKind::none;
        }
    }
    EXPECT_GT(hits, 1000u);  // the comparisons are of faces met, mostly
}

// Points on the lattice of corners and walls and anywhere, with reaches from none
// to a few rooms, pick the same start, corner, wall or sector through the index.
TEST(MapIndexTest, PickInPlanFindsTheScansPickThroughTheIndex)
{
    std::mt19937 random(62);
    std::size_t kinds[5] = {};
    for (ComparedLevel& level : compared_levels(random)) {
        SCOPED_TRACE(level.name);
        const MapTables scanned = level.tables.view();
        const MapIndex index(scanned);
        MapTables map = indexed(scanned, index);
        std::uniform_int_distribution<int> half(-4, static_cast<int>(level.extent) * 2 + 4);
        std::uniform_real_distribution<float> anywhere(-2.0f, level.extent + 2.0f);
        const float reaches[] = {0.0f, 0.1f, 0.3f, 1.0f, 6.0f};
        for (int n = 0; n < 600; ++n) {
            const glm::vec2 at = n % 2 == 0 ? glm::vec2(half(random) / 2.0f, half(random) / 2.0f)
                                            : glm::vec2(anywhere(random), anywhere(random));
            const float reach = reaches[static_cast<std::size_t>(n) % std::size(reaches)];
            MapTables scan = scanned;
            scan.start.point = map.start.point = glm::vec2(-50.0f);  // the start far off, but now and then
            if (n % 50 == 0)
                scan.start.point = map.start.point = at;
            const PlanPick want = pick_in_plan(scan, at, reach);
            const PlanPick got = pick_in_plan(map, at, reach);
            SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y << " within " << reach);
            ASSERT_EQ(got.kind, want.kind);
            ASSERT_EQ(got.corner, want.corner);
            ASSERT_EQ(got.wall, want.wall);
            ASSERT_EQ(got.sector, want.sector);
            ++kinds[static_cast<int>(want.kind)];
        }
    }
    for (const PlanPickKind kind :
         {PlanPickKind::none, PlanPickKind::start, PlanPickKind::corner, PlanPickKind::wall, PlanPickKind::sector})
        EXPECT_GT(kinds[static_cast<int>(kind)], 50u) << "picks of kind " << static_cast<int>(kind);
}

// The body walked through the index meets the walls the scan of every run meets:
// the same place after each frame's move, the same stops and the same messages,
// from standing points anywhere, along walls and in doorways.
TEST(MapIndexTest, TheBodyMovesAsByTheScanThroughTheIndex)
{
    std::mt19937 random(7);
    std::size_t stopped = 0, blocked = 0;
    for (const ComparedLevel& level : compared_levels(random)) {
        SCOPED_TRACE(level.name);
        const MapTables scanned = level.tables.view();
        const MapIndex index(scanned);
        const MapTables map = indexed(scanned, index);
        std::uniform_int_distribution<int> quarter(-4, static_cast<int>(level.extent) * 4 + 4);
        std::uniform_real_distribution<float> step(-0.6f, 0.6f), feet(0.0f, 2.0f);
        for (int n = 0; n < 300; ++n) {
            const glm::vec3 start(quarter(random) / 4.0f, 1.0f + feet(random), quarter(random) / 4.0f);
            const glm::vec2 delta(step(random), n % 5 == 0 ? 0.0f : step(random));
            camera = Camera(start, glm::vec3(0.0f, 1.0f, 0.0f), 0.0f, 0.0f);
            const BodyMove want = moveBody(scanned, delta);
            const glm::vec3 wantAt = camera.position;
            camera = Camera(start, glm::vec3(0.0f, 1.0f, 0.0f), 0.0f, 0.0f);
            const BodyMove got = moveBody(map, delta);
            SCOPED_TRACE(testing::Message() << "from " << start.x << ", " << start.y << ", " << start.z << " by "
                                            << delta.x << ", " << delta.y);
            ASSERT_EQ(camera.position, wantAt);
            ASSERT_EQ(got.stopped, want.stopped);
            ASSERT_EQ(got.blocked.size(), want.blocked.size());
            for (std::size_t b = 0; b < want.blocked.size(); ++b)
                ASSERT_EQ(got.blocked[b].message, want.blocked[b].message);
            stopped += want.stopped;
            blocked += !want.blocked.empty();
        }
    }
    EXPECT_GT(stopped, 500u);  // most moves meet a wall; many an opening that stops them
    EXPECT_GT(blocked, 100u);
}

// Reachability and check --player of generated levels through their index say what
// the scans of the same tables say: a level as make_level gives it carries one.
TEST(MapIndexTest, ALargeLevelCarriesItsIndexAndChecksThroughIt)
{
    const GridLevel grid = make_grid_level(400);
    const Level level = make_level(grid_level_text(grid), "grid.txt");
    ASSERT_TRUE(level.loaded());
    ASSERT_NE(level.index, nullptr);
    EXPECT_EQ(level.tables().index, level.index.get());
    EXPECT_EQ(make_level(grid_level_text(make_grid_level(31)), "small.txt").index, nullptr);

    MapTables scanned = level.tables();
    scanned.index = nullptr;
    EXPECT_EQ(reachable_sectors(level.tables()), reachable_sectors(scanned));
    std::vector<std::string> want, got;
    for (const MapDiagnostic& d : check_map(scanned, MAP_LOADED, level.lines))
        want.push_back(format_diagnostic("grid.txt", d));
    for (const MapDiagnostic& d : level.checks)
        got.push_back(format_diagnostic("grid.txt", d));
    EXPECT_EQ(got, want);
}

}  // namespace
