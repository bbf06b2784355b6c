// Playtest in the viewer's window: --playtest and the P key, walking into a wall
// for two seconds. In playtest the body stops at the wall, which then fills the
// picture; without, the eye walks through it into the empty space beyond, where
// nothing is drawn and the picture is the clear colour. With no arguments there
// is no P key.
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "viewer_harness.h"

namespace e2e {
namespace {

// A closed room, map x -3..5 and y -3..4, floor 0 and ceiling 3, every wall solid.
// The eye starts at the default (1, 1) looking north, 4 units from the north wall;
// two seconds of walking at 5 units a second take the walker 6 units past it.
constexpr const char* kClosedRoomMap =
    "[SECTOR]\n"
    "1 0 4 0.0 3.0\n"
    "[WALL]\n"
    "-3 -3 5 -3 0\n"
    "5 -3 5 4 0\n"
    "5 4 -3 4 0\n"
    "-3 4 -3 -3 0\n";

constexpr Milliseconds kWalk{2000};  // how long W is held

// Held against the wall, a quarter of a unit from it, the wall covers the whole
// view; a few pixels of rounding at the edges are allowed.
constexpr double kAtTheWallClearShare = 0.01;
// Past the wall, looking into the empty space beyond: almost nothing is drawn.
constexpr double kBeyondTheWallClearShare = 0.9;

class PlaytestTest : public WindowTest {
protected:
    void start(const std::vector<std::string>& arguments)
    {
        layout_.writeMap(kClosedRoomMap);
        ViewerOptions options;
        options.arguments = arguments;
        viewer_ = std::make_unique<Viewer>(layout_, options);
        ASSERT_TRUE(window_.attach(*viewer_));
        Image settled;
        ASSERT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &settled)) << savePicture(settled, "start");
    }

    // Hold W for kWalk, then the steady picture's share of the clear colour.
    double walkIntoTheWall(const std::string& name)
    {
        window_.hold(XK_w, kWalk);
        Image walked;
        EXPECT_TRUE(window_.waitForSteadyPicture(kPictureTimeout, &walked)) << savePicture(walked, name);
        last_ = walked;
        return fractionNear(walked, kClearColour);
    }

    // Tap P and wait for the viewer to say text.
    testing::AssertionResult pressP(const std::string& text)
    {
        const std::size_t from = viewer_->outputSoFar().size();
        window_.hold(XK_p, Milliseconds(100));
        return viewer_->waitForOutput(text, kPictureTimeout, from);
    }

    void checkOutput(const ExitResult& r) override { EXPECT_EQ(r.out, expectedOutput_) << describe(r); }

    std::string expectedOutput_;
    Image last_;
};

TEST_F(PlaytestTest, WithPlaytestTheWallStopsTheEye)
{
    ASSERT_NO_FATAL_FAILURE(start({layout_.path(kMapFile), "--playtest"}));
    expectedOutput_ = "playtest on\n";
    EXPECT_LT(walkIntoTheWall("playtest"), kAtTheWallClearShare) << savePicture(last_, "playtest");
}

TEST_F(PlaytestTest, PTurnsPlaytestOnAndOff)
{
    ASSERT_NO_FATAL_FAILURE(start({layout_.path(kMapFile)}));
    expectedOutput_ = "playtest on\nplaytest off\n";
    ASSERT_TRUE(pressP("playtest on\n"));
    EXPECT_LT(walkIntoTheWall("on"), kAtTheWallClearShare) << savePicture(last_, "on");
    ASSERT_TRUE(pressP("playtest off\n"));
    EXPECT_GT(walkIntoTheWall("off"), kBeyondTheWallClearShare) << savePicture(last_, "off");
}

TEST_F(PlaytestTest, WithoutPlaytestTheEyeWalksThroughTheWall)
{
    ASSERT_NO_FATAL_FAILURE(start({layout_.path(kMapFile)}));
    EXPECT_GT(walkIntoTheWall("walker"), kBeyondTheWallClearShare) << savePicture(last_, "walker");
}

// With no arguments P is no key of the viewer's: nothing said, the walker walks on.
TEST_F(PlaytestTest, WithNoArgumentsThereIsNoPKey)
{
    ASSERT_NO_FATAL_FAILURE(start({}));
    window_.hold(XK_p, Milliseconds(100));
    EXPECT_GT(walkIntoTheWall("fixed paths"), kBeyondTheWallClearShare) << savePicture(last_, "fixed paths");
}

}  // namespace
}  // namespace e2e
