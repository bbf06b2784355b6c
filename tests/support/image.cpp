/*
 * Keeps pictures as tightly packed RGB bytes and moves them to and from PNG through stb. Both
 * readers end in taken(), which copies stb's buffer into the vector and frees it, so an Image owns
 * its pixels. Failures come back as an empty picture or false, not as exceptions from stb.
 */
#include "support/image.h"

#include <algorithm>
#include <cstdlib>

// The system's libstb holds the code of both.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

bool near(Rgb a, Rgb b, int tolerance)
{
    // The bytes are promoted to int before subtracting, so 10 - 20 is -10 and not a wrapped 246.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

Image Image::solid(int width, int height, Rgb colour)
{
    Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i)
        image.rgb.insert(image.rgb.end(), {colour.r, colour.g, colour.b});
    return image;
}

Rgb Image::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0};
    // In a picture 64 wide, pixel (2, 1) starts at byte (64 + 2) * 3 = 198.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Image Image::crop(int x, int y, int w, int h) const
{
    const int x0 = std::clamp(x, 0, width);
    const int y0 = std::clamp(y, 0, height);
    // The lower bound x0 keeps the size from going negative. At width 100, x = -10 and w = 30 keep
    // columns 0 to 19; x = 120 gives an empty part.
    const int x1 = std::clamp(x + w, x0, width);
    const int y1 = std::clamp(y + h, y0, height);
    Image part;
    part.width = x1 - x0;
    part.height = y1 - y0;
    part.rgb.reserve(static_cast<std::size_t>(part.width) * static_cast<std::size_t>(part.height) * 3);
    for (int row = y0; row < y1; ++row) {
        const auto begin = rgb.begin() + (static_cast<std::ptrdiff_t>(row) * width + x0) * 3;
        part.rgb.insert(part.rgb.end(), begin, begin + static_cast<std::ptrdiff_t>(part.width) * 3);
    }
    return part;
}

bool writePng(const Image& image, const std::string& path)
{
    if (image.empty())
        return false;
    return stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}

namespace {

// The picture stb decoded as three channels, freed; empty when it decoded nothing.
Image taken(stbi_uc* pixels, int width, int height)
{
    if (!pixels)
        return Image{};
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    stbi_image_free(pixels);
    return image;
}

}  // namespace

Image readPng(const std::string& path)
{
    int width = 0, height = 0, channels = 0;
    // The final 3 makes stb convert to three channels whatever the file holds; channels receives
    // the file's own count and is not used.
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &channels, 3);
    return taken(pixels, width, height);
}

Image decodePng(const std::uint8_t* bytes, std::size_t size)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 3);
    return taken(pixels, width, height);
}
