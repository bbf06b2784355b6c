// The surfaces of a map in the real viewer's window: a sector named with a
// one-colour texture shows that colour (also when the map comes through a pipe),
// its light darkens it by that factor, a texture that no folder holds shows the
// missing-texture checks, the viewer started without arguments ignores every
// field, and a watched texture replaced on disk shows within a second, one that a
// later save of the map names as well.
//
// The level is one closed 8 x 8 room, the eye at its middle looking north at a
// wall 6 units ahead; every surface of it names the same texture, so that the
// whole picture but the ball's few pixels shows it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/many_warnings.h"
#include "support/unusable_images.h"
#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds kReloadShows{1000};  // a watched save to its picture

// The room, every surface naming texture (floor, ceiling, walls) at light.
std::string roomMap(const std::string& texture, const std::string& light)
{
    const std::string wall = "  texture=" + texture + "\n";
    return "start 0 2 -90\n"
           "[SECTOR]\n"
           "1 0 4 0 3  floor=" + texture + " ceiling=" + texture + " light=" + light + "\n"
           "[WALL]\n"
           "-4 -4 4 -4 0" + wall +
           "4 -4 4 4 0" + wall +
           "4 4 -4 4 0" + wall +
           "-4 4 -4 -4 0" + wall;
}

// The room with walls, floor and ceiling each of its own texture.
std::string roomMap(const std::string& walls, const std::string& floor, const std::string& ceiling)
{
    const std::string wall = "  texture=" + walls + "\n";
    return "start 0 2 -90\n"
           "[SECTOR]\n"
           "1 0 4 0 3  floor=" + floor + " ceiling=" + ceiling + "\n"
           "[WALL]\n"
           "-4 -4 4 -4 0" + wall +
           "4 -4 4 4 0" + wall +
           "4 4 -4 4 0" + wall +
           "-4 4 -4 -4 0" + wall;
}

// The same room without a field.
const char* const kBareRoom =
    "start 0 2 -90\n"
    "[SECTOR]\n"
    "1 0 4 0 3\n"
    "[WALL]\n"
    "-4 -4 4 -4 0\n4 -4 4 4 0\n4 4 -4 4 0\n-4 4 -4 -4 0\n";

// A PNG of one colour, 4 x 4.
std::string colourPng(const RunLayout& layout, Rgb colour)
{
    Image image;
    image.width = image.height = 4;
    for (int i = 0; i < 16; ++i)
        image.rgb.insert(image.rgb.end(), {colour.r, colour.g, colour.b});
    const std::string scratch = layout.path("colour.png");
    EXPECT_TRUE(writePng(image, scratch));
    return read_file(scratch);
}

// The share of pixels for which holds(pixel) is true.
template <typename Holds>
double shareWhere(const Image& image, Holds holds)
{
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += holds(image.at(x, y));
    return static_cast<double>(count) / (static_cast<double>(image.width) * image.height);
}

// The mean of a channel over the middle tenth of the picture: the wall ahead.
double middleMean(const Image& image)
{
    const Image middle = image.crop(image.width * 9 / 20, image.height * 9 / 20, image.width / 10, image.height / 10);
    double sum = 0;
    for (int y = 0; y < middle.height; ++y)
        for (int x = 0; x < middle.width; ++x)
            sum += middle.at(x, y).r;
    return sum / (static_cast<double>(middle.width) * middle.height);
}

// Whether a picture is mostly of one channel (0 red, 1 green, 2 blue), shaded,
// with the other two near nothing.
std::function<bool(const Image&)> mostly(int channel)
{
    return [channel](const Image& p) {
        return shareWhere(p, [&](Rgb c) {
                   const int v[3] = {c.r, c.g, c.b};
                   return v[channel] > 60 && v[(channel + 1) % 3] <= 3 && v[(channel + 2) % 3] <= 3;
               }) > 0.9;
    };
}

class SurfacesTest : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        // The surfaces' shader pair, beside the designed one in the layout's data.
        for (const char* file : {"surfacevertex.glsl", "surfacefragment.glsl"})
            layout_.writeFile(file, read_file(std::string(SECTORWALK_SOURCE_DIR) + "/" + file));
        layout_.makeDirectory("textures");
    }

    // A viewer watching the layout's map with its data, its window attached.
    void startWatching()
    {
        ViewerOptions options;
        options.arguments = {"--watch", "--data", layout_.root(), layout_.path(kMapFile)};
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_));
    }

    // A --screenshot of the layout's map with its data, and the picture.
    Image screenshot(const std::string& name, const std::vector<std::string>& more = {})
    {
        ViewerOptions options;
        options.arguments = {"--screenshot", layout_.path(name), "--data", layout_.root()};
        options.arguments.insert(options.arguments.end(), more.begin(), more.end());
        options.arguments.push_back(layout_.path(kMapFile));
        const ExitResult run = runViewer(layout_, options);
        EXPECT_EQ(run.status, 0) << describe(run);
        return readPng(layout_.path(name));
    }
};

TEST_F(SurfacesTest, ASectorNamedWithAOneColourTextureShowsThatColour)
{
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeMap(roomMap("red", "1"));
    const Image picture = screenshot("red.png");
    ASSERT_FALSE(picture.empty());
    // Shaded by the way each face turns and faded with distance, but red: no green
    // or blue anywhere but on the ball.
    const double red = shareWhere(picture, [](Rgb c) { return c.r > 60 && c.g <= 3 && c.b <= 3; });
    EXPECT_GT(red, 0.97) << savePicture(picture, "red");
}

// A map read from a pipe, to its end, has its fields as a file does: they are read
// in the loader's one pass, not by reading the file again.
TEST_F(SurfacesTest, AMapFromAPipeHasItsFieldsToo)
{
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.remove(kMapFile);
    ASSERT_EQ(::mkfifo(layout_.path(kMapFile).c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(layout_.path(kMapFile)) << roomMap("red", "1"); });
    const Image picture = screenshot("piped.png");
    writer.join();
    ASSERT_FALSE(picture.empty());
    const double red = shareWhere(picture, [](Rgb c) { return c.r > 60 && c.g <= 3 && c.b <= 3; });
    EXPECT_GT(red, 0.97) << savePicture(picture, "piped");
}

TEST_F(SurfacesTest, ALightOfPointThreeIsThatMuchDarkerThanFullLight)
{
    layout_.writeFile("textures/white.png", colourPng(layout_, {255, 255, 255}));
    layout_.writeMap(roomMap("white", "1"));
    const Image full = screenshot("full.png");
    layout_.writeMap(roomMap("white", "0.3"));
    const Image dim = screenshot("dim.png");
    ASSERT_FALSE(full.empty());
    ASSERT_FALSE(dim.empty());
    const double ratio = middleMean(dim) / middleMean(full);
    EXPECT_NEAR(ratio, 0.3, 0.02) << savePicture(full, "full") << savePicture(dim, "dim");
}

TEST_F(SurfacesTest, ATextureNoFolderHoldsShowsMagentaAndBlackChecks)
{
    layout_.writeMap(roomMap("nowhere", "1"));
    const Image picture = screenshot("missing.png");
    ASSERT_FALSE(picture.empty());
    const double magenta = shareWhere(picture, [](Rgb c) { return c.r > 60 && c.g <= 3 && std::abs(c.r - c.b) <= 3; });
    const double black = shareWhere(picture, [](Rgb c) { return c.r <= 3 && c.g <= 3 && c.b <= 3; });
    EXPECT_GT(magenta, 0.25) << savePicture(picture, "missing");
    EXPECT_GT(black, 0.25) << savePicture(picture, "missing");
}

TEST_F(SurfacesTest, AMapWithoutFieldsDrawsWithTheBrickAsBefore)
{
    // The room without fields, given by path, against the room with fields drawn
    // by the viewer started without arguments, which ignores them and draws as
    // designed: the same brick. Neither map has a start line (the viewer without
    // arguments reads none), so both eyes stand at the default start.
    const auto withoutStart = [](const std::string& map) { return map.substr(map.find('\n') + 1); };
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeMap(withoutStart(kBareRoom));
    const Image bare = screenshot("bare.png");
    ASSERT_FALSE(bare.empty());
    layout_.writeMap(withoutStart(roomMap("red", "0.3")));
    viewer_ = std::make_unique<Viewer>(layout_);
    ASSERT_TRUE(window_.attach(*viewer_));
    Image designed;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &designed));
    EXPECT_LE(fractionDiffering(bare, designed), 0.005) << savePicture(bare, "bare") << savePicture(designed, "designed");
}

TEST_F(SurfacesTest, TheViewerWithoutArgumentsIgnoresEveryField)
{
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    Image pictures[2];
    const std::string maps[2] = {kBareRoom, roomMap("red", "0.3")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "without fields" : "with fields");
        layout_.writeMap(maps[i]);
        viewer_ = std::make_unique<Viewer>(layout_);
        ASSERT_TRUE(window_.attach(*viewer_));
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &pictures[i]));
        ASSERT_TRUE(endsOnEscape(window_, *viewer_));
        viewer_.reset();
    }
    EXPECT_LE(fractionDiffering(pictures[0], pictures[1]), 0.005)
        << savePicture(pictures[0], "bare") << savePicture(pictures[1], "fields");
}

TEST_F(SurfacesTest, AWatchedTextureReplacedOnDiskShowsWithinASecond)
{
    layout_.writeFile("textures/tint.png", colourPng(layout_, {255, 0, 0}));
    const std::string green = colourPng(layout_, {0, 255, 0});
    layout_.writeMap(roomMap("tint", "1"));
    ASSERT_NO_FATAL_FAILURE(startWatching());
    Image picture;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &picture));
    ASSERT_TRUE(mostly(0)(picture)) << savePicture(picture, "red");

    // An editor's save: written whole beside it, then renamed over it.
    layout_.writeFile("textures/tint.png.new", green);
    std::error_code error;
    fs::rename(layout_.path("textures/tint.png.new"), layout_.path("textures/tint.png"), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(window_.waitForPicture(mostly(1), kReloadShows, &picture, "the green texture"))
        << savePicture(picture, "green");

    // Removed, it is looked for in the next folder, which has none: the checks.
    layout_.remove("textures/tint.png");
    EXPECT_TRUE(window_.waitForPicture(
        [](const Image& p) {
            return shareWhere(p, [](Rgb c) { return c.r > 60 && c.g <= 3 && std::abs(c.r - c.b) <= 3; }) > 0.3;
        },
        kReloadShows, &picture, "the missing-texture checks"))
        << savePicture(picture, "removed");
}

// A watched save that names a texture no folder holds loads, and the warning that
// says so follows its reload line, as at start and as sectormap check writes it;
// saved with the texture found again, the map says nothing but its line.
TEST_F(SurfacesTest, AWatchedSaveNamingAMissingTextureSaysSoAfterItsLine)
{
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeMap(roomMap("red", "1"));
    ASSERT_NO_FATAL_FAILURE(startWatching());
    Image picture;
    ASSERT_TRUE(window_.waitForPicture(mostly(0), kPictureTimeout, &picture, "the red texture"))
        << savePicture(picture, "red");
    EXPECT_EQ(viewer_->outputSoFar(), "") << "a map whose textures are all found says nothing at start";

    const std::string reloaded = "reloaded " + layout_.path(kMapFile) + ": 1 sectors, 4 walls\n";
    const std::string warning = layout_.path(kMapFile) + ":3: warning: sector 1: floor texture 'nowhere' not found "
                                "(looked in " + layout_.path("textures/") + ", " + layout_.path("sources/textures/") +
                                ")\n";
    std::string missingFloor = roomMap("red", "1");
    missingFloor.replace(missingFloor.find("floor=red"), 9, "floor=nowhere");
    std::size_t mark = viewer_->outputSoFar().size();
    layout_.writeMap(missingFloor);
    ASSERT_TRUE(viewer_->waitForOutput(reloaded + warning, kPictureTimeout, mark));
    ASSERT_TRUE(viewer_->keepsRunningFor(kReloadShows));
    EXPECT_EQ(viewer_->outputSoFar().substr(mark), reloaded + warning) << "said once";

    mark = viewer_->outputSoFar().size();
    layout_.writeMap(roomMap("red", "1"));
    ASSERT_TRUE(viewer_->waitForOutput(reloaded, kPictureTimeout, mark));
    ASSERT_TRUE(viewer_->keepsRunningFor(kReloadShows));
    EXPECT_EQ(viewer_->outputSoFar().substr(mark), reloaded);
}

// A texture that only a later save of the map names is followed as well: replaced
// on disk, it shows as the one the map started with does.
TEST_F(SurfacesTest, ATextureNamedBySavedMapIsFollowedToo)
{
    layout_.writeFile("textures/tint.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeFile("textures/other.png", colourPng(layout_, {0, 0, 255}));
    const std::string green = colourPng(layout_, {0, 255, 0});
    layout_.writeMap(roomMap("tint", "1"));
    ASSERT_NO_FATAL_FAILURE(startWatching());
    Image picture;
    ASSERT_TRUE(window_.waitForPicture(mostly(0), kPictureTimeout, &picture, "the red texture"))
        << savePicture(picture, "red");

    const auto renameOver = [&](const std::string& relative, const std::string& contents) {
        layout_.writeFile(relative + ".new", contents);
        std::error_code error;
        fs::rename(layout_.path(relative + ".new"), layout_.path(relative), error);
        EXPECT_FALSE(error) << error.message();
    };
    renameOver(kMapFile, roomMap("other", "1"));
    ASSERT_TRUE(window_.waitForPicture(mostly(2), kReloadShows, &picture, "the saved map's blue texture"))
        << savePicture(picture, "blue");
    renameOver("textures/other.png", green);
    EXPECT_TRUE(window_.waitForPicture(mostly(1), kReloadShows, &picture, "the green texture"))
        << savePicture(picture, "green");
}

// A map of 1,100 warnings: the viewer says its first thousand at start, as check
// does, then counts the rest; a line of many bad words says five and a count.
TEST_F(SurfacesTest, TheViewerSaysAMapsFirstWarningsAndCountsTheRest)
{
    const std::string map = layout_.path(kMapFile);
    const std::string looked = layout_.path("textures/") + ", " + layout_.path("sources/textures/");
    struct Case {
        const char* what;
        std::string text;
        std::string said;
    } cases[] = {
        {"1,100 warnings", many_warnings_map(1100), many_warnings_output(map, 1100, looked, 1000)},
        {"20 bad words", many_words_map(20), ""},
    };
    for (int i = 0; i < 5; ++i)
        cases[1].said += map + ":5: warning: sector 1: 'a' is not a key=value field\n";
    cases[1].said += map + ":5: warning: sector 1: … and 15 more on this line\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout_.writeMap(c.text);
        ViewerOptions options;
        options.arguments = {"--screenshot", layout_.path("shot.png"), "--data", layout_.root(), map};
        const ExitResult run = runViewer(layout_, options);
        EXPECT_EQ(run.status, 0) << describe(run);
        std::string warnings;  // the lines of run.out that are warnings
        for (std::size_t at = 0, end; at < run.out.size(); at = end + 1) {
            end = run.out.find('\n', at);
            if (end == std::string::npos)
                end = run.out.size();
            const std::string line = run.out.substr(at, end - at);
            if (line.find(": warning: ") != std::string::npos)
                warnings += line + "\n";
        }
        EXPECT_EQ(warnings, c.said);
    }
}

// Each kind of image that is there and cannot be used is named in the viewer's
// warnings at start, in the check's form, and drawn with the checks.
TEST_F(SurfacesTest, AnImageThatCannotBeUsedIsNamedAtStart)
{
    for (const UnusableImage& kind : unusableImages()) {
        SCOPED_TRACE(kind.kind);
        layout_.remove("textures/bad.png");
        ASSERT_TRUE(kind.make(layout_.path("textures/bad.png"), layout_.path("scratch.png")));
        layout_.writeMap(roomMap("bad", "1"));
        ViewerOptions options;
        options.arguments = {"--screenshot", layout_.path("shot.png"), "--data", layout_.root(),
                             layout_.path(kMapFile)};
        const ExitResult run = runViewer(layout_, options);
        EXPECT_EQ(run.status, 0) << describe(run);
        EXPECT_NE(run.out.find(layout_.path(kMapFile) + ":3: warning: sector 1: floor texture 'bad' cannot be used: " +
                               layout_.path("textures/bad.png") + " " + kind.reason + "\n"),
                  std::string::npos)
            << run.out;
        const Image picture = readPng(layout_.path("shot.png"));
        EXPECT_GT(shareWhere(picture, [](Rgb c) { return c.r > 60 && c.g <= 3 && std::abs(c.r - c.b) <= 3; }), 0.25)
            << savePicture(picture, "unusable");
    }
}

// A watched image swapped for a pipe by rename never stops the frames: the checks
// show, then the image that replaces the pipe; a saved map that names an image
// that cannot be used says so after its reload line.
TEST_F(SurfacesTest, AWatchedImageSwappedForAPipeNeverStopsTheViewer)
{
    layout_.writeFile("textures/tint.png", colourPng(layout_, {255, 0, 0}));
    const std::string green = colourPng(layout_, {0, 255, 0});
    layout_.writeMap(roomMap("tint", "1"));
    ASSERT_NO_FATAL_FAILURE(startWatching());
    Image picture;
    ASSERT_TRUE(window_.waitForPicture(mostly(0), kPictureTimeout, &picture, "the red texture"))
        << savePicture(picture, "red");

    const auto renameOver = [&](const std::string& from, const std::string& to) {
        std::error_code error;
        fs::rename(layout_.path(from), layout_.path(to), error);
        EXPECT_FALSE(error) << error.message();
    };
    ASSERT_EQ(::mkfifo(layout_.path("textures/pipe").c_str(), 0644), 0);
    renameOver("textures/pipe", "textures/tint.png");
    EXPECT_TRUE(window_.waitForPicture(
        [](const Image& p) {
            return shareWhere(p, [](Rgb c) { return c.r > 60 && c.g <= 3 && std::abs(c.r - c.b) <= 3; }) > 0.3;
        },
        kReloadShows, &picture, "the missing-texture checks"))
        << savePicture(picture, "pipe");
    layout_.writeFile("textures/tint.png.new", green);
    renameOver("textures/tint.png.new", "textures/tint.png");
    EXPECT_TRUE(window_.waitForPicture(mostly(1), kReloadShows, &picture, "the green texture"))
        << savePicture(picture, "green");

    const std::size_t before = viewer_->outputSoFar().size();
    ASSERT_TRUE(unusableImages().front().make(layout_.path("textures/cut.png"), layout_.path("scratch.png")));
    layout_.writeFile(std::string(kMapFile) + ".new", roomMap("cut", "1"));
    renameOver(std::string(kMapFile) + ".new", kMapFile);
    EXPECT_TRUE(viewer_->waitForOutput(layout_.path(kMapFile) + ":3: warning: sector 1: floor texture 'cut' cannot "
                                       "be used: " + layout_.path("textures/cut.png") + " " +
                                       unusableImages().front().reason + "\n",
                                       kReloadShows, before));
}

// Past the level's budget (lowered for the test to 1000 bytes: the walls' and
// floor's 4 x 4 images take 85 each), the ceiling's image is drawn with the checks
// and named on its line, by the viewer as by sectormap check; its file is a header
// alone, which a decode would call cut short.
TEST_F(SurfacesTest, AnImagePastTheTextureBudgetIsNamedAndDrawnWithTheChecks)
{
    const std::string budget = "SECTORWALK_TEST_TEXTURE_BUDGET=1000";
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeFile("textures/green.png", colourPng(layout_, {0, 255, 0}));
    layout_.writeFile("textures/claim.png", pngHeaderClaiming(64, 64));  // 21845 bytes as a texture
    layout_.writeMap(roomMap("red", "green", "claim"));
    const std::string warning = layout_.path(kMapFile) + ":3: warning: sector 1: ceiling texture 'claim' cannot be "
                                "used: " + layout_.path("textures/claim.png") +
                                " does not fit the level's 1000 bytes of textures\n";

    ViewerOptions options;
    options.arguments = {"--screenshot", layout_.path("shot.png"), "--data", layout_.root(), layout_.path(kMapFile)};
    options.environment = {budget};
    const ExitResult run = runViewer(layout_, options);
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_EQ(run.out, warning);
    const Image picture = readPng(layout_.path("shot.png"));
    ASSERT_FALSE(picture.empty());
    const Image top = picture.crop(0, 0, picture.width, picture.height / 5);
    const Image middle = picture.crop(picture.width * 2 / 5, picture.height * 9 / 20, picture.width / 5,
                                      picture.height / 10);
    EXPECT_GT(shareWhere(top, [](Rgb c) { return c.r > 60 && c.g <= 3 && std::abs(c.r - c.b) <= 3; }), 0.25)
        << savePicture(picture, "budget");
    EXPECT_GT(shareWhere(middle, [](Rgb c) { return c.r > 60 && c.g <= 3 && c.b <= 3; }), 0.97)
        << savePicture(picture, "budget");
    EXPECT_GT(shareWhere(picture, [](Rgb c) { return c.g > 60 && c.r <= 3 && c.b <= 3; }), 0.1)
        << savePicture(picture, "budget");

    ProcessOptions check;
    check.program = "env";
    check.arguments = {budget, SECTORWALK_SECTORMAP, "check", layout_.path(kMapFile)};
    const ExitResult checked = Process(check).waitForExit(kStartTimeout);
    EXPECT_EQ(checked.status, 0) << describe(checked);
    EXPECT_EQ(checked.out, warning);
}

// Under --watch, one image of three changed is the only one read again: the walls'
// image, written over with garbage of its size and given back its time, goes on
// showing red and is never named, while the floor's new colour shows.
TEST_F(SurfacesTest, AWatchedLevelReadsAgainOnlyTheImageThatChanged)
{
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeFile("textures/green.png", colourPng(layout_, {0, 255, 0}));
    layout_.writeFile("textures/white.png", colourPng(layout_, {255, 255, 255}));
    layout_.writeMap(roomMap("red", "green", "white"));
    ASSERT_NO_FATAL_FAILURE(startWatching());
    Image picture;
    const auto floorShows = [](int channel) {
        return [channel](const Image& p) {
            const Image floor = p.crop(0, p.height * 4 / 5, p.width, p.height / 5);
            return shareWhere(floor, [&](Rgb c) {
                       const int v[3] = {c.r, c.g, c.b};
                       return v[channel] > 60 && v[(channel + 1) % 3] <= 3 && v[(channel + 2) % 3] <= 3;
                   }) > 0.9;
        };
    };
    ASSERT_TRUE(window_.waitForPicture(floorShows(1), kPictureTimeout, &picture, "the green floor"))
        << savePicture(picture, "green");

    // Garbage written in place, held open (a save that has not ended is not read)
    // until its time is put back and the floor's image is saved anew.
    const std::string red = layout_.path("textures/red.png");
    struct stat before {};
    ASSERT_EQ(::stat(red.c_str(), &before), 0);
    const int fd = ::open(red.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string garbage(static_cast<std::size_t>(before.st_size), 'x');
    EXPECT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 0), static_cast<ssize_t>(garbage.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    EXPECT_EQ(::futimens(fd, times), 0);
    layout_.writeFile("textures/green.png.new", colourPng(layout_, {0, 0, 255}));
    std::error_code error;
    fs::rename(layout_.path("textures/green.png.new"), layout_.path("textures/green.png"), error);
    EXPECT_FALSE(error) << error.message();
    ::close(fd);

    EXPECT_TRUE(window_.waitForPicture(floorShows(2), kReloadShows, &picture, "the blue floor"))
        << savePicture(picture, "blue");
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &picture));
    const Image middle = picture.crop(picture.width * 2 / 5, picture.height * 9 / 20, picture.width / 5,
                                      picture.height / 10);
    EXPECT_GT(shareWhere(middle, [](Rgb c) { return c.r > 60 && c.g <= 3 && c.b <= 3; }), 0.97)
        << savePicture(picture, "red");
    EXPECT_EQ(viewer_->outputSoFar().find("cannot be used"), std::string::npos) << viewer_->outputSoFar();
}


namespace {

// A PNG of width x height texels in checks of check texels, white in the corner, black.
std::string checkerPng(const RunLayout& layout, int size, int check)
{
    Image image;
    image.width = image.height = size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const unsigned char v = (x / check + y / check) % 2 == 0 ? 255 : 0;
            image.rgb.insert(image.rgb.end(), {v, v, v});
        }
    const std::string scratch = layout.path("checker.png");
    EXPECT_TRUE(writePng(image, scratch));
    return read_file(scratch);
}

// The runs of light and dark along row y between the first and the last pixel
// that is not red (the wall ahead, between red side walls).
int runsAcross(const Image& image, int y)
{
    const auto red = [](Rgb c) { return c.r > 40 && c.r > 2 * c.g + 20; };
    int first = 0, last = image.width - 1;
    while (first < image.width && red(image.at(first, y)))
        ++first;
    while (last > first && red(image.at(last, y)))
        --last;
    // A run of fewer than kLeastRun pixels is a blend at an edge, not a check.
    constexpr int kLeastRun = 4;
    int runs = 0;
    int previous = -1, length = 0;
    for (int x = first; x <= last; ++x) {
        const int light = image.at(x, y).g > 60 ? 1 : 0;
        if (light == previous) {
            ++length;
            continue;
        }
        runs += length >= kLeastRun;
        previous = light;
        length = 1;
    }
    return runs + (length >= kLeastRun);
}

}  // namespace

// The wall ahead is 8 units wide; its image 32 texels of checks of 16 at texels 16
// spans 2 units, a check 1: 8 checks across, as a plain repeat lays them. One unit
// an image would give 16, and a mirrored repeat joins checks at each image's edge.
TEST_F(SurfacesTest, WithTexelsAnImageShowsItsTexelsAtTheirSize)
{
    layout_.writeFile("textures/checks.png", checkerPng(layout_, 32, 16));
    layout_.writeFile("textures/red.png", colourPng(layout_, {255, 0, 0}));
    layout_.writeMap("start 0 2 -90\n"
                     "texels 16\n"
                     "[SECTOR]\n"
                     "1 0 4 0 3  floor=red ceiling=red\n"
                     "[WALL]\n"
                     "-4 -4 4 -4 0  texture=checks\n"
                     "4 -4 4 4 0  texture=red\n"
                     "4 4 -4 4 0  texture=red\n"
                     "-4 4 -4 -4 0  texture=red\n");
    const Image picture = screenshot("texels.png");
    ASSERT_FALSE(picture.empty());
    // A row half a unit above the eye on the wall ahead (its checks are 50 pixels
    // a side, their rows meeting 1 and 2 units up), amid a row of checks.
    EXPECT_EQ(runsAcross(picture, picture.height * 46 / 100), 8) << savePicture(picture, "texels");
}

// The room's ceiling is the sky and its walls low: the top of the picture is sky.
const char* const kSkyRoom =
    "start 0 2 -90\n"
    "sky clouds\n"
    "[SECTOR]\n"
    "1 0 4 0 1.5  ceiling=sky\n"
    "[WALL]\n"
    "-4 -4 4 -4 0\n4 -4 4 4 0\n4 4 -4 4 0\n-4 4 -4 -4 0\n";

// An 8 x 4 sky: red on the left, blue on the right, a green top row.
std::string skyPng(const RunLayout& layout)
{
    Image image;
    image.width = 8;
    image.height = 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgb c = y == 0 ? Rgb{0, 255, 0} : x < 4 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
            image.rgb.insert(image.rgb.end(), {c.r, c.g, c.b});
        }
    const std::string scratch = layout.path("sky.png");
    EXPECT_TRUE(writePng(image, scratch));
    return read_file(scratch);
}

// The sky shows its texture above the walls, stays put when the eye moves sideways
// and turns when the view does.
TEST_F(SurfacesTest, ASkyCeilingShowsTheSkyThatTurnsWithTheViewAlone)
{
    layout_.writeFile("textures/clouds.png", skyPng(layout_));
    layout_.writeMap(kSkyRoom);
    const Image here = screenshot("here.png");
    const Image aside = screenshot("aside.png", {"--start", "1.5,1,-90"});
    const Image turned = screenshot("turned.png", {"--start", "0,2,-60"});
    ASSERT_FALSE(here.empty());
    ASSERT_FALSE(aside.empty());
    ASSERT_FALSE(turned.empty());
    const auto top = [](const Image& i) { return i.crop(0, 0, i.width, i.height / 5); };
    // The sky's own colours at the top, for the most part unblended, and none of the background.
    const auto skyColour = [](Rgb c) {
        const int v[3] = {c.r, c.g, c.b};
        return std::count_if(v, v + 3, [](int x) { return x > 200; }) == 1 &&
               std::count_if(v, v + 3, [](int x) { return x < 30; }) == 2;
    };
    const double pure = shareWhere(top(here), skyColour);
    // The floor, at the bottom, hides the sky: none of its colours there.
    EXPECT_EQ(shareWhere(here.crop(0, here.height * 4 / 5, here.width, here.height / 5), skyColour), 0.0)
        << savePicture(here, "floor");
    const double background = shareWhere(top(here), [](Rgb c) {
        return std::abs(c.r - 51) <= 1 && std::abs(c.g - 76) <= 1 && std::abs(c.b - 76) <= 1;
    });
    EXPECT_GT(pure, 0.6) << savePicture(here, "sky");
    EXPECT_EQ(background, 0.0) << savePicture(here, "sky");
    EXPECT_EQ(fractionDiffering(top(here), top(aside)), 0.0) << savePicture(here, "here") << savePicture(aside, "aside");
    EXPECT_GT(fractionDiffering(top(here), top(turned)), 0.1) << savePicture(here, "here") << savePicture(turned, "turned");
}

// The sky is drawn by a program of its own built from the surfaces' pair: a
// watched change of the pair's sky pass shows in the sky, as one of its faces'
// part shows on the faces.
TEST_F(SurfacesTest, AWatchedChangeOfTheSurfaceShadersSkyPassShowsInTheSky)
{
    layout_.writeFile("textures/clouds.png", skyPng(layout_));
    layout_.writeMap(kSkyRoom);
    ASSERT_NO_FATAL_FAILURE(startWatching());
    Image picture;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &picture));
    const auto top = [](const Image& i) { return i.crop(0, 0, i.width, i.height / 5); };
    const auto yellowSky = [&](const Image& p) {
        return shareWhere(top(p), [](Rgb c) { return c.r > 250 && c.g > 250 && c.b < 5; }) > 0.99;
    };
    ASSERT_FALSE(yellowSky(picture)) << savePicture(picture, "sky");

    std::string fragment = read_file(layout_.path("surfacefragment.glsl"));
    const std::string sampled = "fragColor = vec4(texture(textureimg, sky).rgb, 1.0);";
    const std::size_t at = fragment.find(sampled);
    ASSERT_NE(at, std::string::npos);
    fragment.replace(at, sampled.size(), "fragColor = vec4(1.0, 1.0, 0.0, 1.0);");
    layout_.writeFile("surfacefragment.glsl.new", fragment);
    std::error_code error;
    fs::rename(layout_.path("surfacefragment.glsl.new"), layout_.path("surfacefragment.glsl"), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(window_.waitForPicture(yellowSky, kReloadShows, &picture, "the yellow sky"))
        << savePicture(picture, "yellow");
}

// Without a sky line a sky ceiling shows the background colour.
TEST_F(SurfacesTest, ASkyCeilingWithoutASkyLineShowsTheBackground)
{
    std::string map = kSkyRoom;
    map.erase(map.find("sky clouds\n"), 11);
    layout_.writeMap(map);
    const Image picture = screenshot("skyless.png");
    ASSERT_FALSE(picture.empty());
    const double background = shareWhere(picture.crop(0, 0, picture.width, picture.height / 5), [](Rgb c) {
        return std::abs(c.r - 51) <= 1 && std::abs(c.g - 76) <= 1 && std::abs(c.b - 76) <= 1;
    });
    EXPECT_GT(background, 0.99) << savePicture(picture, "skyless");
}

}  // namespace
}  // namespace e2e
