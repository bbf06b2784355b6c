// Edits of many sectors at once: a set moved, deleted, copied and pasted, its
// openings to each other kept, those to the rest closed, what it meets opened; each
// one step of undo. Against walls worked out by hand on a row of three rooms.
#include "core/selection_edits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/edit_command.h"

namespace {

// Three 2 x 2 rooms in a row along x: 1 (light and group), 2 (a textured south
// wall), 3 with the start. Room 1 opens onto 2 through x = 2, room 2 onto 3
// through x = 4.
const std::string kRow =
    "start 5 1 0\n"
    "[SECTOR]\n"
    "1 0 4 0 3 light=0.5 group=7\n"
    "2 4 4 0 2.5\n"
    "3 8 4 0 3\n"
    "[WALL]\n"
    "0 0 2 0 0\n"
    "2 0 2 2 2\n"
    "2 2 0 2 0\n"
    "0 2 0 0 0\n"
    "2 0 4 0 0 texture=tiles\n"
    "4 0 4 2 3\n"
    "4 2 2 2 0\n"
    "2 2 2 0 1\n"
    "4 0 6 0 0\n"
    "6 0 6 2 0\n"
    "6 2 4 2 0\n"
    "4 2 4 0 2\n";

// The same row with a solid wall, both sides, between rooms 1 and 2.
std::string solid_pair()
{
    std::string text = kRow;
    text.replace(text.find("2 0 2 2 2\n"), 10, "2 0 2 2 0\n");
    text.replace(text.find("2 2 2 0 1\n"), 10, "2 2 2 0 0\n");
    return text;
}

MapDocument open(const std::string& text)
{
    MapDocument doc;
    EXPECT_EQ(doc.open_text(text), MAP_LOADED);
    return doc;
}

// The portal of the wall of sector slot that runs from a to b; -1 when it has none.
int portal_of(const MapDocument& doc, std::size_t slot, glm::vec2 a, glm::vec2 b)
{
    const MapTables map = doc.map();
    const Sector& s = map.sectors[slot];
    for (std::size_t k = s.wall_start; k < s.wall_start + s.wall_count; ++k)
        if (map.walls[k].p1 == a && map.walls[k].p2 == b)
            return map.walls[k].portal;
    return -1;
}

// The text undo goes back to is the text before, and redo gives the edit's again.
void expect_one_step(MapDocument& doc, const std::string& before)
{
    const std::string after = doc.text();
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.text(), before);
    EXPECT_FALSE(doc.can_undo());
    ASSERT_TRUE(doc.redo().made);
    EXPECT_EQ(doc.text(), after);
}

TEST(SelectionEdits, MovedPairKeepsItsOpeningClosesTheOneLeftBehind)
{
    MapDocument doc = open(kRow);
    const CommandResult r = run_command(doc, EditCommand::move_set({1, 2}, {0.3f, 10.2f}), EditTool{1.0f});
    ASSERT_TRUE(r.made) << r.status;
    EXPECT_EQ(r.status, "moved sectors 1, 2 by 0, 10");
    EXPECT_EQ(r.sectors, (std::vector<std::size_t>{2, 3}));
    EXPECT_TRUE(doc.diagnostics().empty()) << doc.diagnostics().front().text;
    ASSERT_EQ(doc.map().num_sectors, 4u);

    // Room 3, left behind, is slot 1 now and closed where room 2 was.
    EXPECT_EQ(portal_of(doc, 1, {4, 2}, {4, 0}), 0);
    // Rooms 1 and 2 are slots 2 and 3, ten up, open onto each other, closed east.
    EXPECT_EQ(portal_of(doc, 2, {2, 10}, {2, 12}), 3);
    EXPECT_EQ(portal_of(doc, 3, {2, 12}, {2, 10}), 2);
    EXPECT_EQ(portal_of(doc, 3, {4, 10}, {4, 12}), 0);
    EXPECT_EQ(doc.map().sectors[3].ceil_height, 2.5f);
    EXPECT_EQ(doc.surfaces().sectors[2].light, 0.5f);
    EXPECT_EQ(doc.surfaces().sectors[2].group, 7);  // a moved room stays the room it was
    const Sector& moved2 = doc.map().sectors[3];
    bool textured = false;
    for (std::size_t k = moved2.wall_start; k < moved2.wall_start + moved2.wall_count; ++k)
        if (doc.map().walls[k].p1 == glm::vec2(2, 10) && doc.map().walls[k].p2 == glm::vec2(4, 10))
            textured = doc.surfaces().walls[k].texture == "tiles";
    EXPECT_TRUE(textured);
    expect_one_step(doc, kRow);
}

TEST(SelectionEdits, MovedBackItOpensOntoWhatItMeets)
{
    MapDocument doc = open(kRow);
    ASSERT_TRUE(move_sectors(doc, {1, 2}, {0, 10}, 1.0f).made);
    const std::string away = doc.text();
    ASSERT_TRUE(move_sectors(doc, {2, 3}, {0, -10}, 1.0f).made);
    EXPECT_EQ(portal_of(doc, 1, {4, 2}, {4, 0}), 3);
    EXPECT_EQ(portal_of(doc, 3, {4, 0}, {4, 2}), 1);
    EXPECT_EQ(portal_of(doc, 2, {2, 0}, {2, 2}), 3);
    EXPECT_TRUE(doc.diagnostics().empty()) << doc.diagnostics().front().text;
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.text(), away);
}

TEST(SelectionEdits, SolidWallInsideTheSetStaysSolid)
{
    const std::string text = solid_pair();
    MapDocument doc = open(text);
    ASSERT_TRUE(move_sectors(doc, {1, 2}, {0, 10}, 1.0f).made);
    EXPECT_EQ(portal_of(doc, 2, {2, 10}, {2, 12}), 0);
    EXPECT_EQ(portal_of(doc, 3, {2, 12}, {2, 10}), 0);
    EXPECT_TRUE(doc.diagnostics().empty()) << doc.diagnostics().front().text;

    const SectorCopy copy = copy_sectors(doc, {2, 3}, 1.0f);
    ASSERT_TRUE(paste_sectors(doc, copy, {20, 1}, 1.0f).made);
    EXPECT_EQ(portal_of(doc, 4, {20, 0}, {20, 2}), 0);
    EXPECT_EQ(portal_of(doc, 5, {20, 2}, {20, 0}), 0);
}

TEST(SelectionEdits, CopyPastedKeepsItsOpeningAndOpensOntoWhatItMeets)
{
    MapDocument doc = open(kRow);
    const SectorCopy copy = copy_sectors(doc, {1, 2}, 1.0f);
    EXPECT_EQ(copy.anchor, glm::vec2(2, 1));

    // Apart from the row: the pair on its own, opening onto each other only.
    EditTool tool{1.0f};
    CommandResult r = run_command(doc, EditCommand::paste_at(copy, {12.2f, 0.9f}), tool);
    ASSERT_TRUE(r.made) << r.status;
    EXPECT_EQ(r.status, "pasted sectors 4, 5 at 12, 1");
    EXPECT_EQ(r.sectors, (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(portal_of(doc, 4, {12, 0}, {12, 2}), 5);
    EXPECT_EQ(portal_of(doc, 5, {12, 2}, {12, 0}), 4);
    EXPECT_EQ(portal_of(doc, 5, {14, 0}, {14, 2}), 0);  // its opening to room 3 was not copied
    EXPECT_EQ(portal_of(doc, 1, {2, 0}, {2, 2}), 2);    // the original as it was
    EXPECT_EQ(doc.surfaces().sectors[4].light, 0.5f);
    EXPECT_EQ(doc.surfaces().sectors[4].group, 8);  // a room of its own
    EXPECT_TRUE(doc.diagnostics().empty()) << doc.diagnostics().front().text;
    expect_one_step(doc, kRow);

    // Against room 3's east wall: the pasted room opens onto it, as drawing does.
    const std::string before = doc.text();
    r = run_command(doc, EditCommand::paste_at(copy, {8, 1}), tool);
    ASSERT_TRUE(r.made) << r.status;
    EXPECT_EQ(portal_of(doc, 3, {6, 0}, {6, 2}), 6);
    EXPECT_EQ(portal_of(doc, 6, {6, 2}, {6, 0}), 3);
    EXPECT_EQ(portal_of(doc, 6, {8, 0}, {8, 2}), 7);
    EXPECT_EQ(doc.surfaces().sectors[6].group, 9);
    EXPECT_TRUE(doc.diagnostics().empty()) << doc.diagnostics().front().text;
    ASSERT_TRUE(doc.undo().made);
    EXPECT_EQ(doc.text(), before);
}

TEST(SelectionEdits, DeletedSetClosesWhatIsLeft)
{
    MapDocument doc = open(kRow);
    const CommandResult r = run_command(doc, EditCommand::delete_set({2, 1}), EditTool{1.0f});
    ASSERT_TRUE(r.made) << r.status;
    EXPECT_EQ(r.status, "deleted sectors 2, 1");
    ASSERT_EQ(doc.map().num_sectors, 2u);
    EXPECT_EQ(doc.map().num_walls, 4u);
    EXPECT_EQ(portal_of(doc, 1, {4, 2}, {4, 0}), 0);
    EXPECT_TRUE(doc.diagnostics().empty()) << doc.diagnostics().front().text;
    expect_one_step(doc, kRow);
}

TEST(SelectionEdits, Refusals)
{
    struct Case {
        EditCommand command;
        std::string status;
    };
    const std::vector<Case> cases = {
        {EditCommand::move_set({1}, {0.4f, -0.2f}), "a move of less than half a grid step moves nothing"},
        {EditCommand::move_set({}, {1, 0}), "no sector selected to move"},
        {EditCommand::delete_set({2, 9}), "sector 9 does not exist (the map has sectors 1 to 3)"},
        {EditCommand::paste_at(SectorCopy{}, {1, 1}), "nothing copied to paste"},
    };
    for (const Case& c : cases) {
        MapDocument doc = open(kRow);
        const CommandResult r = run_command(doc, c.command, EditTool{1.0f});
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(doc.text(), kRow);
        EXPECT_FALSE(doc.can_undo());
    }
}

}  // namespace
