// The editor's commands on the two rooms of fixtures/edit/rooms.txt: a 4 x 4 west
// room (slot 1, floor 0.0, ceiling 3.0, a comment) opening east at x = 4 into a
// 4 x 4 east room (slot 2, floor 0.5, ceiling 2.5, floor=tiles); walls 0-3 the west
// room's, 4-7 the east room's, 1 and 7 the opening. Each command's status words,
// the line it rewrites, undo and redo with their labels, and what is selected after.
#include "core/edit_command.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// Reads the fixture whole, to be opened and to be compared with a document's text afterwards. A
// file that cannot be opened gives an empty string, not an error here.
std::string fixture()
{
    // Binary mode keeps the line ends as they are on disk, so comparisons with doc.text() are byte
    // for byte.
    std::ifstream in(std::string(SECTORWALK_FIXTURES) + "/edit/rooms.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Line n of text (counted from 1), without its line end.
std::string line_of(const std::string& text, int n)
{
    std::size_t at = 0;
    for (int i = 1; i < n; ++i)
        at = text.find('\n', at) + 1;
    // On a last line without a line end, find gives npos; the count is then huge and substr cuts
    // it at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

// A fresh document for a test or a table's case, so that no edit or undo step carries over. The
// load is checked with EXPECT because gtest's ASSERT macros return without a value and cannot
// stand in a function that returns one.
MapDocument opened()
{
    MapDocument doc;
    EXPECT_EQ(doc.open_text(fixture()), MAP_LOADED);
    return doc;
}

// Runs each command of the table on its own copy of the fixture and checks the outcome flags, the
// status words, one line of the rewritten text and the undo label. The table covers commands that
// name their target by number or point as well as those that take it from an aim.
TEST(EditCommand, EachCommandSaysWhatItDidInTheFilesNumbers)
{
    ViewPick ceiling_of_east;
    ceiling_of_east.kind = ViewPickKind::ceiling;
    ceiling_of_east.sector = 2;
    ViewPick wall_of_west;  // a wall's face raises its sector's floor
    wall_of_west.kind = ViewPickKind::wall;
    wall_of_west.sector = 1;
    wall_of_west.wall = 3;
    // Wall 1 is the opening at x = 4. Its face as seen from the west room has two parts, and the
    // height of the aimed point decides which part's offset is moved.
    ViewPick step_below = wall_of_west;  // the opening's step up into the east room, seen from the west
    step_below.wall = 1;
    // The point's y is the height: 0.25 lies between the west floor at 0.0 and the east floor at
    // 0.5, so the aim is at the lower part and lower_offset is written.
    step_below.point = {4.0f, 0.25f, 2.0f};
    ViewPick step_above = step_below;  // the lintel down to the east room's ceiling
    // 2.75 lies between the east ceiling at 2.5 and the west ceiling at 3.0, so the same wall now
    // gets upper_offset.
    step_above.point.y = 2.75f;
    EditTool half;
    // With a grid of 0.5 the corner's target (0.3, -0.2) goes to (0.5, 0), and the split's click
    // (1.3, 0.2) to (1.5, 0), which is on wall 0.
    half.grid = 0.5f;
    struct Case {
        const char* name;
        EditCommand command;
        EditTool tool;
        std::string status;
        int line;           // a line the edit rewrites (of the text after it)
        std::string after;  // that line
    } cases[] = {
        {"raise a floor", EditCommand::raise(1, Flat::floor, kHeightStep), {}, "floor of sector 1 to 0.125", 4,
         "1 0 4 0.125 3.0   # west room"},
        {"a height set, in the shortest form that reads back",
         EditCommand::height_to(2, Flat::ceiling, 1234.6927f), {}, "ceiling of sector 2 to 1234.6927", 5,
         "2 4 4 0.5  1234.6927 floor=tiles"},
        {"the aim's ceiling lowered", EditCommand::raise_aimed(ceiling_of_east, -kHeightBigStep), {},
         "ceiling of sector 2 to 1.5", 5, "2 4 4 0.5  1.5 floor=tiles"},
        {"the aim's wall raises its sector's floor", EditCommand::raise_aimed(wall_of_west, kHeightBigStep), {},
         "floor of sector 1 to 1", 4, "1 0 4 1 3.0   # west room"},
        {"a texture is named as one", EditCommand::field(FieldLine::sector, 1, "floor", "stone"), {},
         "floor texture of sector 1 to stone", 4, "1 0 4 0.0 3.0 floor=stone   # west room"},
        {"a texture cleared", EditCommand::field(FieldLine::sector, 2, "floor", ""), {},
         "floor texture of sector 2 cleared", 5, "2 4 4 0.5  2.5"},
        {"a wall's offset", EditCommand::field(FieldLine::wall, 3, "upper_offset", "0.5,0"), {},
         "upper offset of wall 3 to 0.5,0", 10, "0 4 0 0 0 upper_offset=0.5,0"},
        {"the start", EditCommand::start_at({2.5f, 3.0f}, 90.0f), {}, "start to 2.5, 3, yaw 90", 2,
         "start 2.5 3 90"},
        {"a corner, to the tool's grid", EditCommand::corner({0, 0}, {0.3f, -0.2f}), half, "corner 0, 0 to 0.5, 0",
         7, "0.5 0 4 0 0"},
        {"a wall split at a click, on the tool's grid", EditCommand::split_near(0, {1.3f, 0.2f}), half,
         "split wall 0 at 1.5, 0", 8, "1.5 0 4 0 0"},
        {"a sector drawn beside the east room", EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {8, 4}}), {},
         "new sector 3", 6, "3 8 4 0  3"},
        {"a sector deleted", EditCommand::delete_slot(1), {}, "deleted sector 1", 4, "2 0 4 0.5  2.5 floor=tiles"},
        {"the aim's wall's texture moved", EditCommand::offset_aimed(wall_of_west, {kOffsetStep, 0.0f}), {},
         "offset of wall 3 to 0.0625,0", 10, "0 4 0 0 0 offset=0.0625,0"},
        {"the step below an opening moved on its own", EditCommand::offset_aimed(step_below, {0.0f, -kOffsetShiftStep}),
         {}, "lower offset of wall 1 to 0,-0.25", 8, "4 0 4 4 2 lower_offset=0,-0.25"},
        {"the step above an opening moved on its own", EditCommand::offset_aimed(step_above, {kOffsetShiftStep, 0.0f}),
         {}, "upper offset of wall 1 to 0.25,0", 8, "4 0 4 4 2 upper_offset=0.25,0"},
        {"the aim's sector dimmed", EditCommand::light_aimed(ceiling_of_east, -kLightStep), {},
         "light of sector 2 to 0.95", 5, "2 4 4 0.5  2.5 floor=tiles  light=0.95"},
        {"an opening closed", EditCommand::solid(7), {}, "wall 7 and wall 1: closed", 14, "4 4 4 0 0"},
        {"a room's walls lined up", EditCommand::align(4), {}, "walls 5, 6 and 7: lined up with wall 4", 12,
         "8 0 8 4 0 offset=4,0"},
        {"a concave outline, a room of two sectors",
         EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {10, 4}, {10, 2}, {8, 2}}), {},
         "new sectors 3 and 4, group 1", 7, "4 13 4 0  3 group=1"},
        {"an outline with a hole", EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {8, 4}}, {{{9, 1}, {9, 3}, {11, 3}, {11, 1}}}),
         {}, "new sectors 3, 4, 5 and 6, group 1", 9, "6 20 4 0  3 group=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case: the line numbers and wall numbers in the table hold only for
        // a single edit of the fixture.
        MapDocument doc = opened();
        const CommandResult result = run_command(doc, c.command, c.tool);
        EXPECT_TRUE(result.made);
        // made and refused are two separate answers. A command that finds nothing to change sets
        // neither, as the tests on clearing show, so both are checked.
        EXPECT_FALSE(result.refused);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(line_of(doc.text(), c.line), c.after);
        EXPECT_EQ(doc.undo_label(), c.status) << "the undo step carries the edit's words";
    }
}

// A room is one command and one step: its group raised together, undone at once;
// a light at its end changes nothing.
TEST(EditCommand, ARoomIsOneStepAndItsGroupChangesTogether)
{
    MapDocument doc = opened();
    // An L-shaped outline of six corners, which is cut into sectors 3 and 4. Without a tool no
    // sector is selected to take heights from, and both floors start at 0.
    CommandResult result =
        run_command(doc, EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {10, 4}, {10, 2}, {8, 2}}));
    ASSERT_TRUE(result.made);
    EXPECT_EQ(result.group, 1);
    result = run_command(doc, EditCommand::raise_group(1, Flat::floor, 0.25f));
    EXPECT_EQ(result.status, "floor of group 1 to 0.25");
    // Sectors are indexed by their number in the file, so sectors[3] is sector 3. Both floors go
    // from 0 to 0.25, a value a float holds exactly, so == is enough.
    EXPECT_EQ(doc.map().sectors[3].floor_height, 0.25f);
    EXPECT_EQ(doc.map().sectors[4].floor_height, 0.25f);
    EXPECT_EQ(doc.map().sectors[2].floor_height, 0.5f) << "a sector of no group stays";
    result = run_command(doc, EditCommand::group_set(1, "light", "0.5"));
    EXPECT_EQ(result.status, "light of group 1 to 0.5");
    // Three commands were made, so three undos, newest first, must lead back to the fixture's
    // exact text. A room stored as one step per sector would need more.
    EXPECT_EQ(run_command(doc, EditCommand::undo_last()).status, "undo: light of group 1 to 0.5");
    EXPECT_EQ(run_command(doc, EditCommand::undo_last()).status, "undo: floor of group 1 to 0.25");
    EXPECT_EQ(run_command(doc, EditCommand::undo_last()).status, "undo: new sectors 3 and 4, group 1");
    EXPECT_EQ(doc.text(), fixture());

    ViewPick west;
    west.kind = ViewPickKind::floor;
    west.sector = 1;
    // The fixture's sector 1 sets no light and counts as 1, the upper end, so a step up has
    // nowhere to go.
    result = run_command(doc, EditCommand::light_aimed(west, kLightStep));
    EXPECT_FALSE(result.made);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.status, "sector 1: light is 1 already");
    EXPECT_EQ(doc.text(), fixture());
}

// Clearing a field of a room takes it off the pieces that have it; when none has
// it, nothing changes and it is no refusal.
TEST(EditCommand, AFieldOfARoomIsClearedWhereItIsSet)
{
    MapDocument doc = opened();
    // ASSERT, because everything after it relies on sector 4 and group 1 being there.
    ASSERT_TRUE(run_command(doc, EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {10, 4}, {10, 2}, {8, 2}})).made);
    ASSERT_TRUE(run_command(doc, EditCommand::field(FieldLine::sector, 4, "light", "0.5")).made);
    const std::string lit = doc.text();
    CommandResult result = run_command(doc, EditCommand::group_set(1, "light", ""));
    EXPECT_TRUE(result.made);
    EXPECT_EQ(result.status, "light of group 1 cleared");
    EXPECT_EQ(line_of(doc.text(), 7).find("light"), std::string::npos);
    EXPECT_EQ(line_of(doc.text(), 6), line_of(lit, 6)) << "the piece without it is left alone";
    const std::string cleared = doc.text();
    result = run_command(doc, EditCommand::group_set(1, "light", ""));
    EXPECT_FALSE(result.made);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.status, "group 1: no light to clear");
    EXPECT_EQ(doc.text(), cleared);
    // The second clearing changed nothing and so left no undo step; the newest step is still the
    // first clearing, and undoing it brings the light back.
    EXPECT_EQ(run_command(doc, EditCommand::undo_last()).status, "undo: light of group 1 cleared");
    EXPECT_EQ(doc.text(), lit);
}

// Follows two edits through undo and redo. The status puts "undo: " or "redo: " before the words
// of the edit itself, and the document's labels name the step that would come next in each
// direction.
TEST(EditCommand, UndoAndRedoSayWhatTheyUndidAndRedid)
{
    MapDocument doc = opened();
    run_command(doc, EditCommand::raise(1, Flat::floor, kHeightStep));
    run_command(doc, EditCommand::field(FieldLine::sector, 2, "ceiling", "sky"));
    CommandResult result = run_command(doc, EditCommand::undo_last());
    EXPECT_TRUE(result.made);
    EXPECT_EQ(result.status, "undo: ceiling texture of sector 2 to sky");
    result = run_command(doc, EditCommand::undo_last());
    EXPECT_EQ(result.status, "undo: floor of sector 1 to 0.125");
    EXPECT_EQ(doc.text(), fixture());
    // The step undone last is the first to be redone, so the label names the floor, not the sky.
    EXPECT_EQ(doc.redo_label(), "floor of sector 1 to 0.125");
    result = run_command(doc, EditCommand::redo_next());
    EXPECT_EQ(result.status, "redo: floor of sector 1 to 0.125");
    // The document now stands between the two edits, with one to undo and one to redo.
    EXPECT_EQ(doc.undo_label(), "floor of sector 1 to 0.125");
    EXPECT_EQ(doc.redo_label(), "ceiling texture of sector 2 to sky");

    // The labels go with the history a shell keeps across visits.
    MapDocument again;
    // Restoring from this middle position tests both directions at once: the history has to bring
    // the redo step as well as the undo step.
    again.restore(doc.text(), doc.history());
    EXPECT_EQ(run_command(again, EditCommand::redo_next()).status, "redo: ceiling texture of sector 2 to sky");
    EXPECT_EQ(run_command(again, EditCommand::undo_last()).status, "undo: ceiling texture of sector 2 to sky");
    EXPECT_EQ(run_command(again, EditCommand::undo_last()).status, "undo: floor of sector 1 to 0.125");
    // Both edits are undone by now. Undo with an empty history counts as a refusal, unlike
    // clearing a field that is not set.
    result = run_command(again, EditCommand::undo_last());
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(result.status, "nothing to undo");
}

TEST(EditCommand, ClearingWhatIsNotSetChangesNothingAndIsNoRefusal)
{
    MapDocument doc = opened();
    const CommandResult result = run_command(doc, EditCommand::field(FieldLine::sector, 1, "ceiling", ""));
    EXPECT_FALSE(result.made);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.status, "sector 1: no ceiling texture to clear");
    EXPECT_EQ(doc.text(), fixture());
    // A command that changes nothing must not leave a step, or the next undo would seem to do
    // nothing.
    EXPECT_FALSE(doc.can_undo());
}

// Each case fails for a different reason: a number out of range, an aim at nothing or at the wrong
// kind of surface, a point off its wall, an unknown key, or bad geometry. The words must name the
// reason, and the text must stay as it was.
TEST(EditCommand, ARefusalSaysWhyAndLeavesTheDocument)
{
    ViewPick floor_of_west;
    floor_of_west.kind = ViewPickKind::floor;
    floor_of_west.sector = 1;
    struct Case {
        const char* name;
        EditCommand command;
        std::string status;
    } cases[] = {
        {"no sector there", EditCommand::raise(9, Flat::floor, 1.0f),
         "sector 9 does not exist (the map has sectors 1 to 2)"},
        {"the aim at nothing", EditCommand::raise_aimed(ViewPick{}, 1.0f),
         "nothing at the centre of the view to raise or lower"},
        {"a point off the wall", EditCommand::split_at(0, {9, 9}), "(9, 9) is not between the ends of wall 0"},
        {"a field of no such key", EditCommand::field(FieldLine::sector, 1, "colour", "red"),
         "sector 1: unknown key 'colour'"},
        {"a floor's texture moved", EditCommand::offset_aimed(floor_of_west, {kOffsetStep, 0.0f}),
         "a floor has no offset: aim at a wall"},
        {"the aim at nothing lit", EditCommand::light_aimed(ViewPick{}, kLightStep), "nothing at the centre of the view to light"},
        {"a group no sector is in", EditCommand::raise_group(3, Flat::floor, 1.0f), "no sector is in group 3"},
        {"an outline with a hole outside it",
         EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {8, 4}}, {{{13, 1}, {14, 1}, {14, 2}}}),
         "hole 1 is not inside the outline: a hole lies inside the room, clear of its walls and of the other holes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapDocument doc = opened();
        const CommandResult result = run_command(doc, c.command);
        EXPECT_TRUE(result.refused);
        EXPECT_FALSE(result.made);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(doc.text(), fixture());
    }
}

// The selection goes in with the tool and comes back in the result. The caller's tool is not
// updated, so the test sets the selection itself between commands where it matters.
TEST(EditCommand, WhatIsSelectedAfterward)
{
    MapDocument doc = opened();
    EditTool tool;
    tool.selection.kind = PlanPickKind::sector;
    tool.selection.sector = 2;
    // A drawn sector takes the selected sector's heights, and is selected.
    CommandResult result = run_command(doc, EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {8, 4}}), tool);
    EXPECT_EQ(result.selection.kind, PlanPickKind::sector);
    EXPECT_EQ(result.selection.sector, 3u);
    // These are sector 2's heights, 0.5 and 2.5. With nothing selected the same outline gets 0 and
    // 3, as in the first table.
    EXPECT_EQ(doc.map().sectors[3].floor_height, 0.5f);
    EXPECT_EQ(doc.map().sectors[3].ceil_height, 2.5f);
    // A moved corner stays selected where it went; a deleted sector is not.
    tool.selection = PlanPick{};
    tool.selection.kind = PlanPickKind::corner;
    // A corner of the sector just drawn, not one of the fixture's.
    tool.selection.corner = {12, 4};
    result = run_command(doc, EditCommand::corner({12, 4}, {13, 5}), tool);
    EXPECT_EQ(result.selection.corner, glm::vec2(13, 5));
    // The tool still names the corner at (12, 4), yet the result must select nothing, neither that
    // corner nor the deleted sector.
    result = run_command(doc, EditCommand::delete_slot(3), tool);
    EXPECT_EQ(result.selection.kind, PlanPickKind::none);
}

// A moved corner stays selected where the grid put it, not where the pointer let go.
TEST(EditCommand, AMovedCornerStaysSelectedAtTheGridPointItWentTo)
{
    const struct Case {
        const char* name;
        float grid;
        // On a grid of 0.5, 8.7 is 17.4 steps and goes to 17, or 8.5, while -0.4 is -0.8 steps and
        // goes to -1, or -0.5. On a grid of 1 the same point goes to (9, 0).
        glm::vec2 to, selected;
    } cases[] = {
        {"on a grid of 1", 1.0f, {8.7f, -0.4f}, {9, 0}},
        {"on a grid of 0.5", 0.5f, {8.7f, -0.4f}, {8.5f, -0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapDocument doc = opened();
        EditTool tool;
        tool.grid = c.grid;
        tool.selection.kind = PlanPickKind::corner;
        tool.selection.corner = {8, 0};
        const CommandResult result = run_command(doc, EditCommand::corner({8, 0}, c.to), tool);
        ASSERT_TRUE(result.made) << result.status;
        EXPECT_EQ(result.selection.kind, PlanPickKind::corner);
        EXPECT_EQ(result.selection.corner, c.selected);
        // Wall 4 runs from (4, 0) to (8, 0), so its p2 is the moved corner. Comparing it too shows
        // that the selection and the map agree.
        EXPECT_EQ(doc.map().walls[4].p2, c.selected) << "the corner selected is where the walls now end";
    }
}

// A room whose pieces stand at different heights is raised or lowered by the step,
// and its words say which way.
TEST(EditCommand, AGroupAtSeveralHeightsSaysWhichWayItMoved)
{
    const struct Case {
        float delta;
        std::string status;
    } cases[] = {
        {0.5f, "floor of group 1 up 0.5"},
        {-0.25f, "floor of group 1 down 0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        MapDocument doc = opened();
        ASSERT_TRUE(
            run_command(doc, EditCommand::sector_outline({{8, 0}, {12, 0}, {12, 4}, {10, 4}, {10, 2}, {8, 2}})).made);
        // Raises one piece alone, so the floors of the group stand at 1 and 0. With no common
        // height to name, the words give the direction and the size of the step.
        ASSERT_TRUE(run_command(doc, EditCommand::raise(3, Flat::floor, 1.0f)).made);
        const CommandResult result = run_command(doc, EditCommand::raise_group(1, Flat::floor, c.delta));
        ASSERT_TRUE(result.made) << result.status;
        EXPECT_EQ(result.status, c.status);
        // Each piece moves by the step from its own height: 0.5 gives 1.5 and 0.5, and -0.25 gives
        // 0.75 and -0.25. The difference of 1 between them stays.
        EXPECT_EQ(doc.map().sectors[3].floor_height, 1.0f + c.delta);
        EXPECT_EQ(doc.map().sectors[4].floor_height, c.delta);
    }
}

}  // namespace
