// Reading the image of a surface texture (map_surfaces.h) from its file, for the
// viewer, the page and sectormap alike.
//
// The file is opened once, without waiting (a pipe opened to read would wait for a
// writer, and the frame loop with it), checked on that descriptor to be a regular
// file of a size an image can have, read whole, and decoded from those bytes; so a
// file swapped for another between the look and the read is never opened twice.
// Depends on stb_image; plain C++, no GL.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The most texels a surface texture may have: 8192 x 8192.
constexpr long long kMaxSurfaceTexels = 8192LL * 8192;
// The longest image file read, in bytes: an 8192 x 8192 image of 16-bit RGBA stored
// without compression is 512 MiB; the rest leaves room for its chunks.
constexpr std::size_t kMaxTextureFileBytes = std::size_t{576} * 1024 * 1024;

// Frees pixels that the decoder allocated.
struct DecodedPixelsFree {
    void operator()(unsigned char* pixels) const;
};

// A decoded image: width x height pixels of channels bytes each, rows packed.
struct TextureImage {
    int width = 0;
    int height = 0;
    int channels = 0;  // as decoded: the channels asked for, or the file's own
    std::unique_ptr<unsigned char, DecodedPixelsFree> pixels;
};

// Read the image at path into image. channels: 1 to 4 to have every pixel in that
// many, 0 for the file's own. bottom_first: rows from the bottom of the picture up,
// as the GL takes them; else from the top. Returns "" when image holds it; else
// why it cannot be used, a clause that names path ("textures/x.png is empty"),
// and image is left empty. Refused: a file that does not open, one that is not a
// regular file (a folder, a pipe), an empty one, one over kMaxTextureFileBytes,
// one whose header is no image the decoder knows, an image over kMaxSurfaceTexels
// (known from the header, before any pixel is decoded), one whose pixels do not
// decode (cut short, damaged).
std::string read_texture_image(const std::string& path, int channels, bool bottom_first, TextureImage& image);

// Why the image at path cannot be used as read_texture_image says, or "" when it
// can; it is read and decoded, then let go.
std::string texture_image_problem(const std::string& path);

// Why the entry at path, which is there and is no regular file, cannot be used (it
// is a folder, a pipe, ...), as read_texture_image says it; "" when it is a
// regular file or nothing is there. Looks at it without opening it.
std::string texture_entry_problem(const std::string& path);
