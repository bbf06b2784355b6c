// Tests of the map mesh builder: the exact vertices of wall quads and flats, which
// faces a portal gets from each side, and how many vertices a whole map gives.
#include "core/map_mesh.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/level.h"
#include "core/map.h"
#include "support/large_level.h"
#include "support/map_store.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Expected {
    glm::vec3 pos;
    glm::vec2 uv;
};

// Compare map_mesh from index first on with the listed vertices, exactly.
void expect_vertices(std::size_t first, const std::vector<Expected>& want)
{
    ASSERT_LE(first + want.size(), map_mesh.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("vertex " + std::to_string(first + k));
        const MapVertex& got = map_mesh[first + k];
        EXPECT_EQ(got.pos.x, want[k].pos.x);
        EXPECT_EQ(got.pos.y, want[k].pos.y);
        EXPECT_EQ(got.pos.z, want[k].pos.z);
        EXPECT_EQ(got.uv.x, want[k].uv.x);
        EXPECT_EQ(got.uv.y, want[k].uv.y);
    }
}

// The six vertices of the quad from a to b between bottom and top, with the wall
// length and quad height worked out by the caller.
std::vector<Expected> quad(glm::vec2 a, glm::vec2 b, float bottom, float top, float length,
                           float height)
{
    return {{{a.x, bottom, a.y}, {0, 0}},           {{b.x, bottom, b.y}, {length, 0}},
            {{b.x, top, b.y}, {length, height}},    {{a.x, bottom, a.y}, {0, 0}},
            {{b.x, top, b.y}, {length, height}},    {{a.x, top, a.y}, {0, height}}};
}

// A flat vertex: map point p at height y, textured by its map position.
Expected flat(glm::vec2 p, float y)
{
    return {{p.x, y, p.y}, {p.x, p.y}};
}

class MapMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = MapState{};
        map_mesh.clear();
    }
};

// From a given store, the mesh is that store's, whatever state holds (here the
// empty map, which gives no vertices): the two-room map's 72 vertices, and the
// room's floor fan from its own corners.
// A level past the designed store: the forty rooms (support/large_level.h) give,
// counted by hand, 72 vertices a room (an odd room: 5 solid pieces and the lower
// steps up to both even neighbours, 7 quads, and 5 fan triangles each way; an even
// room: 6 solid pieces, no step, 6 triangles each way), but 78 for room 40, whose
// east side is solid too: 39 x 72 + 78 = 2886, each room's range in slot order.
TEST_F(MapMeshTest, ALevelOfFortyRoomsGivesEveryRoomItsTriangles)
{
    const Level level = make_level(large_level_text(), "forty.txt");
    ASSERT_TRUE(level.loaded());
    MapMesh mesh;
    build_map_mesh(level.tables(), mesh);
    EXPECT_EQ(mesh.vertices.size(), 2886u);
    EXPECT_EQ(mesh.faces.size() * 3, mesh.vertices.size());
    ASSERT_EQ(mesh.sectors.size(), kLargeLevelSectors + 1);
    EXPECT_EQ(mesh.sectors[0].count, 0u);
    for (std::size_t i = 1; i < kLargeLevelSectors; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mesh.sectors[i].first, 72 * (i - 1));
        EXPECT_EQ(mesh.sectors[i].count, 72u);
    }
    EXPECT_EQ(mesh.sectors[40].first, 2808u);
    EXPECT_EQ(mesh.sectors[40].count, 78u);
    // The last triangle is room 40's last ceiling triangle.
    EXPECT_EQ(mesh.faces.back().kind, MapFaceKind::ceiling);
    EXPECT_EQ(mesh.faces.back().sector, 40u);
}

TEST_F(MapMeshTest, BuildsFromAGivenStoreAndNotFromState)
{
    set_two_room_map();
    const MapState twoRooms = state;
    state = MapState{};
    state.num_sectors = 1;
    MapMesh mesh;
    build_map_mesh(tables_of(twoRooms), mesh);
    ASSERT_EQ(mesh.vertices.size(), 72u);
    ASSERT_EQ(mesh.sectors.size(), 3u);
    EXPECT_EQ(mesh.sectors[1].count + mesh.sectors[2].count, 72u);
    EXPECT_EQ(mesh.faces.size(), 24u);
    EXPECT_TRUE(map_mesh.empty());

    map_mesh.clear();
    build_sector_flats(tables_of(twoRooms), twoRooms.sectors[1], map_mesh);
    ASSERT_EQ(map_mesh.size(), 12u);  // two triangles of floor, two of ceiling
    expect_vertices(0, {flat({0, 0}, 0.0f), flat({4, 0}, 0.0f), flat({4, 4}, 0.0f)});

    build_map_mesh();
    EXPECT_TRUE(map_mesh.empty());
}

// The same vertices whether the map is state or a store of its own while state
// holds the empty map: the store-taking form reads the neighbours' heights and
// the flats' corners from the store it is given.
TEST_F(MapMeshTest, TwoRoomMapGivesItsWallsStepsAndFlatsInOrder)
{
  for (const bool ownStore : {false, true}) {
    SCOPED_TRACE(ownStore ? "from a store of its own" : "from state");
    state = MapState{};
    set_two_room_map();
    if (ownStore) {
        const MapState twoRooms = state;
        state = MapState{};
        state.num_sectors = 1;
        MapMesh mesh;
        build_map_mesh(tables_of(twoRooms), mesh);
        map_mesh = mesh.vertices;
    } else {
        build_map_mesh();
    }
    ASSERT_EQ(map_mesh.size(), 72u);

    // Wall 0 of the room, floor to ceiling.
    expect_vertices(0, {{{0, 0, 0}, {0, 0}},
                        {{4, 0, 0}, {4, 0}},
                        {{4, 3, 0}, {4, 3}},
                        {{0, 0, 0}, {0, 0}},
                        {{4, 3, 0}, {4, 3}},
                        {{0, 3, 0}, {0, 3}}});
    // Portal wall 1: the step up to the alcove's floor, then the face above its ceiling.
    expect_vertices(6, {{{4, 0, 0}, {0, 0}},
                        {{4, 0, 4}, {4, 0}},
                        {{4, 0.5f, 4}, {4, 0.5f}},
                        {{4, 0, 0}, {0, 0}},
                        {{4, 0.5f, 4}, {4, 0.5f}},
                        {{4, 0.5f, 0}, {0, 0.5f}}});
    expect_vertices(12, quad({4, 0}, {4, 4}, 2.5f, 3, 4, 0.5f));
    expect_vertices(18, quad({4, 4}, {0, 4}, 0, 3, 4, 3));
    expect_vertices(24, quad({0, 4}, {0, 0}, 0, 3, 4, 3));

    const glm::vec2 room[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    expect_vertices(30, {flat(room[0], 0), flat(room[1], 0), flat(room[2], 0),
                         flat(room[0], 3), flat(room[2], 3), flat(room[1], 3),
                         flat(room[0], 0), flat(room[2], 0), flat(room[3], 0),
                         flat(room[0], 3), flat(room[3], 3), flat(room[2], 3)});

    // The alcove: walls 4 to 6, then straight to its flats; portal wall 7 sees a
    // lower floor and a higher ceiling beyond it and adds nothing.
    expect_vertices(42, quad({4, 0}, {6, 0}, 0.5f, 2.5f, 2, 2));
    expect_vertices(48, quad({6, 0}, {6, 4}, 0.5f, 2.5f, 4, 2));
    expect_vertices(54, quad({6, 4}, {4, 4}, 0.5f, 2.5f, 2, 2));
    const glm::vec2 alcove[4] = {{4, 0}, {6, 0}, {6, 4}, {4, 4}};
    expect_vertices(60, {flat(alcove[0], 0.5f), flat(alcove[1], 0.5f), flat(alcove[2], 0.5f),
                         flat(alcove[0], 2.5f), flat(alcove[2], 2.5f), flat(alcove[1], 2.5f),
                         flat(alcove[0], 0.5f), flat(alcove[2], 0.5f), flat(alcove[3], 0.5f),
                         flat(alcove[0], 2.5f), flat(alcove[3], 2.5f), flat(alcove[2], 2.5f)});
  }
}

// Whole maps, their vertex counts worked out by hand: six a solid wall, six a
// face that a portal's neighbour shows (a higher floor, a lower ceiling), and six
// a fan triangle pair (floor and ceiling) of a sector of three or more walls.
TEST_F(MapMeshTest, WholeMapsGiveTheirVertexCounts)
{
    struct Case {
        const char* name;
        std::vector<Sector> sectors;
        std::vector<Wall> walls;
        std::size_t expected;  // worked out by hand
    };
    const Case cases[] = {
        // The room: walls 0, 2, 3 solid (18), the opening faces the alcove's higher
        // floor and lower ceiling (12), flats of 4 walls (12): 42. The alcove: 3
        // solid walls (18), the opening nothing, flats (12): 30.
        {"two-room map", {}, {}, 72},
        {"runs out of file order, wall 7 in no run",
         {{1, 0, 2, 4, 3}, {2, 0, 2, 0, 4}},
         {{{0, 0}, {1, 0}, 0}, {{1, 0}, {1, 1}, 0}, {{1, 1}, {0, 1}, 0}, {{0, 1}, {0, 0}, 0},
          {{5, 0}, {6, 0}, 0}, {{6, 0}, {5, 1}, 0}, {{5, 1}, {5, 0}, 0}, {{9, 9}, {8, 8}, 0}},
         24 + 36},
        {"mixed: pentagon, two-wall sector, equal neighbour, no walls, one wall",
         {{1, 0, 4, 0, 5}, {2, 1, 3, 5, 2}, {3, 0, 4, 7, 3}, {4, 2, 2, 0, 0}, {5, 2, 2, 10, 1}},
         {{{0, 0}, {2, 0}, 0}, {{2, 0}, {3, 1}, 2}, {{3, 1}, {1, 2}, 3}, {{1, 2}, {-1, 1}, 0},
          {{-1, 1}, {0, 0}, 1},
          {{3, 1}, {2, 0}, 1}, {{2, 0}, {3, 1}, 0},
          {{1, 2}, {3, 1}, 1}, {{3, 1}, {2, 3}, 2}, {{2, 3}, {1, 2}, 0},
          {{7, 7}, {8, 7}, 0}},
         42 + 6 + 24 + 0 + 6},
        {"NaN heights on both sides of a portal",
         {{1, kNaN, 3, 0, 3}, {2, 1, kNaN, 3, 1}},
         {{{0, 0}, {1, 0}, 0}, {{1, 0}, {0, 1}, 0}, {{0, 1}, {0, 0}, 2}, {{0, 0}, {0, 1}, 1}},
         12 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sectors.empty())
            set_two_room_map();
        else
            set_map(c.sectors, c.walls);
        build_map_mesh();
        EXPECT_EQ(map_mesh.size(), c.expected);
    }
}

TEST_F(MapMeshTest, ShippedLevelGivesItsVertexCount)
{
    ASSERT_EQ(load_sectors(SECTORWALK_SOURCE_DIR "/map.txt"), 0);
    ASSERT_GE(state.num_sectors, 9u) << "the shipped level has at least 8 sectors";
    build_map_mesh();
    // Counted by hand from map.txt, by slot: solid walls, faces at openings, flats.
    //    1 hall      4 solid, 2 openings of 2 faces, 6 walls:  24 + 24 + 24 =  72
    //    2 step      2 solid, 1 face,  4 walls:                12 +  6 + 12 =  30
    //  3-5 steps     2 solid, 2 faces, 4 walls, each:          12 + 12 + 12 =  36
    //    6 landing   6 solid, 3 faces, 10 walls:               36 + 18 + 48 = 102
    //    7 passage   2 solid, none,    4 walls:                12 +  0 + 12 =  24
    //    8 chamber   6 solid, 5 faces, 9 walls:                36 + 30 + 42 = 108
    //    9 alcove    3 solid, none,    4 walls:                18 +  0 + 12 =  30
    //   10 court     3 solid, 2 faces, 4 walls:                18 + 12 + 12 =  42
    //   11 dais      3 solid, none,    4 walls:                18 +  0 + 12 =  30
    //   12 corridor  2 solid, 1 face,  4 walls:                12 +  6 + 12 =  30
    //   13 step      3 solid, 2 faces, 5 walls:                18 + 12 + 18 =  48
    //   14 step      2 solid, 2 faces, 4 walls:                12 + 12 + 12 =  36
    //   15 step      2 solid, 1 face,  4 walls:                12 +  6 + 12 =  30
    EXPECT_EQ(map_mesh.size(), 690u);
    // Every sector of the level is a closed outline with a floor and a ceiling.
    for (std::size_t i = 1; i < state.num_sectors; ++i)
        EXPECT_GE(state.sectors[i].wall_count, 3u) << "sector " << i;
}

TEST_F(MapMeshTest, MapWithoutSectorsGivesEmptyMesh)
{
    // Walls that no sector owns, and a mesh left over from an earlier build.
    set_map({}, {{{0, 0}, {4, 0}, 0}, {{4, 0}, {4, 4}, 0}, {{4, 4}, {0, 0}, 0}});
    map_mesh.resize(9);
    build_map_mesh();
    EXPECT_TRUE(map_mesh.empty());
}

TEST_F(MapMeshTest, SolidWallQuadHasWorldUnitTexture)
{
    struct Case {
        const char* name;
        Wall wall;
        float floor, ceil;
        float length, height;  // expected u at b and v at the top
    };
    const Case cases[] = {
        {"ordinary", {{0, 0}, {3, 4}, 0}, 1, 3, 5, 2},
        {"p2 before p1 in x", {{3, 4}, {0, 0}, 0}, -1, 0.5f, 5, 1.5f},
        {"zero length", {{2, 2}, {2, 2}, 0}, 0, 3, 0, 3},
        {"floor equals ceiling", {{0, 1}, {0, 5}, 0}, 1.5f, 1.5f, 4, 0},
        {"floor above ceiling", {{1, 0}, {5, 3}, 0}, 3, 1, 5, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_map({{1, c.floor, c.ceil, 0, 1}}, {c.wall});
        map_mesh.clear();
        build_map_mesh();
        ASSERT_EQ(map_mesh.size(), 6u);
        expect_vertices(0, quad(c.wall.p1, c.wall.p2, c.floor, c.ceil, c.length, c.height));
    }
}

TEST_F(MapMeshTest, SolidWallIsBuiltWhateverItsHeights)
{
    set_map({{1, kNaN, 2, 0, 1}}, {{{0, 0}, {1, 0}, 0}});
    build_map_mesh();
    ASSERT_EQ(map_mesh.size(), 6u);
    EXPECT_TRUE(std::isnan(map_mesh[0].pos.y));
    EXPECT_EQ(map_mesh[2].pos.y, 2.0f);
}

TEST_F(MapMeshTest, PortalBuildsOnlyTheFacesLookingIntoItsSector)
{
    // Sector 1 (S) and sector 2 (N) share one opening, listed once in each run.
    const glm::vec2 a{0, 0}, b{0, 4};
    struct Step {
        float bottom, top;
    };
    struct Case {
        const char* name;
        float s_floor, s_ceil, n_floor, n_ceil;
        std::vector<Step> s_side, n_side;  // quads built from each side, in order
    };
    const Case cases[] = {
        {"equal heights", 0, 3, 0, 3, {}, {}},
        {"neighbour higher floor and lower ceiling", 0, 3, 0.5f, 2.5f, {{0, 0.5f}, {2.5f, 3}}, {}},
        {"neighbour higher floor only", 0, 3, 1, 3, {{0, 1}}, {}},
        {"neighbour lower ceiling only", 0, 3, 0, 2, {{2, 3}}, {}},
        {"neighbour lower floor and higher ceiling", 0.5f, 2.5f, 0, 3, {}, {{0, 0.5f}, {2.5f, 3}}},
        {"step on one side, lintel on the other", 0, 2, 1, 3, {{0, 1}}, {{2, 3}}},
        {"NaN floor here", kNaN, 3, 1, 2, {{2, 3}}, {}},
        {"NaN ceiling there", 0, 3, 1, kNaN, {{0, 1}}, {}},
        {"all NaN", kNaN, kNaN, kNaN, kNaN, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_map({{1, c.s_floor, c.s_ceil, 0, 1}, {2, c.n_floor, c.n_ceil, 1, 1}},
                {{a, b, 2}, {b, a, 1}});
        build_map_mesh();
        ASSERT_EQ(map_mesh.size(), 6 * (c.s_side.size() + c.n_side.size()));
        std::size_t at = 0;
        for (const Step& q : c.s_side) {
            expect_vertices(at, quad(a, b, q.bottom, q.top, 4, q.top - q.bottom));
            at += 6;
        }
        for (const Step& q : c.n_side) {
            expect_vertices(at, quad(b, a, q.bottom, q.top, 4, q.top - q.bottom));
            at += 6;
        }
    }
}

TEST_F(MapMeshTest, PortalIntoItsOwnSectorGivesNothing)
{
    // A triangle whose third wall opens into itself: two solid quads, then the flats.
    const glm::vec2 p[3] = {{0, 0}, {3, 0}, {0, 3}};
    set_map({{1, 0, 3, 0, 3}}, {{p[0], p[1], 0}, {p[1], p[2], 0}, {p[2], p[0], 1}});
    build_map_mesh();
    ASSERT_EQ(map_mesh.size(), 18u);
    expect_vertices(12, {flat(p[0], 0), flat(p[1], 0), flat(p[2], 0),
                         flat(p[0], 3), flat(p[2], 3), flat(p[1], 3)});
}

TEST_F(MapMeshTest, FewerThanThreeWallsGiveQuadsButNoFlats)
{
    const std::vector<Wall> walls = {{{0, 0}, {2, 0}, 0}, {{2, 0}, {0, 0}, 0}};
    for (std::size_t count = 0; count <= 2; ++count) {
        SCOPED_TRACE("walls: " + std::to_string(count));
        set_map({{1, 0, 1, 0, count}}, walls);
        map_mesh.clear();
        build_sector_flats(&state.sectors[1]);
        EXPECT_TRUE(map_mesh.empty());
        build_map_mesh();
        EXPECT_EQ(map_mesh.size(), 6 * count);
    }
}

TEST_F(MapMeshTest, FlatsFanFromFirstCornerUsingOnlyP1)
{
    // The p2 points lead nowhere: the fan must be made of the p1 points alone.
    struct Case {
        const char* name;
        std::vector<glm::vec2> corners;
        // Corner indices of the expected fan, three a triangle, floor and ceiling alternating.
        std::vector<int> fan;
    };
    const Case cases[] = {
        {"triangle", {{1, 2}, {5, 2}, {3, 6}}, {0, 1, 2, 0, 2, 1}},
        {"pentagon, clockwise",
         {{0, 0}, {0, 4}, {3, 5}, {6, 4}, {6, 0}},
         {0, 1, 2, 0, 2, 1, 0, 2, 3, 0, 3, 2, 0, 3, 4, 0, 4, 3}},
    };
    const float floor_y = -0.5f, ceil_y = 2.25f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Wall> walls;
        for (const glm::vec2& p : c.corners)
            walls.push_back({p, {99, -99}, 0});
        set_map({{1, floor_y, ceil_y, 0, c.corners.size()}}, walls);
        map_mesh.clear();
        build_sector_flats(&state.sectors[1]);

        std::vector<Expected> want;
        for (std::size_t k = 0; k < c.fan.size(); ++k)
            want.push_back(flat(c.corners[c.fan[k]], (k / 3) % 2 == 0 ? floor_y : ceil_y));
        ASSERT_EQ(map_mesh.size(), want.size());
        expect_vertices(0, want);
    }
}

TEST_F(MapMeshTest, QuadAndFlatsAppendToTheMesh)
{
    set_two_room_map();
    const MapVertex kept{{7, 8, 9}, {1, 2}};
    map_mesh.assign(3, kept);
    push_wall_quad({0, 0}, {4, 0}, 0, 3);
    build_sector_flats(&state.sectors[1]);
    ASSERT_EQ(map_mesh.size(), 3u + 6 + 12);
    expect_vertices(0, {{kept.pos, kept.uv}, {kept.pos, kept.uv}, {kept.pos, kept.uv}});
    expect_vertices(3, quad({0, 0}, {4, 0}, 0, 3, 4, 3));
    expect_vertices(9, {flat({0, 0}, 0), flat({4, 0}, 0), flat({4, 4}, 0)});
}

TEST_F(MapMeshTest, SecondBuildStartsOverFromTheStoreAsItStands)
{
    set_two_room_map();
    build_map_mesh();
    ASSERT_EQ(map_mesh.size(), 72u);
    const std::vector<MapVertex> first = map_mesh;

    build_map_mesh();
    ASSERT_EQ(map_mesh.size(), 72u);
    for (std::size_t k = 0; k < first.size(); ++k) {
        SCOPED_TRACE("vertex " + std::to_string(k));
        EXPECT_EQ(map_mesh[k].pos, first[k].pos);
        EXPECT_EQ(map_mesh[k].uv, first[k].uv);
    }

    // Dropping the alcove leaves its slot stale; only the room is built.
    state.num_sectors = 2;
    build_map_mesh();
    ASSERT_EQ(map_mesh.size(), 42u);
    for (std::size_t k = 0; k < map_mesh.size(); ++k) {
        SCOPED_TRACE("vertex " + std::to_string(k));
        EXPECT_EQ(map_mesh[k].pos, first[k].pos);
        EXPECT_EQ(map_mesh[k].uv, first[k].uv);
    }
}

TEST_F(MapMeshTest, RecordsWhichVerticesEachSectorGave)
{
    // The room: wall 0, the step and the lintel of wall 1, walls 2 and 3 (5 quads),
    // then 2 floor and 2 ceiling triangles: 42 vertices. The alcove: walls 4 to 6
    // and 4 flat triangles: 30.
    set_two_room_map();
    build_map_mesh();
    EXPECT_EQ(map_mesh_sectors[0].count, 0u);
    EXPECT_EQ(map_mesh_sectors[1].first, 0u);
    EXPECT_EQ(map_mesh_sectors[1].count, 42u);
    EXPECT_EQ(map_mesh_sectors[2].first, 42u);
    EXPECT_EQ(map_mesh_sectors[2].count, 30u);
    for (std::size_t i = 3; i < MAX_SECTORS; ++i)
        EXPECT_EQ(map_mesh_sectors[i].count, 0u) << "slot " << i;
    // The alcove's range begins with its wall 4, from (4, 0) to (6, 0).
    expect_vertices(42, quad({4, 0}, {6, 0}, 0.5f, 2.5f, 2, 2));

    // A sector that gives nothing has an empty range where it stands; a rebuild of
    // fewer sectors forgets the ranges of the rest.
    state.sectors[1].wall_count = 0;
    build_map_mesh();
    EXPECT_EQ(map_mesh_sectors[1].count, 0u);
    EXPECT_EQ(map_mesh_sectors[2].first, 0u);
    EXPECT_EQ(map_mesh_sectors[2].count, 30u);
    state.num_sectors = 2;
    build_map_mesh();
    EXPECT_EQ(map_mesh.size(), 0u);
    EXPECT_EQ(map_mesh_sectors[2].count, 0u);
}

}  // namespace
