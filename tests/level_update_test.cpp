// An edit brought into a level in place, and into its mesh, against the level and
// the mesh made again whole from the edited text.
#include "core/level.h"
#include "core/map_document.h"
#include "core/map_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
        EXPECT_EQ(got.surfaces.sectors[i].floor, want.surfaces.sectors[i].floor) << i;
        EXPECT_EQ(got.surfaces.sectors[i].light, want.surfaces.sectors[i].light) << i;
    }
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
// heights of some sectors and nothing else changed); mesh_in_place: its mesh too
// (no step comes or goes).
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
        {"a field", [](MapDocument& d) { return d.set_field(FieldLine::sector, 7, "light", "0.25"); }, false, false},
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
            EXPECT_FALSE(changed.empty());
        MapMesh want;
        build_map_mesh(whole.tables(), want);
        expect_same_mesh(kept, want);
    }
}

// Texts that differ otherwise than in the heights of sector lines are not brought
// in place, and leave the level as it was; those that do give the level made whole.
TEST(LevelUpdate, OnlyHeightsOfSectorLinesAreBroughtInPlace)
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

}  // namespace
