// The viewer's command line, run as an author runs it: help, version and misuse;
// a map named by path from any directory; --data; the map's start line and
// --start; --frames; --screenshot; and F12 in the window.
//
// Most checks read the picture that --screenshot writes. They use a room with a
// hole in its north wall whose geometry puts it at a known place in the picture
// (raised_hole.h), so the position, the height of the eye and the way up are all
// measured against numbers worked out by hand.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "gridlevel/grid_level.h"
#include "raised_hole.h"
#include "support/files.h"
#include "support/large_level.h"
#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kMisuseStatus = 2;
constexpr Milliseconds kInstallTimeout{60000};

// Whether text is pattern with each '#' a decimal digit.
bool fitsPattern(const std::string& text, const std::string& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}

// A --screenshot run and the picture it wrote.
struct Shot {
    ExitResult run;
    std::string path;
    Image picture;  // empty when no picture was written
};

// Run the viewer with the arguments and --screenshot into file name below the
// layout's root, from the layout's run directory, and wait for it to end.
Shot screenshot(const RunLayout& layout, std::vector<std::string> arguments, const std::string& name = "shot.png")
{
    Shot shot;
    shot.path = layout.path(name);
    arguments.insert(arguments.begin(), {"--screenshot", shot.path});
    ViewerOptions options;
    options.arguments = arguments;
    shot.run = runViewer(layout, options);
    shot.picture = readPng(shot.path);
    return shot;
}

// ---------------------------------------------------------------------------
// Help, version and misuse: no window is needed, so none is offered.

struct Misuse {
    const char* name;
    std::vector<std::string> arguments;
    std::string named;  // what standard error must name
    std::string unnamed = "";  // what it must not (none when empty)
};

void PrintTo(const Misuse& c, std::ostream* os) { *os << c.name; }

class CommandLineMisuse : public testing::TestWithParam<Misuse> {};

TEST_P(CommandLineMisuse, NamesTheOffendingArgumentAndEndsWith2)
{
    RunLayout layout;
    ViewerOptions options;
    options.arguments = GetParam().arguments;
    options.display = DisplayMode::none;
    const ExitResult r = runViewer(layout, options);
    EXPECT_EQ(r.status, kMisuseStatus) << describe(r);
    EXPECT_NE(r.err.find(GetParam().named), std::string::npos) << "not named: " << GetParam().named << "\n"
                                                               << describe(r);
    EXPECT_EQ(r.err.rfind("sectorwalk: ", 0), 0u) << "the message does not say who speaks\n" << describe(r);
    if (!GetParam().unnamed.empty()) {
        EXPECT_EQ(r.err.find(GetParam().unnamed), std::string::npos) << "named: " << GetParam().unnamed << "\n"
                                                                      << describe(r);
    }
    EXPECT_EQ(r.out, "") << describe(r);
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandLineMisuse,
                         testing::Values(Misuse{"unknown_option", {"--bogus"}, "--bogus"},
                                         Misuse{"second_map", {"a.txt", "b.txt"}, "b.txt"},
                                         Misuse{"start_one_number", {"--start", "1"}, "\"1\""},
                                         Misuse{"start_four_numbers", {"--start", "1,2,3,4"}, "\"1,2,3,4\""},
                                         Misuse{"start_not_finite", {"--start", "1,inf"}, "\"1,inf\""},
                                         Misuse{"start_empty_number", {"--start", "1,,2"}, "\"1,,2\""},
                                         // Numbers are decimal: hexadecimal, with a binary exponent or not, and nan are refused.
                                         Misuse{"start_hexadecimal", {"--start", "0x1,2"},
                                                "sectorwalk: --start: expected X,Y or X,Y,YAW (finite numbers), got "
                                                "\"0x1,2\"\n"},
                                         Misuse{"start_hexadecimal_yaw", {"--start", "1,2,0x1p3"}, "\"1,2,0x1p3\""},
                                         Misuse{"start_hexadecimal_after_a_space", {"--start", "1, 0X2"}, "\"1, 0X2\""},
                                         Misuse{"start_nan", {"--start", "nan,1"}, "\"nan,1\""},
                                         Misuse{"start_infinity_spelt_out", {"--start", "1,-infinity"}, "\"1,-infinity\""},
                                         Misuse{"start_beyond_a_float", {"--start", "1e39,1"}, "\"1e39,1\""},
                                         Misuse{"start_trailing_letters", {"--start", "1,2x"}, "\"1,2x\""},
                                         // Split over words, the numbers after the first are taken for the map.
                                         Misuse{"start_in_three_words", {"--start", "12", "2", "m.txt"},
                                                "--start takes one word, X,Y[,YAW], its numbers joined by commas: "
                                                "--start 12,2\n"},
                                         Misuse{"start_in_four_words_with_a_yaw", {"--start", "12", "2", "90", "m.txt"},
                                                "--start takes one word, X,Y[,YAW], its numbers joined by commas: "
                                                "--start 12,2,90\n"},
                                         // No more than X, Y and YAW are joined.
                                         Misuse{"start_in_four_numbers", {"--start", "1", "2", "3", "4"},
                                                "its numbers joined by commas: --start 1,2,3\n"},
                                         // A start in one word, or misuse of another kind: no word on --start.
                                         Misuse{"start_in_one_word_then_two_maps", {"--start", "1,2", "a.txt", "b.txt"},
                                                "b.txt", "--start takes one word"},
                                         Misuse{"start_of_one_number_then_frames_zero",
                                                {"--start", "12", "--frames", "0", "m.txt"},
                                                "--frames: expected a positive count, got \"0\"\n",
                                                "--start takes one word"},
                                         Misuse{"screenshot_without_file", {"--screenshot"}, "--screenshot"},
                                         // An empty value is misuse, never the option left out.
                                         Misuse{"screenshot_empty", {"--screenshot", "", "m.txt"},
                                                "--screenshot: an empty value"},
                                         Misuse{"start_empty", {"--start", "", "m.txt"}, "--start: an empty value"},
                                         Misuse{"map_empty", {""}, "MAP: an empty value"},
                                         Misuse{"map_empty_after_an_option", {"--watch", ""}, "MAP: an empty value"},
                                         Misuse{"frames_zero", {"--frames", "0", "m.txt"},
                                                "--frames: expected a positive count, got \"0\"\n"},
                                         Misuse{"frames_negative", {"--frames", "-3", "m.txt"},
                                                "--frames: expected a positive count, got \"-3\"\n"},
                                         Misuse{"frames_beyond_an_int", {"--frames", "4294967296", "m.txt"},
                                                "--frames: expected a positive count, got \"4294967296\"\n"},
                                         // Refused as a count, not by the number's conversion after.
                                         Misuse{"frames_trailing_letters", {"--frames", "5x", "m.txt"},
                                                "--frames: expected a positive count, got \"5x\"\n"},
                                         Misuse{"data_that_does_not_exist", {"--data", "/nonexistent/data"},
                                                "/nonexistent/data"}),
                         [](const testing::TestParamInfo<Misuse>& info) { return info.param.name; });

TEST(CommandLine, HelpListsTheOptionsOnStandardOutput)
{
    RunLayout layout;
    ViewerOptions options;
    options.arguments = {"--help"};
    options.display = DisplayMode::none;
    const ExitResult r = runViewer(layout, options);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.err, "") << describe(r);
    for (const char* text : {"Usage: sectorwalk [OPTIONS] [MAP]", "--data DIR", "--watch", "--start X,Y[,YAW]",
                             "--screenshot FILE", "--version", "F12", "--playtest", "P playtest on/off",
                             "With unsaved edits Escape\nasks first", "it quits without saving"})
        EXPECT_NE(r.out.find(text), std::string::npos) << "no \"" << text << "\" in the help\n" << describe(r);
}

TEST(CommandLine, VersionIsOneLineOnStandardOutput)
{
    RunLayout layout;
    ViewerOptions options;
    options.arguments = {"--version"};
    options.display = DisplayMode::none;
    const ExitResult r = runViewer(layout, options);
    EXPECT_EQ(r.status, 0) << describe(r);
    // "sectorwalk MAJOR.MINOR.PATCH", each number of any length.
    std::string shape = r.out;
    for (char& c : shape)
        if (std::isdigit(static_cast<unsigned char>(c)))
            c = '#';
    shape.erase(std::unique(shape.begin(), shape.end(), [](char a, char b) { return a == '#' && b == '#'; }),
                shape.end());
    EXPECT_EQ(shape, "sectorwalk #.#.#\n") << describe(r);
    EXPECT_EQ(r.err, "") << describe(r);
}

// Without a display the window cannot be made: the author is told how to run
// the viewer without one, after the usual line; with no arguments only that line.
TEST(CommandLine, WithoutADisplaySaysHowToRunWithoutOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;  // on top of the test's own, less its display
        std::string out;
        bool explains;
    } cases[] = {
        {"no arguments", {}, {}, "failed to create window", false},
        {"a map", {"MAP"}, {}, "failed to create window\n", true},
        {"a picture to take", {"--screenshot", "shot.png", "MAP"}, {}, "failed to create window\n", true},
        // A variable set to nothing names no display either.
        {"an empty DISPLAY", {"MAP"}, {"DISPLAY="}, "failed to create window\n", true},
        {"an empty WAYLAND_DISPLAY", {"MAP"}, {"WAYLAND_DISPLAY="}, "failed to create window\n", true},
        // A Wayland display was named: it is not missing, so no word about xvfb-run.
        {"a WAYLAND_DISPLAY without DISPLAY", {"MAP"}, {"WAYLAND_DISPLAY=sectorwalk-test-no-such-display"},
         "failed to create window", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLayout layout;
        ViewerOptions options;
        options.arguments = c.arguments;
        for (std::string& a : options.arguments)
            if (a == "MAP")
                a = layout.path(kMapFile);
        options.display = DisplayMode::none;
        options.environment = c.environment;
        const ExitResult r = runViewer(layout, options);
        EXPECT_EQ(r.status, kFailureStatus) << describe(r);
        EXPECT_EQ(r.out, c.out) << describe(r);
        if (c.explains) {
            EXPECT_EQ(r.err.rfind("sectorwalk: no display", 0), 0u) << describe(r);
            EXPECT_NE(r.err.find("xvfb-run -a sectorwalk"), std::string::npos) << describe(r);
        } else {
            EXPECT_EQ(r.err.find("xvfb-run"), std::string::npos) << describe(r);
        }
    }
}

// --frames N draws N frames and says so on one line, "N frames in S s: R frames
// per second", then ends with status 0.
TEST(CommandLine, FramesDrawsThatManyAndSaysHowFast)
{
    RunLayout layout;
    layout.writeMap(two_room_map_text());
    ViewerOptions options;
    options.arguments = {"--frames", "3", layout.path(kMapFile)};
    const ExitResult r = runViewer(layout, options);
    EXPECT_EQ(r.status, 0) << describe(r);
    const std::string head = "3 frames in ";
    const std::string tail = " frames per second\n";
    ASSERT_GE(r.out.size(), head.size() + tail.size()) << describe(r);
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << describe(r);
    EXPECT_EQ(r.out.compare(r.out.size() - tail.size(), tail.size(), tail), 0) << describe(r);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << describe(r);
    EXPECT_NE(r.out.find(" s: "), std::string::npos) << describe(r);
}

// ---------------------------------------------------------------------------
// --screenshot

// Two runs on the shipped level give the same file, byte for byte: a picture of
// the whole window, textured.
TEST(Screenshot, IsTheSameFileEveryTime)
{
    RunLayout layout;
    const Shot first = screenshot(layout, {}, "first.png");
    const Shot second = screenshot(layout, {}, "second.png");
    ASSERT_EQ(first.run.status, 0) << describe(first.run);
    ASSERT_EQ(second.run.status, 0) << describe(second.run);
    EXPECT_EQ(first.run.out, "") << describe(first.run);
    ASSERT_EQ(first.picture.width, kPictureWidth);
    ASSERT_EQ(first.picture.height, kPictureHeight);
    EXPECT_GT(distinctColours(first.picture), 1000u) << savePicture(first.picture, "first");
    EXPECT_TRUE(read_file(first.path) == read_file(second.path))
        << "the two pictures differ in " << fractionDiffering(first.picture, second.picture, 0) * 100
        << " % of the pixels" << savePicture(first.picture, "first") << savePicture(second.picture, "second");
}

// The picture is the right way up and the eye has settled on the floor: the hole
// stands above the middle row, exactly where the numbers above put it.
TEST(Screenshot, IsTheRightWayUpWithTheEyeOnTheFloor)
{
    RunLayout layout;
    layout.writeMap(raisedHoleMap());
    const Shot shot = screenshot(layout, {layout.path(kMapFile)});
    ASSERT_EQ(shot.run.status, 0) << describe(shot.run);
    EXPECT_TRUE(showsHoleAt(shot.picture, kHoleLeftFromX1)) << savePicture(shot.picture, "shot");
}

// Drawing only the sectors the eye can see leaves the picture as it was, pixel for
// pixel: rooms in a grid seen down a row of doorways, across the level from its
// middle, from beside a doorway looking along the wall, and from outside the level;
// a small grid drawn plainly, and one past the designed store drawn with its
// textures and light, culled as a large level is unless told otherwise.
TEST(Screenshot, IsTheSameWithCullingOnAndOff)
{
    struct Case {
        std::size_t rooms;
        bool surfaces;
        std::vector<const char*> starts;
    };
    const Case cases[] = {
        {9, false, {"2,2,0", "6,6,45", "6,4.1,0", "6,6,200", "-3,2,10"}},
        {49, true, {"2,2,0", "14,14,45", "14,12.1,0", "14,14,200", "-3,2,10", "26,26,225"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rooms);
        RunLayout layout;
        layout.writeMap(grid_level_text(make_grid_level(c.rooms), c.surfaces));
        for (const char* start : c.starts) {
            SCOPED_TRACE(start);
            Shot shots[2];
            for (int on = 0; on < 2; ++on) {
                shots[on].path = layout.path(on ? "on.png" : "off.png");
                ViewerOptions options;
                options.arguments = {"--screenshot", shots[on].path, "--start", start, layout.path(kMapFile)};
                options.environment = {std::string("SECTORWALK_CULLING=") + (on ? "on" : "off")};
                shots[on].run = runViewer(layout, options);
                ASSERT_EQ(shots[on].run.status, 0) << describe(shots[on].run);
                shots[on].picture = readPng(shots[on].path);
            }
            EXPECT_GT(distinctColours(shots[0].picture), 100u) << savePicture(shots[0].picture, "off");
            EXPECT_TRUE(shots[0].picture.rgb == shots[1].picture.rgb)
                << "the pictures differ in " << fractionDiffering(shots[0].picture, shots[1].picture, 0) * 100
                << " % of the pixels" << savePicture(shots[0].picture, "off") << savePicture(shots[1].picture, "on");
        }
    }
}

// A level past the designed store (40 rooms in a row, 300 walls). Named on the
// command line, it is read whole and drawn as far as room 40: the same row cut at
// 31 rooms gives the same picture but in the middle, where the far end lies, and
// there it differs; the viewer says what check says of it. Started without
// arguments on the same file, the viewer refuses it as designed.
TEST(LargeLevel, IsDrawnWithAMapAndRefusedWithoutArguments)
{
    RunLayout layout;
    layout.writeMap(large_level_text());
    const Shot forty = screenshot(layout, {layout.path(kMapFile)}, "forty.png");
    ASSERT_EQ(forty.run.status, 0) << describe(forty.run);
    EXPECT_EQ(forty.run.out, large_level_warnings(layout.path(kMapFile))) << describe(forty.run);
    ASSERT_EQ(forty.picture.width, kPictureWidth);
    ASSERT_EQ(forty.picture.height, kPictureHeight);
    // A closed row of rooms: walls, floors and ceilings everywhere, no clear colour.
    EXPECT_EQ(fractionNear(forty.picture, kClearColour), 0.0) << savePicture(forty.picture, "forty");

    layout.writeFile("short.txt", large_level_text(31));
    const Shot shorter = screenshot(layout, {layout.path("short.txt")}, "short.png");
    ASSERT_EQ(shorter.run.status, 0) << describe(shorter.run);
    constexpr int kMiddle = 120;  // pixels: the square about the centre where the far end lies
    const int left = (kPictureWidth - kMiddle) / 2, top = (kPictureHeight - kMiddle) / 2;
    EXPECT_GT(fractionDiffering(forty.picture.crop(left, top, kMiddle, kMiddle),
                                shorter.picture.crop(left, top, kMiddle, kMiddle)),
              0.0)
        << savePicture(forty.picture, "forty") << savePicture(shorter.picture, "short");
    EXPECT_EQ(fractionDiffering(forty.picture.crop(0, 0, left, kPictureHeight),
                                shorter.picture.crop(0, 0, left, kPictureHeight)),
              0.0);

    const ExitResult designed = runViewer(layout, ViewerOptions{});
    EXPECT_EQ(designed.status, kFailureStatus) << describe(designed);
    EXPECT_EQ(designed.out, mapFailure(32, 0)) << describe(designed);
}

struct ShotFailure {
    const char* name;
    std::string map;                      // written as the layout's map; empty: none
    std::vector<std::string> arguments;   // before --screenshot, with PICTURE and MAP replaced
    int status;
    std::string out;                      // exact standard output
    std::string errNames;                 // what standard error must name, if anything
};

void PrintTo(const ShotFailure& c, std::ostream* os) { *os << c.name; }

class ScreenshotFailure : public testing::TestWithParam<ShotFailure> {};

// A map refused at start-up gives the usual messages and 255: with any argument,
// its errors as `sectormap check` writes them, then the designed line; without
// arguments, the designed line alone. A picture that cannot be written, 1 and the
// reason. No picture is left behind either way.
TEST_P(ScreenshotFailure, GivesItsMessagesAndStatus)
{
    const ShotFailure& c = GetParam();
    RunLayout layout;
    layout.remove(kMapFile);
    if (!c.map.empty())
        layout.writeMap(c.map);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& a : arguments) {
        if (a == "PICTURE")
            a = layout.path("shot.png");
        else if (a == "MAP")
            a = layout.path(kMapFile);
    }
    ViewerOptions options;
    options.arguments = arguments;
    const ExitResult r = runViewer(layout, options);
    EXPECT_EQ(r.status, c.status) << describe(r);
    std::string out = c.out;
    for (std::size_t at = out.find("MAP"); at != std::string::npos; at = out.find("MAP", at + 1))
        out.replace(at, 3, layout.path(kMapFile));
    EXPECT_EQ(r.out, out) << describe(r);
    EXPECT_NE(r.err.find(c.errNames), std::string::npos) << describe(r);
    EXPECT_FALSE(fs::exists(layout.path("shot.png")));
}

const std::string kRefusedWall = "MAP:10: error: wall 2: the line needs five numbers: x1 y1 x2 y2 portal\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, ScreenshotFailure,
    testing::Values(
        ShotFailure{"refused_map", with_line(two_room_map_text(), "4 4 0 4 0", "4 4 0 4"),
                    {"--screenshot", "PICTURE", "MAP"}, kFailureStatus, kRefusedWall + mapFailure(3, 3), ""},
        // A picture is taken once: --watch does not keep a refused map open.
        ShotFailure{"refused_map_with_watch", with_line(two_room_map_text(), "4 4 0 4 0", "4 4 0 4"),
                    {"--watch", "--screenshot", "PICTURE", "MAP"}, kFailureStatus, kRefusedWall + mapFailure(3, 3),
                    ""},
        // The viewer itself, given the map, or another argument beside it.
        ShotFailure{"refused_map_viewed", with_line(two_room_map_text(), "4 4 0 4 0", "4 4 0 4"), {"MAP"},
                    kFailureStatus, kRefusedWall + mapFailure(3, 3), ""},
        ShotFailure{"refused_map_with_a_start", with_line(two_room_map_text(), "4 4 0 4 0", "4 4 0 4"),
                    {"--start", "1,1", "MAP"}, kFailureStatus, kRefusedWall + mapFailure(3, 3), ""},
        ShotFailure{"refused_map_without_arguments", with_line(two_room_map_text(), "4 4 0 4 0", "4 4 0 4"), {},
                    kFailureStatus, mapFailure(3, 3), ""},
        ShotFailure{"missing_map", "", {"--screenshot", "PICTURE", "MAP"}, kFailureStatus,
                    "Could not open file: MAP\n" + mapFailure(1, 0), ""},
        // A map named "-" is a file of that name, not standard input.
        ShotFailure{"map_named_dash", "", {"--screenshot", "PICTURE", "-"}, kFailureStatus,
                    "Could not open file: -\n" + mapFailure(1, 0), ""},
        ShotFailure{"picture_in_no_directory", two_room_map_text(),
                    {"--screenshot", "/nonexistent/directory/shot.png", "MAP"}, 1, "",
                    "/nonexistent/directory/shot.png"}),
    [](const testing::TestParamInfo<ShotFailure>& info) { return info.param.name; });

// Without --watch a map that is a pipe (FIFO) is read as a stream, to its end:
// the picture is of the map its writer sent.
TEST(Screenshot, ReadsAMapFromAPipe)
{
    RunLayout layout;
    layout.remove(kMapFile);
    ASSERT_EQ(::mkfifo(layout.path(kMapFile).c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(layout.path(kMapFile)) << raisedHoleMap(); });
    const Shot shot = screenshot(layout, {layout.path(kMapFile)});
    writer.join();
    ASSERT_EQ(shot.run.status, 0) << describe(shot.run);
    EXPECT_TRUE(showsHoleAt(shot.picture, kHoleLeftFromX1)) << savePicture(shot.picture, "shot");
}

// ---------------------------------------------------------------------------
// Where the eye starts: the map's start line, --start over it

struct StartCase {
    const char* name;
    std::string startLine;              // put before the map; empty: none
    std::vector<std::string> arguments;
    int holeLeft;                       // the hole's left column; kNoHole when it is out of sight
    const char* sameAs;                 // an earlier row whose picture this one must equal exactly
};
constexpr int kNoHole = -1;

// Looking east (yaw 0) the hole is more than 63 degrees off to the left, outside
// the picture's half-width of 59 degrees (atan of 5/3).
const StartCase kStartCases[] = {
    {"no_start_line", "", {}, kHoleLeftFromX1, nullptr},
    {"the_default_spelt_out", "", {"--start", "1,1,-90"}, kHoleLeftFromX1, "no_start_line"},
    {"start_line", "start 0 1\n", {}, kHoleLeftFromX0, nullptr},
    {"start_option", "", {"--start", "0,1"}, kHoleLeftFromX0, "start_line"},
    {"start_option_over_a_line", "start 1 1 0\n", {"--start", "0,1"}, kHoleLeftFromX0, "start_line"},
    {"start_line_looking_east", "start 0 1 0\n", {}, kNoHole, nullptr},
    {"start_line_with_a_comment", "start 0 1 0#east\n", {}, kNoHole, "start_line_looking_east"},
    {"start_option_looking_east", "start 0 1\n", {"--start", "0,1,0"}, kNoHole, "start_line_looking_east"},
    // Decimal numbers as they may be written: a space after a comma, a sign, an exponent.
    {"start_option_spelt_otherwise", "", {"--start", "0.0, +1e0,-0."}, kNoHole, "start_line_looking_east"},
};

TEST(StartPoint, TheLineAndTheOptionPlaceTheEye)
{
    std::vector<Shot> shots;
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        RunLayout layout;
        layout.writeMap(c.startLine + raisedHoleMap());
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(layout.path(kMapFile));
        shots.push_back(screenshot(layout, arguments));
        const Shot& shot = shots.back();
        ASSERT_EQ(shot.run.status, 0) << describe(shot.run);
        if (c.holeLeft == kNoHole)
            EXPECT_TRUE(showsNoHole(shot.picture)) << savePicture(shot.picture, c.name);
        else
            EXPECT_TRUE(showsHoleAt(shot.picture, c.holeLeft)) << savePicture(shot.picture, c.name);
        if (!c.sameAs)
            continue;
        const auto earlier = std::find_if(std::begin(kStartCases), std::end(kStartCases),
                                          [&c](const StartCase& e) { return std::string(e.name) == c.sameAs; });
        const Image& expected = shots[static_cast<std::size_t>(earlier - std::begin(kStartCases))].picture;
        EXPECT_TRUE(expected.rgb == shot.picture.rgb)
            << "differs from " << c.sameAs << " in " << fractionDiffering(expected, shot.picture, 0) * 100
            << " % of the pixels" << savePicture(shot.picture, c.name);
    }
}

// ---------------------------------------------------------------------------
// --data and the default data

// A texture of plain red at path, and the fraction of a picture's
// pixels that are red and nothing else (the shading only scales the red).
void paintRed(const std::string& path)
{
    ASSERT_TRUE(writePng(Image::solid(8, 8, {255, 0, 0}), path)) << path;
}

double fractionPureRed(const Image& picture)
{
    if (picture.empty())
        return 0.0;
    std::size_t count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgb p = picture.at(x, y);
            count += p.r > 0 && p.g == 0 && p.b == 0;
        }
    return static_cast<double>(count) / (static_cast<double>(picture.width) * picture.height);
}

// The walls, floor and ceiling take the texture of the data directory named; and
// without --data the viewer takes its own data, not what lies beside the working
// directory (the run directory's parent here holds the red texture).
TEST(DataDirectory, ATextureFromDataDirIsTheOneDrawn)
{
    RunLayout layout;
    ASSERT_NO_FATAL_FAILURE(paintRed(layout.path(kMapTextureFile)));
    const Shot red = screenshot(layout, {"--data", layout.root()}, "red.png");
    const Shot own = screenshot(layout, {layout.path(kMapFile)}, "own.png");
    ASSERT_EQ(red.run.status, 0) << describe(red.run);
    ASSERT_EQ(own.run.status, 0) << describe(own.run);
    EXPECT_EQ(red.run.out, "") << describe(red.run);
    EXPECT_GT(fractionPureRed(red.picture), 0.99) << savePicture(red.picture, "red");
    EXPECT_EQ(fractionPureRed(own.picture), 0.0) << savePicture(own.picture, "own");
    EXPECT_GT(distinctColours(own.picture), 1000u) << savePicture(own.picture, "own");
}

// A data directory without its textures: each one's message, and the viewer runs on.
TEST(DataDirectory, MissingTexturesGiveTheirMessagesAndTheViewerRunsOn)
{
    RunLayout layout;
    layout.remove("sources");
    const Shot shot = screenshot(layout, {"--data", layout.root()});
    EXPECT_EQ(shot.run.status, 0) << describe(shot.run);
    EXPECT_EQ(shot.run.out, "Failed to load texture\nFailed to load texture\n") << describe(shot.run);
    EXPECT_EQ(shot.picture.width, kPictureWidth) << describe(shot.run);
}

// cmake --install lays out the programs and the data; the installed viewer, run
// from elsewhere with no --data, reads the installed data (whose texture is red
// here), not the source tree it was built from.
TEST(DataDirectory, AnInstalledViewerReadsItsOwnData)
{
    RunLayout layout;
    const std::string prefix = layout.path("prefix");
    ViewerOptions install;
    install.binary = SECTORWALK_CMAKE;
    install.arguments = {"--install", SECTORWALK_BUILD_DIR, "--prefix", prefix};
    const ExitResult installed = runViewer(layout, install, kInstallTimeout);
    ASSERT_EQ(installed.status, 0) << describe(installed);
    for (const char* file : {"bin/sectorwalk", "bin/sectormap", "share/sectorwalk/map.txt",
                             "share/sectorwalk/vertexshader.glsl", "share/sectorwalk/fragmentshader.glsl",
                             "share/sectorwalk/sources/textures/brks_y.png",
                             "share/sectorwalk/sources/textures/w65b_2.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file << " is not installed";
    ASSERT_NO_FATAL_FAILURE(paintRed(prefix + "/share/sectorwalk/sources/textures/brks_y.png"));

    layout.makeDirectory("elsewhere");
    ViewerOptions run;
    run.binary = prefix + "/bin/sectorwalk";
    run.arguments = {"--screenshot", "shot.png"};
    run.directory = "elsewhere";
    const ExitResult r = runViewer(layout, run);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "") << describe(r);
    const Image picture = readPng(layout.path("elsewhere/shot.png"));
    EXPECT_GT(fractionPureRed(picture), 0.99) << savePicture(picture, "installed");
}

// ---------------------------------------------------------------------------
// In the window

// Ends the viewer with Escape, which must end it with status 0; returns its output.
std::string quit(ViewerWindow& window, Viewer& viewer)
{
    const ExitResult r = quitWithEscape(window, viewer);
    EXPECT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    return r.out;
}

// A map named by a relative path from a directory that is neither the data's nor
// the map's: the window shows that map, with the viewer's own data.
TEST(MapByPath, ShowsTheMapFromAnotherDirectory)
{
    ASSERT_TRUE(displayAvailable());
    RunLayout layout;
    layout.writeFile("maps/raised.txt", raisedHoleMap());
    layout.remove(kMapFile);
    layout.makeDirectory("elsewhere");
    ViewerOptions options;
    options.arguments = {"../maps/raised.txt"};
    options.directory = "elsewhere";
    Viewer viewer(layout, options);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    Image picture;
    EXPECT_TRUE(window.waitForPicture([](const Image& p) { return showsHoleAt(p, kHoleLeftFromX1); },
                                      kPictureTimeout, &picture, "show the hole"))
        << showsHoleAt(picture, kHoleLeftFromX1).message() << savePicture(picture, "window");
    EXPECT_EQ(quit(window, viewer), squareHoleWarnings("../maps/raised.txt"));
}

// The window's title: with arguments the map's file name and the program's, so
// that two viewers can be told apart (the shipped level when no map is named);
// with none, the title it always had. Each window is found by the title written out.
TEST(WindowTitle, NamesTheMapAndTheProgramWithArguments)
{
    ASSERT_TRUE(displayAvailable());
    RunLayout layout;
    layout.writeFile("maps/raised.txt", raisedHoleMap());
    layout.writeFile("maps/two rooms.txt", raisedHoleMap());
    layout.makeDirectory("elsewhere");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string title;
    };
    const Case cases[] = {
        {"a map by a relative path", {"../maps/raised.txt"}, "raised.txt \u2014 sectorwalk"},
        {"a watched map by an absolute path", {"--watch", layout.path("maps/two rooms.txt")},
         "two rooms.txt \u2014 sectorwalk"},
        {"no map named", {"--data", layout.root()}, "map.txt \u2014 sectorwalk"},
        {"no arguments", {}, "testing open gl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerOptions options;
        options.arguments = c.arguments;
        options.directory = c.arguments.empty() ? "" : "elsewhere";
        options.windowTitle = c.title;
        Viewer viewer(layout, options);
        ViewerWindow window;
        ASSERT_TRUE(window.attach(viewer));
        quit(window, viewer);
    }
}

// With no arguments the viewer is what it always was: the eye starts at (1, 1)
// looking north whatever start line the map has.
TEST(StartPoint, WithNoArgumentsTheStartLineIsNotRead)
{
    ASSERT_TRUE(displayAvailable());
    RunLayout layout;
    layout.writeMap("start 0 1 0\n" + raisedHoleMap());
    Viewer viewer(layout);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    Image picture;
    EXPECT_TRUE(window.waitForPicture([](const Image& p) { return showsHoleAt(p, kHoleLeftFromX1); },
                                      kPictureTimeout, &picture, "show the hole from (1, 1)"))
        << showsHoleAt(picture, kHoleLeftFromX1).message() << savePicture(picture, "window");
    EXPECT_EQ(quit(window, viewer), "");
}

// ---------------------------------------------------------------------------
// F12

// The name F12 gives a picture taken at time t, before any suffix.
std::string pictureStem(std::time_t t)
{
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("sectorwalk-") + stamp;
}

// The names of the PNG files in a directory.
std::set<std::string> picturesIn(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().extension() == ".png")
            names.insert(entry.path().filename().string());
    return names;
}

// Hold F12 until a new picture appears in directory and can be read whole; its
// name, or empty.
std::string pressF12(ViewerWindow& window, const std::string& directory)
{
    const std::set<std::string> before = picturesIn(directory);
    std::string name;
    const testing::AssertionResult saved = window.holdUntil(
        XK_F12,
        [&] {
            for (const std::string& n : picturesIn(directory))
                if (!before.count(n) && !readPng(directory + "/" + n).empty()) {
                    name = n;
                    return true;
                }
            return false;
        },
        kPictureTimeout, "save a picture");
    EXPECT_TRUE(saved);
    return name;
}

class F12Test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(displayAvailable());
        layout_.makeDirectory("pictures");
        ViewerOptions options;
        options.arguments = {layout_.path(kMapFile)};
        options.directory = "pictures";
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_));
    }

    std::string directory() const { return layout_.path("pictures"); }

    RunLayout layout_;
    ViewerWindow window_;
    std::unique_ptr<Viewer> viewer_;
};

// Each press writes the window's picture under the time it was taken and says so;
// a second press within the same second adds -2.
TEST_F(F12Test, SavesTheWindowUnderAFreshName)
{
    const std::time_t before = std::time(nullptr);
    const std::string first = pressF12(window_, directory());
    const std::string second = pressF12(window_, directory());
    const std::time_t after = std::time(nullptr);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    std::set<std::string> stems;
    for (std::time_t t = before; t <= after; ++t)
        stems.insert(pictureStem(t));
    const std::string firstStem = first.substr(0, first.size() - 4);
    EXPECT_TRUE(stems.count(firstStem)) << first << " is not named after the time it was taken";
    if (second.rfind(firstStem, 0) == 0) {
        EXPECT_EQ(second, firstStem + "-2.png");
    } else {
        EXPECT_TRUE(stems.count(second.substr(0, second.size() - 4))) << second;
    }

    const Image picture = readPng(directory() + "/" + first);
    EXPECT_EQ(picture.width, window_.width());
    EXPECT_EQ(picture.height, window_.height());
    EXPECT_GT(distinctColours(picture), 1000u) << savePicture(picture, "saved");
    EXPECT_EQ(quit(window_, *viewer_), "saved " + first + "\nsaved " + second + "\n");
}

// A file already there under the picture's name is never overwritten: the
// picture takes the next free suffix.
TEST_F(F12Test, NeverOverwritesAFile)
{
    constexpr int kSecondsAhead = 60;  // far more than the press takes
    const std::string placeholder = "not a picture";
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + kSecondsAhead; ++t)
        std::ofstream(directory() + "/" + pictureStem(t) + ".png") << placeholder;

    const std::string name = pressF12(window_, directory());
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(fitsPattern(name, "sectorwalk-########-######-2.png")) << name;
    for (const std::string& n : picturesIn(directory())) {
        if (n != name) {
            EXPECT_EQ(read_file(directory() + "/" + n), placeholder) << n << " was overwritten";
        }
    }
    EXPECT_EQ(quit(window_, *viewer_), "saved " + name + "\n");
}

// A picture that cannot be written whole (files limited to 4 KiB, the signal of
// the limit ignored, so the write fails with EFBIG) is said on standard error: no
// "saved" line, no half-written file left behind, and the viewer runs on.
TEST(F12, AFailedWriteIsSaidAndNothingIsSaved)
{
    ASSERT_TRUE(displayAvailable());
    RunLayout layout;
    layout.makeDirectory("pictures");
    ViewerOptions options;
    options.binary = "/bin/sh";
    options.arguments = {"-c", "trap '' XFSZ; ulimit -f 8 && exec \"$0\" \"$@\"", viewerBinary(),
                         layout.path(kMapFile)};
    options.directory = "pictures";
    Viewer viewer(layout, options);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    window.hold(XK_F12, Milliseconds(300));
    EXPECT_TRUE(viewer.keepsRunningFor(Milliseconds(500)));
    const ExitResult r = quitWithEscape(window, viewer);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, "") << describe(r);
    EXPECT_NE(r.err.find("sectorwalk: cannot save the picture: File too large\n"), std::string::npos) << describe(r);
    EXPECT_TRUE(picturesIn(layout.path("pictures")).empty());
}

// With no arguments F12 is no key of the viewer's: nothing is written or said.
TEST(F12, DoesNothingWithNoArguments)
{
    ASSERT_TRUE(displayAvailable());
    RunLayout layout;
    Viewer viewer(layout);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    window.hold(XK_F12, Milliseconds(500));
    EXPECT_TRUE(viewer.keepsRunningFor(Milliseconds(200)));
    EXPECT_EQ(quit(window, viewer), "");
    EXPECT_TRUE(picturesIn(layout.runDir()).empty());
}

}  // namespace
}  // namespace e2e
