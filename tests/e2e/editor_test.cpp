// The viewer with --edit under a real X server: keys edit the map, Ctrl+S saves
// it with only the edited number changed, undo goes back to the original bytes,
// and an edit that cannot be made leaves the file alone.
//
// Every test runs the viewer on the layout's own files (--data and the map by its
// absolute path) and ends it with Escape (status 0), or sees it end by what the
// test does (a second Escape, the window's close).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/large_level.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

// Two 4 x 4 rooms opening into each other at x = 4, their floors written "0.0";
// the eye in the west room (slot 1) looks east through the opening at the east
// room's far wall, so the floor under the eye is not the wall's sector's.
const std::string kRoom =
    "# two rooms\n"
    "start 2 2 0\n"
    "[SECTOR]\n"
    "1 0 4 0.0 3.0\n"
    "2 4 4 0.0 3.0\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 2\n"
    "4 4 0 4 0\n"
    "0 4 0 0 0\n"
    "4 0 8 0 0\n"
    "8 0 8 4 0\n"
    "8 4 4 4 0\n"
    "4 4 4 0 1\n";

const std::string kTitle = "map.txt \xe2\x80\x94 sectorwalk";

// The plan of a 1000 x 600 window fits the level into what the panel (10 to 370
// pixels across) and the status line (the last 28 rows) leave: 630 x 572 pixels
// from (370, 0), less 40 each side. kRoom's walls (x 0 to 8, y 0 to 4) take 550 / 8
// = 68.75 pixels a unit, (4, 2) at the area's middle (685, 286): map point (x, y)
// is at (685 + 68.75 (x - 4), 286 + 68.75 (y - 2)).
constexpr int kPlanMiddleX = 685;
constexpr int kPlanMiddleY = 286;
constexpr Milliseconds kEditShows{5000};  // from a key to the editor's line about it
constexpr Milliseconds kStaysOpen{700};   // long enough for many frames to pass

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EditorTest : public WindowTest {
protected:
    std::string mapPath() const { return layout_.path(kMapFile); }

    void start(const std::string& title, const std::string& path = "",
               std::optional<rlim_t> fileSizeLimit = std::nullopt)
    {
        ViewerOptions options;
        options.arguments = {"--edit", "--data", layout_.root(), path.empty() ? mapPath() : path};
        options.fileSizeLimit = fileSizeLimit;
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_, kStartTimeout, title));
    }

    // The floor under the eye raised once: an unsaved edit, the title's "*".
    void raiseTheFloor()
    {
        window_.movePointer(0, 800);  // look straight down at the floor
        ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.125;"));
        ASSERT_TRUE(waitUntil([&] { return window_.title() == "*" + kTitle; }, kEditShows, "the title's *"));
    }

    // The viewer ended by what the test did last: at once, with status 0. The
    // fixture then has no viewer to end.
    void expectEnded(const std::string& what)
    {
        const ExitResult ended = viewer_->waitForExit(kQuitTimeout);
        EXPECT_FALSE(ended.timedOut) << what << " did not end the viewer: " << describe(ended);
        EXPECT_TRUE(!ended.signalled && ended.status == 0) << describe(ended);
        viewer_.reset();
    }

    // Press key (with Control and Shift when asked) and wait for the editor's line.
    void key(KeySymbol key, const std::string& line, bool control = false)
    {
        const std::size_t from = viewer_->outputSoFar().size();
        if (control)
            window_.press(XK_Control_L);
        window_.press(key);
        window_.release(key);
        if (control)
            window_.release(XK_Control_L);
        ASSERT_TRUE(viewer_->waitForOutput(line, kEditShows, from));
    }
};

TEST_F(EditorTest, PageUpTwiceOnTheFloorAndSaveChangesThatNumberAloneAndUndoGoesBack)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    window_.movePointer(0, 800);  // look straight down at the floor
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.125; 2 sectors, 8 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.25; 2 sectors, 8 walls\n"));
    EXPECT_EQ(window_.title(), "*" + kTitle);
    EXPECT_EQ(fileBytes(mapPath()), kRoom) << "saved before Ctrl+S";

    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string raised = kRoom;
    raised.replace(raised.find("1 0 4 0.0 3.0"), 13, "1 0 4 0.25 3.0");
    EXPECT_EQ(fileBytes(mapPath()), raised);
    ASSERT_TRUE(waitUntil([&] { return window_.title() == kTitle; }, kEditShows, "the title without its *"));

    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.25;", true));
    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.125;", true));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    EXPECT_EQ(fileBytes(mapPath()), kRoom);
    // Its own save is not taken for someone else's.
    EXPECT_EQ(viewer_->outputSoFar().find("changed on disk"), std::string::npos) << viewer_->outputSoFar();
}

// A level past the designed store is edited past it: the crosshair, looking east
// down the row of forty rooms, is on the far wall of room 40, whose floor PageUp
// raises; the save changes that number alone.
// From the start (2, 2) looking east the aim is on the east room's far wall, wall
// 5: the arrows move its texture, [ and ] its sector's light, L lines up the walls
// after it. None of them in the plan.
TEST_F(EditorTest, TheViewsKeysMoveTheAimsTextureAndLightAndLineUpTheWallsAfterIt)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_NO_FATAL_FAILURE(key(XK_Right, "edit: offset of wall 5 to 0.0625,0; 2 sectors, 8 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_bracketleft, "edit: light of sector 2 to 0.95; 2 sectors, 8 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_l, "edit: walls 6, 7 and 4: lined up with wall 5; 2 sectors, 8 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string after = kRoom;
    after.replace(after.find("2 4 4 0.0 3.0"), 13, "2 4 4 0.0 3.0 light=0.95");
    after.replace(after.find("8 0 8 4 0"), 9, "8 0 8 4 0 offset=0.0625,0");
    after.replace(after.find("8 4 4 4 0"), 9, "8 4 4 4 0 offset=4.0625,0");
    after.replace(after.find("4 4 4 0 1"), 9, "4 4 4 0 1 offset=8.0625,0");
    after.replace(after.find("4 0 8 0 0"), 9, "4 0 8 0 0 offset=12.0625,0");
    EXPECT_EQ(fileBytes(mapPath()), after);
}

// Each arrow moves the aimed wall's texture its own way: Right and Left along U,
// Up and Down along V.
TEST_F(EditorTest, EachArrowMovesTheAimsTextureItsOwnWay)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    const struct Step {
        KeySymbol key;
        const char* offset;
    } steps[] = {
        {XK_Up, "0,0.0625"},
        {XK_Right, "0.0625,0.0625"},
        {XK_Down, "0.0625,0"},
        {XK_Left, "0,0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        ASSERT_NO_FATAL_FAILURE(
            key(s.key, std::string("edit: offset of wall 5 to ") + s.offset + "; 2 sectors, 8 walls\n"));
    }
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string after = kRoom;
    after.replace(after.find("8 0 8 4 0"), 9, "8 0 8 4 0 offset=0,0");
    EXPECT_EQ(fileBytes(mapPath()), after);
}

TEST_F(EditorTest, ALevelOfFortySectorsIsEditedPastTheThirtyFirstAndSavedByteForByte)
{
    const std::string level = large_level_text();
    layout_.writeMap(level);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_TRUE(viewer_->waitForOutput("opened " + mapPath() + ": 40 sectors, 300 walls\n" +
                                           large_level_warnings(mapPath()),
                                       kEditShows));
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 40 to 0.375; 40 sectors, 300 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string raised = level;
    const std::string line40 = "\n40 292 8 0.25 3\n";
    ASSERT_NE(raised.find(line40), std::string::npos);
    raised.replace(raised.find(line40), line40.size(), "\n40 292 8 0.375 3\n");
    EXPECT_EQ(fileBytes(mapPath()), raised);
}

TEST_F(EditorTest, ACornerDraggedInThePlanMovesEveryWallEndThereAndSaves)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_EQ(window_.width(), 1000);
    ASSERT_EQ(window_.height(), 600);
    window_.press(XK_Tab);
    window_.release(XK_Tab);
    // The plan (kPlanMiddleX) puts the shared corner (4, 4) at (685, 423.5) and
    // (5, 4) at (753.75, 423.5).
    Image plan;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &plan));
    window_.movePointerTo(685, 424);
    window_.movePointerTo(686, 424);
    window_.button(1, true);
    window_.movePointerTo(720, 425);
    window_.movePointerTo(754, 424);
    const std::size_t from = viewer_->outputSoFar().size();
    window_.button(1, false);
    ASSERT_TRUE(viewer_->waitForOutput("edit: corner 4, 4 to 5, 4; 2 sectors, 8 walls\n", kEditShows,
                                       from));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string moved = kRoom;
    for (const auto& [from_text, to_text] : {std::pair<std::string, std::string>{"4 0 4 4 2", "4 0 5 4 2"},
                                            {"4 4 0 4 0", "5 4 0 4 0"},
                                            {"8 4 4 4 0", "8 4 5 4 0"},
                                            {"4 4 4 0 1", "5 4 4 0 1"}})
        moved.replace(moved.find(from_text), from_text.size(), to_text);
    EXPECT_EQ(fileBytes(mapPath()), moved);
}

// In the plan, the east room's east wall (8, 0) to (8, 4) runs through (960, 286),
// and the point (6, 2) inside that room is at (822.5, 286).
class PlanTest : public EditorTest {
protected:
    void showPlan()
    {
        ASSERT_NO_FATAL_FAILURE(start(kTitle));
        ASSERT_EQ(window_.width(), 1000);
        ASSERT_EQ(window_.height(), 600);
        window_.press(XK_Tab);
        window_.release(XK_Tab);
        Image plan;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &plan));
    }
    void click(int x, int y)
    {
        window_.movePointerTo(x, y);
        window_.button(1, true);
        window_.button(1, false);
    }
    // N, then the outline (8, 0), (10, 0), (10, 4), (8, 4) east of the level,
    // clicked after two wheel clicks down about (4, 2): 68.75 / 1.2^2 = 47.74
    // pixels a unit puts those corners at these pixels (to the grid of 1).
    void drawEastOfTheLevel()
    {
        window_.movePointerTo(kPlanMiddleX, kPlanMiddleY);
        window_.scroll(-2);
        window_.press(XK_n);
        window_.release(XK_n);
        click(876, 191);
        click(971, 191);
        click(971, 381);
        click(876, 381);
    }
};

TEST_F(PlanTest, ADoubleClickOnAWallSplitsItAtTheGridPoint)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(960, 292);  // (8, 2.09), on the wall: its grid point is (8, 2)
    Image settled;  // the panel of what is selected shown, its thumbnails made
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &settled));
    const std::size_t from = viewer_->outputSoFar().size();
    click(960, 292);
    click(960, 292);
    ASSERT_TRUE(viewer_->waitForOutput("edit: split wall 5 at 8, 2; 2 sectors, 9 walls\n", kEditShows, from));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string split = kRoom;
    split.replace(split.find("8 0 8 4 0\n"), 10, "8 0 8 2 0\n8 2 8 4 0\n");
    split.replace(split.find("2 4 4 0.0"), 9, "2 4 5 0.0");
    EXPECT_EQ(fileBytes(mapPath()), split);
}

TEST_F(PlanTest, DeleteRemovesTheSelectedSectorAndItsOpeningBecomesSolid)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(822, 286);
    ASSERT_NO_FATAL_FAILURE(key(XK_Delete, "edit: deleted sector 2; 1 sector, 4 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    EXPECT_EQ(fileBytes(mapPath()),
              "# two rooms\n"
              "start 2 2 0\n"
              "[SECTOR]\n"
              "1 0 4 0.0 3.0\n"
              "[WALL]\n"
              "0 0 4 0 0\n"
              "4 0 4 4 0\n"
              "4 4 0 4 0\n"
              "0 4 0 0 0\n");
}

TEST_F(PlanTest, NClicksAndEnterDrawANewSectorThatOpensOntoItsNeighbour)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    drawEastOfTheLevel();
    ASSERT_NO_FATAL_FAILURE(key(XK_Return, "edit: new sector 3; 3 sectors, 12 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string added = kRoom;
    added.replace(added.find("2 4 4 0.0 3.0\n"), 14, "2 4 4 0.0 3.0\n3 8 4 0 3\n");
    added.replace(added.find("8 0 8 4 0"), 9, "8 0 8 4 3");
    added += "8 0 10 0 0\n10 0 10 4 0\n10 4 8 4 0\n8 4 8 0 2\n";
    EXPECT_EQ(fileBytes(mapPath()), added);
}

// Four wheel clicks out about (960, 540), the point (8, 4.087): 115 / 1.2^4 =
// 55.46 pixels a unit puts the level at x 516 to 960, y 313 to 540, clear of the
// panel; the east room's middle (6, 2) at (849, 424).
class SelectionPlanTest : public PlanTest {
protected:
    void zoomOut()
    {
        window_.movePointerTo(960, 540);
        window_.scroll(-4);
    }
};

// A box dragged on empty plan round both rooms selects them; a drag of the east
// room by one unit east moves them both, as one step of undo.
TEST_F(SelectionPlanTest, ABoxSelectsBothRoomsAndADragMovesThemByTheGrid)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    zoomOut();
    window_.movePointerTo(625, 283);  // (-2.1, -2.04): outside the level
    window_.button(1, true);
    window_.movePointerTo(700, 350);
    window_.movePointerTo(978, 502);  // (8.54, 4.54)
    window_.button(1, false);
    click(893, 417);  // (6, 2), in the east room: the set stays selected
    Image settled;  // the panel of what is selected shown, its thumbnails made
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &settled));
    window_.button(1, true);
    window_.movePointerTo(910, 421);
    window_.movePointerTo(927, 419);  // 1.01 units east, 0.04 down: one grid step east
    std::size_t from = viewer_->outputSoFar().size();
    window_.button(1, false);
    ASSERT_TRUE(viewer_->waitForOutput("edit: moved sectors 1, 2 by 1, 0; 2 sectors, 8 walls\n", kEditShows, from));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    EXPECT_EQ(fileBytes(mapPath()),
              "# two rooms\n"
              "start 2 2 0\n"
              "[SECTOR]\n"
              "1 0 4 0 3\n"
              "2 4 4 0 3\n"
              "[WALL]\n"
              "1 0 5 0 0\n"
              "5 0 5 4 2\n"
              "5 4 1 4 0\n"
              "1 4 1 0 0\n"
              "5 0 9 0 0\n"
              "9 0 9 4 0\n"
              "9 4 5 4 0\n"
              "5 4 5 0 1\n");
    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: moved sectors 1, 2 by 1, 0; 2 sectors, 8 walls\n", true));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    EXPECT_EQ(fileBytes(mapPath()), kRoom);
}

// Shift+click adds the west room to the east one; Ctrl+C copies the two (the east
// first), Ctrl+V pastes them with their middle (4, 2) at the pointer, (4, -3): the
// copy stands 5 units off, apart from the level, open onto itself only.
TEST_F(SelectionPlanTest, TwoRoomsShiftClickedAreCopiedAndPastedAtThePointer)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    zoomOut();
    click(893, 417);  // (6, 2), in the east room
    Image settled;  // the panel of what is selected shown, its thumbnails made
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &settled));
    window_.press(XK_Shift_L);
    click(728, 384);  // (1, 1), clear of the start
    window_.release(XK_Shift_L);
    window_.movePointerTo(800, 300);
    window_.movePointerTo(827, 252);  // (4, -3)
    window_.press(XK_Control_L);
    window_.press(XK_c);
    window_.release(XK_c);
    window_.release(XK_Control_L);
    ASSERT_NO_FATAL_FAILURE(key(XK_v, "edit: pasted sectors 3, 4 at 4, -3; 4 sectors, 16 walls\n", true));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string pasted = kRoom;
    pasted.replace(pasted.find("2 4 4 0.0 3.0\n"), 14, "2 4 4 0.0 3.0\n3 8 4 0 3\n4 12 4 0 3\n");
    pasted += "4 -5 8 -5 0\n8 -5 8 -1 0\n8 -1 4 -1 0\n4 -1 4 -5 4\n";
    pasted += "0 -5 4 -5 0\n4 -5 4 -1 3\n4 -1 0 -1 0\n0 -1 0 -5 0\n";
    EXPECT_EQ(fileBytes(mapPath()), pasted);
}

// With a sector selected, the new sector takes its floor and its ceiling: the
// east room's, raised to 0.5 and lowered to 2.5 so that neither is the default,
// nor each other's.
TEST_F(PlanTest, ANewSectorDrawnWithASectorSelectedTakesItsFloorAndCeiling)
{
    std::string level = kRoom;
    level.replace(level.find("2 4 4 0.0 3.0"), 13, "2 4 4 0.5 2.5");
    layout_.writeMap(level);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(822, 286);  // (6, 2), in the east room
    Image settled;  // the panel of what is selected shown, its thumbnails made
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &settled));
    drawEastOfTheLevel();
    ASSERT_NO_FATAL_FAILURE(key(XK_Return, "edit: new sector 3; 3 sectors, 12 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string added = level;
    added.replace(added.find("2 4 4 0.5 2.5\n"), 14, "2 4 4 0.5 2.5\n3 8 4 0.5 2.5\n");
    added.replace(added.find("8 0 8 4 0"), 9, "8 0 8 4 3");
    added += "8 0 10 0 0\n10 0 10 4 0\n10 4 8 4 0\n8 4 8 0 2\n";
    EXPECT_EQ(fileBytes(mapPath()), added);
}

// With the plan shown, the 3-D view's edit keys edit nothing: PageUp and PageDown
// (which there would raise what the crosshair is on, the east room's far wall)
// and Home (the start at the eye). The save after them finds no edit.
TEST_F(PlanTest, PageUpPageDownAndHomeInThePlanEditNothing)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    const std::size_t from = viewer_->outputSoFar().size();
    for (KeySymbol k : {XK_Page_Up, XK_Page_Down, XK_Home}) {
        window_.press(k);
        window_.release(k);
    }
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "edit: no edits to save\n", true));
    EXPECT_EQ(viewer_->outputSoFar().substr(from), "edit: no edits to save\n");
    EXPECT_EQ(window_.title(), kTitle);
    EXPECT_EQ(fileBytes(mapPath()), kRoom);
}

// The box round every pixel near colour in the picture's part from (x0, y0) to
// (x1, y1), exclusive; empty (right < left) when none is.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
};
Box boxOf(const Image& picture, Rgb colour, int tolerance, int x0, int y0, int x1, int y1)
{
    Box box{x1, y1, -1, -1};
    for (int y = y0; y < std::min(y1, picture.height); ++y)
        for (int x = x0; x < std::min(x1, picture.width); ++x)
            if (near(picture.at(x, y), colour, tolerance)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The plan's solid walls as drawn (an outer wall of kRoom is solid), and where
// kRoom's outline, x 0 to 8 and y 0 to 4, falls: x 410 to 960, y 148.5 to 423.5
// (kPlanMiddleX), its lines 2 pixels thick. They are looked for right of the
// panel (whose text is as light) and above the status line: a level under the
// panel would start at its edge.
constexpr Rgb kPlanWall{230, 230, 230};
testing::AssertionResult framesTheRoom(const Image& plan)
{
    const Box box = boxOf(plan, kPlanWall, 12, 371, 0, plan.width, plan.height - 28);
    const auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (within(box.left, 408, 411) && within(box.right, 959, 962) && within(box.top, 146, 149) &&
        within(box.bottom, 422, 425))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the walls span x " << box.left << " to " << box.right << ", y "
                                       << box.top << " to " << box.bottom
                                       << ", not x 410 to 960 and y 148 to 424 beside the panel"
                                       << savePicture(plan, "plan");
}

// The plan shows the whole level in the window beside the panel, and Home in the
// plan frames it so again after a zoom and a pan.
TEST_F(PlanTest, ThePlanFitsBesideThePanelAndHomeFramesTheWholeLevelAgain)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    Image plan;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &plan));
    EXPECT_TRUE(framesTheRoom(plan));

    window_.movePointerTo(900, 200);
    window_.scroll(3);
    window_.movePointerTo(600, 300);
    window_.button(3, true);
    window_.movePointerTo(650, 350);
    window_.movePointerTo(700, 400);
    window_.button(3, false);
    Image moved;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &moved));
    ASSERT_FALSE(framesTheRoom(moved)) << "the zoom and the pan did not move the plan";

    window_.press(XK_Home);
    window_.release(XK_Home);
    Image framed;
    ASSERT_TRUE(window_.waitForPicture([](const Image& picture) { return bool(framesTheRoom(picture)); },
                                       kPictureTimeout, &framed, "frame the level again"));
    EXPECT_TRUE(framesTheRoom(framed));
}

// A word typed into a field of the panel is the field's alone. Each letter is held
// over frames, as a walker's key is (W, A, S, D would walk the eye, H turn on the
// wire-frame, P turn playtest on); Escape, which ends the typing, would quit the
// viewer. With the texture's edit undone (a named texture draws the level with
// its surfaces), the 3-D view is the picture before, and Home finds the eye at
// the start.
TEST_F(PlanTest, AWordTypedIntoAPanelFieldChangesOnlyTheField)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    Image before;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &before));
    window_.press(XK_Tab);
    window_.release(XK_Tab);
    Image plan;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &plan));
    click(547, 389);  // (2, 3.5): the west room, for the panel's floor texture field
    Image selected;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &selected));
    const KeySymbol word[] = {XK_w, XK_a, XK_s, XK_h, XK_p, XK_a, XK_d};
    constexpr Milliseconds kHeld{200};  // many frames, and short of the keyboard's repeat

    // Typed, then Escape held: the field lets the typing go, and nothing else happens.
    click(120, 126);
    for (KeySymbol letter : word)
        window_.hold(letter, kHeld);
    window_.hold(XK_Escape, Milliseconds(400));
    EXPECT_TRUE(viewer_->keepsRunningFor(kStaysOpen)) << "Escape typed into the field quit the viewer";

    // Typed, then Enter held: the field sets every letter of the word.
    click(120, 126);
    for (KeySymbol letter : word)
        window_.hold(letter, kHeld);
    const std::size_t from = viewer_->outputSoFar().size();
    window_.press(XK_Return);
    ASSERT_TRUE(viewer_->waitForOutput("edit: floor texture of sector 1 to washpad; 2 sectors, 8 walls\n", kEditShows,
                                       from));
    window_.release(XK_Return);
    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor texture of sector 1 to washpad; 2 sectors, 8 walls\n", true));
    EXPECT_EQ(viewer_->outputSoFar().find("playtest"), std::string::npos) << viewer_->outputSoFar();

    window_.press(XK_Tab);
    window_.release(XK_Tab);
    Image after;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &after));
    EXPECT_LT(fractionDiffering(before, after), 0.01)
        << "the eye moved or the drawing changed" << savePicture(before, "before") << savePicture(after, "after");
    EXPECT_LT(fractionNear(after, kClearColour), 0.3) << "wire-frame" << savePicture(after, "after");
    ASSERT_NO_FATAL_FAILURE(key(XK_Home, "edit refused: the edit changes nothing\n"));
}


// N again before Enter ends the outline and starts a hole: a room with a pillar,
// drawn to the grid of 0.5 (G once), cut into pieces of one group.
TEST_F(PlanTest, NAgainWhileDrawingStartsAHoleAndTheRoomIsCutIntoOneGroup)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    window_.press(XK_g);
    window_.release(XK_g);
    drawEastOfTheLevel();
    window_.press(XK_n);
    window_.release(XK_n);
    click(900, 238);  // (8.5, 1)
    click(948, 238);  // (9.5, 1)
    click(948, 334);  // (9.5, 3)
    click(900, 334);  // (8.5, 3)
    ASSERT_NO_FATAL_FAILURE(key(XK_Return, "edit: new sectors 3, 4, 5 and 6, group 1; 6 sectors, 24 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    EXPECT_EQ(fileBytes(mapPath()),
              "# two rooms\n"
              "start 2 2 0\n"
              "[SECTOR]\n"
              "1 0 4 0.0 3.0\n"
              "2 4 4 0.0 3.0\n"
              "3 8 4 0 3 group=1\n"
              "4 12 4 0 3 group=1\n"
              "5 16 4 0 3 group=1\n"
              "6 20 4 0 3 group=1\n"
              "[WALL]\n"
              "0 0 4 0 0\n"
              "4 0 4 4 2\n"
              "4 4 0 4 0\n"
              "0 4 0 0 0\n"
              "4 0 8 0 0\n"
              "8 0 8 4 3\n"
              "8 4 4 4 0\n"
              "4 4 4 0 1\n"
              "8.5 1 8.5 3 0\n"
              "8.5 3 8 4 4\n"
              "8 4 8 0 2\n"
              "8 0 8.5 1 6\n"
              "10 4 8 4 0\n"
              "8 4 8.5 3 3\n"
              "8.5 3 9.5 3 0\n"
              "9.5 3 10 4 5\n"
              "10 0 10 4 0\n"
              "10 4 9.5 3 4\n"
              "9.5 3 9.5 1 0\n"
              "9.5 1 10 0 6\n"
              "8 0 10 0 0\n"
              "10 0 9.5 1 5\n"
              "9.5 1 8.5 1 0\n"
              "8.5 1 8 0 3\n");
}

// O turns the selected wall solid and back open, both sides at once.
TEST_F(PlanTest, OClosesTheSelectedOpeningAndOpensItAgain)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    window_.movePointerTo(685, 286);
    window_.scroll(-2);
    click(682, 286);  // (3.96, 2): the west room's side of the opening, wall 1
    ASSERT_NO_FATAL_FAILURE(key(XK_o, "edit: wall 1 and wall 7: closed; 2 sectors, 8 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string closed = kRoom;
    closed.replace(closed.find("4 0 4 4 2"), 9, "4 0 4 4 0");
    closed.replace(closed.find("4 4 4 0 1"), 9, "4 4 4 0 0");
    EXPECT_EQ(fileBytes(mapPath()), closed);
    ASSERT_NO_FATAL_FAILURE(key(XK_o, "edit: wall 1 and wall 7: opened; 2 sectors, 8 walls\n"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    EXPECT_EQ(fileBytes(mapPath()), kRoom);
}

// Another program's save: a new file written whole, then renamed over the map.
void saveFromOutside(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".new";
    std::ofstream(temp, std::ios::binary) << text;
    ASSERT_EQ(std::rename(temp.c_str(), path.c_str()), 0);
}

// A 4 x 4 PNG of pure red.
std::string redPng(const RunLayout& layout)
{
    Image image;
    image.width = image.height = 4;
    for (int i = 0; i < 16; ++i)
        image.rgb.insert(image.rgb.end(), {255, 0, 0});
    const std::string scratch = layout.path("red-scratch.png");
    EXPECT_TRUE(writePng(image, scratch));
    return fileBytes(scratch);
}

// The editor on a level drawn with its surfaces: the surface shader pair in the
// layout's data, and a texture red in the map's textures folder.
class SurfacePlanTest : public PlanTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PlanTest::SetUp());
        for (const char* file : {"surfacevertex.glsl", "surfacefragment.glsl"})
            layout_.writeFile(file, fileBytes(std::string(SECTORWALK_SOURCE_DIR) + "/" + file));
        layout_.makeDirectory("textures");
        layout_.writeFile("textures/red.png", redPng(layout_));
    }
};

// Both rooms one room (group=1): a first click selects the west piece, a second
// the whole room, and a texture typed in the panel then goes to every piece, as
// one edit; a third click selects the piece alone again.
TEST_F(SurfacePlanTest, ASecondClickSelectsTheWholeRoomAndThePanelChangesEveryPiece)
{
    std::string grouped = kRoom;
    grouped.replace(grouped.find("1 0 4 0.0 3.0"), 13, "1 0 4 0.0 3.0 group=1");
    grouped.replace(grouped.find("2 4 4 0.0 3.0"), 13, "2 4 4 0.0 3.0 group=1");
    layout_.writeMap(grouped);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(547, 389);  // (2, 3.5), in the west room
    Image piece;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &piece));
    click(547, 389);  // (2, 3.5), in the west room
    Image room;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &room));
    click(120, 126);
    for (KeySymbol letter : {XK_r, XK_e, XK_d}) {
        window_.press(letter);
        window_.release(letter);
    }
    const std::size_t from = viewer_->outputSoFar().size();
    window_.press(XK_Return);
    Image typed;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &typed));
    window_.release(XK_Return);
    ASSERT_TRUE(viewer_->waitForOutput("edit: floor texture of group 1 to red; 2 sectors, 8 walls\n", kEditShows, from));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string red = grouped;
    red.replace(red.find("1 0 4 0.0 3.0 group=1"), 21, "1 0 4 0.0 3.0 group=1 floor=red");
    red.replace(red.find("2 4 4 0.0 3.0 group=1"), 21, "2 4 4 0.0 3.0 group=1 floor=red");
    EXPECT_EQ(fileBytes(mapPath()), red);
}

// The west room's point (2, 3.5) is at (547.5, 389) in the plan; with a sector
// selected, the panel's floor texture field is at (120, 126).
TEST_F(SurfacePlanTest, AFloorTextureTypedInThePanelIsDrawnAtOnceAndSaved)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(547, 389);
    Image selected;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &selected));
    click(120, 126);
    for (KeySymbol letter : {XK_r, XK_e, XK_d}) {
        window_.press(letter);
        window_.release(letter);
    }
    // Enter held over frames: the panel sees a key that is down when a frame starts.
    const std::size_t from = viewer_->outputSoFar().size();
    window_.press(XK_Return);
    Image typed;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &typed));
    window_.release(XK_Return);
    ASSERT_TRUE(viewer_->waitForOutput("edit: floor texture of sector 1 to red; 2 sectors, 8 walls\n", kEditShows,
                                       from));

    // Back in the 3-D view, looking down at the floor under the eye: red.
    window_.press(XK_Tab);
    window_.release(XK_Tab);
    window_.movePointer(0, 10);
    window_.movePointer(0, 800);
    Image view;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &view));
    const Image floor = view.crop(view.width * 2 / 5, view.height * 7 / 10, view.width / 5, view.height / 5);
    std::size_t red = 0;
    for (int y = 0; y < floor.height; ++y)
        for (int x = 0; x < floor.width; ++x) {
            const Rgb c = floor.at(x, y);
            red += c.r > 60 && c.g <= 3 && c.b <= 3;
        }
    EXPECT_GT(static_cast<double>(red) / (floor.width * floor.height), 0.9) << savePicture(view, "floor");

    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string named = kRoom;
    named.replace(named.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0 floor=red\n");
    EXPECT_EQ(fileBytes(mapPath()), named);
}

// With a sector selected the panel shows the level's textures as thumbnails: the
// map's own red among them, drawn from its image; a click on it names the floor.
TEST_F(SurfacePlanTest, AClickOnAThumbnailInThePanelNamesTheFloorTexture)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(547, 389);  // (2, 3.5): the west room
    Image selected;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &selected));
    // The red thumbnail: a square of the image's red within the panel.
    int left = selected.width, top = selected.height, right = -1, bottom = -1;
    std::size_t red = 0;
    for (int y = 0; y < 370; ++y)
        for (int x = 0; x < 370; ++x) {
            const Rgb c = selected.at(x, y);
            if (c.r > 200 && c.g < 30 && c.b < 30) {
                ++red;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(red, 40u * 40u) << savePicture(selected, "thumbnails");
    EXPECT_EQ(static_cast<std::size_t>(right - left + 1) * (bottom - top + 1), red)
        << "one square of red" << savePicture(selected, "thumbnails");

    const std::size_t from = viewer_->outputSoFar().size();
    click((left + right) / 2, (top + bottom) / 2);
    ASSERT_TRUE(viewer_->waitForOutput("edit: floor texture of sector 1 to red; 2 sectors, 8 walls\n", kEditShows,
                                       from));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string named = kRoom;
    named.replace(named.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0 floor=red\n");
    EXPECT_EQ(fileBytes(mapPath()), named);
}

// A floor texture no folder holds, typed in the panel: the status line is followed
// by the warning that --watch and sectormap check give.
TEST_F(SurfacePlanTest, AFloorTextureNoFolderHoldsIsNamedAfterTheEdit)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(showPlan());
    click(547, 389);
    Image selected;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &selected));
    click(120, 126);
    for (KeySymbol letter : {XK_s, XK_t, XK_o, XK_e, XK_n}) {
        window_.press(letter);
        window_.release(letter);
    }
    const std::size_t from = viewer_->outputSoFar().size();
    window_.press(XK_Return);
    Image typed;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &typed));
    window_.release(XK_Return);
    ASSERT_TRUE(viewer_->waitForOutput("edit: floor texture of sector 1 to stoen; 2 sectors, 8 walls\n" + mapPath() +
                                           ":4: warning: sector 1: floor texture 'stoen' not found (looked in " +
                                           layout_.path("textures/") + ", " + layout_.path("sources/textures/") +
                                           ")\n",
                                       kEditShows, from));
    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor texture of sector 1 to stoen; 2 sectors, 8 walls\n", true));
}

// What the editor prints of a map, opened and after each edit, is every warning
// `sectormap check` gives it, in its words: the fields' (a decimal comma among
// them), a texture not found, a bracket line that is no header.
TEST_F(SurfacePlanTest, TheEditorSaysEveryWarningOfTheCheck)
{
    std::string map = kRoom;
    map.replace(map.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0 floor=stoen light=0,5\n");
    map.replace(map.find("[WALL]\n"), 7, "[Walls]\n[WALL]\n");
    map.replace(map.find("0 0 4 0 0\n"), 10, "0 0 4 0 0 offset=0,5,0\n");
    layout_.writeMap(map);
    const std::string comma = "; numbers use a decimal point (0.5), not a comma\n";
    const std::string warnings =
        mapPath() + ":4: warning: sector 1: bad light '0,5': a light is a number from 0 to 1" + comma +
        mapPath() + ":4: warning: sector 1: floor texture 'stoen' not found (looked in " +
        layout_.path("textures/") + ", " + layout_.path("sources/textures/") + ")\n" +
        mapPath() + ":6: warning: '[Walls]' is not a section header: the headers are [SECTOR] and [WALL]\n" +
        mapPath() + ":8: warning: wall 0: bad offset '0,5,0': an offset is two numbers, offset=U,V" + comma;
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_TRUE(viewer_->waitForOutput("opened " + mapPath() + ": 2 sectors, 8 walls\n" + warnings, kEditShows));
    window_.movePointer(0, 800);  // look straight down at the floor
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.125; 2 sectors, 8 walls\n" + warnings));
    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.125; 2 sectors, 8 walls\n" + warnings, true));
}

TEST_F(EditorTest, AFileChangedOnDiskIsTakenWithoutEditsAndOfferedWithThem)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    window_.movePointer(0, 800);  // look straight down at the floor

    // No unsaved edits: the new file is the document.
    std::string theirs = kRoom;
    theirs.replace(theirs.find("1 0 4 0.0 3.0"), 13, "1 0 4 0.5 3.0");
    std::size_t from = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveFromOutside(mapPath(), theirs));
    ASSERT_TRUE(viewer_->waitForOutput("opened " + mapPath(), kEditShows, from));
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.625;"));

    // Unsaved edits: nothing is taken, and the status line offers both.
    std::string later = theirs;
    later.replace(later.find("2 4 4 0.0 3.0"), 13, "2 4 4 1 3.0");
    from = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveFromOutside(mapPath(), later));
    ASSERT_TRUE(viewer_->waitForOutput(
        "edit: " + mapPath() + " changed on disk: Ctrl+S saves your edits over it, Ctrl+R takes it as it is\n",
        kEditShows, from));
    EXPECT_EQ(window_.title(), "*" + kTitle);
    EXPECT_EQ(fileBytes(mapPath()), later);

    // Ctrl+R takes theirs; an edit then edits their text.
    ASSERT_NO_FATAL_FAILURE(key(XK_r, "opened " + mapPath(), true));
    ASSERT_TRUE(waitUntil([&] { return window_.title() == kTitle; }, kEditShows, "the title without its *"));
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.625;"));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string ours = later;
    ours.replace(ours.find("1 0 4 0.5 3.0"), 13, "1 0 4 0.625 3.0");
    EXPECT_EQ(fileBytes(mapPath()), ours);
}

// Ctrl+R on a file that can no longer be read takes nothing: the document and its
// unsaved edits stay (the next edit goes on from them), and the status line says so;
// without edits, the level as last read stays editable.
TEST_F(EditorTest, AReopenOfAFileThatCannotBeReadKeepsTheDocument)
{
    const struct Case {
        const char* what;
        void (*damage)(const std::string& path);
        ViewerUser user;
    } cases[] = {
        {"deleted", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, ViewerUser::tester},
        {"made unreadable", [](const std::string& path) { ASSERT_EQ(::chmod(path.c_str(), 0), 0); },
         ViewerUser::unprivileged},
        {"turned into a directory",
         [](const std::string& path) {
             ASSERT_EQ(::unlink(path.c_str()), 0);
             ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
         },
         ViewerUser::tester},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (::rmdir(mapPath().c_str()) != 0)
            ::unlink(mapPath().c_str());
        layout_.writeMap(kRoom);
        ViewerOptions options;
        options.arguments = {"--edit", "--data", layout_.root(), mapPath()};
        options.user = c.user;
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_, kStartTimeout, kTitle));
        ASSERT_NO_FATAL_FAILURE(raiseTheFloor());

        ASSERT_NO_FATAL_FAILURE(c.damage(mapPath()));
        ASSERT_NO_FATAL_FAILURE(key(XK_r, "edit: cannot read " + mapPath() + ": your edits are kept\n", true));
        EXPECT_EQ(window_.title(), "*" + kTitle);
        ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.25;"));
        ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.25;", true));
        ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.125;", true));
        ASSERT_TRUE(waitUntil([&] { return window_.title() == kTitle; }, kEditShows, "the title without its *"));

        ASSERT_NO_FATAL_FAILURE(key(XK_r, "edit: cannot read " + mapPath() + ": the level stays as it was last read\n",
                                    true));
        ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.125;"));
        ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.125;", true));
        ASSERT_TRUE(endsOnEscape(window_, *viewer_));
        viewer_.reset();
    }
    ::rmdir(mapPath().c_str());
}

TEST_F(EditorTest, HomePutsTheStartWhereTheEyeLooksAndSaveWritesOnlyItsYaw)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    window_.movePointer(200, 0);  // turn right (south-east): the eye stays at (2, 2)
    ASSERT_NO_FATAL_FAILURE(key(XK_Home, "edit: start to 2, 2, yaw "));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    const std::string saved = fileBytes(mapPath());
    const std::string before = "start 2 2 0\n";
    const std::size_t at = kRoom.find(before);
    ASSERT_EQ(saved.compare(0, at + 10, kRoom, 0, at + 10), 0) << saved;  // up to "start 2 2 "
    const std::size_t end = saved.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(saved.substr(end), kRoom.substr(at + before.size() - 1)) << "only the yaw may change";
    const float yaw = std::stof(saved.substr(at + 10, end - at - 10));
    EXPECT_GT(yaw, 0.0f) << "turned right: the yaw grows";
    EXPECT_LT(yaw, 90.0f);
}

// Walked east from (2, 2), the eye stands at some 3.5, and Home puts the start
// there as an author would write it: on the grid of 1 when that point is in the
// eye's room (3, not 4, the east room's), else to three decimals; the walk east
// leaves y at 2, and the yaw at 0.
TEST_F(EditorTest, HomeAfterAWalkWritesTheStartOnTheGridOrToThreeDecimals)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    window_.hold(XK_w, Milliseconds(300));
    ASSERT_NO_FATAL_FAILURE(key(XK_Home, "edit: start to "));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    const std::string saved = fileBytes(mapPath());
    const std::size_t at = saved.find("start ");
    ASSERT_NE(at, std::string::npos) << saved;
    const std::string line = saved.substr(at, saved.find('\n', at) - at);
    const std::regex written("start (-?[0-9]+(\\.[0-9]{1,3})?) 2 0");
    std::smatch numbers;
    ASSERT_TRUE(std::regex_match(line, numbers, written)) << line;
    const float x = std::stof(numbers[1].str());
    EXPECT_GT(x, 2.5f) << line;
    EXPECT_LT(x, 4.5f) << line;
}

TEST_F(EditorTest, WhileControlIsHeldTheKeysDoNotWalk)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    window_.press(XK_Control_L);
    window_.hold(XK_s, Milliseconds(600));  // would walk the eye a unit and more back
    window_.release(XK_Control_L);
    // Home puts the start where the eye is: still at the start, so nothing changes.
    ASSERT_NO_FATAL_FAILURE(key(XK_Home, "edit refused: the edit changes nothing\n"));
}

// A file-size limit below the map's size, SIGXFSZ at its default in the viewer:
// Ctrl+S says that the save failed, the editor lives on with its edit, and the map
// (of one link, or two) is as it was, with no temporary file beside it. Undo back
// to the text on disk takes the * off the title.
TEST_F(EditorTest, ASavePastAFileSizeLimitFailsWithAMessageAndKeepsTheMapAndTheEdit)
{
    constexpr rlim_t kLimit = 10240;  // bytes, as ulimit -f 10 sets
    const std::string longRoom = "# " + std::string(20000, '=') + "\n" + kRoom;
    for (const bool twoLinks : {false, true}) {
        SCOPED_TRACE(twoLinks ? "two links" : "one link");
        layout_.writeMap(longRoom);
        const std::string other = layout_.path("other.txt");
        std::set<std::string> names = files_in(layout_.root());
        if (twoLinks) {
            ASSERT_EQ(link(mapPath().c_str(), other.c_str()), 0);
            names.insert("other.txt");
        }
        ASSERT_NO_FATAL_FAILURE(start(kTitle, "", kLimit));
        window_.movePointer(0, 800);  // look straight down at the floor
        ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.125; "));
        ASSERT_NO_FATAL_FAILURE(key(XK_s, "edit refused: cannot write " + mapPath() + ": File too large\n", true));
        EXPECT_TRUE(viewer_->keepsRunningFor(Milliseconds(500))) << "the failed save ended the editor";
        EXPECT_EQ(window_.title(), "*" + kTitle);
        EXPECT_EQ(fileBytes(mapPath()).size(), longRoom.size());
        EXPECT_TRUE(fileBytes(mapPath()) == longRoom) << "the map was changed";
        if (twoLinks) {
            EXPECT_TRUE(fileBytes(other) == longRoom) << "the other link was changed";
        }
        EXPECT_EQ(files_in(layout_.root()), names) << "a temporary file was left";

        ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.125;", true));
        EXPECT_TRUE(waitUntil([&] { return window_.title() == kTitle; }, kEditShows, "the title without its *"));
        ExitResult end;
        EXPECT_TRUE(endsOnEscape(window_, *viewer_, &end));
        viewer_.reset();
        if (twoLinks)
            std::remove(other.c_str());
    }
}

TEST_F(EditorTest, AMapThatDoesNotLoadIsNotEditedNorWritten)
{
    std::string broken = kRoom;
    broken.replace(broken.find("4 4 0 4 0"), 9, "4 4 0 4 7");  // wall 2: no sector 7
    layout_.writeMap(broken);
    struct stat before {};
    ASSERT_EQ(stat(mapPath().c_str(), &before), 0);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit refused: "));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "edit refused: the map does not load: nothing to save\n", true));
    struct stat after {};
    ASSERT_EQ(stat(mapPath().c_str(), &after), 0);
    EXPECT_EQ(fileBytes(mapPath()), broken);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_NE(viewer_->outputSoFar().find(mapPath() + ":9: error: wall 2: portal 7 is not a sector (the map has sectors 1 to 2)\n"),
              std::string::npos)
        << viewer_->outputSoFar();
}

const std::string kUnsavedQuestion = "unsaved edits: Escape again quits without saving, Ctrl+S saves\n";

TEST_F(EditorTest, EscapeWithUnsavedEditsAsksAndASecondPressQuitsWithoutSaving)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_NO_FATAL_FAILURE(raiseTheFloor());

    // Held over many frames, the first press asks once and does not quit.
    const std::size_t from = viewer_->outputSoFar().size();
    window_.press(XK_Escape);
    ASSERT_TRUE(viewer_->waitForOutput(kUnsavedQuestion, kEditShows, from));
    EXPECT_TRUE(viewer_->keepsRunningFor(kStaysOpen)) << "Escape held quit with unsaved edits";
    window_.release(XK_Escape);
    EXPECT_TRUE(viewer_->keepsRunningFor(kStaysOpen));
    const std::string asked = viewer_->outputSoFar().substr(from);
    EXPECT_EQ(asked, kUnsavedQuestion) << "asked more than once, or said more";

    window_.press(XK_Escape);
    expectEnded("a second Escape");
    window_.release(XK_Escape);
    EXPECT_EQ(fileBytes(mapPath()), kRoom) << "quitting without saving wrote the file";
}

TEST_F(EditorTest, ASaveAfterTheQuestionLetsEscapeQuitAtOnce)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_NO_FATAL_FAILURE(raiseTheFloor());
    const std::size_t from = viewer_->outputSoFar().size();
    window_.press(XK_Escape);
    ASSERT_TRUE(viewer_->waitForOutput(kUnsavedQuestion, kEditShows, from));
    window_.release(XK_Escape);
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    std::string raised = kRoom;
    raised.replace(raised.find("1 0 4 0.0 3.0"), 13, "1 0 4 0.125 3.0");
    EXPECT_EQ(fileBytes(mapPath()), raised);

    // The save answered the question: a later edit is asked about afresh.
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector 1 to 0.25;"));
    const std::size_t later = viewer_->outputSoFar().size();
    window_.press(XK_Escape);
    ASSERT_TRUE(viewer_->waitForOutput(kUnsavedQuestion, kEditShows, later));
    window_.release(XK_Escape);
    ASSERT_TRUE(viewer_->keepsRunningFor(kStaysOpen)) << "quit on the question asked before the save";
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + mapPath() + "\n", true));
    // The fixture's Escape must now end the viewer within the quit limit.
}

TEST_F(EditorTest, AnEditUndoneLeavesNothingForEscapeToAsk)
{
    layout_.writeMap(kRoom);
    ASSERT_NO_FATAL_FAILURE(start(kTitle));
    ASSERT_NO_FATAL_FAILURE(raiseTheFloor());
    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector 1 to 0.125;", true));
    ASSERT_TRUE(waitUntil([&] { return window_.title() == kTitle; }, kEditShows, "the title without its *"));
    // The fixture's Escape must now end the viewer within the quit limit.
}

TEST_F(EditorTest, TheCloseButtonAsksFirstWithUnsavedEditsAndClosesAtOnceWithout)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "with an unsaved edit" : "without edits");
        layout_.writeMap(kRoom);
        ASSERT_NO_FATAL_FAILURE(start(kTitle));
        if (edited) {
            ASSERT_NO_FATAL_FAILURE(raiseTheFloor());
            const std::size_t from = viewer_->outputSoFar().size();
            ASSERT_TRUE(window_.closeAsWindowManager());
            ASSERT_TRUE(viewer_->waitForOutput(kUnsavedQuestion, kEditShows, from));
            EXPECT_TRUE(viewer_->keepsRunningFor(kStaysOpen)) << "the first close closed it with unsaved edits";
        }
        ASSERT_TRUE(window_.closeAsWindowManager());
        expectEnded(edited ? "a second close" : "the close button");
        EXPECT_EQ(fileBytes(mapPath()), kRoom);
    }
}

// A umask in force for the test's scope (the viewer started within it inherits it).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : before_(umask(mask)) {}
    ~ScopedUmask() { umask(before_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t before_;
};

// On an empty level the plan centres the default start (1, 1) at 40 pixels a unit
// in the middle of its area: map point (x, y) is at (685 + 40 (x - 1),
// 286 + 40 (y - 1)).
TEST_F(EditorTest, AFileThatDoesNotExistOpensAsANewLevelWhoseFirstSaveCreatesIt)
{
    struct Case {
        mode_t umask;
        mode_t mode;  // of the file the save creates
    } cases[] = {{022, 0644}, {077, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        const std::string name = "new" + std::to_string(c.umask) + ".txt";
        const std::string path = layout_.path(name);
        const std::string title = name + " (new file) \xe2\x80\x94 sectorwalk";
        ScopedUmask mask(c.umask);
        ASSERT_NO_FATAL_FAILURE(start(title, path));
        ASSERT_TRUE(viewer_->waitForOutput("new file " + path + ": ", kEditShows));

        window_.press(XK_Tab);
        window_.release(XK_Tab);
        Image plan;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &plan));
        window_.press(XK_n);
        window_.release(XK_n);
        for (const auto& [x, y] : {std::pair{645, 246}, {765, 246}, {765, 366}, {645, 366}}) {
            window_.movePointerTo(x, y);
            window_.button(1, true);
            window_.button(1, false);
        }
        ASSERT_NO_FATAL_FAILURE(key(XK_Return, "edit: new sector 1; 1 sector, 4 walls\n"));
        EXPECT_EQ(window_.title(), "*" + title);
        struct stat st {};
        EXPECT_NE(stat(path.c_str(), &st), 0) << "written before Ctrl+S";

        ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + path + "\n", true));
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(fileBytes(path), "[SECTOR]\n"
                                   "1 0 4 0 3\n"
                                   "[WALL]\n"
                                   "0 0 3 0 0\n"
                                   "3 0 3 3 0\n"
                                   "3 3 0 3 0\n"
                                   "0 3 0 0 0\n");
        ASSERT_TRUE(waitUntil([&] { return window_.title() == name + " \xe2\x80\x94 sectorwalk"; }, kEditShows,
                              "the title of a saved file"));
        // The file as it is on disk loads as the level drawn.
        ASSERT_NO_FATAL_FAILURE(key(XK_r, "opened " + path + ": 1 sector, 4 walls\n", true));
        ASSERT_TRUE(endsOnEscape(window_, *viewer_));
        viewer_.reset();
    }
}

// Ctrl+S before any edit still creates the new level's file: the empty level is
// what the title says is unsaved.
TEST_F(EditorTest, ANewLevelSavedBeforeAnyEditIsCreatedEmpty)
{
    const std::string path = layout_.path("untouched.txt");
    ASSERT_NO_FATAL_FAILURE(start("untouched.txt (new file) \xe2\x80\x94 sectorwalk", path));
    ASSERT_TRUE(viewer_->waitForOutput("new file " + path + ": ", kEditShows));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + path + "\n", true));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(fileBytes(path), "");
    ASSERT_TRUE(waitUntil([&] { return window_.title() == "untouched.txt \xe2\x80\x94 sectorwalk"; }, kEditShows,
                          "the title of a saved file"));
    ASSERT_TRUE(endsOnEscape(window_, *viewer_));
    viewer_.reset();
}

TEST_F(EditorTest, AMapThatCannotBeReadForAnotherReasonIsNoNewLevel)
{
    layout_.writeMap(kRoom);
    layout_.makeDirectory("folder.txt");
    const struct Case {
        const char* what;
        std::string path;
    } cases[] = {{"a directory", layout_.path("folder.txt")},
                 {"a path through a file", layout_.path(std::string(kMapFile) + "/x.txt")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.path.substr(c.path.rfind('/') + 1);
        ASSERT_NO_FATAL_FAILURE(start(name + " \xe2\x80\x94 sectorwalk", c.path));
        ASSERT_TRUE(viewer_->waitForOutput("edit: cannot read " + c.path + "\n", kEditShows));
        ASSERT_NO_FATAL_FAILURE(key(XK_s, "edit refused: the map does not load: nothing to save\n", true));
        ASSERT_TRUE(endsOnEscape(window_, *viewer_));
        viewer_.reset();
    }
}

// With --frames the editor ends after them and, when keys made edits, says one line
// more after the frame rate: how many edits, and from each one's key to the swap of
// the first frame that shows it. Keys that make no edit (an undo with nothing to
// undo, a save with nothing to save) add no line. From the start the crosshair is
// on the east room's far wall, so PageUp raises sector 2's floor.
TEST_F(EditorTest, FramesCountTheEditsKeysMadeAndTimeEachToItsFirstFrame)
{
    // Enough frames, at the few hundred a second llvmpipe draws this level, for
    // the keys and the lines they wait for to come well before the last.
    constexpr int kFrames = 1500;
    constexpr Milliseconds kFramesEnd{120000};
    struct Key {
        KeySymbol key;
        bool control;
        std::string line;  // the editor's line the key is answered with
    };
    const std::string raised = "edit: floor of sector 2 to 0.125; 2 sectors, 8 walls\n";
    const struct Case {
        const char* what;
        std::vector<Key> keys;
        int edits;  // 0: no line after the frame rate
    } cases[] = {
        {"one PageUp", {{XK_Page_Up, false, raised}}, 1},
        {"a PageUp and its undo", {{XK_Page_Up, false, raised}, {XK_z, true, "edit: undo: floor of sector 2"}}, 2},
        {"keys that edit nothing",
         {{XK_z, true, "edit refused: nothing to undo\n"}, {XK_s, true, "edit: no edits to save\n"}},
         0},
    };
    const std::regex frameRate("[0-9]+ frames in [0-9.]+ s: [0-9.]+ frames per second\n");
    const std::regex editTimes("([0-9]+) (edits?), from the key to the swap of the first frame that shows it: "
                               "median ([0-9.]+) ms, max ([0-9.]+) ms\n");
    layout_.writeMap(kRoom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerOptions options;
        options.arguments = {"--edit", "--frames", std::to_string(kFrames), "--data", layout_.root(), mapPath()};
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_, kStartTimeout, kTitle));
        for (const Key& k : c.keys)
            ASSERT_NO_FATAL_FAILURE(key(k.key, k.line, k.control));
        const ExitResult ended = viewer_->waitForExit(kFramesEnd);
        viewer_.reset();
        ASSERT_TRUE(!ended.timedOut && !ended.signalled && ended.status == 0) << describe(ended);

        // The frame rate, then the edits' line, last.
        std::vector<std::string> lines;
        for (std::size_t at = 0, next; at < ended.out.size(); at = next) {
            next = ended.out.find('\n', at);
            next = next == std::string::npos ? ended.out.size() : next + 1;
            lines.push_back(ended.out.substr(at, next - at));
        }
        ASSERT_GE(lines.size(), 2u) << ended.out;
        const std::size_t summary = lines.size() - (c.edits > 0 ? 2 : 1);
        EXPECT_TRUE(std::regex_match(lines[summary], frameRate)) << ended.out;
        if (c.edits == 0)
            continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines.back(), m, editTimes)) << ended.out;
        EXPECT_EQ(std::stoi(m[1]), c.edits) << ended.out;
        EXPECT_EQ(m[2], c.edits == 1 ? "edit" : "edits") << ended.out;
        const double median = std::stod(m[3]);
        const double max = std::stod(m[4]);
        EXPECT_GT(median, 0.0) << ended.out;
        EXPECT_GE(max, median) << ended.out;
        if (c.edits == 1) {
            EXPECT_EQ(max, median) << "one edit, two figures: " << ended.out;
        }
    }
}

}  // namespace
}  // namespace e2e
