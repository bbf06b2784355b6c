// The viewer with --watch under a real X server: saves of the map, the shaders and
// the textures show in the open window, and a save that does not load leaves the
// last good one on screen.
//
// Every test runs the viewer on the layout's own files (--data and the map by its
// absolute path), so that it follows what the test writes, and ends it with Escape
// (status 0). The level is the room with a square hole straight ahead
// (test_maps.h): the hole shows the clear colour, so whether the map on screen has
// it, and how large it looks, reads from the share of clear-colour pixels.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// From a save to its picture: the viewer looks for changes once a frame.
constexpr Milliseconds kReloadShows{1000};
// Long enough for a save that the viewer refuses to have shown, had it been taken.
constexpr Milliseconds kRefusalSettles{300};

// The hole is 2 x 2 units, 4 units ahead at a field of view of 90 degrees: a
// square a quarter of the window's height tall, 3.75 % of a 1000 x 600 picture.
constexpr double kHoleShareMin = 0.025;  // the hole is there (and nothing else clear:
constexpr double kHoleShareMax = 0.08;   // not the empty level)
constexpr double kNoHoleShareMax = 0.005;  // it is not (the wall is solid)
// An empty level shows nothing but the clear colour (and perhaps the small ball).
constexpr double kEmptyShareMin = 0.98;
// Two pictures of the same view: what the GL may round differently, and no more.
constexpr double kSamePictureMax = 0.005;

// The room with its hole walled up: the middle piece of the north wall is solid.
std::string solidWallMap() { return with_line(kSquareHoleMap, "0 -3 2 -3 2", "0 -3 2 -3 0"); }

double clearShare(const Image& picture) { return fractionNear(picture, kClearColour); }
bool showsHole(const Image& picture)
{
    return clearShare(picture) > kHoleShareMin && clearShare(picture) < kHoleShareMax;
}
bool showsSolidWall(const Image& picture) { return clearShare(picture) < kNoHoleShareMax; }
// The column of the middle of the clear-colour pixels; -1 when there are none.
double clearCentreX(const Image& picture)
{
    double sum = 0;
    long count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (near(picture.at(x, y), kClearColour)) {
                sum += x;
                ++count;
            }
    return count == 0 ? -1 : sum / static_cast<double>(count);
}

// Each test ends with Escape, as any other: status 0 within a second.
class WatchTest : public WindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WindowTest::SetUp());
        layout_.writeMap(kSquareHoleMap);
    }

    std::string mapPath() const { return layout_.path(kMapFile); }
    std::string reloadedLine(int sectors, int walls) const
    {
        return "reloaded " + mapPath() + ": " + std::to_string(sectors) + " sectors, " + std::to_string(walls) +
               " walls\n";
    }

    // Start watching the layout's map and data, and wait for a steady picture.
    void start(Image* steady)
    {
        ViewerOptions options;
        options.arguments = {"--watch", "--data", layout_.root(), mapPath()};
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_));
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, steady)) << savePicture(*steady, "start");
    }

    // An editor's save: a new file written whole, then renamed over the old one.
    void saveByRename(const std::string& relative, const std::string& contents)
    {
        layout_.writeFile(relative + ".new", contents);
        std::error_code error;
        fs::rename(layout_.path(relative + ".new"), layout_.path(relative), error);
        ASSERT_FALSE(error) << "cannot rename over " << relative << ": " << error.message();
    }

    // Wait until what came on standard output after mark holds text.
    testing::AssertionResult says(const std::string& text, std::size_t mark,
                                  Milliseconds timeout = kPictureTimeout)
    {
        return viewer_->waitForOutput(text, timeout, mark);
    }

    // After a save that must not show: the picture is still the one before.
    void expectPictureStays(const Image& before, const std::string& what)
    {
        ASSERT_TRUE(viewer_->keepsRunningFor(kRefusalSettles)) << what;
        const Image now = window_.capture();
        EXPECT_LE(fractionDiffering(before, now), kSamePictureMax)
            << what << ": the picture changed" << savePicture(before, "before") << savePicture(now, "after");
    }
};

// Both ways editors save are seen, one after the other in one run, and each shows
// within a second with its one line; a deleted map leaves the level, and the map
// made again loads.
TEST_F(WatchTest, ShowsASaveByRenameAndByRewriteInPlace)
{
    Image picture;
    ASSERT_NO_FATAL_FAILURE(start(&picture));
    ASSERT_TRUE(showsHole(picture)) << clearShare(picture) << savePicture(picture, "start");

    enum class How { rename, inPlace, deleteFirst };
    struct Save {
        const char* how;
        How way;
        bool hole;  // whether the saved map has the hole
    } saves[] = {
        {"renamed over the map, walled up", How::rename, false},
        {"rewritten in place, opened again", How::inPlace, true},
        {"rewritten in place, walled up", How::inPlace, false},
        {"renamed over the map, opened again", How::rename, true},
        {"deleted (the level stays), then made again, walled up", How::deleteFirst, false},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.how);
        const std::size_t mark = viewer_->outputSoFar().size();
        const std::string map = save.hole ? std::string(kSquareHoleMap) : solidWallMap();
        if (save.way == How::deleteFirst) {
            layout_.remove(kMapFile);
            ASSERT_NO_FATAL_FAILURE(expectPictureStays(picture, "after the map was deleted"));
            EXPECT_EQ(viewer_->outputSoFar().substr(mark), "") << "a deletion says nothing";
        }
        if (save.way == How::rename)
            ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, map));
        else
            layout_.writeMap(map);
        const auto shows = save.hole ? showsHole : showsSolidWall;
        EXPECT_TRUE(window_.waitForPicture(shows, kReloadShows, &picture, "the saved map"))
            << clearShare(picture) << savePicture(picture, "saved");
        EXPECT_TRUE(says(reloadedLine(2, 6), mark));
    }
    // The map's warnings at start, then each save's line, its warnings after it.
    std::string lines = squareHoleWarnings(mapPath());
    for (const Save& save : saves)
        lines += reloadedLine(2, 6) + (save.hole ? squareHoleWarnings(mapPath()) : noWallsWarning(mapPath()));
    EXPECT_EQ(viewer_->outputSoFar(), lines) << "one line a save, its warnings, and nothing else";
}

// A save that turns one side of an opening solid still loads, and the opening
// looks closed: the warning that says why follows the reload line, as sectormap
// check writes it. Saved clean again, the map says nothing but its line.
TEST_F(WatchTest, AnAcceptedSaveSaysItsWarningsAfterItsLine)
{
    layout_.writeMap(two_room_map_text());
    Image picture;
    ASSERT_NO_FATAL_FAILURE(start(&picture));
    EXPECT_EQ(viewer_->outputSoFar(), "") << "a clean map says nothing at start";

    std::size_t mark = viewer_->outputSoFar().size();
    layout_.writeMap(with_line(two_room_map_text(), "4 4 4 0 1", "4 4 4 0 0"));
    const std::string warning =
        mapPath() + ":9: warning: sector 1: wall 1 opens into sector 2, but the other side, wall 7 of sector 2, "
                    "is solid\n";
    ASSERT_TRUE(says(reloadedLine(2, 8) + warning, mark));
    ASSERT_TRUE(viewer_->keepsRunningFor(kRefusalSettles));
    EXPECT_EQ(viewer_->outputSoFar().substr(mark), reloadedLine(2, 8) + warning) << "said once";

    mark = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, two_room_map_text()));
    ASSERT_TRUE(says(reloadedLine(2, 8), mark));
    ASSERT_TRUE(viewer_->keepsRunningFor(kRefusalSettles));
    EXPECT_EQ(viewer_->outputSoFar().substr(mark), reloadedLine(2, 8));
}

// A reload changes the level, not the eye: turned and zoomed before a save of the
// same map, the view is still turned and zoomed after it.
TEST_F(WatchTest, KeepsTheEyeWhereItStands)
{
    Image first;
    ASSERT_NO_FATAL_FAILURE(start(&first));
    window_.scroll(10);             // a narrower field of view: the hole looks larger
    window_.movePointer(60, 0, 5);  // and the view turns right: it moves left
    Image turned;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &turned));
    ASSERT_GT(fractionDiffering(first, turned), 0.02) << "the eye did not move" << savePicture(turned, "turned");

    const std::size_t mark = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, std::string(kSquareHoleMap) + "# saved again\n"));
    ASSERT_TRUE(says(reloadedLine(2, 6), mark));
    const Image after = window_.capture();
    EXPECT_LE(fractionDiffering(turned, after), kSamePictureMax)
        << "the view moved with the reload" << savePicture(turned, "before") << savePicture(after, "after");
}

// A save the loader refuses is reported as sectormap check reports it, the last
// good level stays (and is still the one walked on: the refused map raises the
// floor under the eye before its bad line), and the next good save loads.
TEST_F(WatchTest, RefusedSaveKeepsTheLastLevelUntilTheNextGoodOne)
{
    Image before;
    ASSERT_NO_FATAL_FAILURE(start(&before));

    std::string refused = with_line(kSquareHoleMap, "1 0 6 0.0 3.0", "1 0 6 1.5 3.0");
    refused = with_line(refused, "5 4 -3 4 0", "5 4 -3 4");  // line 10: four numbers
    std::size_t mark = viewer_->outputSoFar().size();
    layout_.writeMap(refused);
    ASSERT_TRUE(says(mapPath() + ":10: error: ", mark));
    ASSERT_NO_FATAL_FAILURE(expectPictureStays(before, "after the refused save"));
    EXPECT_EQ(viewer_->outputSoFar().find("reloaded", mark), std::string::npos) << viewer_->outputSoFar();

    mark = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, solidWallMap()));
    Image after;
    EXPECT_TRUE(window_.waitForPicture(showsSolidWall, kReloadShows, &after, "the good save"))
        << clearShare(after) << savePicture(after, "saved");
    EXPECT_TRUE(says(reloadedLine(2, 6), mark));
}

// A shader pair that does not build, or an image that does not load, leaves the
// last good program or texture drawing, with the GL's report or the texture's
// message; the next good one is used.
TEST_F(WatchTest, BrokenShaderOrTextureKeepsTheLastGoodOne)
{
    Image picture;
    ASSERT_NO_FATAL_FAILURE(start(&picture));

    const std::string greenPng = layout_.path("green.png");  // a texture of one colour
    ASSERT_TRUE(writePng(Image::solid(4, 4, {0, 255, 0}), greenPng));
    const std::string greenBytes = read_file(greenPng);
    const Rgb magenta{255, 0, 255};

    struct Case {
        const char* what;
        const char* file;
        std::string broken;
        const char* report;
        std::string good;  // a good file that draws otherwise
        std::function<bool(const Image&)> showsGood;
    } cases[] = {
        {"map texture", kMapTextureFile, "not a picture", "Failed to load texture\n", greenBytes,
         [](const Image& p) {
             // Shaded and faded, but green: no red or blue left in the walls.
             const Image centre = p.crop(p.width / 4, 0, p.width / 2, p.height / 10);
             for (int y = 0; y < centre.height; ++y)
                 for (int x = 0; x < centre.width; ++x) {
                     const Rgb c = centre.at(x, y);
                     if (c.g == 0 || c.r > 3 || c.b > 3)
                         return false;
                 }
             return true;
         }},
        {"fragment shader", kFragmentShaderFile, "#version 330 core\nvoid main() { fragColor = ; }\n",
         "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT\n",
         "#version 330 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n",
         [&](const Image& p) { return fractionNear(p, magenta) > 0.9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image before;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &before));
        std::size_t mark = viewer_->outputSoFar().size();
        layout_.writeFile(c.file, c.broken);
        ASSERT_TRUE(says(c.report, mark));
        ASSERT_NO_FATAL_FAILURE(expectPictureStays(before, std::string("after the broken ") + c.what));
        // And it still draws each frame anew: a program that did not link would
        // leave the last frame's matrices in place, and the view would not zoom.
        window_.scroll(5);
        EXPECT_TRUE(window_.waitForPicture([&](const Image& p) { return fractionDiffering(before, p) > 0.01; },
                                           kPictureTimeout, &picture, "the zoomed view"))
            << savePicture(picture, "zoomed");

        mark = viewer_->outputSoFar().size();
        ASSERT_NO_FATAL_FAILURE(saveByRename(c.file, c.good));
        EXPECT_TRUE(window_.waitForPicture(c.showsGood, kReloadShows, &picture, "the good save"))
            << savePicture(picture, "good");
        EXPECT_EQ(viewer_->outputSoFar().substr(mark), "") << "a good save says nothing";
    }
}

// A pipe (FIFO) renamed over a followed file is a file that cannot be read now: it
// is reported, the last good one stays, the window goes on drawing (a viewer that
// waited on the pipe would hang there for good), and the next good save loads.
TEST_F(WatchTest, APipeInPlaceOfAFileIsReportedAndNeverWaitedOn)
{
    Image picture;
    ASSERT_NO_FATAL_FAILURE(start(&picture));
    struct Case {
        const char* file;
        std::string report;
    } cases[] = {
        {kMapFile, mapPath() +
                       ": error: cannot read the file now: it is a pipe (FIFO), which the viewer does not wait "
                       "on for a writer\n"},
        {kFragmentShaderFile, "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " + layout_.path(kFragmentShaderFile) +
                                  ": a pipe (FIFO), which cannot be read now without waiting for a writer\n"},
        {kMapTextureFile, "Failed to load texture\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Image before;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &before));
        std::string original;
        {
            std::ifstream in(layout_.path(c.file), std::ios::binary);
            original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::size_t mark = viewer_->outputSoFar().size();
        const std::string pipe = layout_.path(std::string(c.file) + ".fifo");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::error_code error;
        fs::rename(pipe, layout_.path(c.file), error);
        ASSERT_FALSE(error) << error.message();
        ASSERT_TRUE(says(c.report, mark));
        ASSERT_NO_FATAL_FAILURE(expectPictureStays(before, "after the pipe"));
        window_.scroll(3);
        EXPECT_TRUE(window_.waitForPicture([&](const Image& p) { return fractionDiffering(before, p) > 0.01; },
                                           kPictureTimeout, &picture, "the zoomed view"))
            << savePicture(picture, "zoomed");
        // Reported once, first (a shader's empty stages are reported after it, as after any read failure).
        const std::string said = viewer_->outputSoFar().substr(mark);
        EXPECT_EQ(said.rfind(c.report, 0), 0u) << said;
        EXPECT_EQ(said.find(c.report, 1), std::string::npos) << said;

        mark = viewer_->outputSoFar().size();
        ASSERT_NO_FATAL_FAILURE(saveByRename(c.file, original));
        if (std::string(c.file) == kMapFile) {
            EXPECT_TRUE(says(reloadedLine(2, 6), mark));
        }
        ASSERT_TRUE(viewer_->keepsRunningFor(kRefusalSettles));
        window_.scroll(-3);
    }
}

// Watching, a map that is missing or refused at start-up opens the empty level
// (its problem printed) instead of ending the viewer, and shows once it is good.
TEST_F(WatchTest, OpensEmptyWithoutAGoodMapAndLoadsItOnceSaved)
{
    enum class Map { missing, written, pipe };
    struct Case {
        const char* what;
        Map kind;
        std::string map;
        std::string report;
    } cases[] = {
        {"missing", Map::missing, "", "Could not open file: " + mapPath() + "\n"},
        {"refused", Map::written, with_line(kSquareHoleMap, "2 0 0 0.0 2.0", "2 0 0 0.0"),
         mapPath() + ":4: error: "},
        {"a pipe with no writer", Map::pipe, "",
         mapPath() + ": error: cannot read the file now: it is a pipe (FIFO), which the viewer does not wait on "
                     "for a writer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout_.remove(kMapFile);
        if (c.kind == Map::written) {
            layout_.writeMap(c.map);
        } else if (c.kind == Map::pipe) {
            ASSERT_EQ(::mkfifo(mapPath().c_str(), 0600), 0);
        }
        Image empty;
        ASSERT_NO_FATAL_FAILURE(start(&empty));
        EXPECT_GT(clearShare(empty), kEmptyShareMin) << savePicture(empty, "empty");
        EXPECT_TRUE(says(c.report, 0));
        // The eye looks straight up in the empty level: the map's start puts it back level.
        window_.movePointer(0, -1000, 25);
        ASSERT_TRUE(viewer_->keepsRunningFor(kRefusalSettles));

        const std::size_t mark = viewer_->outputSoFar().size();
        if (c.kind != Map::written) {
            EXPECT_EQ(viewer_->outputSoFar(), c.report) << "said once, and nothing else";
        }
        ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, kSquareHoleMap));
        Image level;
        EXPECT_TRUE(window_.waitForPicture(showsHole, kReloadShows, &level, "the saved map"))
            << clearShare(level) << savePicture(level, "saved");
        EXPECT_TRUE(says(reloadedLine(2, 6), mark));
        TearDown();
        viewer_.reset();
    }
}

// With --start, the first good map after the empty level puts the eye at --start,
// not at the map's own start (1,1 looking north, straight at the hole); saves
// after it leave the eye where it stands (walked a little). Turned 20 degrees
// right of north, the hole 4 units ahead shows some 110 pixels left of the
// middle of the window.
TEST_F(WatchTest, TheFirstGoodMapAfterTheEmptyLevelPutsTheEyeAtStartOnceOnly)
{
    layout_.remove(kMapFile);
    ViewerOptions options;
    options.arguments = {"--watch", "--start", "1,1,-70", "--data", layout_.root(), mapPath()};
    viewer_ = std::make_unique<Viewer>(layout_, options);
    ASSERT_TRUE(window_.attach(*viewer_));
    Image empty;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &empty)) << savePicture(empty, "empty");
    ASSERT_TRUE(says("Could not open file: " + mapPath() + "\n", 0));

    std::size_t mark = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, kSquareHoleMap));
    ASSERT_TRUE(says(reloadedLine(2, 6), mark));
    Image first;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &first)) << savePicture(first, "first");
    EXPECT_GT(clearShare(first), 0.01) << savePicture(first, "first");
    EXPECT_LT(clearShare(first), kHoleShareMax) << savePicture(first, "first");
    EXPECT_LT(clearCentreX(first), first.width / 2.0 - 60) << "the hole is not left of the middle"
                                                           << savePicture(first, "first");

    window_.hold(XK_w, Milliseconds(200));
    Image walked;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &walked));
    ASSERT_GT(fractionDiffering(first, walked), 0.02) << "the eye did not move" << savePicture(walked, "walked");
    ASSERT_TRUE(viewer_->keepsRunningFor(kRefusalSettles));
    ASSERT_LE(fractionDiffering(walked, window_.capture()), kSamePictureMax) << "the eye moves by itself";
    mark = viewer_->outputSoFar().size();
    ASSERT_NO_FATAL_FAILURE(saveByRename(kMapFile, std::string(kSquareHoleMap) + "# saved again\n"));
    ASSERT_TRUE(says(reloadedLine(2, 6), mark));
    const Image after = window_.capture();
    EXPECT_LE(fractionDiffering(walked, after), kSamePictureMax)
        << "the view moved with the second save" << savePicture(walked, "before") << savePicture(after, "after");
}

}  // namespace
}  // namespace e2e
