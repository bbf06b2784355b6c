// Pictures as the tests look at them: 8-bit RGB, rows from the top, read from and
// written to PNG files (the viewer's screenshots, sectormap's rendered SVG, the
// textures a test writes), and the comparison of two colours.
//
// Depends on stb_image and stb_image_write (the system's libstb).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
};

// Channel difference within which two colours count as equal: covers a renderer's
// rounding to 8 bits (the GL's of 0.3 * 255 = 76.5, an SVG renderer's of a blend)
// and nothing a texture or shading would produce.
constexpr int kColourTolerance = 3;

// Whether every channel of a is within tolerance of b's.
bool near(Rgb a, Rgb b, int tolerance = kColourTolerance);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // three bytes a pixel, rows from the top

    // A picture of width x height pixels, all of colour.
    static Image solid(int width, int height, Rgb colour);

    bool empty() const { return width <= 0 || height <= 0; }
    // The pixel at (x, y); black outside the picture.
    Rgb at(int x, int y) const;
    // The part of the picture from (x, y), w wide and h high, clipped to the picture.
    Image crop(int x, int y, int w, int h) const;
};

// Write the picture as a PNG file; false when it cannot be written.
bool writePng(const Image& image, const std::string& path);
// Read a PNG file as RGB, rows from the top, any alpha dropped; empty when the file
// cannot be read or is not a whole image.
Image readPng(const std::string& path);
// The same for the bytes of a PNG file.
Image decodePng(const std::uint8_t* bytes, std::size_t size);
