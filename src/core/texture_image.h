// Reading the image of a surface texture (map_surfaces.h) from its file, for the
// viewer, the page and sectormap alike.
//
// The file is opened once, without waiting (a pipe opened to read would wait for a
// writer, and the frame loop with it), checked on that descriptor to be a regular
// file of a size an image can have, its header read from its first bytes, then read
// whole and decoded from those bytes; so a file swapped for another between the
// look and the read is never opened twice. A level's images share one budget of
// GPU memory (TextureBudget), known from each header before its pixels are decoded.
// Depends on stb_image; plain C++, no GL.
#pragma once

#include <cstddef>
#include <functional>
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

// Which file an image was read from, as fstat saw it once open: a file that shows
// another identity now may hold other bytes, and one that shows the same is taken
// to hold the same (a write that keeps the size and puts the time back is not seen).
struct TextureFileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long bytes = 0;
    long long modified_ns = 0;  // last modification, nanoseconds since the epoch
    bool operator==(const TextureFileIdentity& other) const;
    bool operator!=(const TextureFileIdentity& other) const { return !(*this == other); }
};

// What a read learnt of the file, whether or not it went on to decode it.
struct TextureFileFacts {
    TextureFileIdentity identity;  // all zero when the file did not open
    int width = 0;                 // the header's size; 0 x 0 when no header was read
    int height = 0;
};

// Asked with an image's size from its header (within kMaxSurfaceTexels) before a
// pixel is decoded: "" to go on, else why it is not to be decoded (a clause that
// names path), which the read then returns.
using TextureAdmission = std::function<std::string(int width, int height)>;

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
// The same, admit asked before the pixels are decoded (only the file's first bytes
// are read until it says yes), and what was learnt of the file put in *facts when
// facts is not null, whatever the outcome.
std::string read_texture_image(const std::string& path, int channels, bool bottom_first, TextureImage& image,
                               const TextureAdmission& admit, TextureFileFacts* facts);

// The identity of the file at path now, looked at without opening it; all zero when
// nothing is there.
TextureFileIdentity texture_file_identity(const std::string& path);

// The most GPU memory all of one level's surface textures may take together,
// mipmaps counted: images are taken in the order of the level's layers, and one
// that would pass it is not decoded but drawn with the missing-texture pattern.
constexpr std::size_t kSurfaceTextureBudget = std::size_t{512} * 1024 * 1024;  // bytes (512 MiB)
// For tests only: a smaller budget, in bytes, so that small images can pass it.
constexpr const char* kTestTextureBudgetVariable = "SECTORWALK_TEST_TEXTURE_BUDGET";

// kSurfaceTextureBudget, or the bytes kTestTextureBudgetVariable gives (a decimal
// number of bytes; anything else is ignored).
std::size_t surface_texture_budget();

// The GPU memory of a surface texture of width x height texels: RGBA, 4 bytes a
// texel, and a third more for its mipmaps.
std::size_t surface_texture_bytes(int width, int height);

// A level's budget as its images take it, one after another.
struct TextureBudget {
    std::size_t limit = surface_texture_budget();  // bytes
    std::size_t used = 0;                          // bytes taken so far

    // "" when an image of width x height fits in what is left; else why the one at
    // path cannot be used: "textures/x.png does not fit the level's 512 MiB of textures".
    std::string refusal(const std::string& path, int width, int height) const;
    // Count an image of width x height as taken.
    void take(int width, int height) { used += surface_texture_bytes(width, height); }
};

// Why the image at path cannot be used as read_texture_image says, or "" when it
// can; it is read and decoded, then let go.
std::string texture_image_problem(const std::string& path);

// Why the entry at path, which is there and is no regular file, cannot be used (it
// is a folder, a pipe, ...), as read_texture_image says it; "" when it is a
// regular file or nothing is there. Looks at it without opening it.
std::string texture_entry_problem(const std::string& path);
