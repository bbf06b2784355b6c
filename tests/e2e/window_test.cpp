// The viewer's window under a real X server: what the starting view shows, how
// the picture follows a resize, and what keys, scrolling and pointer motion do.
// Input goes through XTest; pictures are read back with XGetImage.
//
// Every test starts the real binary and ends it with Escape, which must end the
// process with status 0 within a second and without a word on standard output.
// Tests on the repository's level use its map, shaders and textures as shipped;
// tests that measure geometry use a room with a known square hole straight ahead
// (test_maps.h), with the shipped shaders and textures.
//
// With SECTORWALK_SHOT_DIR set, the starting view of the shipped level is saved
// there as starting_view.png.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

constexpr int kStartWidth = 1000;  // the window's size at start, pixels
constexpr int kStartHeight = 600;
constexpr int kRightBand = 200;    // columns a viewport of 800 would leave uncovered
constexpr double kPi = 3.14159265358979323846;

// The square hole of kSquareHoleMap as it shows in a picture.
struct Hole {
    bool found = false;
    double centreX = 0;  // centroid of the clear-colour pixels
    double centreY = 0;
    int width = 0;       // the clear run through the centroid, across and down
    int height = 0;
};

Hole findHole(const Image& picture)
{
    Hole hole;
    double sumX = 0;
    double sumY = 0;
    long count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (near(picture.at(x, y), kClearColour)) {
                sumX += x;
                sumY += y;
                ++count;
            }
    if (count == 0)
        return hole;
    hole.centreX = sumX / static_cast<double>(count);
    hole.centreY = sumY / static_cast<double>(count);
    Run run;
    hole.found = runThrough(picture, static_cast<int>(std::lround(hole.centreX)),
                            static_cast<int>(std::lround(hole.centreY)), kClearColour, &run);
    hole.width = run.width();
    hole.height = run.height();
    return hole;
}

std::string describeHole(const Hole& hole)
{
    if (!hole.found)
        return "no hole in the picture";
    return "hole " + std::to_string(hole.width) + " x " + std::to_string(hole.height) + " pixels at (" +
           std::to_string(std::lround(hole.centreX)) + ", " + std::to_string(std::lround(hole.centreY)) + ")";
}

// Whether the picture shows the hole as a square a quarter of the picture's height
// tall, centred: the projection follows the window's aspect ratio and the vertical
// field of view is the start's 90 degrees.
bool holeIsSquareAndCentred(const Image& picture, const Hole& hole, double relativeTolerance = 0.05)
{
    if (!hole.found || hole.height == 0)
        return false;
    const double expectedHeight = kSquareHoleHeightShare * picture.height;
    const double ratio = static_cast<double>(hole.width) / hole.height;
    return std::abs(hole.height - expectedHeight) <= relativeTolerance * expectedHeight &&
           std::abs(ratio - 1.0) <= relativeTolerance && std::abs(hole.centreX - picture.width / 2.0) <= 3 &&
           std::abs(hole.centreY - picture.height / 2.0) <= 3;
}

// The smallest share of covered (not clear-colour) pixels over the columns, and
// the first column with that share.
std::pair<double, int> leastCoveredColumn(const Image& picture)
{
    const std::vector<double> coverage = columnCoverage(picture, kClearColour);
    std::pair<double, int> least{1.0, -1};
    for (std::size_t x = 0; x < coverage.size(); ++x)
        if (coverage[x] < least.first)
            least = {coverage[x], static_cast<int>(x)};
    return least;
}

class ViewerWindowTest : public WindowTest {
protected:
    // Every test ends with Escape (status 0 within a second) and nothing printed
    // but what it expects.
    void checkOutput(const ExitResult& r) override { EXPECT_EQ(r.out, expectedOutput_) << describe(r); }

    // Start the viewer on the layout as it stands (with these arguments), and wait
    // for its first picture and then for a steady one (the eye has settled onto the floor).
    void start(const std::vector<std::string>& arguments = {})
    {
        ViewerOptions options;
        options.arguments = arguments;
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_));
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &start_)) << savePicture(start_, "start");
    }

    void startOnSquareHole(const std::vector<std::string>& arguments = {})
    {
        layout_.writeMap(kSquareHoleMap);
        ASSERT_NO_FATAL_FAILURE(start(arguments));
        const Hole hole = findHole(start_);
        ASSERT_TRUE(holeIsSquareAndCentred(start_, hole)) << describeHole(hole) << savePicture(start_, "start");
    }

    // Resize and wait until the picture at the new size is steady.
    void resizeTo(int width, int height, Image* picture)
    {
        ASSERT_TRUE(window_.resize(width, height));
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, picture)) << savePicture(*picture, "resized");
        ASSERT_EQ(picture->width, width);
        ASSERT_EQ(picture->height, height);
    }

    Image start_;  // the steady starting view
    std::string expectedOutput_;  // all that the viewer may print
};

// The starting view of the shipped level fills the whole window with textured
// surfaces: no band of clear colour where a viewport narrower than the window
// would leave one.
TEST_F(ViewerWindowTest, StartingViewCoversTheWholeWindow)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(start_.width, kStartWidth);
    ASSERT_EQ(start_.height, kStartHeight);

    if (const char* dir = std::getenv("SECTORWALK_SHOT_DIR")) {
        std::filesystem::create_directories(dir);
        const std::string path = std::string(dir) + "/starting_view.png";
        EXPECT_TRUE(writePng(start_, path)) << "cannot write " << path;
    }

    const double clearRight = fractionNear(start_.crop(kStartWidth - kRightBand, 0, kRightBand, kStartHeight), kClearColour);
    const double clearRest = fractionNear(start_.crop(0, 0, kStartWidth - kRightBand, kStartHeight), kClearColour);
    EXPECT_LT(clearRight, 0.5) << savePicture(start_, "start");
    EXPECT_LE(clearRight, clearRest + 0.05) << "the right band shows more clear colour than the rest"
                                            << savePicture(start_, "start");
    const auto [least, column] = leastCoveredColumn(start_);
    EXPECT_GT(least, 0.5) << "column " << column << " is mostly clear colour" << savePicture(start_, "start");

    // Textured and shaded surfaces, not flat colours (an unloaded texture draws black).
    EXPECT_GT(distinctColours(start_), 1000u) << savePicture(start_, "start");
}

// The projection follows the window: the square hole stays square and a quarter
// of the window's height tall at every size, and the scene covers the new window.
// A projection that kept the start's aspect ratio would show it 0.6 times as wide
// as tall at 600 x 600, and 1.8 times at 1200 x 400.
TEST_F(ViewerWindowTest, ResizingKeepsTheProportions)
{
    ASSERT_NO_FATAL_FAILURE(startOnSquareHole());
    const struct {
        int width, height;
    } sizes[] = {{600, 600}, {1200, 400}, {kStartWidth, kStartHeight}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Image picture;
        ASSERT_NO_FATAL_FAILURE(resizeTo(size.width, size.height, &picture));
        const Hole hole = findHole(picture);
        EXPECT_TRUE(holeIsSquareAndCentred(picture, hole)) << describeHole(hole) << savePicture(picture, "resized");
        const auto [least, column] = leastCoveredColumn(picture);
        EXPECT_GT(least, 0.5) << "column " << column << " is mostly clear colour" << savePicture(picture, "resized");
    }
}

// A window of one pixel (the nearest X has to a zero size) does not stop the
// viewer, and once the window is back to its size the viewer draws all of it
// again. (Shrinking moves the pointer, which the viewer holds inside its window,
// and so turns the view; what the restored picture shows is therefore not the
// starting view, only a whole one.)
TEST_F(ViewerWindowTest, DrawsAgainAfterShrinkingToOnePixel)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_.resize(1, 1));
    ASSERT_TRUE(viewer_->keepsRunningFor(Milliseconds(500))) << "the viewer ended in a window of one pixel";

    Image picture;
    ASSERT_NO_FATAL_FAILURE(resizeTo(kStartWidth, kStartHeight, &picture));
    // Growing the window uncovers black; only new frames cover it again.
    const auto [least, column] = leastCoveredColumn(picture);
    EXPECT_GT(least, 0.5) << "column " << column << " is mostly clear colour" << savePicture(picture, "restored");
    EXPECT_LT(fractionNear(picture, Rgb{0, 0, 0}), 0.01) << savePicture(picture, "restored");
    EXPECT_GT(distinctColours(picture), 1000u) << savePicture(picture, "restored");
}

// Unmapped (minimised, as far as X goes without a window manager) and mapped
// again, the window shows the scene again: the viewer kept running and draws.
// (Losing and taking back the focus moves the held pointer, which may turn the
// view, so the picture is a whole one, not necessarily the starting view.)
TEST_F(ViewerWindowTest, DrawsAgainAfterBeingUnmapped)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(window_.unmap());
    EXPECT_TRUE(window_.capture().empty());
    ASSERT_TRUE(viewer_->keepsRunningFor(Milliseconds(300))) << "the viewer ended while unmapped";
    ASSERT_TRUE(window_.map());
    // A window mapped again shows black until it is drawn.
    Image picture;
    EXPECT_TRUE(window_.waitForPicture(
        [](const Image& p) { return fractionNear(p, Rgb{0, 0, 0}) < 0.01 && distinctColours(p) > 1000; },
        kPictureTimeout, &picture, "show the scene again"))
        << savePicture(picture, "mapped_again");
    const auto [least, column] = leastCoveredColumn(picture);
    EXPECT_GT(least, 0.5) << "column " << column << " is mostly clear colour" << savePicture(picture, "mapped_again");
}

// Holding W walks through the shipped level: the picture changes, and once the
// key is up it stops changing.
TEST_F(ViewerWindowTest, HoldingWChangesTheView)
{
    ASSERT_NO_FATAL_FAILURE(start());
    window_.hold(XK_w, Milliseconds(500));
    Image walked;
    EXPECT_TRUE(window_.waitForPicture([this](const Image& p) { return fractionDiffering(p, start_) > 0.3; },
                                       kPictureTimeout, &walked, "change in most of its pixels"))
        << savePicture(walked, "walked");
    EXPECT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &walked)) << savePicture(walked, "walked");
}

// W walks towards what is ahead: the hole straight ahead grows and stays centred.
TEST_F(ViewerWindowTest, WalkingForwardApproachesTheWallAhead)
{
    ASSERT_NO_FATAL_FAILURE(startOnSquareHole());
    window_.hold(XK_w, Milliseconds(300));
    Image walked;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &walked)) << savePicture(walked, "walked");
    const Hole before = findHole(start_);
    const Hole after = findHole(walked);
    ASSERT_TRUE(after.found) << savePicture(walked, "walked");
    // At 5 units a second, 0.3 s bring the wall from 4 units to about 2.5, and the
    // hole to some 1.6 times its height; any clear approach will do, as the frames'
    // timing is not ours to fix.
    EXPECT_GT(after.height, before.height * 1.2) << describeHole(before) << " then " << describeHole(after)
                                                 << savePicture(walked, "walked");
    EXPECT_NEAR(after.centreX, walked.width / 2.0, 3) << describeHole(after) << savePicture(walked, "walked");
    EXPECT_NEAR(after.centreY, walked.height / 2.0, 3) << describeHole(after) << savePicture(walked, "walked");
}

// D steps to the right and A to the left, facing the same way: the hole ahead
// moves left on screen, then right, at the same height. At 5 units a second,
// 0.2 s move the eye some 1 unit, which shifts the hole 4 units ahead by some
// 75 pixels; any clear shift will do, as the frames' timing is not ours to fix.
TEST_F(ViewerWindowTest, DAndAStepSidewaysFacingTheSameWay)
{
    ASSERT_NO_FATAL_FAILURE(startOnSquareHole());
    const Hole start = findHole(start_);
    constexpr double kLeastShift = 25.0;  // pixels

    // Held for duration, the key moves the eye sideways only: the hole is found at
    // the same height on the screen.
    const auto step = [&](KeySymbol key, Milliseconds duration, const char* name) {
        window_.hold(key, duration);
        Image picture;
        EXPECT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &picture)) << savePicture(picture, name);
        const Hole hole = findHole(picture);
        EXPECT_TRUE(hole.found) << savePicture(picture, name);
        EXPECT_NEAR(hole.centreY, start.centreY, 3) << describeHole(hole) << savePicture(picture, name);
        return hole;
    };

    const Hole afterD = step(XK_d, Milliseconds(200), "stepped_right");
    ASSERT_TRUE(afterD.found);
    EXPECT_GT(start.centreX - afterD.centreX, kLeastShift) << describeHole(start) << " then " << describeHole(afterD);
    EXPECT_NEAR(afterD.height, start.height, 0.05 * start.height) << describeHole(afterD);

    const Hole afterA = step(XK_a, Milliseconds(400), "stepped_left");
    ASSERT_TRUE(afterA.found);
    EXPECT_GT(afterA.centreX - afterD.centreX, kLeastShift) << describeHole(afterD) << " then " << describeHole(afterA);
}

// H switches to wire-frame drawing (most of the picture becomes clear colour) and
// the mode stays after the key is up; F brings back the filled picture.
TEST_F(ViewerWindowTest, HShowsWireFrameAndFRestoresTheFilledView)
{
    ASSERT_NO_FATAL_FAILURE(start());
    auto clear = [this] { return fractionNear(window_.capture(), kClearColour); };
    ASSERT_LT(fractionNear(start_, kClearColour), 0.1) << savePicture(start_, "start");

    EXPECT_TRUE(window_.holdUntil(XK_h, [&] { return clear() > 0.6; }, kPictureTimeout,
                                  "turn most of the picture into clear colour"))
        << savePicture(window_.capture(), "wire_frame");
    Image wireFrame;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &wireFrame));
    EXPECT_GT(fractionNear(wireFrame, kClearColour), 0.6) << "the wire-frame mode ended with the key"
                                                          << savePicture(wireFrame, "wire_frame");

    EXPECT_TRUE(window_.holdUntil(XK_f, [&] { return fractionDiffering(window_.capture(), start_) < 0.01; },
                                  kPictureTimeout, "bring back the filled starting view"))
        << savePicture(window_.capture(), "filled");
    Image filled;
    ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &filled));
    EXPECT_LT(fractionDiffering(filled, start_), 0.01) << savePicture(filled, "filled");
}

// The wheel zooms: ten clicks up narrow the field of view from 90 to 80 degrees,
// which shows the hole 1 / tan(40 degrees) times as tall, still square; ten clicks
// down bring back the starting view.
TEST_F(ViewerWindowTest, ScrollingZoomsInAndOut)
{
    ASSERT_NO_FATAL_FAILURE(startOnSquareHole());
    const Hole start = findHole(start_);
    const double zoomedHeight = start.height / std::tan(40.0 * kPi / 180.0);

    window_.scroll(10);
    Image zoomed;
    EXPECT_TRUE(window_.waitForPicture(
        [&](const Image& p) {
            const Hole h = findHole(p);
            return h.found && std::abs(h.height - zoomedHeight) <= 0.03 * zoomedHeight &&
                   std::abs(static_cast<double>(h.width) / h.height - 1.0) <= 0.05;
        },
        kPictureTimeout, &zoomed, "zoom the hole to " + std::to_string(std::lround(zoomedHeight)) + " pixels"))
        << describeHole(findHole(zoomed)) << savePicture(zoomed, "zoomed");
    EXPECT_GT(fractionDiffering(zoomed, start_), 0.3) << savePicture(zoomed, "zoomed");

    window_.scroll(-10);
    Image back;
    EXPECT_TRUE(window_.waitForPicture([this](const Image& p) { return fractionDiffering(p, start_) < 0.01; },
                                       kPictureTimeout, &back, "return to the starting view"))
        << describeHole(findHole(back)) << savePicture(back, "zoomed_out");
}

// Pointer motion turns the view: to the right, the hole ahead moves left on
// screen; upwards, it moves down (the view looks up).
TEST_F(ViewerWindowTest, PointerMotionTurnsTheView)
{
    ASSERT_NO_FATAL_FAILURE(startOnSquareHole());
    const Hole start = findHole(start_);
    // The server may accelerate the pointer, so the turn's size is not ours to
    // know; its direction is. 100 pixels turn the view by at least 10 degrees
    // (0.1 degree a pixel), which moves the hole by some 50 pixels.
    constexpr double kLeastShift = 25.0;  // pixels

    window_.movePointer(100, 0, 5);
    Image turned;
    EXPECT_TRUE(window_.waitForPicture(
        [&](const Image& p) {
            const Hole h = findHole(p);
            return h.found && start.centreX - h.centreX > kLeastShift && std::abs(h.centreY - start.centreY) < 3;
        },
        kPictureTimeout, &turned, "move the hole left"))
        << describeHole(findHole(turned)) << savePicture(turned, "turned_right");
    EXPECT_GT(fractionDiffering(turned, start_), 0.3) << savePicture(turned, "turned_right");
    const Hole right = findHole(turned);

    window_.movePointer(0, -100, 5);
    Image raised;
    EXPECT_TRUE(window_.waitForPicture(
        [&](const Image& p) {
            const Hole h = findHole(p);
            return h.found && h.centreY - right.centreY > kLeastShift;
        },
        kPictureTimeout, &raised, "move the hole down"))
        << describeHole(findHole(raised)) << savePicture(raised, "looked_up");
}

// A window that comes over the viewer's and goes is no turn of the view: the
// pointer comes back into the window where it lies, which is not where the
// viewer's held cursor was. The pointer is left away from the window's centre at
// start, so that the two differ (by 300 and 150 pixels: 30 and 15 degrees).
// Mouse look still turns the view afterwards.
TEST_F(ViewerWindowTest, AWindowComingAndGoingDoesNotTurnTheView)
{
    window_.movePointerOnScreenTo(kStartWidth / 2 + 300, kStartHeight / 2 + 150);
    expectedOutput_ = squareHoleWarnings(layout_.path(kMapFile));
    ASSERT_NO_FATAL_FAILURE(startOnSquareHole({layout_.path(kMapFile)}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_TRUE(window_.coverWithAnotherWindow(Milliseconds(300)));
        ASSERT_TRUE(window_.focus());
        Image after;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &after)) << savePicture(after, "uncovered");
        const Hole hole = findHole(after);
        EXPECT_TRUE(holeIsSquareAndCentred(after, hole))
            << describeHole(hole) << savePicture(after, "uncovered") << savePicture(start_, "start");
    }
    const Hole start = findHole(start_);
    window_.movePointer(100, 0, 5);
    Image turned;
    EXPECT_TRUE(window_.waitForPicture(
        [&](const Image& p) {
            const Hole h = findHole(p);
            return h.found && start.centreX - h.centreX > 25.0 && std::abs(h.centreY - start.centreY) < 3;
        },
        kPictureTimeout, &turned, "move the hole left"))
        << describeHole(findHole(turned)) << savePicture(turned, "turned_right");
}

// The first frame's step is one frame, not the whole start-up. The map arrives
// through a named pipe seconds after the window opened, so start-up is long; the
// room's floor is at 1, a step up from the eye's start height. Were the first
// step the start-up time, the floor blend (not clamped) would throw the eye some
// thirty units up, above the room's ceiling at 3, and the first pictures would
// show mostly clear colour while it glides back down (a few tenths of a second).
TEST_F(ViewerWindowTest, FirstFrameStepIsAFrameNotTheStartUpTime)
{
    constexpr Milliseconds kStartUpDelay{3000};
    constexpr Milliseconds kWatch{600};  // the eye would be above the ceiling for about 0.3 s
    layout_.remove(kMapFile);
    ASSERT_EQ(mkfifo(layout_.path(kMapFile).c_str(), 0644), 0);
    const std::string room =
        "[SECTOR]\n1 0 4 1.0 3.0\n"
        "[WALL]\n-9 -9 11 -9 0\n11 -9 11 11 0\n11 11 -9 11 0\n-9 11 -9 -9 0\n";
    // Writes the map once the viewer has the pipe open for reading, and gives up
    // (so the viewer never starts its loop) if it does not open it in time.
    std::thread writer([&] {
        std::this_thread::sleep_for(kStartUpDelay);
        int fd = -1;
        if (waitUntil([&] { return (fd = open(layout_.path(kMapFile).c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
                      kStartTimeout, "the viewer to open the map pipe", Milliseconds(10))) {
            EXPECT_EQ(write(fd, room.data(), room.size()), static_cast<ssize_t>(room.size()));
            close(fd);
        }
    });

    viewer_ = std::make_unique<Viewer>(layout_);
    const testing::AssertionResult attached = window_.attach(*viewer_);
    writer.join();
    ASSERT_TRUE(attached);

    double mostClear = 0;
    Image clearest;
    int pictures = 0;
    for (const auto until = std::chrono::steady_clock::now() + kWatch; std::chrono::steady_clock::now() < until;) {
        const Image picture = window_.capture();
        ++pictures;
        const double clear = fractionNear(picture, kClearColour);
        if (clear >= mostClear) {
            mostClear = clear;
            clearest = picture;
        }
    }
    EXPECT_LT(mostClear, 0.1) << "of " << pictures << " pictures, one was " << mostClear
                              << " clear colour: the eye started far above the floor" << savePicture(clearest, "clearest");
}

}  // namespace
}  // namespace e2e
