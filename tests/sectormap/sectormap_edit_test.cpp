// sectormap edit, run as a level author runs it, on the two rooms of
// fixtures/edit/rooms.txt (edit_command_test.cpp describes them): each edit's
// status line and the exact bytes of the file after it; the diagnostics after the
// status line; a refused edit, which leaves the file's bytes and time alone;
// --dry-run; and the same words as the editors' command layer gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/edit_command.h"
#include "run_tool.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

const std::string kTool = SECTORMAP_BIN;
// The std::string round the macro makes the first + legal, since C++ cannot add two string
// literals. This path is only read from; the edits run on a copy in the scratch directory.
const std::string kRoomsPath = std::string(SECTORWALK_SOURCE_DIR) + "/tests/fixtures/edit/rooms.txt";

// The first line of out, without its line end.
std::string first_line(const std::string& out) { return out.substr(0, out.find('\n')); }

// googletest builds a new fixture object for each TEST_F, so one test's edits cannot reach
// another. Within a test nothing restores the map: a loop whose cases change the file has to write
// it again itself.
class SectormapEditTest : public ::testing::Test {
protected:
    // Declared first because the initialiser of map_ calls it, and members are built in the order
    // they are declared.
    ScratchDir scratch_;
    // The fixture's text as it stood before any edit. It serves both as the input that cases start
    // from and as the bytes expected after a refusal or a dry run, so it stays const.
    const std::string rooms_ = read_file(kRoomsPath);
    // The path that write gives back, which the tool is given and the tests read from. The loops
    // below restore the map under the literal name rooms.txt, so that name and this one must stay
    // the same.
    std::string map_ = scratch_.write("rooms.txt", rooms_);

    // Runs one edit on map_. The words are taken by value because the subcommand and the path are
    // put in front of them before the run.
    ToolRun edit(std::vector<std::string> words)
    {
        // For example {"floor", "1", "+0.125"} becomes edit FILE floor 1 +0.125. An option passed
        // in words therefore lands after FILE; a test that wants it before FILE has to call
        // run_tool directly.
        words.insert(words.begin(), {"edit", map_});
        return run_tool(kTool, words);
    }
};

// The expected text is the whole file, so a change to a line the edit had no business with fails
// as well. Splitting wall 0 shows the knock-on changes: (0,0)-(4,0) is cut at 2,0, sector 1 goes
// from 4 walls to 5, and the first wall of sector 2 moves from 4 to 5.
TEST_F(SectormapEditTest, EachEditSavesInPlaceKeepingEveryOtherByte)
{
    struct Case {
        const char* name;
        std::vector<std::string> words;
        // Only the first line of standard output. Diagnostics may follow it: deleting sector 1,
        // for one, leaves the start point in no sector and draws a warning.
        std::string status;
        // Openings are worth checking here when slots change. In the copy, the middle of both
        // rooms goes from 4,2 to 4,10, a shift of 0,8; the new rooms take slots 3 and 4 with first
        // walls 8 and 12, and their shared opening names 4 and 3, not the original 2 and 1.
        std::string after;
    } cases[] = {
        {"a floor raised", {"floor", "1", "+0.125"}, "floor of sector 1 to 0.125",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.125 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"a ceiling set, in the shortest form that reads back", {"ceiling", "2", "=1234.6927"}, "ceiling of sector 2 to 1234.6927",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  1234.6927 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"a floor lowered", {"floor", "2", "-1"}, "floor of sector 2 to -0.5",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 -0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"fields of a sector set", {"set", "sector", "1", "floor=stone", "light=0.5"}, "floor texture of sector 1 to stone; light of sector 1 to 0.5",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0 floor=stone light=0.5   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"a field cleared", {"set", "sector", "2", "floor="}, "floor texture of sector 2 cleared",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"a field of a wall", {"set", "wall", "3", "upper_offset=0.5,0"}, "upper offset of wall 3 to 0.5,0",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0 upper_offset=0.5,0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"a wall split at its middle, the runs after it renumbered", {"split", "0"}, "split wall 0 at 2, 0",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 5 0.0 3.0   # west room\n"
         "2 5 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 2 0 0\n"
         "2 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"an opening split at a point, both its sides", {"split", "1", "4,1"}, "split wall 1 at 4, 1",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 5 0.0 3.0   # west room\n"
         "2 5 5 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 1 2\n"
         "4 1 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 1 1\n"
         "4 1 4 0 1\n"},
        {"a sector deleted, the slots after it renumbered and its openings solid", {"delete", "1"}, "deleted sector 1",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "2 0 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 0\n"},
        {"the start moved, its yaw kept", {"start", "2", "3.5"}, "start to 2, 3.5, yaw 0",
         "# two rooms side by side\n"
         "start 2 3.5 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"the start turned", {"start", "2", "3.5", "90"}, "start to 2, 3.5, yaw 90",
         "# two rooms side by side\n"
         "start 2 3.5 90\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"},
        {"a sector drawn against the east room, its side an opening", {"sector", "8,0", "12,0", "12,4", "8,4"}, "new sector 3",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "3 8 4 0  3\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 3\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"
         "8 0 12 0 0\n"
         "12 0 12 4 0\n"
         "12 4 8 4 0\n"
         "8 4 8 0 2\n"},
        {"both rooms moved, their opening and the comment kept", {"move", "1,2", "0", "8"},
         "moved sectors 1, 2 by 0, 8",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0 3   # west room\n"
         "2 4 4 0.5 2.5 floor=tiles\n"
         "[WALL]\n"
         "0 8 4 8 0\n"
         "4 8 4 12 2\n"
         "4 12 0 12 0\n"
         "0 12 0 8 0\n"
         "4 8 8 8 0\n"
         "8 8 8 12 0\n"
         "8 12 4 12 0\n"
         "4 12 4 8 1\n"},
        {"both rooms copied, their middle to 4, 10", {"copy", "1,2", "4", "10"}, "pasted sectors 3, 4 at 4, 10",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "3 8 4 0  3   # west room\n"
         "4 12 4 0.5  2.5 floor=tiles\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 0\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"
         "0 8 4 8 0\n"
         "4 8 4 12 4\n"
         "4 12 0 12 0\n"
         "0 12 0 8 0\n"
         "4 8 8 8 0\n"
         "8 8 8 12 0\n"
         "8 12 4 12 0\n"
         "4 12 4 8 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edits save in place and each case expects the result of one edit alone, so the map is
        // put back first. Without this the second case would still find sector 1's floor at 0.125
        // from the first.
        scratch_.write("rooms.txt", rooms_);
        const ToolRun run = edit(c.words);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(first_line(run.out), c.status);
        // A saving edit reports on standard output and leaves standard error empty. A dry run
        // differs: there the status line goes to standard error.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(read_file(map_), c.after);
    }
}

// The start is at (1, 1) and the west room covers 0 to 4 each way, so deleting sector 1 takes the
// floor from under it. The edit is still saved and exits 0, since this is a warning and not an
// error.
TEST_F(SectormapEditTest, TheCheckersDiagnosticsFollowTheStatusLine)
{
    const ToolRun run = edit({"delete", "1"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "deleted sector 1\n" + map_ +
                           ":2: warning: start point (1, 1) is in no sector: the eye follows no floor there\n");
}

// Three things are compared after each refusal: the bytes, the modification time and the inode.
// Bytes alone would not show a save that wrote the same text back.
TEST_F(SectormapEditTest, ARefusedEditWritesNothingAndExitsOne)
{
    // Read before the back-dating for its inode and its times. Setting a file's times does not
    // change its inode, so the number still serves in the loop.
    struct stat before {};
    ASSERT_EQ(stat(map_.c_str(), &before), 0);
    // Back-date the file, so that any write would show in its time.
    const struct timespec old[2] = {{before.st_atim.tv_sec - 100, 0}, {before.st_mtim.tv_sec - 100, 0}};
    // The nanoseconds are set to 0 and the times put 100 seconds back, so a write during the test
    // lands in a different whole second and comparing tv_sec is enough.
    ASSERT_EQ(utimensat(AT_FDCWD, map_.c_str(), old, 0), 0);
    struct Case {
        const char* name;
        std::vector<std::string> words;
        // The whole of standard output, so nothing may follow the refusal line. In the crossing
        // outline, the side from 8,0 to 12,4 meets the side from 12,0 to 8,4 at 10,2.
        std::string out;
    } cases[] = {
        {"no such sector", {"floor", "9", "+1"}, "edit refused: sector 9 does not exist (the map has sectors 1 to 2)\n"},
        {"a point off the wall", {"split", "0", "9,9"}, "edit refused: (9, 9) is not between the ends of wall 0\n"},
        {"the second of two fields refused", {"set", "sector", "1", "floor=stone", "colour=red"},
         "edit refused: sector 1: unknown key 'colour'\n"},
        {"an outline that crosses itself", {"sector", "8,0", "12,4", "12,0", "8,4"},
         "edit refused: the outline crosses itself\n"},
        {"a move of a sector that is not there", {"move", "1,9", "1", "0"},
         "edit refused: sector 9 does not exist (the map has sectors 1 to 2)\n"},
        {"a copy of a sector that is not there", {"copy", "0", "1", "0"},
         "edit refused: sector 0 does not exist (the map has sectors 1 to 2)\n"},
    };
    // The map is not written again between cases, unlike in the loop above: that would give the
    // file a new time and undo the back-dating. It is not needed either, as each case must leave
    // the file as it found it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = edit(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        // This matters most for the case with two fields: floor=stone is acceptable by itself, but
        // the unknown key after it refuses the whole edit, so the first field must not reach the
        // file.
        EXPECT_EQ(read_file(map_), rooms_);
        struct stat after {};
        ASSERT_EQ(stat(map_.c_str(), &after), 0);
        EXPECT_EQ(after.st_mtim.tv_sec, old[1].tv_sec);
        // A save that writes a new file and renames it over the old one gives the path a new
        // inode, which shows even if the bytes and the time were made to match.
        EXPECT_EQ(after.st_ino, before.st_ino) << "no file took its place";
    }
}

// Nothing to clear is not a refusal: the exit status is 0, where a refused edit gives 1, and the
// status line says why the file stayed as it was.
TEST_F(SectormapEditTest, ClearingWhatIsNotSetChangesNothing)
{
    const ToolRun run = edit({"set", "sector", "1", "ceiling="});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "sector 1: no ceiling texture to clear\n");
    EXPECT_EQ(read_file(map_), rooms_);
}

// The streams change places in a dry run: the new map text takes standard output, so it can be
// piped onwards as a map, and the status line moves to standard error.
TEST_F(SectormapEditTest, ADryRunPrintsTheNewTextAndSavesNothing)
{
    const ToolRun run = edit({"--dry-run", "floor", "1", "-0.5"});
    EXPECT_EQ(run.status, 0);
    std::string after = rooms_;
    // The 9 characters replaced are exactly 1 0 4 0.0, and the rest of the line with its comment
    // stays. The new floor is 0.0 - 0.5 = -0.5. If the fixture's line changed, find would give
    // npos and replace would throw.
    after.replace(after.find("1 0 4 0.0"), 9, "1 0 4 -0.5");
    EXPECT_EQ(run.out, after);
    EXPECT_EQ(run.err, "floor of sector 1 to -0.5\n");
    EXPECT_EQ(read_file(map_), rooms_);
    // The option goes before FILE as well.
    const ToolRun before = run_tool(kTool, {"edit", "--dry-run", map_, "floor", "1", "-0.5"});
    EXPECT_EQ(before.out, after);
    EXPECT_EQ(read_file(map_), rooms_);
}

// Misuse exits 2 and writes to standard error, unlike an edit that is understood but refused,
// which exits 1 and writes to standard output. A script can tell the two apart by the status.
TEST_F(SectormapEditTest, WordsThatNameNoEditAreMisuse)
{
    struct Case {
        // The words after FILE; an empty list runs edit FILE with no edit named. The bare height 2
        // is misuse because it has neither a sign, for a change, nor =, for a value to set.
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{}, "sectormap: edit: no edit given; the edits are sector, floor, ceiling, set, split, delete, move, copy, start, solid, open and align (see sectormap edit --help)\n"},
        {{"floor", "1", "2"}, "sectormap: edit: floor: a height is +D, -D or =H, not '2' (see sectormap edit --help)\n"},
        {{"sector", "0,0", "1,0"}, "sectormap: edit: sector: give at least 3 corners X,Y (see sectormap edit --help)\n"},
        {{"set", "wall", "2", "texture"}, "sectormap: edit: set: a field is KEY=VALUE (KEY= clears it), not 'texture' (see sectormap edit --help)\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = edit(c.words);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(map_), rooms_);
    }
}

// The rooms with an L-shaped room drawn north of them: its two pieces, group 1.
const std::string kWithL =
    "# two rooms side by side\n"
    "start 1 1 0\n"
    "[SECTOR]\n"
    "1 0 4 0.0 3.0   # west room\n"
    "2 4 4 0.5  2.5 floor=tiles\n"
    "3 8 5 0  3 group=1\n"
    "4 13 4 0  3 group=1\n"
    "[WALL]\n"
    "0 0 4 0 0\n"
    "4 0 4 4 2\n"
    "4 4 0 4 3\n"
    "0 4 0 0 0\n"
    "4 0 8 0 0\n"
    "8 0 8 4 0\n"
    "8 4 4 4 3\n"
    "4 4 4 0 1\n"
    "4 6 0 6 0\n"
    "0 6 0 4 0\n"
    "0 4 4 4 1\n"
    "4 4 8 4 2\n"
    "8 4 4 6 4\n"
    "8 4 8 8 0\n"
    "8 8 4 8 0\n"
    "4 8 4 6 0\n"
    "4 6 8 4 3\n";

// The side of the L from 0,4 to 8,4 runs along walls of both rooms, so it is cut at 4,4 where they
// meet: walls 2 and 6 then each open onto sector 3. The L is cut from 8,4 to 4,6 into pieces of 5
// and 4 walls. The pillar's room becomes a ring of four pieces, each open to its two neighbours,
// with the pillar's sides solid.
TEST_F(SectormapEditTest, RoomsOfAnyShapeAreCutIntoOneGroupThatChecksClean)
{
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string status;
        std::string after;
    } cases[] = {
        {"an L against both rooms, its sides along them openings",
         {"sector", "0,4", "8,4", "8,8", "4,8", "4,6", "0,6"}, "new sectors 3 and 4, group 1", kWithL},
        {"a room with a square pillar against the east room",
         {"sector", "8,0", "12,0", "12,4", "8,4", "--hole", "9,1", "11,1", "11,3", "9,3"},
         "new sectors 3, 4, 5 and 6, group 1",
         "# two rooms side by side\n"
         "start 1 1 0\n"
         "[SECTOR]\n"
         "1 0 4 0.0 3.0   # west room\n"
         "2 4 4 0.5  2.5 floor=tiles\n"
         "3 8 4 0  3 group=1\n"
         "4 12 4 0  3 group=1\n"
         "5 16 4 0  3 group=1\n"
         "6 20 4 0  3 group=1\n"
         "[WALL]\n"
         "0 0 4 0 0\n"
         "4 0 4 4 2\n"
         "4 4 0 4 0\n"
         "0 4 0 0 0\n"
         "4 0 8 0 0\n"
         "8 0 8 4 3\n"
         "8 4 4 4 0\n"
         "4 4 4 0 1\n"
         "9 1 9 3 0\n"
         "9 3 8 4 4\n"
         "8 4 8 0 2\n"
         "8 0 9 1 6\n"
         "12 4 8 4 0\n"
         "8 4 9 3 3\n"
         "9 3 11 3 0\n"
         "11 3 12 4 5\n"
         "12 0 12 4 0\n"
         "12 4 11 3 4\n"
         "11 3 11 1 0\n"
         "11 1 12 0 6\n"
         "8 0 12 0 0\n"
         "12 0 11 1 5\n"
         "11 1 9 1 0\n"
         "9 1 8 0 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_.write("rooms.txt", rooms_);
        const ToolRun run = edit(c.words);
        EXPECT_EQ(run.status, 0) << run.err;
        // The whole output is compared here, not just its first line, so a diagnostic after the
        // status line fails the case.
        EXPECT_EQ(run.out, c.status + "\n");
        EXPECT_EQ(read_file(map_), c.after);
        // A second run reads the saved file afresh, so the cut is judged by the tool's own checker
        // and not only against the bytes expected above.
        const ToolRun check = run_tool(kTool, {"check", map_});
        EXPECT_EQ(check.status, 0);
        // Joining the two streams tests both at once, as the sum is empty only if each is. The
        // status by itself would not do, since a warning can come with a status of 0.
        EXPECT_EQ(check.out + check.err, "") << "no warning";
    }
}

// Edits of a whole room and of walls, each one edit with the exact bytes after it.
TEST_F(SectormapEditTest, GroupAndWallEditsSaveExactly)
{
    // Gives a copy of text with whole line endings swapped, so that a case states just the lines
    // it changes. The swaps run in turn, each on the result of the one before, and each takes the
    // first match.
    const auto lines = [](std::string text, const std::vector<std::pair<std::string, std::string>>& swaps) {
        for (const auto& [from, to] : swaps) {
            // The line end is part of the search but not of the replacement, so a match must reach
            // the end of its line and the newline is kept.
            const std::size_t at = text.find(from + "\n");
            // Names the missing text because the table is built before any SCOPED_TRACE is set.
            // The test on at that follows keeps replace from throwing when the search failed.
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        return text;
    };
    struct Case {
        const char* name;
        // Each case brings its own starting text: the group edits need the L with group 1, and the
        // reopening starts from the closed map and must arrive back at rooms_ exactly.
        std::string before;
        std::vector<std::string> words;
        std::string status;
        // Closing changes two lines because walls 1 and 7 are one opening seen from either room,
        // with the same corners in opposite order. Lining up adds the lengths passed so far: each
        // wall here is 4 long, so walls 1, 2 and 3 start at 4, 8 and 12.
        std::string after;
    } cases[] = {
        {"a group's floors raised", kWithL, {"floor", "group", "1", "+0.5"}, "floor of group 1 to 0.5",
         lines(kWithL, {{"3 8 5 0  3 group=1", "3 8 5 0.5  3 group=1"}, {"4 13 4 0  3 group=1", "4 13 4 0.5  3 group=1"}})},
        {"a group's ceilings set", kWithL, {"ceiling", "group", "1", "=4"}, "ceiling of group 1 to 4",
         lines(kWithL, {{"3 8 5 0  3 group=1", "3 8 5 0  4 group=1"}, {"4 13 4 0  3 group=1", "4 13 4 0  4 group=1"}})},
        {"fields of a group set", kWithL, {"set", "group", "1", "light=0.5"}, "light of group 1 to 0.5",
         lines(kWithL, {{"3 8 5 0  3 group=1", "3 8 5 0  3 group=1  light=0.5"},
                        {"4 13 4 0  3 group=1", "4 13 4 0  3 group=1  light=0.5"}})},
        {"an opening closed, both sides", rooms_, {"solid", "1"}, "wall 1 and wall 7: closed",
         lines(rooms_, {{"4 0 4 4 2", "4 0 4 4 0"}, {"4 4 4 0 1", "4 4 4 0 0"}})},
        {"the same closed from its other side", rooms_, {"solid", "7"}, "wall 7 and wall 1: closed",
         lines(rooms_, {{"4 0 4 4 2", "4 0 4 4 0"}, {"4 4 4 0 1", "4 4 4 0 0"}})},
        {"a closed wall opened again, both sides",
         lines(rooms_, {{"4 0 4 4 2", "4 0 4 4 0"}, {"4 4 4 0 1", "4 4 4 0 0"}}), {"open", "7"},
         "wall 7 and wall 1: opened", rooms_},
        {"the walls round the west room lined up with its first", rooms_, {"align", "0"},
         "walls 1, 2 and 3: lined up with wall 0",
         lines(rooms_, {{"4 0 4 4 2", "4 0 4 4 2 offset=4,0"}, {"4 4 0 4 0", "4 4 0 4 0 offset=8,0"},
                        {"0 4 0 0 0", "0 4 0 0 0 offset=12,0"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_.write("rooms.txt", c.before);
        const ToolRun run = edit(c.words);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.status + "\n");
        EXPECT_EQ(read_file(map_), c.after);
    }
}

// The same rule as for the simpler edits: exit 1, one refusal line and the file unchanged. The
// hole starts at x = 13 while the outline ends at 12, and wall 0 lies on the outer edge of the
// west room, with no wall of another sector behind it.
TEST_F(SectormapEditTest, RefusedRoomGroupAndWallEditsWriteNothing)
{
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> words;
        std::string out;
    } cases[] = {
        {"a hole outside the room", rooms_, {"sector", "8,0", "12,0", "12,4", "8,4", "--hole", "13,1", "14,1", "14,2"},
         "edit refused: hole 1 is not inside the outline: a hole lies inside the room, clear of its walls and of the "
         "other holes\n"},
        {"no such group", kWithL, {"floor", "group", "2", "+1"}, "edit refused: no sector is in group 2\n"},
        {"a solid wall closed", rooms_, {"solid", "0"}, "edit refused: wall 0 is solid already\n"},
        {"a wall with nothing behind it opened", rooms_, {"open", "0"},
         "edit refused: wall 0 has no wall of another sector on its other side: an opening needs one with the same "
         "two corners the other way round\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_.write("rooms.txt", c.before);
        const ToolRun run = edit(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        // Compared with the case's own starting text, as one of the cases begins from the map with
        // the L and not from rooms_.
        EXPECT_EQ(read_file(map_), c.before);
    }
}

// The desktop editor's keys and the panel run run_command; the tool runs the same,
// so the same edit gives the same words, numbers and bytes.
TEST_F(SectormapEditTest, TheToolSaysWhatTheEditorsCommandLayerSays)
{
    // This document lives in memory and is never saved; its text is compared with the file that
    // the tool writes from the same starting bytes.
    MapDocument doc;
    ASSERT_EQ(doc.open_text(rooms_), MAP_LOADED);
    // The value is one that a float cannot hold exactly: the nearest is about 1234.69275. Both
    // routes must turn it back into 1234.6927, the shortest text that reads back to the same
    // float.
    const CommandResult editor = run_command(doc, EditCommand::height_to(2, Flat::ceiling, 1234.6927f));
    const ToolRun tool = edit({"ceiling", "2", "=1234.6927"});
    // The command layer's status has no line end; the tool adds it when printing.
    EXPECT_EQ(tool.out, editor.status + "\n");
    // Pins the words themselves, as the comparison above would still pass if both sides changed
    // together.
    EXPECT_EQ(editor.status, "ceiling of sector 2 to 1234.6927");
    EXPECT_EQ(read_file(map_), doc.text());
}

}  // namespace
