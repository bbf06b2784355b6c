// Pictures of the viewer: the image type and PNG files of support/image.h, and
// what the tests measure in a picture (the clear colour, changes between pictures,
// coverage), and where a failed check leaves its picture.
//
// Needs SECTORWALK_E2E_PICTURES, the test pictures directory, in the harness's build.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/image.h"

namespace e2e {

using ::Rgb;
using ::Image;

// glClearColor(0.2, 0.3, 0.3) as 8-bit channels.
constexpr Rgb kClearColour{51, 76, 76};
// Colours within kColourTolerance in every channel count as equal (near), which
// covers the GL's rounding of 0.3 * 255 = 76.5.
using ::kColourTolerance;
using ::near;

// Share (0..1) of the pixels within tolerance of colour; 0 for an empty picture.
double fractionNear(const Image& image, Rgb colour, int tolerance = kColourTolerance);
// Share of the pixels that differ by more than tolerance in some channel between
// two pictures of the same size; 1 when the sizes differ.
double fractionDiffering(const Image& a, const Image& b, int tolerance = kColourTolerance);
// For each column, the share of its pixels that are not within tolerance of colour.
std::vector<double> columnCoverage(const Image& image, Rgb colour, int tolerance = kColourTolerance);
// Number of different RGB values in the picture.
std::size_t distinctColours(const Image& image);
// Whether every pixel is black (nothing drawn yet).
bool allBlack(const Image& image);

// The unbroken horizontal and vertical runs of pixels near colour through (x, y):
// the row's run from left to right, the column's from top to bottom. False, with
// width and height 0, when (x, y) itself is not near colour.
struct Run {
    int left = 0, right = 0, top = 0, bottom = 0;  // inclusive pixel bounds
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
bool runThrough(const Image& image, int x, int y, Rgb colour, Run* run, int tolerance = kColourTolerance);

// PNG files, the viewer's own pictures among them.
using ::readPng;
using ::writePng;
// Write the picture into the test pictures directory, named after the running test
// and name, and return a line that says where it is (for failure messages).
std::string savePicture(const Image& image, const std::string& name);

}  // namespace e2e
