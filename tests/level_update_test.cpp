// An edit brought into a level in place, and into its mesh, against the level and
// the mesh made again whole from the edited text.
#include "core/level.h"
#include "core/map_document.h"
#include "core/map_mesh.h"
#include "core/surface_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/large_level.h"

namespace {

// text with line number line (from 1) replaced by to (its line feed kept).
std::string with_line(std::string text, std::size_t line, const std::string& to)
{
    std::size_t at = 0;
    for (std::size_t n = 1; n < line; ++n)
        at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, to);
    return text;
}

// The line of sector slot in text, and its numbers.
std::size_t sector_line(const std::string& text, std::size_t slot)
{
    return make_level(text, "rooms.txt").lines.sector_line[slot];
}

// The forty rooms, with fields on some lines and two warnings of heights: room 3's
// floor is above its ceiling and room 9's floor lies far out.
std::string fixture_text()
{
    std::string text = large_level_text();
    const Level rooms = make_level(text, "rooms.txt");
    const auto numbers = [&](std::size_t slot, const std::string& heights) {
        const Sector& s = rooms.sectors[slot];
        return std::to_string(s.id) + " " + std::to_string(s.wall_start) + " " + std::to_string(s.wall_count) + " " +
               heights;
    };
    text = with_line(text, sector_line(text, 3), numbers(3, "3.5 3 light=0.5"));
    text = with_line(text, sector_line(text, 9), numbers(9, "2000000 3000000  floor=stone # far out"));
    return text;
}

bool same_bits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

void expect_same_diagnostics(const std::vector<MapDiagnostic>& got, const std::vector<MapDiagnostic>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].line, want[i].line) << i;
        EXPECT_EQ(got[i].severity, want[i].severity) << i;
        EXPECT_EQ(got[i].text, want[i].text) << i;
        EXPECT_EQ(got[i].more, want[i].more) << i;
    }
}

// Every table, line and diagnostic of got as want has them.
void expect_same_level(const Level& got, const Level& want)
{
    EXPECT_EQ(got.result, want.result);
    ASSERT_EQ(got.num_sectors(), want.num_sectors());
    ASSERT_EQ(got.num_walls(), want.num_walls());
    for (std::size_t i = 0; i < got.num_sectors(); ++i) {
        const Sector& a = got.sectors[i];
        const Sector& b = want.sectors[i];
        EXPECT_TRUE(a.id == b.id && a.wall_start == b.wall_start && a.wall_count == b.wall_count &&
                    same_bits(&a.floor_height, &b.floor_height, sizeof(float)) &&
                    same_bits(&a.ceil_height, &b.ceil_height, sizeof(float)))
            << "sector " << i;
    }
    for (std::size_t k = 0; k < got.num_walls(); ++k) {
        const Wall& a = got.walls[k];
        const Wall& b = want.walls[k];
        EXPECT_TRUE(same_bits(&a.p1, &b.p1, sizeof a.p1) && same_bits(&a.p2, &b.p2, sizeof a.p2) &&
                    a.portal == b.portal)
            << "wall " << k;
    }
    EXPECT_TRUE(same_bits(&got.start, &want.start, sizeof got.start));
    EXPECT_EQ(got.lines.sector_line, want.lines.sector_line);
    EXPECT_EQ(got.lines.wall_line, want.lines.wall_line);
    EXPECT_EQ(got.lines.start_line, want.lines.start_line);
    expect_same_diagnostics(got.checks, want.checks);
    expect_same_diagnostics(got.diagnostics, want.diagnostics);
    ASSERT_EQ(got.surfaces.sectors.size(), want.surfaces.sectors.size());
    for (std::size_t i = 0; i < got.surfaces.sectors.size(); ++i) {
        const SectorSurfaces& a = got.surfaces.sectors[i];
        const SectorSurfaces& b = want.surfaces.sectors[i];
        EXPECT_TRUE(a.floor == b.floor && a.ceiling == b.ceiling && a.sky == b.sky &&
                    same_bits(&a.light, &b.light, sizeof(float)) && a.group == b.group)
            << "surfaces of sector " << i;
    }
    ASSERT_EQ(got.surfaces.walls.size(), want.surfaces.walls.size());
    for (std::size_t k = 0; k < got.surfaces.walls.size(); ++k)
        EXPECT_TRUE(got.surfaces.walls[k].texture == want.surfaces.walls[k].texture &&
                    got.surfaces.walls[k].lower == want.surfaces.walls[k].lower &&
                    got.surfaces.walls[k].upper == want.surfaces.walls[k].upper)
            << "surfaces of wall " << k;
    expect_same_diagnostics(got.surfaces.diagnostics, want.surfaces.diagnostics);
    EXPECT_EQ(got.surfaces.any_field, want.surfaces.any_field);
    EXPECT_EQ(got.index != nullptr, want.index != nullptr);
}

void expect_same_mesh(const MapMesh& got, const MapMesh& want)
{
    ASSERT_EQ(got.vertices.size(), want.vertices.size());
    EXPECT_TRUE(same_bits(got.vertices.data(), want.vertices.data(), got.vertices.size() * sizeof(MapVertex)));
    ASSERT_EQ(got.sectors.size(), want.sectors.size());
    for (std::size_t i = 0; i < got.sectors.size(); ++i)
        EXPECT_TRUE(got.sectors[i].first == want.sectors[i].first && got.sectors[i].count == want.sectors[i].count)
            << i;
    ASSERT_EQ(got.faces.size(), want.faces.size());
    for (std::size_t t = 0; t < got.faces.size(); ++t)
        EXPECT_TRUE(got.faces[t].kind == want.faces[t].kind && got.faces[t].sector == want.faces[t].sector &&
                    got.faces[t].wall == want.faces[t].wall)
            << t;
}

// One after the other on one document, each against the level and mesh of its
// text made whole. in_place: the level is to be brought up to date in place (the
// heights or fields of some sectors and nothing else changed); mesh_in_place: its
// mesh too (no step comes or goes).
struct Case {
    const char* what;
    std::function<EditResult(MapDocument&)> edit;
    bool in_place;
    bool mesh_in_place;
};

TEST(LevelUpdate, AnEditInPlaceGivesTheLevelAndMeshOfTheTextMadeWhole)
{
    const glm::vec2 corner(6, 2);  // rooms 3 and 4 meet there
    const Case cases[] = {
        {"a floor raised between two steps", [](MapDocument& d) { return d.change_height(5, Flat::floor, 0.125f); },
         true, true},
        // Steps above the openings come (a ceiling lower than its neighbours') and go.
        {"a ceiling lowered under the floor", [](MapDocument& d) { return d.change_height(6, Flat::ceiling, -3.0f); },
         true, false},
        {"that ceiling raised above it again",
         [](MapDocument& d) { return d.change_height(6, Flat::ceiling, 3.0f); }, true, false},
        {"the floor above the ceiling lowered under it",
         [](MapDocument& d) { return d.change_height(3, Flat::floor, -3.5f); }, true, false},
        {"a floor raised far out", [](MapDocument& d) { return d.change_height(12, Flat::floor, 3e6f); }, true,
         true},
        {"the far floor brought back", [](MapDocument& d) { return d.change_height(9, Flat::floor, -2e6f); }, true,
         false},
        {"a step made level with both neighbours",
         [](MapDocument& d) { return d.change_height(20, Flat::floor, -0.25f); }, true, false},
        {"a field", [](MapDocument& d) { return d.set_field(FieldLine::sector, 7, "light", "0.25"); }, true, true},
        {"a corner moved", [&](MapDocument& d) { return d.move_corner(corner, corner + glm::vec2(0, 0.5f), 0.5f); },
         false, false},
        {"a wall split", [](MapDocument& d) { return d.split_wall(0, glm::vec2(0.5f, 0)); }, false, false},
        {"a sector added",
         [](MapDocument& d) {
             return d.add_sector({{0, 2}, {2, 2}, {2, 4}, {0, 4}}, 0.0f, 3.0f);
         },
         false, false},
        {"a sector deleted", [](MapDocument& d) { return d.delete_sector(30); }, false, false},
        {"a floor raised after them all", [](MapDocument& d) { return d.change_height(31, Flat::floor, 0.125f); },
         true, true},
    };
    MapDocument doc;
    ASSERT_EQ(doc.open_text(fixture_text()), MAP_LOADED);
    // The fixture's two warnings of heights are there to be kept, dropped and made.
    ASSERT_GE(doc.diagnostics().size(), 4u);
    MapMesh kept;
    build_map_mesh(doc.map(), kept);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditResult result = c.edit(doc);
        ASSERT_TRUE(result.made) << result.reason;
        EXPECT_EQ(!doc.last_change().whole, c.in_place);
        const Level whole = make_level(doc.text(), doc.level().name);
        expect_same_level(doc.level(), whole);
        std::vector<MapMeshRange> changed;
        const bool mesh_in_place =
            !doc.last_change().whole && update_map_mesh(doc.map(), doc.last_change().sectors, kept, changed);
        EXPECT_EQ(mesh_in_place, c.mesh_in_place);
        if (!mesh_in_place)
            build_map_mesh(doc.map(), kept);
        else
            EXPECT_EQ(changed.empty(), doc.last_change().sectors.empty());
        MapMesh want;
        build_map_mesh(whole.tables(), want);
        expect_same_mesh(kept, want);
    }
}

// Texts that differ otherwise than in the heights and fields of sector lines are not brought
// in place, and leave the level as it was; those that do give the level made whole.
TEST(LevelUpdate, OnlyHeightsAndFieldsOfSectorLinesAreBroughtInPlace)
{
    const std::string text = fixture_text();
    const std::size_t five = sector_line(text, 5);
    const Level five_read = make_level(text, "rooms.txt");
    const Sector& s = five_read.sectors[5];
    const std::string head = std::to_string(s.id) + " " + std::to_string(s.wall_start) + " ";
    const std::size_t wall = five_read.lines.wall_line[7];
    struct Edit {
        const char* what;
        std::string after;
        bool in_place;
    } edits[] = {
        {"a floor", with_line(text, five, head + std::to_string(s.wall_count) + " 0.5 3"), true},
        {"the same numbers written otherwise", with_line(text, five, head + std::to_string(s.wall_count) + " 0 3.0"),
         true},
        {"a field after the numbers", with_line(text, five, head + std::to_string(s.wall_count) + " 0 3 light=1"),
         true},
        // Whether another line still names a field is not known from the line.
        {"the only field of a line taken off", with_line(text, sector_line(text, 3), "3 " +
                                                             std::to_string(five_read.sectors[3].wall_start) + " " +
                                                             std::to_string(five_read.sectors[3].wall_count) + " 3.5 3"),
         false},
        {"a wall count", with_line(text, five, head + std::to_string(s.wall_count - 1) + " 0 3"), false},
        {"a sector line made a comment", with_line(text, five, "# " + head), false},
        {"a sector line the loader refuses", with_line(text, five, head + std::to_string(s.wall_count) + " 0 nan"),
         false},
        {"a wall line", with_line(text, wall, "9 9 9 9 0"), false},
        {"a line added", text + "# more\n", false},
        {"a line taken away", with_line(text, 1, "") .erase(0, 1), false},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        Level level = make_level(text, "rooms.txt");
        LevelChange change;
        ASSERT_EQ(update_level(level, text, e.after, change), e.in_place);
        EXPECT_EQ(!change.whole, e.in_place);
        expect_same_level(level, e.in_place ? make_level(e.after, "rooms.txt") : five_read);
    }
}

// text with sector slot's line made again: its numbers, with heights (the floor
// and ceiling words) in place of its own unless empty, then rest.
std::string with_sector(const std::string& text, std::size_t slot, const std::string& heights, const std::string& rest)
{
    const std::size_t line = sector_line(text, slot);
    std::size_t at = 0;
    for (std::size_t n = 1; n < line; ++n)
        at = text.find('\n', at) + 1;
    std::istringstream words(text.substr(at, text.find('\n', at) - at));
    std::string id, start, count, floor, ceiling;
    words >> id >> start >> count >> floor >> ceiling;
    return with_line(text, line, id + " " + start + " " + count + " " + (heights.empty() ? floor + " " + ceiling : heights) +
                                     rest);
}

// What the viewer draws of a level with surfaces: its mesh, the layers' names,
// the surface vertices and their order by layer.
struct Drawn {
    MapMesh mesh;
    std::vector<std::string> names;
    std::vector<SurfaceVertex> surfaces;
    std::vector<std::uint32_t> order;
    std::vector<MapMeshRange> runs;
    SurfaceSectorPieces pieces;
};

Drawn drawn_whole(const Level& level)
{
    Drawn d;
    build_map_mesh(level.tables(), d.mesh);
    d.names = surface_layer_names(d.mesh.faces, level.surfaces);
    d.surfaces = build_surface_vertices(level.tables(), d.mesh.faces, level.surfaces, d.names);
    d.order = surface_draw_order(d.surfaces, d.names.size() + 1, d.runs);
    d.pieces = surface_sector_pieces(d.order, d.runs, d.mesh.sectors);
    return d;
}

// d, drawn of the level before change, brought to level in place as the viewer
// brings it: false when the layers would not keep their order or a step comes or
// goes (d is then to be drawn whole).
bool draw_in_place(const Level& level, const LevelChange& change, Drawn& d)
{
    std::vector<std::string> names = surface_layer_names(d.mesh.faces, level.surfaces);
    if (names.size() < d.names.size() || !std::equal(d.names.begin(), d.names.end(), names.begin()))
        return false;
    std::vector<MapMeshRange> written;
    if (!update_map_mesh(level.tables(), change.sectors, d.mesh, written))
        return false;
    const bool added = names.size() != d.names.size();
    d.names = std::move(names);
    if (update_surface_vertices(level.tables(), d.mesh, level.surfaces, d.names, change.fields, d.surfaces, written) ||
        added) {
        MapMeshRange changed;
        EXPECT_TRUE(update_surface_draw_order(d.surfaces, d.names.size() + 1, d.mesh.sectors, change.fields, d.order,
                                              d.runs, d.pieces, changed));
    }
    return true;
}

void expect_same_drawn(const Drawn& got, const Drawn& want)
{
    expect_same_mesh(got.mesh, want.mesh);
    EXPECT_EQ(got.names, want.names);
    ASSERT_EQ(got.surfaces.size(), want.surfaces.size());
    for (std::size_t v = 0; v < got.surfaces.size(); ++v)
        EXPECT_TRUE(same_bits(&got.surfaces[v], &want.surfaces[v], sizeof(SurfaceVertex))) << "surface vertex " << v;
    EXPECT_EQ(got.order, want.order);
    ASSERT_EQ(got.runs.size(), want.runs.size());
    for (std::size_t l = 0; l < got.runs.size(); ++l)
        EXPECT_TRUE(got.runs[l].first == want.runs[l].first && got.runs[l].count == want.runs[l].count) << l;
    EXPECT_EQ(got.pieces.first, want.pieces.first);
    ASSERT_EQ(got.pieces.pieces.size(), want.pieces.pieces.size());
    for (std::size_t p = 0; p < got.pieces.pieces.size(); ++p) {
        const SurfacePiece& a = got.pieces.pieces[p];
        const SurfacePiece& b = want.pieces.pieces[p];
        EXPECT_TRUE(a.layer == b.layer && a.indices.first == b.indices.first && a.indices.count == b.indices.count)
            << "piece " << p;
    }
}

// One edit after the other of the fields of sector lines (with heights), each
// brought in place into the level and what the viewer draws of it, against the
// level and drawing of the edited text made whole. in_place: the level is brought
// in place; drawn_in_place: the drawing too (its layers keep their order).
TEST(LevelUpdate, AFieldEditInPlaceGivesTheLevelSurfacesAndDrawingOfTheTextMadeWhole)
{
    using Text = const std::string&;
    struct Case {
        const char* what;
        std::function<std::string(Text)> edit;
        bool in_place;
        bool drawn_in_place;
    } cases[] = {
        {"a field added to a plain line", [](Text t) { return with_sector(t, 5, "", " floor=stone"); }, true, true},
        // Sector 5 names stone before 9 now: wood comes as a layer after the others.
        {"a texture renamed", [](Text t) { return with_sector(t, 9, "", " floor=wood # far out"); }, true, true},
        {"a texture no folder holds", [](Text t) { return with_sector(t, 12, "", " floor=no_such_stone"); }, true,
         true},
        {"a light changed", [](Text t) { return with_sector(t, 3, "", " light=0.75"); }, true, true},
        {"a light past 1", [](Text t) { return with_sector(t, 5, "", " floor=stone light=2"); }, true, true},
        {"a bad light value", [](Text t) { return with_sector(t, 5, "", " floor=stone light=bright"); }, true, true},
        {"an offset, which a sector line does not take",
         [](Text t) { return with_sector(t, 7, "", " offset=0.5,0 ceiling=wood"); }, true, true},
        {"a field removed", [](Text t) { return with_sector(t, 5, "", " floor=stone"); }, true, true},
        {"a height and a field together",
         [](Text t) { return with_sector(t, 12, "0.5 3", " floor=no_such_stone light=0.25"); }, true, true},
        // No face shows it any more: the layers after it move.
        {"the only floor of a texture renamed", [](Text t) { return with_sector(t, 12, "", " floor=wood"); }, true,
         false},
        {"two sectors at once",
         [](Text t) { return with_sector(with_sector(t, 20, "", " floor=wood"), 21, "", " light=0.5 group=4"); }, true,
         true},
        {"a light with a decimal comma", [](Text t) { return with_sector(t, 7, "", " ceiling=wood light=0,5"); }, true,
         true},
        {"a word that is no field, and a key twice",
         [](Text t) { return with_sector(t, 22, "", " stone light=1 light=0.5"); }, true, true},
        {"a ceiling open to the sky with no sky line", [](Text t) { return with_sector(t, 23, "", " ceiling=sky"); },
         true, true},
        {"only a comment after the fields changed",
         [](Text t) { return with_sector(t, 9, "", " floor=wood # farther out"); }, true, true},
        // The first sector's ceiling is met before every other name: the layers move.
        {"a texture named before all others", [](Text t) { return with_sector(t, 1, "", " ceiling=tiles"); }, true,
         false},
        {"the only field of a line taken off", [](Text t) { return with_sector(t, 23, "", ""); }, false, false},
        {"a wall's field", [](Text t) { return with_line(t, make_level(t, "rooms.txt").lines.wall_line[4], "4 0 4 2 0 texture=trim"); },
         false, false},
        {"a floor named again after them", [](Text t) { return with_sector(t, 30, "", " floor=stone light=0.9"); },
         true, true},
    };
    std::string text = fixture_text();
    Level level = make_level(text, "rooms.txt");
    Drawn drawn = drawn_whole(level);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string after = c.edit(text);
        ASSERT_NE(after, text);
        const Level whole = make_level(after, "rooms.txt");
        ASSERT_TRUE(whole.loaded());
        LevelChange change;
        ASSERT_EQ(update_level(level, text, after, change), c.in_place);
        text = after;
        if (!c.in_place) {
            level = make_level(text, "rooms.txt");
            drawn = drawn_whole(level);
            continue;
        }
        expect_same_level(level, whole);
        ASSERT_EQ(draw_in_place(level, change, drawn), c.drawn_in_place);
        if (!c.drawn_in_place)
            drawn = drawn_whole(level);
        expect_same_drawn(drawn, drawn_whole(whole));
    }
}

}  // namespace
