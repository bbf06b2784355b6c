// sectormap check, run as a level author runs it: one fixture map per diagnostic
// with its exact output line, and the exit status of every kind of command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "run_tool.h"
#include "support/files.h"
#include "support/large_level.h"
#include "support/many_warnings.h"
#include "support/scratch_dir.h"
#include "support/two_rooms.h"
#include "support/unusable_images.h"

namespace {

const std::string kTool = SECTORMAP_BIN;
const std::string kFixtures = SECTORMAP_FIXTURES;
constexpr Milliseconds kToolEnds{10000};  // a check of a small map, on a busy machine

// What check prints, after "FILE", for a map of no sectors: the warning of the
// empty map.
const std::string kNoSectors = ":1: warning: the map has no sectors: there is nothing to draw and no floor to walk on\n";

// One run of check on one map. The tool prints a file's name as it was given, so out repeats
// fixture at the start of its lines.
struct Case {
    const char* fixture;  // file under the fixture directory, or a path
    // Compared as a whole: a missing line, an extra line or a different order fails the case.
    const char* out;      // exact standard output of "sectormap check FIXTURE"
    // 1 when a line of out is an error, 0 when out is empty or holds warnings alone.
    int status;
};

const Case kCases[] = {
    // A clean map says nothing.
    {kTwoRoomMapPath, "", 0},

    // Refusals of the loader: errors, with the line that caused them.
    {"not_finite_sector.txt",
     "not_finite_sector.txt:3: error: sector 1: floor height is not a finite number\n", 1},
    {"not_finite_wall.txt", "not_finite_wall.txt:4: error: wall 1: x2 is not a finite number\n", 1},
    {"bad_wall.txt", "bad_wall.txt:6: error: wall 1: the line needs five numbers: x1 y1 x2 y2 portal\n", 1},
    {"bad_sector.txt",
     "bad_sector.txt:4: error: sector 2: the line needs five numbers: id wall_start wall_count floor ceiling\n",
     1},
    {"bad_wall_run.txt",
     "bad_wall_run.txt:4: error: sector 2: wall run (start 2, count 4) reaches past the last wall "
     "(the map has 3 walls, walls 0 to 2)\n",
     1},
    {"no_walls_run.txt",
     "no_walls_run.txt:3: error: sector 1: wall run (start 0, count 4) reaches past the last wall "
     "(the map has no walls)\n",
     1},
    {"one_wall_run.txt",
     "one_wall_run.txt:3: error: sector 1: wall run (start 0, count 3) reaches past the last wall "
     "(the map has 1 wall, wall 0)\n",
     1},
    {"bad_portal.txt", "bad_portal.txt:6: error: wall 1: portal 3 is not a sector (the map has sector 1 only)\n", 1},
    {"portal_no_sectors.txt",
     "portal_no_sectors.txt:3: error: wall 0: portal 1 is not a sector (the map has no sectors)\n", 1},
    {"bad_references.txt",
     "bad_references.txt:4: error: sector 2: wall run (start 3, count 9) reaches past the last wall "
     "(the map has 4 walls, walls 0 to 3)\n"
     "bad_references.txt:5: error: sector 3: wall run (start 5, count 1) reaches past the last wall "
     "(the map has 4 walls, walls 0 to 3)\n"
     "bad_references.txt:8: error: wall 1: portal -1 is not a sector (the map has sectors 1 to 3)\n"
     "bad_references.txt:10: error: wall 3: portal 7 is not a sector (the map has sectors 1 to 3)\n",
     1},

    // Maps the viewer loads but shows or walks wrongly: warnings, status 0.
    {"open_outline.txt",
     "open_outline.txt:6: warning: sector 1: outline is not closed: wall 1 ends at (4, 3) but wall 2 starts at "
     "(4, 4)\n",
     0},
    {"open_outline_last.txt",
     "open_outline_last.txt:8: warning: sector 1: outline is not closed: wall 3 (the last) ends at (0, 1) but "
     "wall 0 (the first) starts at (0, 0)\n",
     0},
    {"few_walls.txt",
     "few_walls.txt:4: warning: sector 2: has 2 walls; a sector needs at least 3 for a floor and a ceiling\n"
     "few_walls.txt:5: warning: sector 3: has no walls; a sector needs at least 3 for a floor and a ceiling\n",
     0},
    {"no_area.txt", "no_area.txt:4: warning: sector 2: outline has no area: fewer than 3 distinct corners\n", 0},
    {"doubles_back.txt",
     "doubles_back.txt:11: warning: sector 2: outline doubles back at (16, 0), the start of wall 5\n", 0},
    {"crosses.txt", "crosses.txt:10: warning: sector 2: outline crosses itself: wall 4 and wall 6 meet at (12, 2)\n",
     0},
    {"not_convex.txt", "not_convex.txt:13: warning: sector 2: outline is not convex at (12, 2), the start of wall 7\n",
     0},
    {"self_portal.txt", "self_portal.txt:8: warning: sector 1: wall 3 is a portal into its own sector\n", 0},
    {"one_sided_solid.txt",
     "one_sided_solid.txt:7: warning: sector 1: wall 1 opens into sector 2, but the other side, wall 7 of "
     "sector 2, is solid\n",
     0},
    {"one_sided_other.txt",
     "one_sided_other.txt:8: warning: sector 1: wall 1 opens into sector 2, but the other side, wall 7 of "
     "sector 2, opens into sector 3\n"
     "one_sided_other.txt:14: warning: sector 2: wall 7 from (4, 4) to (4, 0) opens into sector 3, but sector 3 "
     "has no wall from (4, 0) to (4, 4)\n",
     0},
    {"not_reverse.txt",
     "not_reverse.txt:7: warning: sector 1: wall 1 from (4, 0) to (4, 4) opens into sector 2, but sector 2 has "
     "no wall from (4, 4) to (4, 0)\n"
     "not_reverse.txt:13: warning: sector 2: wall 7 from (4, 4) to (4, 2) opens into sector 1, but sector 1 has "
     "no wall from (4, 2) to (4, 4)\n",
     0},
    {"floor_above_ceiling.txt", "floor_above_ceiling.txt:3: warning: sector 1: floor 3 is above ceiling 2.5\n", 0},
    {"overlap.txt", "overlap.txt:5: warning: sector 2: overlaps sector 1\n", 0},
    {"shared_runs.txt",
     "shared_runs.txt:4: warning: sector 2: overlaps sector 1\n"
     "shared_runs.txt:4: warning: sector 2: wall run shares walls 0 to 3 with sector 1\n",
     0},
    {"unused_wall.txt", "unused_wall.txt:9: warning: wall 4: is in no sector's wall run\n", 0},

    // The start line: refused numbers and a second line are ignored, the eye then
    // starts at the default or at the first line's point; a start in no sector
    // is reported on the start line, or on line 1 when the map has none.
    {"far_coordinates.txt",
     "far_coordinates.txt:1: warning: start point (2e+06, 0) is beyond 1e+06 either way: too far out to draw or walk\n"
     "far_coordinates.txt:1: warning: start point (2e+06, 0) is in no sector: the eye follows no floor there\n"
     "far_coordinates.txt:6: warning: sector 2: floor -1000001 is beyond 1e+06 either way: too far out to draw or "
     "walk\n"
     "far_coordinates.txt:7: warning: sector 3: ceiling 1e+30 is beyond 1e+06 either way: too far out to draw or "
     "walk\n"
     "far_coordinates.txt:28: warning: wall 17: y2 3e+07 is beyond 1e+06 either way: too far out to draw or walk\n"
     "far_coordinates.txt:29: warning: wall 18: y1 3e+07 is beyond 1e+06 either way: too far out to draw or walk\n",
     0},
    {"start_outside.txt",
     "start_outside.txt:1: warning: the map has no start line, and the default start point (1, 1) is in no "
     "sector: the eye follows no floor there\n",
     0},
    {"empty.txt", "empty.txt:1: warning: the map has no sectors: there is nothing to draw and no floor to walk on\n",
     0},
    {"start_line_outside.txt",
     "start_line_outside.txt:2: warning: start point (6.5, 2) is in no sector: the eye follows no floor there\n", 0},
    {"start_not_finite.txt",
     "start_not_finite.txt:3: warning: start line is ignored: it needs two or three finite numbers, start X Y "
     "[YAW]; the eye starts at (1, 1) looking north\n",
     0},
    {"start_bad_numbers.txt",
     "start_bad_numbers.txt:3: warning: start line is ignored: it needs two or three finite numbers, start X Y "
     "[YAW]; the eye starts at (1, 1) looking north\n"
     "start_bad_numbers.txt:3: warning: default start point (1, 1) is in no sector: the eye follows no floor "
     "there\n",
     0},
    {"start_twice.txt", "start_twice.txt:3: warning: second start line is ignored: only the first, on line 2, counts\n",
     0},
};

// Each fixture gets its own process, so no case can depend on what an earlier map left loaded.
TEST(SectormapCheck, EachFixtureGivesItsExactDiagnostics)
{
    for (const Case& c : kCases) {
        // The three expectations are shared by the whole table; without the trace a failure would
        // not say which fixture it belongs to.
        SCOPED_TRACE(c.fixture);
        // Running inside the fixture directory lets the bare names resolve. The two-room map's
        // path is handed over unchanged, so it has to resolve from there as well.
        const ToolRun run = run_tool(kTool, {"check", c.fixture}, kFixtures);
        EXPECT_EQ(run.out, c.out);
        // Faults in a map's content, errors included, are results of the check and belong on
        // standard output. Standard error stays empty even when the map is refused.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, c.status);
    }
}

TEST(SectormapCheck, ReportsEveryFileInTurnAndFailsIfAnyHasAnError)
{
    const ToolRun clean = run_tool(kTool, {"check", kTwoRoomMapPath, "empty.txt"}, kFixtures);
    EXPECT_EQ(clean.out, "empty.txt" + kNoSectors);
    EXPECT_EQ(clean.status, 0);

    // The error of the first file does not stop the check of the second.
    const ToolRun mixed = run_tool(kTool, {"check", "bad_portal.txt", "unused_wall.txt", kTwoRoomMapPath},
                                   kFixtures);
    EXPECT_EQ(mixed.out,
              "bad_portal.txt:6: error: wall 1: portal 3 is not a sector (the map has sector 1 only)\n"
              "unused_wall.txt:9: warning: wall 4: is in no sector's wall run\n");
    EXPECT_EQ(mixed.status, 1);

    // Files are independent: a refused file leaves nothing behind for the next.
    const ToolRun after = run_tool(kTool, {"check", "bad_wall_run.txt", kTwoRoomMapPath}, kFixtures);
    EXPECT_EQ(after.out,
              "bad_wall_run.txt:4: error: sector 2: wall run (start 2, count 4) reaches past the last wall "
              "(the map has 3 walls, walls 0 to 2)\n");
    EXPECT_EQ(after.status, 1);
}

// A level past the designed store loads whole, from a file and from standard input
// alike; check says on line 1 that the viewer started without arguments would not
// read it, and nothing else of this clean map (its every room reachable, too).
TEST(SectormapCheck, ALevelPastTheDesignedStoreIsWarnedOfOnLineOne)
{
    ScratchDir scratch;
    const std::string path = scratch.write("forty.txt", large_level_text());
    const ToolRun file = run_tool(kTool, {"check", path});
    EXPECT_EQ(file.out, large_level_warnings(path));
    EXPECT_EQ(file.err, "");
    EXPECT_EQ(file.status, 0);
    const ToolRun piped = run_tool(kTool, {"check", "--player", "-"}, ".", large_level_text());
    EXPECT_EQ(piped.out, large_level_warnings("<stdin>"));
    EXPECT_EQ(piped.status, 0);
    // The warnings only fail --werror: the map is not an error.
    EXPECT_EQ(run_tool(kTool, {"check", "--werror", path}).status, 1);

    // Exactly the designed store's 31 sectors and 128 walls: no warning of size.
    // Thirty unit squares of 4 walls and a last one of 8 (its sides cut in two).
    std::string sectors = "[SECTOR]\n";
    std::string walls = "[WALL]\n";
    for (int i = 0; i < 31; ++i) {
        const bool last = i == 30;
        sectors += std::to_string(i + 1) + " " + std::to_string(4 * i) + (last ? " 8" : " 4") + " 0 3\n";
        const std::string x0 = std::to_string(2 * i), x1 = std::to_string(2 * i + 1);
        if (last) {
            const std::string xm = x0 + ".5";
            walls += x0 + " 0 " + xm + " 0 0\n" + xm + " 0 " + x1 + " 0 0\n" + x1 + " 0 " + x1 + " 0.5 0\n" + x1 +
                     " 0.5 " + x1 + " 1 0\n" + x1 + " 1 " + xm + " 1 0\n" + xm + " 1 " + x0 + " 1 0\n" + x0 +
                     " 1 " + x0 + " 0.5 0\n" + x0 + " 0.5 " + x0 + " 0 0\n";
        } else {
            walls += x0 + " 0 " + x1 + " 0 0\n" + x1 + " 0 " + x1 + " 1 0\n" + x1 + " 1 " + x0 + " 1 0\n" + x0 +
                     " 1 " + x0 + " 0 0\n";
        }
    }
    const ToolRun full = run_tool(kTool, {"check", scratch.write("full.txt", "start 0.5 0.5\n" + sectors + walls)});
    EXPECT_EQ(full.out, "");
    EXPECT_EQ(full.status, 0);
}

// This run keeps the default directory, so the fixture is reached by its longer path, and the
// diagnostic must carry that path without shortening it to the file name.
TEST(SectormapCheck, NamesTheFileAsGiven)
{
    const ToolRun run = run_tool(kTool, {"check", kFixtures + "/self_portal.txt"});
    EXPECT_EQ(run.out, kFixtures + "/self_portal.txt:8: warning: sector 1: wall 3 is a portal into its own sector\n");
}

// When there is no map text to judge, the message goes to standard error in the form "sectormap:
// NAME: reason", without a line number. The status is 1, the same as for an error inside a map.
TEST(SectormapCheck, AFileThatCannotBeReadIsAnErrorOnStandardError)
{
    const ToolRun missing = run_tool(kTool, {"check", "no_such_map.txt", kTwoRoomMapPath}, kFixtures);
    EXPECT_EQ(missing.out, "");
    // The last part is the system's text for the error number, so this comparison also relies on
    // its English wording.
    EXPECT_EQ(missing.err, "sectormap: no_such_map.txt: cannot open: No such file or directory\n");
    EXPECT_EQ(missing.status, 1);

    // A directory opens but cannot be read.
    char dir[] = "/tmp/sectormap_check_test.XXXXXX";
    // mkdtemp writes the generated name over the six X characters, which is why dir is a writable
    // array and not a pointer to a literal. ASSERT stops the test here, because without a
    // directory the run below would check the wrong thing.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const ToolRun directory = run_tool(kTool, {"check", dir});
    // Removed as soon as the tool has finished, before any result is compared. The array still
    // holds the name for the expected message.
    rmdir(dir);
    EXPECT_EQ(directory.out, "");
    // Opening a directory for reading succeeds on Linux and the first read fails, so this reaches
    // a different message from the missing file above: "cannot read the file" instead of "cannot
    // open".
    EXPECT_EQ(directory.err, std::string("sectormap: ") + dir + ": cannot read the file: Is a directory\n");
    EXPECT_EQ(directory.status, 1);

    // A device without end is refused at the cap, not read for ever.
    const ToolRun endless = run_tool(kTool, {"check", "/dev/zero"});
    EXPECT_EQ(endless.out, "");
    // /dev/zero contains no newline, so the cap has to take effect in the middle of a line. A
    // limit tested only between lines would not be reached.
    EXPECT_EQ(endless.err, "sectormap: /dev/zero: the file is too large: a map holds at most 64 MiB\n");
    EXPECT_EQ(endless.status, 1);
}

// Writes to /dev/full fail with "No space left on device". The shell is there for the redirection:
// the argument after the command string becomes $0, so the tool's path needs no quoting of its
// own, and exec puts the tool in the shell's place, so the status and standard error seen here are
// the tool's.
TEST(SectormapCheck, ADiagnosticThatCannotBeWrittenIsAnErrorWithAMessage)
{
    // A map with a warning, whose line goes nowhere: not a clean check, and said.
    const ToolRun run = run_tool("sh", {"-c", "exec \"$0\" check not_reverse.txt > /dev/full", kTool}, kFixtures);
    // Standard output was redirected away from the pipe that run_tool reads, so nothing can arrive
    // here.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sectormap: cannot write the diagnostics: No space left on device\n");
    // not_reverse.txt has warnings only and would give 0, so this 1 comes from the failed write
    // alone.
    EXPECT_EQ(run.status, 1);
}

// One mention of not_reverse.txt prints two lines, 135 and 136 bytes long, so the output grows by
// 271 bytes a turn, up to 17344. With a buffer of 4096 bytes, for example, 15 copies (4065 bytes)
// would fail first at the final flush, while 16 copies (4336 bytes) would fail during printing.
// Both ways must end in the same message and status.
TEST(SectormapCheck, ManyDiagnosticsThatCannotBeWrittenAreAnErrorWhateverTheirLength)
{
    // The same file named 1 to 64 times: some of these lengths fail while the lines
    // are printed and leave nothing for the last flush to fail on.
    std::vector<std::string> args = {"-c", "exec \"$0\" check \"$@\" > /dev/full", kTool};
    for (int copies = 1; copies <= 64; ++copies) {
        SCOPED_TRACE(copies);
        // args is kept between turns and grows by one name, so turn N checks N copies. What
        // follows kTool in the list reaches the tool through "$@".
        args.push_back("not_reverse.txt");
        const ToolRun run = run_tool("sh", args, kFixtures);
        // Exactly one message is expected, however many lines or files were still to be printed
        // when the first write failed.
        EXPECT_EQ(run.err, "sectormap: cannot write the diagnostics: No space left on device\n");
        EXPECT_EQ(run.status, 1);
    }
}

// An allocation failure while reading must be reported like any other read failure. If it passed
// for the end of the input, the file would look like a map without sectors and give status 0.
TEST(SectormapCheck, RunningOutOfMemoryIsAnErrorNotACleanMap)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a very large range of addresses for its shadow memory at startup,
    // so under the limit below the program would fail before reaching the code under test.
    GTEST_SKIP() << "AddressSanitizer cannot start in an address space this small";
#endif
    // 32 MiB of address space start the tool, but cannot hold the one line of
    // /dev/zero that it reads up to the cap of 64 MiB.
    const ToolRun run = run_tool("sh", {"-c", "ulimit -v 32768 && exec \"$0\" check /dev/zero", kTool});
    EXPECT_EQ(run.out, "");
    // ulimit -v counts in KiB, so 32768 is 32 MiB, half of the 64 MiB cap. Memory therefore runs
    // out first, and the message has to be this one and not "the file is too large". The limit is
    // set in the shell and stays in force across exec.
    EXPECT_EQ(run.err, "sectormap: /dev/zero: cannot read the file: Cannot allocate memory\n");
    EXPECT_EQ(run.status, 1);
}

TEST(SectormapCheck, MisuseExitsWithTwoAndNamesWhatIsWrongOnStandardError)
{
    const struct {
        std::vector<std::string> args;
        const char* err;  // exact standard error
    } misuses[] = {
        {{}, "sectormap: no command given; the commands are check, svg, gltf, import and edit (see sectormap --help)\n"},
        {{"bogus"},
         "sectormap: unknown command 'bogus'; the commands are check, svg, gltf, import and edit (see sectormap --help)\n"},
        {{"lint", "map.txt"},
         "sectormap: unknown command 'lint'; the commands are check, svg, gltf, import and edit (see sectormap --help)\n"},
        {{"--frobnicate"}, "sectormap: unknown option '--frobnicate' (see sectormap --help)\n"},
        {{"-x", "check", "a.txt"}, "sectormap: unknown option '-x' (see sectormap --help)\n"},
        {{"check"}, "sectormap: check: FILE is required (see sectormap check --help)\n"},
        {{"check", "--frobnicate", "a.txt"},
         "sectormap: check: unknown option '--frobnicate' (see sectormap check --help)\n"},
        {{"check", "-", "a.txt", "-"},
         "sectormap: check: standard input (-) can be read only once (see sectormap check --help)\n"},
        {{"svg"}, "sectormap: svg: FILE is required (see sectormap svg --help)\n"},
        {{"svg", "a.txt", "b.txt"}, "sectormap: svg: unexpected argument 'b.txt' (see sectormap svg --help)\n"},
        {{"svg", "--werror", "a.txt"}, "sectormap: svg: unknown option '--werror' (see sectormap svg --help)\n"},
        {{"svg", "a.txt", "-o"},
         "sectormap: svg: --output: 1 required TEXT missing (see sectormap svg --help)\n"},
    };
    for (const auto& m : misuses) {
        std::string line;
        for (const std::string& a : m.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun run = run_tool(kTool, m.args, kFixtures);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, m.err);
    }
}

// The double dash ends the options, so what follows is taken as a file name even though it starts
// with a dash.
TEST(SectormapCheck, AFileNamedLikeAnOptionIsReadAfterADoubleDash)
{
    ScratchDir scratch;
    // Headers without any sector give one known warning, which proves that the file was opened and
    // read; a clean map would print nothing and prove less.
    scratch.write("-odd.txt", "[SECTOR]\n[WALL]\n");
    // The run takes place inside the scratch directory so that the argument itself begins with a
    // dash. With a directory in front of it the name would no longer resemble an option.
    const ToolRun run = run_tool(kTool, {"check", "--", "-odd.txt"}, scratch.path());
    EXPECT_EQ(run.out, "-odd.txt" + kNoSectors);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(SectormapCheck, ReadsADashFromStandardInputAndNamesItStdin)
{
    // The same bytes as the fixture on disk, so the expected line is the one in the table with
    // only the name changed.
    const std::string open_outline = read_file(kFixtures + "/open_outline.txt");
    const ToolRun alone = run_tool(kTool, {"check", "-"}, kFixtures, open_outline);
    EXPECT_EQ(alone.out,
              "<stdin>:6: warning: sector 1: outline is not closed: wall 1 ends at (4, 3) but wall 2 starts at "
              "(4, 4)\n");
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(alone.status, 0);

    // Among files, in its place.
    const ToolRun among = run_tool(kTool, {"check", "unused_wall.txt", "-", "bad_portal.txt"}, kFixtures,
                                   read_file(kFixtures + "/self_portal.txt"));
    // Standard input is read when its turn comes and reported between its neighbours, not before
    // or after the named files.
    EXPECT_EQ(among.out,
              "unused_wall.txt:9: warning: wall 4: is in no sector's wall run\n"
              "<stdin>:8: warning: sector 1: wall 3 is a portal into its own sector\n"
              "bad_portal.txt:6: error: wall 1: portal 3 is not a sector (the map has sector 1 only)\n");
    // The 1 comes from bad_portal.txt; the two inputs before it have warnings only.
    EXPECT_EQ(among.status, 1);

    // A refusal names its line in standard input too.
    const ToolRun refused = run_tool(kTool, {"check", "-"}, kFixtures, read_file(kFixtures + "/bad_wall.txt"));
    EXPECT_EQ(refused.out, "<stdin>:6: error: wall 1: the line needs five numbers: x1 y1 x2 y2 portal\n");
    // A map refused on standard input fails the check just as a refused file does.
    EXPECT_EQ(refused.status, 1);

    // Nothing at all on standard input is an empty map.
    const ToolRun empty = run_tool(kTool, {"check", "-"}, kFixtures);
    // run_tool passes an empty input by default, so the tool meets the end of the input at once.
    // That is a readable map with nothing in it, not a failure to read.
    EXPECT_EQ(empty.out, "<stdin>" + kNoSectors);
    EXPECT_EQ(empty.status, 0);
}

// Guards against taking the first partial read from a pipe for the whole input. A text cut off
// before its walls would leave sector 1 with a run past the last wall, which is an error with
// status 1.
TEST(SectormapCheck, ALargeMapOnStandardInputIsReadWhole)
{
    // Far more than a pipe holds, with the one problem on the last line.
    std::string text = "[SECTOR]\n1 0 4 0 3\n";
    // Each comment line is 65 bytes long, so the loop adds 1.3 million bytes, well over the 64 KiB
    // that a Linux pipe holds by default.
    for (int i = 0; i < 20000; ++i)
        text += "# a comment line to make the input longer than any pipe's buffer\n";
    // The first four walls close the room and fill the run 0 to 3 of sector 1; the fifth, wall 4,
    // is left over.
    text += "[WALL]\n0 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n0 0 1 1 0\n";
    const ToolRun run = run_tool(kTool, {"check", "-"}, kFixtures, text);
    EXPECT_EQ(run.out, "<stdin>:20008: warning: wall 4: is in no sector's wall run\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// The cap has to work while reading, because a stream does not announce its size beforehand. The
// redirection in the shell replaces the pipe that run_tool provides with one that does not end.
TEST(SectormapCheck, StandardInputWithoutEndIsRefusedAtTheCap)
{
    const ToolRun run = run_tool("sh", {"-c", "exec \"$0\" check - < /dev/zero", kTool});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sectormap: <stdin>: the file is too large: a map holds at most 64 MiB\n");
    EXPECT_EQ(run.status, 1);
}

// Covers no warning, one file with a warning, a warning after a clean file, and an error, which
// fails with or without the option.
TEST(SectormapCheck, WerrorMakesAnyWarningFailTheCheck)
{
    const struct {
        std::vector<std::string> files;
        // The status expected with --werror; the run without it is compared by its output alone.
        int status;
    } cases[] = {
        {{kTwoRoomMapPath}, 0},
        {{"unused_wall.txt"}, 1},
        {{kTwoRoomMapPath, "not_reverse.txt"}, 1},
        {{"bad_portal.txt"}, 1},
    };
    for (const auto& c : cases) {
        // The last file differs in every row, so it is enough to identify the case.
        SCOPED_TRACE(c.files.back());
        std::vector<std::string> args = {"check", "--werror"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const ToolRun strict = run_tool(kTool, args, kFixtures);
        // The same diagnostics as without the option; only the status changes.
        args.erase(args.begin() + 1);
        // The erased element is --werror, which stands directly after "check". Both runs thus
        // share the same files in the same order.
        const ToolRun plain = run_tool(kTool, args, kFixtures);
        EXPECT_EQ(strict.out, plain.out);
        EXPECT_EQ(strict.err, "");
        EXPECT_EQ(strict.status, c.status);
    }
    // The option may come after the files.
    EXPECT_EQ(run_tool(kTool, {"check", "unused_wall.txt", "--werror"}, kFixtures).status, 1);
}

// --player adds a check of whether the sectors can be reached from the start. It is opt-in: the
// first case shows that the same map gives no output without it.
TEST(SectormapCheck, PlayerAddsTheSectorsAPlayerCannotReachAsWarnings)
{
    // The step of 2.25 is higher than the 1.6 that a jump clears, so the only reported way into
    // sector 2 is closed. The result is a warning, which leaves the status at 0 unless --werror is
    // given too.
    const std::string unreachable =
        "unreachable.txt:6: warning: sector 2: cannot be reached from the start: the way in through wall 1 from "
        "sector 1 is a step of 2.25 (a jump clears 1.6)\n";
    const struct {
        std::vector<std::string> args;
        // A std::string and not a literal, because two rows take their expected text from a run of
        // the tool without --player, made while this table is built. Those rows show that the
        // option leaves a file's other diagnostics unchanged.
        std::string out;
        int status;
    } cases[] = {
        {{"check", "unreachable.txt"}, "", 0},
        {{"check", "--player", "unreachable.txt"}, unreachable, 0},
        {{"check", "unreachable.txt", "--player", "--werror"}, unreachable, 1},
        // In line order among the other warnings of the file, and for each file.
        {{"check", "--player", "unused_wall.txt", "unreachable.txt"},
         run_tool(kTool, {"check", "unused_wall.txt"}, kFixtures).out + unreachable, 0},
        // A refused map has its errors only.
        {{"check", "--player", "bad_portal.txt"}, run_tool(kTool, {"check", "bad_portal.txt"}, kFixtures).out, 1},
        {{"check", "--player", kTwoRoomMapPath}, "", 0},
    };
    for (const auto& c : cases) {
        // Prints the whole argument list, since several rows name the same file and differ only in
        // their options.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = run_tool(kTool, c.args, kFixtures);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, c.status);
    }
    // Among a file's other warnings, in line order: a wall after the two rooms,
    // on line 16, that no sector's run holds.
    const ToolRun mixed = run_tool(kTool, {"check", "--player", "-"}, kFixtures,
                                   read_file(kFixtures + "/unreachable.txt") + "9 9 10 10 0\n");
    EXPECT_EQ(mixed.out, "<stdin>" + unreachable.substr(unreachable.find(':')) +
                             "<stdin>:16: warning: wall 8: is in no sector's wall run\n");
}

// Help and version are answers to a request, so they go to standard output with status 0, unlike
// the hints after misuse. The help is searched for fragments, which lets the rest of its wording
// change freely.
TEST(SectormapCheck, HelpAndVersionSucceedOnStandardOutput)
{
    const ToolRun help = run_tool(kTool, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("check"), std::string::npos);
    EXPECT_NE(help.out.find("svg"), std::string::npos);
    EXPECT_NE(help.out.find("FILE:LINE: error: TEXT"), std::string::npos);
    // It says where each kind of output goes.
    EXPECT_NE(help.out.find("check prints its diagnostics on standard output"), std::string::npos);
    EXPECT_NE(help.out.find("Everything else goes to standard error"), std::string::npos);
    EXPECT_EQ(help.err, "");

    // --help takes precedence over the required FILE: "svg" alone is misuse with status 2, but
    // with --help it succeeds.
    const ToolRun sub_help = run_tool(kTool, {"svg", "--help"});
    EXPECT_EQ(sub_help.status, 0);
    EXPECT_NE(sub_help.out.find("-o,--output"), std::string::npos);

    const ToolRun check_help = run_tool(kTool, {"check", "--help"});
    EXPECT_EQ(check_help.status, 0);
    EXPECT_NE(check_help.out.find("--werror"), std::string::npos);
    EXPECT_NE(check_help.out.find("--player"), std::string::npos);

    const ToolRun version = run_tool(kTool, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version comes from the build through a macro, so a new version needs no change here,
    // while the form of the line is compared exactly.
    EXPECT_EQ(version.out, std::string("sectormap ") + SECTORMAP_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

}  // namespace

namespace {

// A map of one room whose lines name textures and light, good and bad: every
// warning of the fields on its own line. The room's own textures/ folder holds
// own.png; stone.png comes from the shipped palette; the rest are nowhere.
constexpr const char* kSurfaceMap =
    "start 1 1\n"                                                           // 1
    "[SECTOR]\n"                                                            // 2
    "1 0 4 0 3  floor=own ceiling=stnoe light=1.5 light=0.5 # lit=no\n"     // 3
    "[WALL]\n"                                                              // 4
    "0 0 4 0 0  texture=stone txture=x\n"                                   // 5
    "4 0 4 4 0  upper=a.b offset=1\n"                                       // 6
    "4 4 0 4 0  lower=gone plain\n"                                         // 7
    "0 4 0 0 0\n";                                                          // 8

TEST(SectormapCheck, TheFieldsWarnOnTheirLinesAndMissingTexturesSayWhereTheyWereLookedFor)
{
    ScratchDir dir;
    mkdir(dir.path("levels").c_str(), 0755);
    mkdir(dir.path("levels/textures").c_str(), 0755);
    dir.write("levels/textures/own.png", usablePngBytes(dir.path("scratch.png")));
    dir.write("levels/room.txt", kSurfaceMap);
    const std::string looked = " not found (looked in levels/textures/, " SECTORWALK_SOURCE_DIR "/sources/textures/)";
    const std::string expected =
        "levels/room.txt:3: warning: sector 1: light 1.5 is outside 0 to 1; clamped to 1\n"
        "levels/room.txt:3: warning: sector 1: light is given twice; the last, light=0.5, counts\n"
        "levels/room.txt:3: warning: sector 1: ceiling texture 'stnoe'" + looked + "\n"
        "levels/room.txt:5: warning: wall 0: unknown key 'txture'\n"
        "levels/room.txt:6: warning: wall 1: bad upper texture name 'a.b': a name is letters, digits, '_' and '-'\n"
        "levels/room.txt:6: warning: wall 1: bad offset '1': an offset is two numbers, offset=U,V\n"
        "levels/room.txt:7: warning: wall 2: 'plain' is not a key=value field\n"
        "levels/room.txt:7: warning: wall 2: lower texture 'gone'" + looked + "\n";
    const ToolRun run = run_tool(kTool, {"check", "levels/room.txt"}, dir.path());
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run_tool(kTool, {"check", "--werror", "levels/room.txt"}, dir.path()).status, 1);

    // From standard input the map's folder is the working directory.
    const ToolRun piped = run_tool(kTool, {"check", "-"}, dir.path("levels"), kSurfaceMap);
    EXPECT_NE(piped.out.find("<stdin>:3: warning: sector 1: ceiling texture 'stnoe' not found (looked in textures/, "),
              std::string::npos)
        << piped.out;
    EXPECT_EQ(piped.out.find("'own'"), std::string::npos) << piped.out;
}

// A line reports its first five warnings and counts the rest; a map its first
// thousand, and counts the rest on the line of the first left out.
TEST(SectormapCheck, ALineAndAMapReportTheirFirstWarningsAndCountTheRest)
{
    ScratchDir dir;
    std::string five_words;
    for (int i = 0; i < 5; ++i)
        five_words += "map.txt:5: warning: sector 1: 'a' is not a key=value field\n";
    const std::string looked = "textures/, " SECTORWALK_SOURCE_DIR "/sources/textures/";
    struct Case {
        const char* what;
        std::string map;
        std::string out;
    } cases[] = {
        {"5 bad words", many_words_map(5), five_words},
        {"6 bad words", many_words_map(6), five_words + "map.txt:5: warning: sector 1: … and 1 more on this line\n"},
        {"20 bad words", many_words_map(20), five_words + "map.txt:5: warning: sector 1: … and 15 more on this line\n"},
        {"1,000 warnings: all of them", many_warnings_map(999), many_warnings_output("map.txt", 999, looked, 1000)},
        {"1,100 warnings", many_warnings_map(1100), many_warnings_output("map.txt", 1100, looked, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("map.txt", c.map);
        const ToolRun run = run_tool(kTool, {"check", "map.txt"}, dir.path());
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST(SectormapCheck, ATexturesLineNamesTheMapsOwnFolderInsteadOfTexturesBesideIt)
{
    ScratchDir dir;
    mkdir(dir.path("art").c_str(), 0755);
    mkdir(dir.path("textures").c_str(), 0755);
    const std::string png = usablePngBytes(dir.path("scratch.png"));
    dir.write("art/own.png", png);
    dir.write("textures/other.png", png);
    const std::string map =
        "textures art  # the map's own images\n" +
        with_line(two_room_map_text(), "1 0 4 0.0 3.0", "1 0 4 0.0 3.0 floor=own ceiling=other");
    dir.write("room.txt", map);
    const ToolRun run = run_tool(kTool, {"check", "room.txt"}, dir.path());
    EXPECT_EQ(run.out, "room.txt:6: warning: sector 1: ceiling texture 'other' not found (looked in art/, "
                       SECTORWALK_SOURCE_DIR "/sources/textures/)\n");
    EXPECT_EQ(run.status, 0);
}

// An image that is there and cannot be used is a warning on each line that names
// it, saying why, in the form of one not found; the map still passes.
TEST(SectormapCheck, AnImageThatCannotBeUsedIsNamedWithWhy)
{
    for (const UnusableImage& kind : unusableImages()) {
        SCOPED_TRACE(kind.kind);
        ScratchDir dir;
        mkdir(dir.path("textures").c_str(), 0755);
        ASSERT_TRUE(kind.make(dir.path("textures/bad.png"), dir.path("scratch.png")));
        dir.write("textures/good.png", usablePngBytes(dir.path("scratch.png")));
        dir.write("room.txt", with_line(two_room_map_text(), "1 0 4 0.0 3.0", "1 0 4 0.0 3.0 floor=bad ceiling=good"));
        // A pipe is never waited on: the check ends by itself.
        const ToolRun run = run_tool(kTool, {"check", "room.txt"}, dir.path(), "", kToolEnds);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.out, std::string("room.txt:5: warning: sector 1: floor texture 'bad' cannot be used: "
                                       "textures/bad.png ") + kind.reason + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
