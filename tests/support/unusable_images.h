// Texture images that exist and cannot be used, one of each kind a level author can
// leave behind, made small in a test's own folder, with what the viewer and
// sectormap say of each; and a small PNG that can.
//
// The image over the size cap is only a PNG signature and a header that claims
// 16384 x 16384: the decoder reads the size before any pixel, so no more is needed.
// Header-only; depends on support/image.h (stb) and POSIX.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/image.h"

// A PNG file's bytes: an image of 8 x 8 pixels, which any reader takes.
inline std::string usablePngBytes(const std::string& scratch_path)
{
    Image image = Image::solid(8, 8, Rgb{200, 120, 40});
    for (int i = 0; i < 64; ++i)  // a pattern, so that it compresses to more than a few bytes
        image.rgb[static_cast<std::size_t>(i) * 3] = static_cast<std::uint8_t>(i * 37);
    if (!writePng(image, scratch_path))
        return {};
    std::ifstream in(scratch_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PNG's chunk checksum (CRC-32 of the chunk's type and data).
inline std::uint32_t pngCrc(const std::string& bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// A PNG signature and header chunk that claim an RGB image of width x height.
inline std::string pngHeaderClaiming(std::uint32_t width, std::uint32_t height)
{
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string chunk = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + chunk + be32(pngCrc(chunk));
}

struct UnusableImage {
    const char* kind;    // what it is, for a test's trace
    const char* reason;  // what follows "PATH " in "cannot be used: PATH REASON"
    // Make it at path (scratch: a file the maker may use on the way); false when it could not.
    bool (*make)(const std::string& path, const std::string& scratch);
};

inline bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

inline const std::vector<UnusableImage>& unusableImages()
{
    static const std::vector<UnusableImage> kinds = {
        {"a PNG cut short", "is cut short or damaged: its pixels do not decode",
         [](const std::string& path, const std::string& scratch) {
             const std::string whole = usablePngBytes(scratch);
             return whole.size() > 60 && writeBytes(path, whole.substr(0, whole.size() / 2));
         }},
        {"garbage bytes", "is not an image that can be decoded (a PNG file, whole)",
         [](const std::string& path, const std::string&) { return writeBytes(path, "these bytes are no picture"); }},
        {"an empty file", "is empty", [](const std::string& path, const std::string&) { return writeBytes(path, ""); }},
        {"a folder", "is a folder, not an image file",
         [](const std::string& path, const std::string&) { return ::mkdir(path.c_str(), 0755) == 0; }},
        {"a FIFO", "is a pipe (FIFO), not an image file",
         [](const std::string& path, const std::string&) { return ::mkfifo(path.c_str(), 0644) == 0; }},
        {"an image over the cap", "is 16384 x 16384 texels, more than the 8192 x 8192 a texture may have",
         [](const std::string& path, const std::string&) { return writeBytes(path, pngHeaderClaiming(16384, 16384)); }},
    };
    return kinds;
}
