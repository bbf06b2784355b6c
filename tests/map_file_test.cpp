// The map file loader: the example level, each line rule, and every refusal.
#include "core/level.h"
#include "core/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/large_level.h"
#include "support/map_store.h"
#include "support/scratch_dir.h"
#include "support/two_rooms.h"

// Under AddressSanitizer an allocation that cannot be had must fail as it does
// without it, by a null pointer, for the test of running out of memory below.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A map file in a fresh temporary directory, removed with the fixture.
class MapFileTest : public ::testing::Test {
protected:
    // Writes text as map.txt and loads it by path into the global state, so these tests go through
    // the real file reading. The call stays one expression because what write returns then lives
    // until load_sectors is done with the pointer taken from it. Without lines, the caller gets
    // just the result code.
    int load(const std::string& text, MapSourceLines* lines = nullptr)
    {
        return load_sectors(scratch_.write("map.txt", text).c_str(), lines);
    }

    // googletest builds a new fixture for each test, so files of one test are not there in the
    // next. The global state is not reset here: the tests rely on each load to clear what an
    // earlier one left.
    ScratchDir scratch_;
};

TEST_F(MapFileTest, LoadsTheTwoRoomExample)
{
    ASSERT_EQ(load(two_room_map_text()), MAP_LOADED);
    // Slot 0 counts although no sector line fills it, so two rooms give 3, just as an empty file
    // gives 1.
    EXPECT_EQ(state.num_sectors, 3u);
    EXPECT_EQ(state.num_walls, 8u);

    const Sector& alcove = state.sectors[2];
    EXPECT_EQ(alcove.id, 2);
    EXPECT_EQ(alcove.wall_start, 4u);
    EXPECT_EQ(alcove.wall_count, 4u);
    EXPECT_FLOAT_EQ(alcove.floor_height, 0.5f);
    EXPECT_FLOAT_EQ(alcove.ceil_height, 2.5f);

    // The alcove's run starts at wall 4 and holds 4 walls, so wall 7 is its last. It names slot 1,
    // and wall 1 names slot 2: the opening is listed once from each side, in opposite directions.
    const Wall& opening = state.walls[7];
    EXPECT_EQ(opening.p1, glm::vec2(4, 4));
    EXPECT_EQ(opening.p2, glm::vec2(4, 0));
    EXPECT_EQ(opening.portal, 1);
    EXPECT_EQ(state.walls[1].portal, 2);
}

TEST_F(MapFileTest, RecordsTheLineOfEverySectorAndWall)
{
    MapSourceLines lines{};
    ASSERT_EQ(load(two_room_map_text(), &lines), MAP_LOADED);
    EXPECT_EQ(lines.sector_line[1], 5u);
    EXPECT_EQ(lines.sector_line[2], 6u);
    EXPECT_EQ(lines.wall_line[0], 8u);
    EXPECT_EQ(lines.wall_line[7], 15u);
    EXPECT_EQ(lines.error_line, 0u);
}

// A times of zero or less gives the empty string.
std::string repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// n sectors of one wall each, all naming wall 0.
std::string sectors_sharing_one_wall(int n)
{
    std::string text = "[WALL]\n0 0 1 0 0\n[SECTOR]\n";
    for (int i = 0; i < n; ++i)
        text += std::to_string(i) + " 0 1 0 1\n";
    return text;
}

struct Case {
    const char* name;
    std::string text;
    int result;
    // Both counts are those left after the load, refused or not. A line that cannot be read still
    // counts in its slot: two sector lines with the second one bad give 3. A line beyond the
    // capacity does not, so a 129th wall leaves 128.
    std::size_t num_sectors;
    std::size_t num_walls;
    std::size_t error_line;  // 0 when the load succeeds
};

TEST_F(MapFileTest, LineRulesAndResults)
{
    const std::string long_comment = "# " + repeat("x", 1100) + " 1 2 3 4 0\n";
    const std::string two_rooms = two_room_map_text();
    const Case cases[] = {
        {"empty file", "", MAP_LOADED, 1, 0, 0},
        {"only blanks, comments and headers", "\n   \n\t\r\n# note\n[SECTOR]\n[WALL]\n", MAP_LOADED, 1, 0,
         0},
        {"data before the first header is ignored", "1 0 0 0 1\nnot even numbers\n", MAP_LOADED, 1, 0, 0},
        {"indented comment", "[WALL]\n  \t# 1 2 3 4 0\n", MAP_LOADED, 1, 0, 0},
        {"header with trailing text", "[WALL] the walls follow\n0 0 1 0 0\n", MAP_LOADED, 1, 1, 0},
        {"mixed-case header keeps the section", "[WALL]\n0 0 1 0 0\n[Sector]\n0 0 1 0 0\n", MAP_LOADED, 1, 2,
         0},
        {"plural header keeps the section", "[WALL]\n[SECTORS]\n0 0 1 0 0\n", MAP_LOADED, 1, 1, 0},
        {"sector string wins on a line with both", "[WALL]\n0 0 1 0 0\n[WALL][SECTOR]\n1 0 1 0 1\n",
         MAP_LOADED, 2, 1, 0},
        {"text after the fifth field", "[WALL]\n0 0 1 0 0 trailing words\n[SECTOR]\n1 0 1 0 3 # tall\n",
         MAP_LOADED, 2, 1, 0},
        {"last line without a line end", "[WALL]\n0 0 1 0 0\n1 0 0 0 0", MAP_LOADED, 1, 2, 0},
        {"carriage returns", "[WALL]\r\n0 0 1 0 0\r\n[SECTOR]\r\n1 0 1 0 3\r\n", MAP_LOADED, 2, 1, 0},
        {"sections in any order and repeated", "[SECTOR]\n1 0 2 0 3\n[WALL]\n0 0 1 0 0\n[SECTOR]\n2 1 1 0 3\n"
         "[WALL]\n1 0 0 0 2\n",
         MAP_LOADED, 3, 2, 0},
        {"sector line with four numbers", "[WALL]\n0 0 1 0 0\n[SECTOR]\n1 0 1 0 3\n2 0 1 0\n", MAP_BAD_SECTOR, 3,
         1, 5},
        {"wall line without its portal", "[WALL]\n0 0 1 0 0\n0 0 1 0\n", MAP_BAD_WALL, 1, 2, 3},
        {"words where numbers belong", "[SECTOR]\nroom one\n", MAP_BAD_SECTOR, 2, 0, 2},
        // A long comment is one line: its tail must not be read as a wall.
        {"long comment", "[WALL]\n" + long_comment, MAP_LOADED, 1, 0, 0},
        {"long data line", "[WALL]\n0 0 1 0 0 " + repeat(" ", 3000) + "\n", MAP_LOADED, 1, 1, 0},
        {"data after long leading white space", "[WALL]\n" + repeat(" ", 2000) + "0 0 1 0 0\n", MAP_LOADED, 1, 1,
         0},
        {"31 sectors fit", sectors_sharing_one_wall(31), MAP_LOADED, 32, 1, 0},
        {"a 32nd sector line", sectors_sharing_one_wall(32), MAP_TOO_MANY_SECTORS, 32, 1, 35},
        {"128 walls fit", "[WALL]\n" + repeat("0 0 1 0 0\n", 128), MAP_LOADED, 1, 128, 0},
        {"a 129th wall line", "[WALL]\n" + repeat("0 0 1 0 0\n", 129), MAP_TOO_MANY_WALLS, 1, 128, 130},
        {"run reaching past the walls", "[WALL]\n0 0 1 0 0\n[SECTOR]\n1 0 2 0 3\n", MAP_BAD_WALL_RUN, 2, 1, 4},
        {"run starting past the walls", "[WALL]\n0 0 1 0 0\n[SECTOR]\n1 2 0 0 3\n", MAP_BAD_WALL_RUN, 2, 1, 4},
        {"run that ends exactly at the walls", "[WALL]\n0 0 1 0 0\n[SECTOR]\n1 1 0 0 3\n", MAP_LOADED, 2, 1, 0},
        {"wall count -1", "[WALL]\n0 0 1 0 0\n[SECTOR]\n1 0 -1 0 3\n", MAP_BAD_WALL_RUN, 2, 1, 4},
        {"huge run that would wrap", "[WALL]\n0 0 1 0 0\n[SECTOR]\n1 1 18446744073709551615 0 3\n",
         MAP_BAD_WALL_RUN, 2, 1, 4},
        {"portal -3", "[WALL]\n0 0 1 0 -3\n", MAP_BAD_PORTAL, 1, 1, 2},
        {"portal 99", "[WALL]\n0 0 1 0 99\n", MAP_BAD_PORTAL, 1, 1, 2},
        {"portal to the slot after the last", "[SECTOR]\n1 0 1 0 3\n[WALL]\n0 0 1 0 2\n", MAP_BAD_PORTAL, 2, 1, 4},
        {"portal to the last slot", "[SECTOR]\n1 0 1 0 3\n[WALL]\n0 0 1 0 1\n", MAP_LOADED, 2, 1, 0},
        {"nan floor", "[SECTOR]\n1 0 0 nan 3\n", MAP_NOT_FINITE, 2, 0, 2},
        {"inf ceiling", "[SECTOR]\n1 0 0 0 inf\n", MAP_NOT_FINITE, 2, 0, 2},
        {"overflowing height", "[SECTOR]\n1 0 0 0 1e40\n", MAP_NOT_FINITE, 2, 0, 2},
        {"nan wall end", "[WALL]\n0 0 NAN 0 0\n", MAP_NOT_FINITE, 1, 1, 2},
        {"-infinity wall end", "[WALL]\n0 -infinity 1 0 0\n", MAP_NOT_FINITE, 1, 1, 2},
        {"NUL byte cuts a data line short", std::string("[WALL]\n0 0 1\0 0 0\n", 19), MAP_BAD_WALL, 1, 1, 2},
        // In the two-room example: the whole file is read, then the run is refused.
        {"wall start of 2^64 - 1", with_line(two_rooms, "2 4 4 0.5 2.5", "2 18446744073709551615 4 0.5 2.5"),
         MAP_BAD_WALL_RUN, 3, 8, 6},
        {"wall start beyond 2^64", with_line(two_rooms, "2 4 4 0.5 2.5", "2 99999999999999999999999 4 0.5 2.5"),
         MAP_BAD_WALL_RUN, 3, 8, 6},
        // Spelled in capitals, minus infinity is not finite either; the wall's slot counts.
        {"-INFINITY wall start", with_line(two_rooms, "6 4 4 4 0", "-INFINITY 4 4 4 0"), MAP_NOT_FINITE, 3, 7, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapSourceLines lines{};
        EXPECT_EQ(load(c.text, &lines), c.result);
        EXPECT_EQ(state.num_sectors, c.num_sectors);
        EXPECT_EQ(state.num_walls, c.num_walls);
        EXPECT_EQ(lines.error_line, c.error_line);

        // The same bytes from memory load the same way.
        SCOPED_TRACE("from memory");
        MapSourceLines memory_lines{};
        EXPECT_EQ(load_sectors_from_text(state, c.text.data(), c.text.size(), &memory_lines), c.result);
        EXPECT_EQ(state.num_sectors, c.num_sectors);
        EXPECT_EQ(state.num_walls, c.num_walls);
        EXPECT_EQ(memory_lines.error_line, c.error_line);

        // And into a level's growing tables, by the same loader: the same result,
        // slots and line but where the store was full, which a level never is.
        if (c.result == MAP_TOO_MANY_SECTORS || c.result == MAP_TOO_MANY_WALLS)
            continue;
        SCOPED_TRACE("into growing tables");
        std::vector<Sector> sectors;
        std::vector<Wall> walls;
        MapStart start{};
        MapSourceLines level_lines{};
        EXPECT_EQ(load_map_tables(sectors, walls, start, c.text.data(), c.text.size(), &level_lines), c.result);
        EXPECT_EQ(sectors.size(), c.num_sectors);
        EXPECT_EQ(walls.size(), c.num_walls);
        EXPECT_EQ(level_lines.error_line, c.error_line);
    }
}

// What the store refuses past its tables, a level takes whole: the 32nd sector,
// the 129th wall, and the forty rooms of 300 walls, each line where it was.
TEST_F(MapFileTest, ALevelTakesWhatTheStoreHasNoRoomFor)
{
    struct Past {
        const char* name;
        std::string text;
        int store_result;
        std::size_t error_line;  // the store's
        std::size_t slots;       // the level's, slot 0 counted
        std::size_t walls;
    } cases[] = {
        {"a 32nd sector line", sectors_sharing_one_wall(32), MAP_TOO_MANY_SECTORS, 35, 33, 1},
        {"a 129th wall line", "[WALL]\n" + repeat("0 0 1 0 0\n", 129), MAP_TOO_MANY_WALLS, 130, 1, 129},
        {"forty rooms", large_level_text(), MAP_TOO_MANY_SECTORS, kLargeLevelFirstSectorLine + 31,
         kLargeLevelSectors + 1, kLargeLevelWalls},
    };
    for (const Past& c : cases) {
        SCOPED_TRACE(c.name);
        MapSourceLines lines{};
        EXPECT_EQ(load_sectors_from_text(state, c.text.data(), c.text.size(), &lines), c.store_result);
        EXPECT_EQ(lines.error_line, c.error_line);

        const Level level = make_level(c.text, "past.txt");
        ASSERT_EQ(level.result, MAP_LOADED);
        EXPECT_EQ(level.num_sectors(), c.slots);
        EXPECT_EQ(level.num_walls(), c.walls);
        EXPECT_EQ(level.tables().num_sectors, c.slots);
        EXPECT_EQ(level.tables().walls, level.walls.data());
        ASSERT_EQ(level.lines.sector_line.size(), c.slots);
        ASSERT_EQ(level.lines.wall_line.size(), c.walls);
    }

    // Every sector and wall line of the forty rooms, counted by hand: the sectors
    // from line 4, the header after them, the walls from line 45.
    const Level level = make_level(large_level_text(), "forty.txt");
    EXPECT_EQ(level.lines.sector_line[1], 4u);
    EXPECT_EQ(level.lines.sector_line[40], 43u);
    EXPECT_EQ(level.lines.wall_line[0], 45u);
    EXPECT_EQ(level.lines.wall_line[299], 344u);
    EXPECT_EQ(level.sectors[40].wall_start, 292u);
    EXPECT_EQ(level.walls[299].p1, glm::vec2(78.0f, 2.0f));
    EXPECT_EQ(level.walls[299].portal, 39);
    EXPECT_EQ(level.start.point, glm::vec2(1.0f, 1.0f));
}

TEST_F(MapFileTest, FirstSectorLineIsSlotOneWhateverItsId)
{
    // The ids run downwards and skip numbers, so sorting by id or using the id as index would both
    // put a sector in the wrong slot.
    ASSERT_EQ(load("[SECTOR]\n7 0 0 1 2\n3 0 0 4 5\n"), MAP_LOADED);
    EXPECT_EQ(state.sectors[1].id, 7);
    EXPECT_FLOAT_EQ(state.sectors[1].floor_height, 1.0f);
    EXPECT_EQ(state.sectors[2].id, 3);
    EXPECT_FLOAT_EQ(state.sectors[2].floor_height, 4.0f);
}

TEST_F(MapFileTest, EveryLoadStartsFromAnEmptyStore)
{
    ASSERT_EQ(load(two_room_map_text()), MAP_LOADED);
    ASSERT_EQ(load("# nothing here\n"), MAP_LOADED);
    EXPECT_EQ(state.num_sectors, 1u);
    EXPECT_EQ(state.num_walls, 0u);
}

// Every load starts from an empty line record too: what a refused load recorded
// (its line, the decimal comma on it, its start lines) is gone after the next one,
// from a file or from text.
TEST_F(MapFileTest, EveryLoadStartsFromAnEmptyLineRecord)
{
    const std::string refused = "start 1 2\nstart 3 4\n[SECTOR]\n1 0 0 0,5 3\n";
    // The first start line is either read or bad, so start_line and bad_start_line cannot both be
    // set by one text; this one covers the bad case.
    const std::string refusedAfterABadStart = "start x\n[SECTOR]\n1 0 0 0,5 3\n";
    const std::string good = "[SECTOR]\n1 0 0 0 3\n";
    // Refused for a word and not a comma, so a true error_decimal_comma after it could only be
    // left over from the load before.
    const std::string refusedPlainly = "[SECTOR]\n1 0 0 0 3\n[WALL]\n0 0 1 x 0\n";
    for (const bool fromText : {false, true}) {
        SCOPED_TRACE(fromText ? "from text" : "from a file");
        // One store and one lines serve all four loads of a round. A new record for each load
        // would hide what this test looks for.
        MapState store{};
        const auto loadInto = [&](const std::string& text, MapSourceLines& lines) {
            return fromText ? load_sectors_from_text(store, text.data(), text.size(), &lines)
                            : load_sectors_into(store, scratch_.write("map.txt", text).c_str(), &lines);
        };
        MapSourceLines lines{};
        // These are ASSERTs because the zeros expected further down prove nothing unless the
        // fields were set here first.
        ASSERT_EQ(loadInto(refused, lines), MAP_BAD_SECTOR);
        ASSERT_EQ(lines.error_line, 4u);
        ASSERT_TRUE(lines.error_decimal_comma);
        ASSERT_EQ(lines.start_line, 1u);
        ASSERT_EQ(lines.extra_start_line, 2u);

        EXPECT_EQ(loadInto(good, lines), MAP_LOADED);
        EXPECT_EQ(lines.error_line, 0u);
        EXPECT_FALSE(lines.error_decimal_comma);
        EXPECT_EQ(lines.start_line, 0u);
        EXPECT_EQ(lines.extra_start_line, 0u);

        ASSERT_EQ(loadInto(refusedAfterABadStart, lines), MAP_BAD_SECTOR);
        ASSERT_EQ(lines.bad_start_line, 1u);
        ASSERT_TRUE(lines.error_decimal_comma);
        EXPECT_EQ(loadInto(refusedPlainly, lines), MAP_BAD_WALL);
        EXPECT_EQ(lines.error_line, 4u);
        EXPECT_FALSE(lines.error_decimal_comma) << "no comma on the line refused this time";
        EXPECT_EQ(lines.bad_start_line, 0u);
    }
}

TEST_F(MapFileTest, MissingFileIsReportedWithItsPath)
{
    // Only the path is built; no file is written there.
    const std::string missing = scratch_.path("no-such-map.txt");
    ::testing::internal::CaptureStdout();
    const int result = load_sectors(missing.c_str());
    // Ends the capture, so it comes before the checks and the output of a failing one is not
    // swallowed.
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, MAP_OPEN_FAILED);
    EXPECT_EQ(out, "Could not open file: " + missing + "\n");
    // A failed open also leaves the empty store, with slot 0 alone, and not the map of an earlier
    // load.
    EXPECT_EQ(state.num_sectors, 1u);
    EXPECT_EQ(state.num_walls, 0u);
}

// The loader with a store of its own fills that store, says the same of a missing
// file, and leaves state alone.
TEST_F(MapFileTest, TheLoaderWithAStoreFillsItAndLeavesStateAlone)
{
    ASSERT_EQ(load(two_room_map_text()), MAP_LOADED);
    MapState store{};
    EXPECT_EQ(load_sectors(store, kTwoRoomMapPath), MAP_LOADED);
    EXPECT_EQ(store.num_sectors, 3u);
    EXPECT_EQ(store.num_walls, 8u);

    // The load above gives store and state equal counts, which cannot tell the two apart. The
    // missing file takes store down to 1 and 0, so state still at 3 and 8 shows that it was left
    // alone.
    const std::string missing = scratch_.path("no-such-map.txt");
    ::testing::internal::CaptureStdout();
    const int result = load_sectors(store, missing.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not open file: " + missing + "\n");
    EXPECT_EQ(result, MAP_OPEN_FAILED);
    EXPECT_EQ(store.num_sectors, 1u);
    EXPECT_EQ(store.num_walls, 0u);
    EXPECT_EQ(state.num_sectors, 3u);  // the two-room map loaded first
    EXPECT_EQ(state.num_walls, 8u);
}

TEST_F(MapFileTest, DirectoryIsAReadErrorNotAnEmptyMap)
{
    ::testing::internal::CaptureStdout();
    // On Linux a directory can be opened for reading and fails with the first read, so the result
    // is a read error and the message for a failed open is not printed.
    const int result = load_sectors(scratch_.path().c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, MAP_READ_FAILED);
    EXPECT_EQ(out, "");
}

TEST_F(MapFileTest, StartLineOfThePreamble)
{
    // Each case expects the map to load: a start line that cannot be read is noted in the line
    // record and the default start is kept, but the map is not refused.
    struct StartCase {
        const char* name;
        std::string text;
        glm::vec2 point;
        float yaw;
        std::size_t start_line;
        std::size_t bad_start_line;
        std::size_t extra_start_line;
    };
    const glm::vec2 kDefault(1.0f, 1.0f);
    const StartCase cases[] = {
        {"no start line", "# a map\n[SECTOR]\n", kDefault, -90.0f, 0, 0, 0},
        {"point only: looking north", "start 2.5 -3\n[SECTOR]\n", {2.5f, -3.0f}, -90.0f, 1, 0, 0},
        {"point and yaw", "# first\n  start 4 5 180\n", {4.0f, 5.0f}, 180.0f, 2, 0, 0},
        {"trailing comment", "start 4 5 0 # east\n", {4.0f, 5.0f}, 0.0f, 1, 0, 0},
        {"exponents and tabs", "start\t1e1\t-2E0\n", {10.0f, -2.0f}, -90.0f, 1, 0, 0},
        {"one number", "start 4\n", kDefault, -90.0f, 0, 1, 0},
        {"four numbers", "start 4 5 6 7\n", kDefault, -90.0f, 0, 1, 0},
        {"a word for the yaw", "start 4 5 north\n", kDefault, -90.0f, 0, 1, 0},
        {"a number glued to text", "start 4 5x\n", kDefault, -90.0f, 0, 1, 0},
        {"nan", "start nan 5\n", kDefault, -90.0f, 0, 1, 0},
        {"overflowing yaw", "start 1 2 1e39\n", kDefault, -90.0f, 0, 1, 0},
        {"the second start line is not read", "start 1 2\nstart 3 4\nstart 5 6\n", {1.0f, 2.0f}, -90.0f, 1, 0, 2},
        {"a bad first line still counts as the first", "start x\nstart 3 4\n", kDefault, -90.0f, 0, 1, 2},
        {"after a header it is no start line", "[WALL]\n[SECTOR]\n# start 3 4\n", kDefault, -90.0f, 0, 0, 0},
        {"another word beginning with start", "starting 3 4\n", kDefault, -90.0f, 0, 0, 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        MapSourceLines lines{};
        ASSERT_EQ(load(c.text, &lines), MAP_LOADED);
        // Compared exactly, which works because the points and yaws in the table have exact float
        // values.
        EXPECT_EQ(state.start.point, c.point);
        EXPECT_EQ(state.start.yaw, c.yaw);
        EXPECT_EQ(lines.start_line, c.start_line);
        EXPECT_EQ(lines.bad_start_line, c.bad_start_line);
        EXPECT_EQ(lines.extra_start_line, c.extra_start_line);
    }
}

TEST_F(MapFileTest, AStartLineInsideASectionIsADataLine)
{
    MapSourceLines lines{};
    EXPECT_EQ(load("[SECTOR]\nstart 3 4\n", &lines), MAP_BAD_SECTOR);
    EXPECT_EQ(lines.start_line, 0u);
    EXPECT_EQ(lines.error_line, 2u);
}

TEST_F(MapFileTest, EveryLoadStartsFromTheDefaultStart)
{
    // Point and yaw all differ from the default, so the second load, which has no start line, must
    // put back each of them.
    ASSERT_EQ(load("start 7 8 45\n"), MAP_LOADED);
    ASSERT_EQ(load("[SECTOR]\n"), MAP_LOADED);
    EXPECT_EQ(state.start.point, glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(state.start.yaw, -90.0f);
}

// Write a map of exactly size bytes into the named pipe at path: one wall, then
// comment lines up to the size. Runs beside the loader, which reads the other end.
void feed_pipe(const std::string& path, std::size_t size)
{
    // Opening a named pipe for writing waits until a reader opens it, which is why this needs a
    // thread of its own.
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return;
    const std::string head = "[WALL]\n0 0 1 0 0\n";
    constexpr std::size_t kCommentBytes = 1024 * 1024;
    // The # and the line end are the 2 bytes taken off, so a whole comment is exactly 1 MiB.
    const std::string comment = "#" + std::string(kCommentBytes - 2, 'x') + "\n";
    // Unsigned and counted down by put, so size must be at least the 17 bytes of head or it would
    // wrap around.
    std::size_t left = size;
    const auto put = [&](const char* bytes, std::size_t n) {
        // A write to a pipe may take just part of the bytes, so the loop goes on from where it
        // stopped. A failed write, as when the reader has closed its end, returns false and ends
        // the feeding.
        while (n > 0) {
            const ssize_t done = write(fd, bytes, n);
            if (done <= 0)
                return false;
            bytes += done;
            n -= static_cast<std::size_t>(done);
            left -= static_cast<std::size_t>(done);
        }
        return true;
    };
    bool ok = put(head.data(), head.size());
    // The last piece is cut to what is left. For 64 MiB, 17 bytes of head and 63 whole comments
    // leave 1048559 bytes; the cut line has no line end but still starts with #, so it stays a
    // comment.
    while (ok && left > 0)
        ok = put(comment.data(), std::min(left, comment.size()));
    // Closing the write end gives the loader its end of file; while it is open, the loader would
    // wait for more.
    close(fd);
}

TEST_F(MapFileTest, APipeIsReadToTheCapAndRefusedOneBytePast)
{
    // A pipe has no size to ask for beforehand, so the cap can be found only by counting bytes as
    // they are read.
    const std::string fifo = scratch_.path("map.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A loader that stops reading early must fail the test, not end it by SIGPIPE.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    // The cap appears both as the constant and as a plain number, so a changed constant fails the
    // last two cases instead of moving the test along with it.
    struct Case {
        const char* name;
        std::size_t size;
        int result;
        std::size_t num_walls;
    } const cases[] = {
        {"exactly the cap", MAX_MAP_FILE_BYTES, MAP_LOADED, 1},
        {"one byte past the cap", MAX_MAP_FILE_BYTES + 1, MAP_TOO_LARGE, 1},
        // The cap is 64 MiB, worked out: 64 * 1024 * 1024 bytes.
        {"64 MiB", 67108864, MAP_LOADED, 1},
        {"64 MiB and one byte", 67108865, MAP_TOO_LARGE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer has to start before the load: each side's open waits for the other, so a
        // single thread would hang.
        std::thread writer(feed_pipe, fifo, c.size);
        MapSourceLines lines{};
        EXPECT_EQ(load_sectors(fifo.c_str(), &lines), c.result);
        // Joined before the next case uses the same pipe. The check above is an EXPECT because
        // returning from the test with the thread unjoined would terminate the program.
        writer.join();
        // The wall is in the store even when the pipe proves too large, since its line was read
        // long before the cap. Text in memory has a known length and is refused with 0 walls.
        EXPECT_EQ(state.num_walls, c.num_walls);
        EXPECT_EQ(lines.error_line, 0u) << "the file as a whole is refused, not a line";
    }
    // The handling of a signal belongs to the whole process, so the old one is put back for the
    // tests that follow.
    std::signal(SIGPIPE, old_handler);
}

// Text in memory has the file's cap: 64 MiB (64 * 1024 * 1024 = 67108864 bytes)
// loads, one byte more is refused whole, before a line of it is read.
TEST_F(MapFileTest, TextIsLoadedToTheCapAndRefusedOneBytePast)
{
    // One wall, then comment lines up to the size.
    const auto map_of = [](std::size_t size) {
        std::string text = "[WALL]\n0 0 1 0 0\n";
        const std::string comment = "#" + std::string(1024 * 1024 - 2, 'x') + "\n";
        while (text.size() + comment.size() <= size)
            text += comment;
        // Fills the rest with one comment without a line end. At least one byte must remain for
        // the #, or the count of x would wrap. Both sizes used keep to this: after 63 whole
        // comments they leave 1048559 and 1048560 bytes.
        text += "#" + std::string(size - text.size() - 1, 'x');
        return text;
    };
    struct Case {
        const char* name;
        std::size_t size;
        int result;
        std::size_t num_walls;
    } const cases[] = {
        {"64 MiB", 67108864, MAP_LOADED, 1},
        {"64 MiB and one byte", 67108865, MAP_TOO_LARGE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = map_of(c.size);
        ASSERT_EQ(text.size(), c.size);
        MapState store{};
        MapSourceLines lines{};
        EXPECT_EQ(load_sectors_from_text(store, text.data(), text.size(), &lines), c.result);
        EXPECT_EQ(store.num_walls, c.num_walls);
        EXPECT_EQ(lines.error_line, 0u) << "the text as a whole is refused, not a line";
    }
}

TEST_F(MapFileTest, DevicesWithoutEndAreRefusedAtTheCap)
{
    // /dev/zero is one endless line; /dev/urandom endless short lines that never
    // open a section.
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        MapSourceLines lines{};
        // Neither device comes to an end of file, so the load returns at all only because it stops
        // at the cap.
        EXPECT_EQ(load_sectors(device, &lines), MAP_TOO_LARGE);
        EXPECT_EQ(state.num_sectors, 1u);
        EXPECT_EQ(state.num_walls, 0u);
        EXPECT_EQ(lines.error_line, 0u);
    }
}

// Bytes of address space the process holds now (VmSize), or 0 when unknown.
rlim_t address_space_in_use()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads the first word of each line as its key; the ignore below skips the rest, so that words
    // of a value are not taken for keys.
    while (status >> key) {
        if (key == "VmSize:") {
            rlim_t kib = 0;
            status >> kib;
            // The file gives the size in units of 1024 bytes, so 8000 there becomes 8192000.
            return kib * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

TEST_F(MapFileTest, RunningOutOfMemoryIsAReadErrorNotTheEnd)
{
    // In a child whose address space can grow by 16 MiB only, /dev/zero's one line
    // outgrows the memory long before the cap.
    constexpr rlim_t kRoom = 16 * 1024 * 1024;  // bytes
    // After the fork the child works on its own copy of memory, so its result has to come back
    // through a pipe.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The limit is set in a child because it holds for a whole process, and an ordinary process
    // cannot raise its hard limit again.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        const rlim_t in_use = address_space_in_use();
        const rlimit limit{in_use + kRoom, in_use + kRoom};
        int answer[2] = {1, 0};  // load result, errno; 1 when the limit could not be set
        if (in_use > 0 && setrlimit(RLIMIT_AS, &limit) == 0) {
            // Cleared first, so that the value sent back comes from the load and not from an
            // earlier call.
            errno = 0;
            answer[0] = load_sectors("/dev/zero");
            answer[1] = errno;
        }
        const ssize_t sent = write(report[1], answer, sizeof answer);
        // _exit leaves without running exit handlers or flushing output buffers copied from the
        // parent, and keeps the child from going on into the remaining tests.
        _exit(sent == static_cast<ssize_t>(sizeof answer) ? 0 : 1);
    }
    // The parent gives up its write end, so the read below ends with 0 bytes if the child dies
    // without answering, instead of waiting forever.
    close(report[1]);
    int answer[2] = {0, 0};
    const ssize_t got = read(report[0], answer, sizeof answer);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the answer, so a child that crashed is reported by its status and not as a
    // short read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof answer));
    ASSERT_NE(answer[0], 1) << "the child could not limit its memory";
    EXPECT_EQ(answer[0], MAP_READ_FAILED);
    EXPECT_EQ(answer[1], ENOMEM) << std::strerror(answer[1]);
}

// What the loader hands a line reader: the rest of each data line.
struct RestRecorder final : MapLineReader {
    std::vector<std::string> rests;
    void preamble_line(std::size_t, const char*) override {}
    void sector_rest(std::size_t, std::size_t, const char* rest) override { rests.emplace_back(rest); }
    void wall_rest(std::size_t, std::size_t, const char* rest) override { rests.emplace_back(rest); }
};

// Every data line reads as the loader's scan formats read it, sscanf being the
// oracle: the same numbers (bit for bit), the same refusal, the same rest for the
// fields, whether the line is plain or takes the scan's odd corners.
TEST(MapFileNumbers, EveryLineReadsAsTheScanFormatsReadIt)
{
    const char* const sector_lines[] = {
        "1 0 4 0.5 2\n", "  -3\t0\t4\t-0\t2.25\r\n", "7 0 4 .5 5.\n", "1 -0 4 0 2\n", "1 +2 4 0 2\n",
        "+1 0 4 0 2\n", "1 0 4 1e1 2.5E-1\n", "1 0 4 0x10 2\n", "1 0 4 0.1 0.30000001192092896\n",
        "1 0 4 123456789.123456789 -0.000000000000000000000000000000000000000000001\n",
        "12345678901 0 4 0 2\n", "123456789 18446744073709551615 4 0 2\n",
        "1 0 99999999999999999999 0 2\n", "1 0 4 1.5x 2\n", "1 0 4 1. 2floor=a\n", "1 0 4 0 2 floor=a light=0.5\n",
        "1 0 4 0 2#comment\n", "1 0 4 - 2\n", "1 0 4 1.2.3 2\n", "1x 0 4 0 2\n", "1 0 4 0\n",
        "1 0 4 0 1e39\n", "1 0 4 nan 2\n", "1 0 4 0 2",
    };
    const char* const wall_lines[] = {
        "0 0 4 0 2\n", "-1.5 .25 3. -0 -7\r\n", "0 0 4 0 2x\n", "0 0 4 0 +2\n", "0 0 4 0 2147483648\n",
        "0 0 4 0 123456789 texture=a\n", "0 0 4e0 0 0\n", "0 0 4 0 0.5\n", "0 0 4 0\n", "1e-50 0 4 0 0\n",
        "3.4028235e38 0 340282350000000000000000000000000000000.0 0 0\n",
        "0 0 3402823500000000000000000000000000000000 0 0\n",
    };
    for (const char* line : sector_lines) {
        SCOPED_TRACE(line);
        Sector want{};
        int rest = -1;
        const int read = std::sscanf(line, "%d %zu %zu %f %f%n", &want.id, &want.wall_start, &want.wall_count,
                                     &want.floor_height, &want.ceil_height, &rest);
        std::vector<Sector> sectors;
        std::vector<Wall> walls;
        MapStart start{};
        RestRecorder reader;
        const std::string text = std::string("[SECTOR]\n") + line;
        const int result = load_map_tables(sectors, walls, start, text.data(), text.size(), nullptr, &reader);
        if (read < 5) {
            EXPECT_EQ(result, MAP_BAD_SECTOR);
            continue;
        }
        if (!std::isfinite(want.floor_height) || !std::isfinite(want.ceil_height)) {
            EXPECT_EQ(result, MAP_NOT_FINITE);
            continue;
        }
        ASSERT_EQ(sectors.size(), 2u);
        const Sector& got = sectors[1];
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.wall_start, want.wall_start);
        EXPECT_EQ(got.wall_count, want.wall_count);
        EXPECT_EQ(std::memcmp(&got.floor_height, &want.floor_height, sizeof(float)), 0) << got.floor_height;
        EXPECT_EQ(std::memcmp(&got.ceil_height, &want.ceil_height, sizeof(float)), 0) << got.ceil_height;
        ASSERT_EQ(reader.rests.size(), 1u);
        EXPECT_EQ(reader.rests[0], std::string(line + rest));
    }
    for (const char* line : wall_lines) {
        SCOPED_TRACE(line);
        Wall want{};
        int rest = -1;
        const int read =
            std::sscanf(line, "%f %f %f %f %d%n", &want.p1.x, &want.p1.y, &want.p2.x, &want.p2.y, &want.portal, &rest);
        std::vector<Sector> sectors;
        std::vector<Wall> walls;
        MapStart start{};
        RestRecorder reader;
        const std::string text = std::string("[WALL]\n") + line;
        const int result = load_map_tables(sectors, walls, start, text.data(), text.size(), nullptr, &reader);
        if (read < 5) {
            EXPECT_EQ(result, MAP_BAD_WALL);
            continue;
        }
        const float numbers[] = {want.p1.x, want.p1.y, want.p2.x, want.p2.y};
        if (!std::all_of(std::begin(numbers), std::end(numbers), [](float v) { return std::isfinite(v); })) {
            EXPECT_EQ(result, MAP_NOT_FINITE);
            continue;
        }
        // Its portal names no sector unless it is 0: the numbers are read all the same.
        ASSERT_EQ(walls.size(), 1u);
        const Wall& got = walls[0];
        EXPECT_EQ(std::memcmp(&got.p1, &want.p1, sizeof got.p1), 0) << got.p1.x << " " << got.p1.y;
        EXPECT_EQ(std::memcmp(&got.p2, &want.p2, sizeof got.p2), 0) << got.p2.x << " " << got.p2.y;
        EXPECT_EQ(got.portal, want.portal);
        ASSERT_EQ(reader.rests.size(), 1u);
        EXPECT_EQ(reader.rests[0], std::string(line + rest));
    }
}

// The decimals a level is made of (a few digits, a point somewhere, a sign now and
// then, any white space between), read bit for bit as the scan reads them: every
// count of digits up to where the quick reading gives way, every place of the
// point, the values that round half way between two floats, and the six spaces
// of the C library, between the numbers and before a line or a comment; a byte
// past ASCII is no space, and refuses the line as sscanf does.
TEST(MapFileNumbers, ShortDecimalsReadBitForBitAsTheScanReadsThem)
{
    std::mt19937 random(5);
    const char* const spaces[] = {" ", "\t", "\v", "\f", "\r", "  \t"};
    std::vector<std::string> numbers = {"0", "-0", "0.", "-.5", "16777215", "16777217", "1677721.7", "0.1",
                                        "9999999", "99999999", "0.0000001", "0000001", "3.4028235", "2.5000001"};
    for (int digits = 1; digits <= 9; ++digits)
        for (int point = 0; point <= digits; ++point)
            for (int n = 0; n < 40; ++n) {
                std::string number = random() % 4 == 0 ? "-" : "";
                for (int d = 0; d < digits; ++d) {
                    if (d == point && point > 0)
                        number += '.';
                    number += static_cast<char>('0' + random() % 10);
                }
                numbers.push_back(number);
            }
    std::string text = "[WALL]\n";
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        text += std::string(spaces[k % std::size(spaces)]) + "# a comment after white space\n";
        std::string line = spaces[(k + 1) % std::size(spaces)];
        for (int f = 0; f < 4; ++f)
            line += numbers[(k + static_cast<std::size_t>(f) * 7) % numbers.size()] + spaces[(k + f) % std::size(spaces)];
        line += "0\n";
        lines.push_back(line);
        text += line;
    }
    std::vector<Sector> sectors;
    std::vector<Wall> walls;
    MapStart start{};
    ASSERT_EQ(load_map_tables(sectors, walls, start, text.data(), text.size(), nullptr, nullptr), MAP_LOADED);
    ASSERT_EQ(walls.size(), lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k]);
        Wall want{};
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "%f %f %f %f %d", &want.p1.x, &want.p1.y, &want.p2.x, &want.p2.y,
                              &want.portal),
                  5);
        EXPECT_EQ(std::memcmp(&walls[k].p1, &want.p1, sizeof want.p1), 0) << walls[k].p1.x << " " << walls[k].p1.y;
        EXPECT_EQ(std::memcmp(&walls[k].p2, &want.p2, sizeof want.p2), 0) << walls[k].p2.x << " " << walls[k].p2.y;
    }
    const std::string past_ascii = "[WALL]\n0 0\xa0 4 0 0\n";
    EXPECT_EQ(load_map_tables(sectors, walls, start, past_ascii.data(), past_ascii.size(), nullptr, nullptr),
              MAP_BAD_WALL);
}

}  // namespace
