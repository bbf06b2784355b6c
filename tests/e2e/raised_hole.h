// A room with a hole in its north wall at a known place in the viewer's picture,
// and the matchers that find it there: the fixture of the tests that measure
// where the eye stands and which way the picture is up.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {

constexpr int kPictureWidth = 1000;  // the window's size at start, so every picture's
constexpr int kPictureHeight = 600;

// kSquareHoleMap raised by half a unit: the room's floor at 0.5 and the hole from
// 1.5 to 2.5. The eye, one unit above the floor, stands at 1.5 once it has
// settled (it starts at 1), level with the hole's lower edge.
//
// Seen from map (X, 1) looking north (yaw -90), the wall is 4 units ahead. With the
// vertical field of view of 90 degrees, half the picture's height, 300 pixels, is
// 4 units there, so a unit is 75 pixels across and down (the projection has the
// picture's aspect ratio). The hole's lower edge lies on the middle row and its
// upper edge 75 pixels higher: clear colour in rows 225 to 299, none below the
// middle. Across, the hole spans map x 0 to 2: columns 425 to 574 from X = 1, and
// 500 to 649 from X = 0. An eye still at 1 would see the hole from row 187 to 262;
// a picture written upside down would show it in rows 300 to 374.
inline std::string raisedHoleMap()
{
    return with_line(with_line(kSquareHoleMap, "1 0 6 0.0 3.0", "1 0 6 0.5 3.0"), "2 0 0 0.0 2.0", "2 0 0 1.5 2.5");
}

constexpr int kHoleTop = 225;
constexpr int kHoleBottom = 299;
constexpr int kHoleLeftFromX1 = 425;  // eye at map x = 1
constexpr int kHoleLeftFromX0 = 500;  // eye at map x = 0
constexpr int kHoleWidth = 150;
constexpr int kEdgeTolerance = 1;     // pixels: an edge on a pixel boundary may round either way

// Whether the picture shows the raised hole with its left edge at column left.
inline testing::AssertionResult showsHoleAt(const Image& picture, int left)
{
    if (picture.width != kPictureWidth || picture.height != kPictureHeight)
        return testing::AssertionFailure() << "the picture is " << picture.width << " x " << picture.height;
    const int middleColumn = left + kHoleWidth / 2;
    const int middleRow = (kHoleTop + kHoleBottom) / 2;
    Run run;
    if (!runThrough(picture, middleColumn, middleRow, kClearColour, &run))
        return testing::AssertionFailure() << "no clear colour at (" << middleColumn << ", " << middleRow << ")";
    const auto off = [](int got, int want) { return std::abs(got - want) > kEdgeTolerance; };
    if (off(run.left, left) || off(run.right, left + kHoleWidth - 1) || off(run.top, kHoleTop) ||
        off(run.bottom, kHoleBottom))
        return testing::AssertionFailure() << "the hole spans columns " << run.left << " to " << run.right
                                           << " and rows " << run.top << " to " << run.bottom << ", not "
                                           << left << " to " << left + kHoleWidth - 1 << " and " << kHoleTop
                                           << " to " << kHoleBottom;
    // The mirror image of the hole below the middle row is wall.
    const int mirroredRow = kPictureHeight - 1 - middleRow;
    if (near(picture.at(middleColumn, mirroredRow), kClearColour))
        return testing::AssertionFailure() << "clear colour below the middle row at (" << middleColumn << ", "
                                           << mirroredRow << ")";
    return testing::AssertionSuccess();
}

// Whether the picture is a drawn room with no clear colour anywhere.
inline testing::AssertionResult showsNoHole(const Image& picture)
{
    if (picture.width != kPictureWidth || picture.height != kPictureHeight)
        return testing::AssertionFailure() << "the picture is " << picture.width << " x " << picture.height;
    if (const double clear = fractionNear(picture, kClearColour); clear > 0)
        return testing::AssertionFailure() << clear * 100 << " % of the picture is clear colour";
    if (distinctColours(picture) < 100)
        return testing::AssertionFailure() << "only " << distinctColours(picture) << " colours: nothing textured";
    return testing::AssertionSuccess();
}

}  // namespace e2e
