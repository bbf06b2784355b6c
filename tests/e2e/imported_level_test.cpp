// A level made by sectormap import in the real viewer's window: its starting
// picture with its textures (and, looking up, its sky), the same as --screenshot
// draws; --edit saving it byte for byte; --playtest keeping the body inside it;
// --watch showing a save of it. The levels: the test's own WAD (fixture_wad.h),
// whose textures are each one palette colour, and freedoom2's MAP01 where Debian's
// freedoom package is installed (skipped otherwise).
#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "sectormap/fixture_wad.h"
#include "support/files.h"
#include "support/process.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kImportTimeout{60000};
constexpr Milliseconds kEditShows{3000};    // a key to the editor's line
constexpr Milliseconds kReloadShows{1000};  // a watched save to its picture
constexpr Milliseconds kWalk{2000};         // how long W is held

// Share of pixels the window and --screenshot may differ by: the ball, thrown at
// the start, is elsewhere in a picture taken later.
constexpr double kBallShare = 0.02;

struct Source {
    const char* label;
    const char* wad;  // empty: the test's own
    const char* map;
};
void PrintTo(const Source& s, std::ostream* out) { *out << s.label; }

const Source kFixture = {"fixture", "", "MAP15"};
const Source kMap01 = {"freedoom2 MAP01", "/usr/share/games/doom/freedoom2.wad", "MAP01"};

// The fixture's palette gives index i the colour (i, 255 - i, 7), which light and
// shading scale alike: red over green tells the textures apart.
bool ofPaletteIndex(Rgb c, int index)
{
    if (c.g < 24)
        return false;
    const double want = index / (255.0 - index);
    return std::abs(static_cast<double>(c.r) / c.g - want) < 0.03 + 1.5 / c.g;
}

template <typename Holds>
double shareWhere(const Image& image, Holds holds)
{
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += holds(image.at(x, y));
    return static_cast<double>(count) / (static_cast<double>(image.width) * image.height);
}

// The missing-texture checks: magenta or black.
double missingShare(const Image& image)
{
    return shareWhere(image, [](Rgb c) { return c.r > 60 && c.g <= 3 && std::abs(c.r - c.b) <= 3; });
}

double meanLevel(const Image& image)
{
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            sum += image.at(x, y).r + image.at(x, y).g + image.at(x, y).b;
    return sum / (3.0 * image.width * image.height);
}

class ImportedLevelTest : public WindowTest, public testing::WithParamInterface<Source> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        std::string wad = GetParam().wad;
        if (wad.empty()) {
            wad = layout_.path("fixture.wad");
            layout_.writeFile("fixture.wad", test_wad::fixture_wad());
        } else if (!fs::is_regular_file(wad)) {
            GTEST_SKIP() << wad << " is not installed (Debian's package freedoom has it)";
        }
        // The surfaces' shader pair, beside the designed one in the layout's data.
        for (const char* file : {"surfacevertex.glsl", "surfacefragment.glsl"})
            layout_.writeFile(file, read_file(std::string(SECTORWALK_SOURCE_DIR) + "/" + file));
        layout_.makeDirectory("imported");
        ProcessOptions options;
        options.program = SECTORWALK_SECTORMAP;
        options.arguments = {"import", wad, GetParam().map, "-o", level()};
        const ExitResult run = Process(options).waitForExit(kImportTimeout);
        ASSERT_EQ(run.status, 0) << run.err;
        original_ = read_file(level());
    }

    std::string level() const { return layout_.path("imported/level.txt"); }
    bool fixture() const { return std::string(GetParam().wad).empty(); }

    void start(const std::vector<std::string>& options)
    {
        ViewerOptions viewer;
        viewer.arguments = {"--data", layout_.root()};
        viewer.arguments.insert(viewer.arguments.end(), options.begin(), options.end());
        viewer.arguments.push_back(level());
        viewer_ = std::make_unique<Viewer>(layout_, viewer);
        ASSERT_TRUE(window_.attach(*viewer_));
    }

    // Press key (with Control when asked) and wait for the viewer to say line.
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

    std::string original_;
};

// The window's first steady picture is the one --screenshot draws of the start,
// every surface with its texture found (no missing-texture checks); in the
// fixture the floor, the walls and, looking up, the sky each show their colour.
TEST_P(ImportedLevelTest, TheWindowShowsTheStartWithItsTexturesAndSky)
{
    ViewerOptions shot;
    shot.arguments = {"--screenshot", layout_.path("start.png"), "--data", layout_.root(), level()};
    const ExitResult drawn = runViewer(layout_, shot);
    ASSERT_EQ(drawn.status, 0) << describe(drawn);
    const Image screenshot = readPng(layout_.path("start.png"));
    ASSERT_FALSE(screenshot.empty());
    EXPECT_EQ(drawn.err.find("texture"), std::string::npos) << drawn.err;
    EXPECT_EQ(drawn.out.find("texture"), std::string::npos) << drawn.out;

    ASSERT_NO_FATAL_FAILURE(start({}));
    Image picture;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &picture)) << savePicture(picture, "start");
    EXPECT_LE(fractionDiffering(picture, screenshot), kBallShare)
        << savePicture(picture, "window") << savePicture(screenshot, "screenshot");
    EXPECT_LT(missingShare(picture), 0.001) << savePicture(picture, "missing");
    EXPECT_LT(fractionNear(picture, kClearColour), 0.001) << savePicture(picture, "clear");
    if (!fixture())
        return;
    // Looking north along the room: its floor below, the west wall on the left, and
    // the sky above the north wall.
    const auto share = [](const Image& p, int index) {
        return shareWhere(p, [index](Rgb c) { return ofPaletteIndex(c, index); });
    };
    const int w = picture.width, h = picture.height;
    EXPECT_GT(share(picture.crop(w * 2 / 5, h * 4 / 5, w / 5, h / 5), test_wad::kFloor0Colour), 0.95)
        << savePicture(picture, "floor");
    EXPECT_GT(share(picture.crop(0, h * 2 / 5, w / 4, h / 5), test_wad::kWallAColour), 0.95)
        << savePicture(picture, "wall");
    EXPECT_GT(share(picture.crop(w * 2 / 5, 0, w / 5, h / 10), test_wad::kSkyColour), 0.95)
        << savePicture(picture, "sky");
}

// Opened with --edit, a floor raised and saved changes that number alone, and the
// edit undone saves the imported bytes again.
TEST_P(ImportedLevelTest, TheEditorSavesItByteForByte)
{
    ASSERT_NO_FATAL_FAILURE(start({"--edit"}));
    window_.movePointer(0, 800);  // look straight down at the floor
    ASSERT_NO_FATAL_FAILURE(key(XK_Page_Up, "edit: floor of sector "));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + level() + "\n", true));
    const std::string raised = read_file(level());
    std::istringstream before(original_), after(raised);
    std::vector<std::string> changed;
    std::size_t lines = 0;
    for (std::string a, b; std::getline(before, a) && std::getline(after, b); ++lines)
        if (a != b)
            changed.push_back(a + "  ->  " + b);
    ASSERT_EQ(changed.size(), 1u) << "lines changed: " << changed.size() << " of " << lines;
    // A sector's line: its fourth number (the floor) alone differs, raised.
    static const std::regex sector(R"(^(\d+ \d+ \d+) (\S+)( .*)  ->  (\d+ \d+ \d+) (\S+)( .*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(changed[0], m, sector)) << changed[0];
    EXPECT_EQ(m[1], m[4]) << changed[0];
    EXPECT_EQ(m[3], m[6]) << changed[0];
    EXPECT_GT(std::stod(m[5]), std::stod(m[2])) << changed[0];
    EXPECT_EQ(raised.size(), original_.size() + m[5].length() - m[2].length());

    ASSERT_NO_FATAL_FAILURE(key(XK_z, "edit: undo: floor of sector ", true));
    ASSERT_NO_FATAL_FAILURE(key(XK_s, "saved " + level() + "\n", true));
    EXPECT_EQ(read_file(level()), original_) << "the edit undone saves other bytes";
}

// With --playtest the body walks two seconds ahead and stays inside the level: in
// the fixture the north wall, six units ahead, stops it and fills the picture,
// where the plain walker walks through it and sees the sky alone. In MAP01 the
// body walks on and the level stays drawn around it.
TEST_P(ImportedLevelTest, PlaytestKeepsTheBodyInsideTheLevel)
{
    const auto share = [](const Image& p, int index) {
        return shareWhere(p, [index](Rgb c) { return ofPaletteIndex(c, index); });
    };
    for (const bool playtest : {true, false}) {
        if (!playtest && !fixture())
            continue;
        SCOPED_TRACE(playtest ? "--playtest" : "the walker");
        ASSERT_NO_FATAL_FAILURE(start(playtest ? std::vector<std::string>{"--playtest"} : std::vector<std::string>{}));
        Image before, after;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &before));
        window_.hold(XK_w, kWalk);
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &after));
        EXPECT_GT(fractionDiffering(before, after), 0.2) << "did not walk" << savePicture(after, "walked");
        EXPECT_LT(missingShare(after), 0.001) << savePicture(after, "walked");
        if (fixture()) {
            const int seen = playtest ? test_wad::kWallAColour : test_wad::kSkyColour;
            EXPECT_GT(share(after, seen), 0.95) << savePicture(after, playtest ? "playtest" : "walker");
        }
        ASSERT_TRUE(endsOnEscape(window_, *viewer_));
        viewer_.reset();
    }
}

// Watched, a save of the level with every light at 0.2 shows within a second,
// darker, and says its line.
TEST_P(ImportedLevelTest, AWatchedSaveOfItShows)
{
    ASSERT_NO_FATAL_FAILURE(start({"--watch"}));
    Image before;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &before));
    const std::size_t mark = viewer_->outputSoFar().size();
    const std::string dim = std::regex_replace(original_, std::regex(R"(light=\S+)"), "light=0.2");
    ASSERT_NE(dim, original_);
    layout_.writeFile("imported/level.txt.new", dim);
    fs::rename(layout_.path("imported/level.txt.new"), level());
    const double was = meanLevel(before);
    Image after;
    EXPECT_TRUE(window_.waitForPicture([&](const Image& p) { return meanLevel(p) < 0.6 * was; }, kReloadShows, &after,
                                       "the darker level"))
        << meanLevel(after) << " against " << was << savePicture(after, "dim");
    EXPECT_TRUE(viewer_->waitForOutput("reloaded " + level() + ": ", kReloadShows, mark));
}

INSTANTIATE_TEST_SUITE_P(Levels, ImportedLevelTest, testing::Values(kFixture, kMap01),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.wad).empty() ? std::string("Fixture")
                                                                        : std::string("Freedoom2") + info.param.map;
                         });

}  // namespace
}  // namespace e2e
