/*
 * Measures pictures pixel by pixel and saves them for failure messages. The shares, the column
 * coverage and the runs judge a pixel by near() with the caller's tolerance, whereas the colour
 * count and the black test read the raw rgb bytes, three to a pixel. No state is kept between
 * calls; savePicture alone writes to disk, and it asks GoogleTest which test is running to name
 * the file.
 */
#include "pictures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace e2e {

double fractionNear(const Image& image, Rgb colour, int tolerance)
{
    if (image.empty())
        return 0.0;
    std::size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += near(image.at(x, y), colour, tolerance);
    // The width becomes a double before it is multiplied, so the pixel count cannot overflow an
    // int.
    return static_cast<double>(count) / (static_cast<double>(image.width) * image.height);
}

double fractionDiffering(const Image& a, const Image& b, int tolerance)
{
    // Must precede the loop, which reads b at a's coordinates.
    if (a.width != b.width || a.height != b.height)
        return 1.0;
    if (a.empty())
        return 0.0;
    std::size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            count += !near(a.at(x, y), b.at(x, y), tolerance);
    return static_cast<double>(count) / (static_cast<double>(a.width) * a.height);
}

std::vector<double> columnCoverage(const Image& image, Rgb colour, int tolerance)
{
    // A negative width would turn into a huge size_t, so it is clamped to 0.
    std::vector<double> coverage(static_cast<std::size_t>(std::max(image.width, 0)), 0.0);
    for (int x = 0; x < image.width; ++x) {
        int covered = 0;
        for (int y = 0; y < image.height; ++y)
            covered += !near(image.at(x, y), colour, tolerance);
        coverage[static_cast<std::size_t>(x)] = static_cast<double>(covered) / image.height;
    }
    return coverage;
}

std::size_t distinctColours(const Image& image)
{
    std::unordered_set<std::uint32_t> colours;
    // Written as i + 2 < size because size() - 2 would wrap round on an empty vector. Each pixel
    // is packed into one key: (51, 76, 76) gives 0x334C4C.
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        colours.insert(static_cast<std::uint32_t>(image.rgb[i]) << 16 | static_cast<std::uint32_t>(image.rgb[i + 1]) << 8 |
                       image.rgb[i + 2]);
    return colours.size();
}

bool allBlack(const Image& image)
{
    // An empty picture counts as black too, since all_of is true for an empty range.
    return std::all_of(image.rgb.begin(), image.rgb.end(), [](std::uint8_t c) { return c == 0; });
}

bool runThrough(const Image& image, int x, int y, Rgb colour, Run* run, int tolerance)
{
    *run = Run{};
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || !near(image.at(x, y), colour, tolerance)) {
        run->right = -1;  // width() and height() 0
        run->bottom = -1;
        return false;
    }
    run->left = run->right = x;
    run->top = run->bottom = y;
    // Every walk tests the picture's edge before it reads the next pixel. The row walks stay on y
    // and the column walks on x, so the result is a cross through the point, not the bounds of the
    // whole patch.
    while (run->left > 0 && near(image.at(run->left - 1, y), colour, tolerance))
        --run->left;
    while (run->right + 1 < image.width && near(image.at(run->right + 1, y), colour, tolerance))
        ++run->right;
    while (run->top > 0 && near(image.at(x, run->top - 1), colour, tolerance))
        --run->top;
    while (run->bottom + 1 < image.height && near(image.at(x, run->bottom + 1), colour, tolerance))
        ++run->bottom;
    return true;
}

std::string savePicture(const Image& image, const std::string& name)
{
    std::string stem = name;
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
        stem = std::string(test->test_suite_name()) + "." + test->name() + "." + name;
    // Names of parameterised tests contain slashes, which would otherwise point into
    // subdirectories that are not created here.
    for (char& c : stem)
        if (c == '/')
            c = '_';
    std::error_code ignored;
    fs::create_directories(SECTORWALK_E2E_PICTURES, ignored);
    const std::string path = std::string(SECTORWALK_E2E_PICTURES) + "/" + stem + ".png";
    if (image.empty())
        return "\n  (no picture: the window could not be read)";
    if (!writePng(image, path))
        return "\n  (the picture could not be written to " + path + ")";
    return "\n  picture (" + std::to_string(image.width) + " x " + std::to_string(image.height) + "): " + path;
}

}  // namespace e2e
