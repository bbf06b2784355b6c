// scripts/run as an author runs it, on the viewer and sectormap this suite was
// built with: it never builds here (SECTORWALK_SKIP_BUILD=1), and its build tree is
// a directory of the layout that links to the two programs, so its headless
// picture lands in the layout.
//
// Without a display the script draws one picture with --screenshot under a private
// X server and ends with the viewer's status, every time; with one it opens the
// viewer on the author's own file with --watch.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raised_hole.h"
#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kRefusedRuns = 10;  // a hang once in ten runs shows
// A whole run: a private X server, the check, the viewer's start, one frame.
constexpr Milliseconds kScriptTimeout{60000};

class RunScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        layout_.makeDirectory("build");
        fs::create_symlink(viewerBinary(), layout_.path("build/sectorwalk"));
        fs::create_symlink(SECTORWALK_SECTORMAP, layout_.path("build/sectormap"));
    }

    // scripts/run with the arguments, as the options (display, directory) say.
    ViewerOptions script(std::vector<std::string> arguments, DisplayMode display) const
    {
        ViewerOptions options;
        options.binary = SECTORWALK_RUN_SCRIPT;
        options.arguments = std::move(arguments);
        options.display = display;
        options.environment = {"SECTORWALK_BUILD_DIR=" + layout_.path("build"), "SECTORWALK_SKIP_BUILD=1"};
        return options;
    }

    std::string shotPath() const { return layout_.path("build/screenshot.png"); }

    RunLayout layout_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The two-room map with its opening listed from the room's side only, and what
// sectormap check says of it, named file (line 9).
std::string oneSidedMap() { return with_line(two_room_map_text(), "4 4 4 0 1", "4 4 4 0 0"); }
std::string oneSidedWarning(const std::string& file)
{
    return file + ":9: warning: sector 1: wall 1 opens into sector 2, but the other side, wall 7 of sector 2, is solid\n";
}

// A map the viewer refuses (a wall line of four numbers, line 10): the check says
// so first, the viewer gives its message, and the script ends with 255, never
// waiting on a window that is gone.
TEST_F(RunScriptTest, ARefusedMapEndsWithTheViewersStatusEveryTime)
{
    const std::string map = layout_.path("refused.txt");
    layout_.writeFile("refused.txt", with_line(two_room_map_text(), "4 4 0 4 0", "4 4 0 4"));
    for (int run = 1; run <= kRefusedRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ExitResult r = runViewer(layout_, script({map}, DisplayMode::none), kScriptTimeout);
        ASSERT_FALSE(r.timedOut) << describe(r);
        ASSERT_EQ(r.status, kFailureStatus) << describe(r);
        EXPECT_TRUE(contains(r.out, map + ":10: error: ")) << describe(r);
        EXPECT_TRUE(contains(r.out, mapFailure(3, 3))) << describe(r);
        const std::size_t foretold = r.err.find("scripts/run: the viewer will refuse this map\n");
        EXPECT_NE(foretold, std::string::npos) << describe(r);
        EXPECT_LT(foretold, r.err.find("exit status: 255\n")) << describe(r);
        EXPECT_TRUE(contains(r.err, "exit status: 255\n")) << describe(r);
        EXPECT_FALSE(fs::exists(shotPath()));
    }
}

// A map drawn with a warning, without a display: the warning is printed once,
// by the viewer, as sectormap check writes it, and the picture is saved.
TEST_F(RunScriptTest, WithoutADisplayAMapsWarningIsPrintedOnce)
{
    const std::string map = layout_.path("one-sided.txt");
    layout_.writeFile("one-sided.txt", oneSidedMap());
    const ExitResult r = runViewer(layout_, script({map}, DisplayMode::none), kScriptTimeout);
    ASSERT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, oneSidedWarning(map)) << describe(r);
    EXPECT_TRUE(fs::exists(shotPath()));
}

// A good map without a display: the picture is the viewer's --screenshot of that
// map, written where the script says.
TEST_F(RunScriptTest, WithoutADisplayTheScriptSavesTheViewersPicture)
{
    const std::string map = layout_.path("raised.txt");
    layout_.writeFile("raised.txt", raisedHoleMap());
    const ExitResult r = runViewer(layout_, script({map}, DisplayMode::none), kScriptTimeout);
    ASSERT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_TRUE(contains(r.err, "screenshot: " + shotPath() + "\n")) << describe(r);
    EXPECT_TRUE(contains(r.err, "exit status: 0\n")) << describe(r);
    const Image picture = readPng(shotPath());
    EXPECT_TRUE(showsHoleAt(picture, kHoleLeftFromX1)) << describe(r) << savePicture(picture, "script");
}

// Without a map the script views the shipped level: the same picture as the
// viewer's own of the repository's map.txt (drawn on the test's display, so
// allowed the rounding of another GL).
TEST_F(RunScriptTest, WithoutAMapTheScriptViewsTheShippedLevel)
{
    ASSERT_TRUE(displayAvailable());
    const ExitResult r = runViewer(layout_, script({}, DisplayMode::none), kScriptTimeout);
    ASSERT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    const Image picture = readPng(shotPath());

    ViewerOptions direct;
    direct.arguments = {"--screenshot", layout_.path("direct.png"), SECTORWALK_SOURCE_DIR "/map.txt"};
    const ExitResult d = runViewer(layout_, direct);
    ASSERT_EQ(d.status, 0) << describe(d);
    const Image expected = readPng(layout_.path("direct.png"));
    EXPECT_GT(distinctColours(picture), 1000u) << savePicture(picture, "script");
    EXPECT_LT(fractionDiffering(picture, expected), 0.01)
        << savePicture(picture, "script") << savePicture(expected, "viewer");
}

// With a display the script becomes the viewer, on the author's own file (no copy)
// and following it; the viewer prints the map's warning, once.
TEST_F(RunScriptTest, WithADisplayTheViewerWatchesTheAuthorsFile)
{
    ASSERT_TRUE(displayAvailable());
    // The opening listed from the room's side only: a warning on line 9.
    const std::string map = layout_.path("one-sided.txt");
    layout_.writeFile("one-sided.txt", oneSidedMap());
    Viewer viewer(layout_, script({map}, DisplayMode::inherit));
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));

    std::ifstream cmdline("/proc/" + std::to_string(viewer.pid()) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t at = 0; at < text.size(); at = text.find('\0', at) + 1)
        arguments.push_back(text.substr(at, text.find('\0', at) - at));
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(fs::path(arguments[0]).filename(), "sectorwalk");
    EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.end()),
              (std::vector<std::string>{"--watch", "--", map}));

    const ExitResult r = quitWithEscape(window, viewer);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out, oneSidedWarning(map)) << describe(r);
}

TEST_F(RunScriptTest, HelpPrintsTheUsage)
{
    const ExitResult r = runViewer(layout_, script({"--help"}, DisplayMode::none), kScriptTimeout);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out.rfind("usage: scripts/run [MAP]\n", 0), 0u) << describe(r);
    EXPECT_EQ(r.err, "") << describe(r);
}

TEST_F(RunScriptTest, AMissingMapIsMisuse)
{
    const ExitResult r = runViewer(layout_, script({layout_.path("none.txt")}, DisplayMode::none), kScriptTimeout);
    EXPECT_EQ(r.status, 2) << describe(r);
    EXPECT_TRUE(contains(r.err, layout_.path("none.txt"))) << describe(r);
}

}  // namespace
}  // namespace e2e
