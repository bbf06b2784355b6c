// make_textures: writes the shipped texture images.
//
//   make_textures OUTPUT_DIR
//
// Writes OUTPUT_DIR/brks_y.png, the wall, floor and ceiling texture of the map
// (256 x 256 RGB, yellow-ochre bricks in running bond), and OUTPUT_DIR/w65b_2.png,
// the ball's picture (128 x 64 RGB, a beach ball of coloured gores with white caps),
// and the palette that maps name for their surfaces: stone (256 x 256), wood, tiles,
// metal, plaster, grass, water, dirt, slate (128 x 128) and trim (64 x 64), all RGB.
// Everything comes from fixed-seed hashes, so every run writes the same bytes.
//
// The map draws one brick image per world unit and the GL repeats it mirrored,
// so the brick image is built to meet both itself and its mirror image without a
// seam: it is periodic in x and y, every noise layer has a period that divides the
// image size, the bond is symmetric about the image edges, and the image edges
// run through the middle of a brick course.
//
// Exit status 0 when every file was written; 1 with a message on standard error
// for a wrong command line or a file that could not be written.
// Depends on stb_image_write (Debian's libstb) and the writer of whole files
// (core/file_write.h).

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_write.h"

namespace {

struct Rgb {
    float r, g, b;  // 0..255
};

// Image of 8-bit RGB pixels, rows from the top of the picture.
struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;  // width * height * 3 bytes
};

constexpr int kChannels = 3;  // RGB

// Brick texture: one image spans one world unit.
constexpr int kBrickImageSize = 256;   // pixels, width and height
constexpr int kCourseHeight = 32;      // pixels per brick course: 8 courses a unit
constexpr int kBrickLength = 64;       // pixels per brick: 4 bricks a course
constexpr int kCourseOffset = 16;      // image edges run through the middle of a course
constexpr float kMortarHalfWidth = 2.0f;  // pixels either side of a joint line
constexpr float kBevelWidth = 4.0f;       // pixels over which a brick darkens to its edge

// Ball texture: u runs around the ball's axis, v from pole to pole.
constexpr int kBallImageWidth = 128;  // pixels
constexpr int kBallImageHeight = 64;  // pixels
constexpr int kBallGores = 6;         // coloured segments around the axis
constexpr float kBallCapFraction = 0.09f;  // of the height, white cap at each pole
constexpr float kBallSeamWidth = 1.0f;     // pixels, dark line between segments

constexpr std::uint32_t kBrickSeed = 0x5eC70Bu;
constexpr std::uint32_t kBallSeed = 0xBA11u;

// Hash two integers and a seed to 32 well-mixed bits.
// Fixed arithmetic, so the images are the same on every machine.
std::uint32_t mixHash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed ^ 0x9e3779b9u;
    for (std::uint32_t v : {x, y}) {
        h ^= v + 0x7f4a7c15u + (h << 6) + (h >> 2);
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
    }
    return h;
}

// Hash to a float in [0, 1).
float hash01(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    return static_cast<float>(mixHash(x, y, seed) >> 8) / 16777216.0f;
}

// Integer modulo that stays non-negative.
int wrap(int v, int period)
{
    int m = v % period;
    return m < 0 ? m + period : m;
}

float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

Rgb mix(Rgb a, Rgb b, float t)
{
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}

Rgb scale(Rgb c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

// Value noise in [0, 1) at pixel (x, y), on a lattice of cells `cell` pixels wide
// that repeats every `period` cells, so that it tiles over the image.
float periodicNoise(float x, float y, int cell, int period, std::uint32_t seed)
{
    const float fx = x / static_cast<float>(cell);
    const float fy = y / static_cast<float>(cell);
    const int ix = static_cast<int>(std::floor(fx));
    const int iy = static_cast<int>(std::floor(fy));
    const float tx = smooth(fx - static_cast<float>(ix));
    const float ty = smooth(fy - static_cast<float>(iy));
    auto corner = [&](int cx, int cy) {
        return hash01(static_cast<std::uint32_t>(wrap(cx, period)),
                      static_cast<std::uint32_t>(wrap(cy, period)), seed);
    };
    const float top = lerp(corner(ix, iy), corner(ix + 1, iy), tx);
    const float bottom = lerp(corner(ix, iy + 1), corner(ix + 1, iy + 1), tx);
    return lerp(top, bottom, ty);
}

// Four octaves of periodicNoise over an image of `size` pixels, in [0, 1).
float fractalNoise(float x, float y, int size, std::uint32_t seed)
{
    float sum = 0.0f;
    float weight = 0.5f;
    float total = 0.0f;
    for (int cell = 32; cell >= 4; cell /= 2) {
        sum += weight * periodicNoise(x, y, cell, size / cell, seed + static_cast<std::uint32_t>(cell));
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

void putPixel(Image& image, int x, int y, Rgb c)
{
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * kChannels];
    p[0] = byte(c.r);
    p[1] = byte(c.g);
    p[2] = byte(c.b);
}

// Make the brick texture: yellow-ochre bricks with a hashed colour per brick,
// grey mortar joints with slightly ragged edges, darkened brick edges and grain.
Image makeBricks()
{
    const int size = kBrickImageSize;
    Image image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * kChannels)};

    // Brick colours between which each brick's own colour is picked.
    const Rgb palette[] = {
        {214, 178, 104},  // sand
        {196, 150, 78},   // ochre
        {222, 192, 128},  // pale straw
        {182, 128, 70},   // burnt ochre
        {204, 166, 96},   // honey
    };
    constexpr int kPaletteSize = sizeof(palette) / sizeof(palette[0]);
    const Rgb mortar{150, 144, 132};
    const Rgb mortarDeep{112, 106, 96};

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;

            // Which brick: courses start kCourseOffset above the image top, and
            // every other course is shifted by half a brick.
            const int cy = wrap(y + kCourseOffset, size);
            const int course = cy / kCourseHeight;
            const int shift = (course % 2) * (kBrickLength / 2);
            const int cx = wrap(x + shift, size);
            const int column = cx / kBrickLength;

            // Distance in pixels from the pixel centre to the nearest joint line.
            const float inCourse = static_cast<float>(cy % kCourseHeight) + 0.5f;
            const float inBrick = static_cast<float>(cx % kBrickLength) + 0.5f;
            const float toBed = std::min(inCourse, static_cast<float>(kCourseHeight) - inCourse);
            const float toHead = std::min(inBrick, static_cast<float>(kBrickLength) - inBrick);
            const float toJoint = std::min(toBed, toHead);

            // Ragged joint edges and brick surface from tiling noise.
            const float edgeNoise = periodicNoise(px, py, 4, size / 4, kBrickSeed + 11u);
            const float surface = fractalNoise(px, py, size, kBrickSeed + 23u);
            const float grain = hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), kBrickSeed + 37u);

            Rgb c;
            if (toJoint < kMortarHalfWidth + (edgeNoise - 0.5f) * 1.6f) {
                // Mortar, deeper in the middle of the joint.
                const float depth = 1.0f - std::clamp(toJoint / kMortarHalfWidth, 0.0f, 1.0f);
                c = mix(mortar, mortarDeep, 0.6f * depth);
                c = scale(c, 0.92f + 0.16f * grain);
            } else {
                const std::uint32_t brick = static_cast<std::uint32_t>(course * (size / kBrickLength) + column);
                const float pick = hash01(brick, 1u, kBrickSeed);
                const float tone = hash01(brick, 2u, kBrickSeed);
                const int first = static_cast<int>(pick * kPaletteSize);
                Rgb base = mix(palette[first], palette[(first + 1) % kPaletteSize], tone * 0.5f);
                // A few bricks a shade darker or lighter, as fired bricks are.
                base = scale(base, 0.88f + 0.2f * hash01(brick, 3u, kBrickSeed));

                // Mottled surface, grain, and the edges rounding off into the joint.
                c = scale(base, 0.84f + 0.3f * surface);
                c = scale(c, 0.95f + 0.1f * grain);
                const float bevel = std::clamp((toJoint - kMortarHalfWidth) / kBevelWidth, 0.0f, 1.0f);
                c = scale(c, 0.78f + 0.22f * std::sqrt(bevel));
            }
            putPixel(image, x, y, c);
        }
    }
    return image;
}

// Make the ball's picture: kBallGores segments around the axis in red, yellow
// and blue, white caps at both poles, thin dark lines between the areas.
Image makeBall()
{
    const int width = kBallImageWidth;
    const int height = kBallImageHeight;
    Image image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * kChannels)};

    const Rgb gores[] = {
        {220, 36, 40},   // red
        {250, 204, 30},  // yellow
        {28, 92, 200},   // blue
    };
    constexpr int kGoreColours = sizeof(gores) / sizeof(gores[0]);
    const Rgb cap{246, 244, 236};
    const Rgb seam{40, 36, 44};
    const float goreWidth = static_cast<float>(width) / kBallGores;
    const float capHeight = kBallCapFraction * static_cast<float>(height);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;

            const int gore = static_cast<int>(px / goreWidth);
            const float inGore = px - static_cast<float>(gore) * goreWidth;
            const float toGoreEdge = std::min(inGore, goreWidth - inGore);
            const float toCapEdge = std::min(std::fabs(py - capHeight),
                                             std::fabs(py - (static_cast<float>(height) - capHeight)));
            const bool inCap = py < capHeight || py > static_cast<float>(height) - capHeight;

            Rgb c = inCap ? cap : gores[gore % kGoreColours];
            // Dark seams, softened over one pixel; the gore seams stop at the caps.
            const float toSeam = inCap ? toCapEdge : std::min(toGoreEdge, toCapEdge);
            c = mix(seam, c, std::clamp(toSeam - kBallSeamWidth * 0.5f, 0.0f, 1.0f));
            // A little grain so the surface does not look flat plastic.
            const float grain = hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), kBallSeed);
            putPixel(image, x, y, scale(c, 0.96f + 0.06f * grain));
        }
    }
    return image;
}

// The palette: tileable surfaces for level authors, named by what they show. Each
// image repeats without a seam: every noise layer's period divides the image size,
// and every pattern's cells divide it too, so the image meets itself at its edges
// (and, because the GL mirrors it, its mirror image meets it without a break in
// the pattern).
constexpr int kPaletteImageSize = 128;  // pixels; one image spans one world unit
constexpr int kStoneImageSize = 256;    // pixels: the stone blocks want the detail
constexpr int kTrimImageSize = 64;      // pixels: a narrow band, little detail
constexpr std::uint32_t kPaletteSeed = 0x9A1E77Eu;

Image blankImage(int size)
{
    return Image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * kChannels)};
}

// Distance in pixels from coordinate v to the nearest multiple of cell.
float toGrid(float v, int cell)
{
    const float inCell = std::fmod(v, static_cast<float>(cell));
    return std::min(inCell, static_cast<float>(cell) - inCell);
}

// Fill an image pixel by pixel from shade(px, py, grain, size), where (px, py) is the
// pixel centre and grain a per-pixel hash in [0, 1).
template <typename Shade>
Image paint(int size, std::uint32_t seed, Shade shade)
{
    Image image = blankImage(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float grain = hash01(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed);
            putPixel(image, x, y, shade(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, grain, size));
        }
    return image;
}

// Grey ashlar: large blocks in courses of 64 pixels, every other course shifted by
// half a block, with dark joints and a mottled face.
Image makeStone()
{
    constexpr int kCourse = 64, kBlock = 128;
    const std::uint32_t seed = kPaletteSeed + 1u;
    return paint(kStoneImageSize, seed, [&](float px, float py, float grain, int size) {
        const int course = static_cast<int>(py) / kCourse;
        const float sx = std::fmod(px + static_cast<float>((course % 2) * (kBlock / 2)), static_cast<float>(size));
        const float toJoint = std::min(toGrid(py, kCourse), toGrid(sx, kBlock));
        const std::uint32_t block = static_cast<std::uint32_t>(course * 4 + static_cast<int>(sx) / kBlock);
        const float tone = hash01(block, 7u, seed);
        const float face = fractalNoise(px, py, size, seed + 3u);
        Rgb c = scale(mix(Rgb{132, 130, 124}, Rgb{164, 160, 150}, tone), 0.8f + 0.35f * face);
        c = scale(c, 0.94f + 0.1f * grain);
        const float edge = std::clamp((toJoint - 1.5f) / 5.0f, 0.0f, 1.0f);
        return toJoint < 1.5f ? scale(Rgb{70, 68, 64}, 0.9f + 0.2f * grain) : scale(c, 0.7f + 0.3f * std::sqrt(edge));
    });
}

// Wood: boards 32 pixels wide running along u, with grain lines and a tone each.
Image makeWood()
{
    constexpr int kBoard = 32;
    const std::uint32_t seed = kPaletteSeed + 2u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const int board = static_cast<int>(py) / kBoard;
        const float tone = hash01(static_cast<std::uint32_t>(board), 1u, seed);
        const float wobble = periodicNoise(px, py, 16, size / 16, seed + 5u);
        const float rings = 0.5f + 0.5f * std::sin((py + 6.0f * wobble) * 1.3f + tone * 10.0f);
        Rgb c = mix(Rgb{124, 78, 42}, Rgb{168, 112, 62}, 0.4f * tone + 0.6f * rings);
        c = scale(c, 0.92f + 0.12f * grain);
        return toGrid(py, kBoard) < 1.0f ? scale(c, 0.45f) : c;
    });
}

// Floor tiles: a chequer of cream and terracotta squares of 32 pixels with grout.
Image makeTiles()
{
    constexpr int kTile = 32;
    const std::uint32_t seed = kPaletteSeed + 3u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const int tx = static_cast<int>(px) / kTile, ty = static_cast<int>(py) / kTile;
        const float glaze = fractalNoise(px, py, size, seed);
        Rgb c = (tx + ty) % 2 ? Rgb{184, 92, 60} : Rgb{226, 214, 188};
        c = scale(c, 0.9f + 0.15f * glaze + 0.04f * grain);
        return std::min(toGrid(px, kTile), toGrid(py, kTile)) < 1.5f ? Rgb{96, 90, 84} : c;
    });
}

// Metal: brushed steel plates of 64 pixels, streaks along u, a rivet in each corner.
Image makeMetal()
{
    constexpr int kPlate = 64;
    constexpr float kRivetInset = 6.0f, kRivetRadius = 2.5f;  // pixels
    const std::uint32_t seed = kPaletteSeed + 4u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const float streak = periodicNoise(px * 0.125f, py, 1, size / 8, seed);
        Rgb c = scale(Rgb{150, 156, 162}, 0.85f + 0.2f * streak + 0.05f * grain);
        const float gx = toGrid(px, kPlate), gy = toGrid(py, kPlate);
        if (std::min(gx, gy) < 1.0f)
            return Rgb{70, 74, 80};
        if (std::hypot(gx - kRivetInset, gy - kRivetInset) < kRivetRadius)
            return Rgb{200, 204, 210};
        return c;
    });
}

// Plaster: a pale, softly clouded wall.
Image makePlaster()
{
    const std::uint32_t seed = kPaletteSeed + 5u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const float cloud = fractalNoise(px, py, size, seed);
        return scale(Rgb{222, 212, 190}, 0.88f + 0.16f * cloud + 0.03f * grain);
    });
}

// Grass: green with darker and lighter blades.
Image makeGrass()
{
    const std::uint32_t seed = kPaletteSeed + 6u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const float patch = fractalNoise(px, py, size, seed);
        const float blade = periodicNoise(px, py * 0.25f, 2, size / 8, seed + 9u);
        return scale(mix(Rgb{58, 112, 40}, Rgb{104, 156, 60}, patch), 0.75f + 0.35f * blade + 0.1f * grain);
    });
}

// Water: deep blue with lighter ripples.
Image makeWater()
{
    const std::uint32_t seed = kPaletteSeed + 7u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const float ripple = fractalNoise(px, py, size, seed);
        const float crest = std::pow(std::fabs(std::sin(ripple * 12.0f)), 8.0f);
        return mix(scale(Rgb{30, 70, 120}, 0.9f + 0.1f * grain), Rgb{120, 170, 210}, 0.5f * crest);
    });
}

// Dirt: brown earth with pebbles.
Image makeDirt()
{
    const std::uint32_t seed = kPaletteSeed + 8u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const float soil = fractalNoise(px, py, size, seed);
        const float pebble = periodicNoise(px, py, 4, size / 4, seed + 2u);
        Rgb c = scale(Rgb{110, 82, 56}, 0.75f + 0.4f * soil);
        if (pebble > 0.8f)
            c = scale(Rgb{150, 140, 124}, 0.9f + 0.2f * grain);
        return scale(c, 0.92f + 0.12f * grain);
    });
}

// Trim: a dark band with a gilt line, for steps and the edges of openings.
Image makeTrim()
{
    constexpr int kBand = 16;  // pixels between gilt lines
    const std::uint32_t seed = kPaletteSeed + 9u;
    return paint(kTrimImageSize, seed, [&](float, float py, float grain, int) {
        const float toLine = toGrid(py, kBand * 2);
        if (toLine < 2.0f)
            return scale(Rgb{206, 168, 72}, 0.9f + 0.15f * grain);
        return scale(Rgb{60, 40, 34}, 0.9f + 0.15f * grain);
    });
}

// Slate: dark blue-grey shingles in rows of 32 pixels, each with its own tone.
Image makeSlate()
{
    constexpr int kRow = 32, kShingle = 32;
    const std::uint32_t seed = kPaletteSeed + 10u;
    return paint(kPaletteImageSize, seed, [&](float px, float py, float grain, int size) {
        const int row = static_cast<int>(py) / kRow;
        const float sx = std::fmod(px + static_cast<float>((row % 2) * (kShingle / 2)), static_cast<float>(size));
        const std::uint32_t shingle = static_cast<std::uint32_t>(row * 8 + static_cast<int>(sx) / kShingle);
        const float tone = hash01(shingle, 3u, seed);
        const float face = fractalNoise(px, py, size, seed);
        Rgb c = scale(mix(Rgb{62, 68, 78}, Rgb{92, 98, 110}, tone), 0.85f + 0.25f * face + 0.05f * grain);
        return std::min(toGrid(py, kRow), toGrid(sx, kShingle)) < 1.0f ? Rgb{30, 32, 38} : c;
    });
}

// The palette's images by file name (without .png).
struct PaletteEntry {
    const char* name;
    Image (*make)();
};
const PaletteEntry kPalette[] = {
    {"stone", makeStone}, {"wood", makeWood},   {"tiles", makeTiles}, {"metal", makeMetal},
    {"plaster", makePlaster}, {"grass", makeGrass}, {"water", makeWater}, {"dirt", makeDirt},
    {"trim", makeTrim},   {"slate", makeSlate},
};

// Append what the PNG encoder gives to the std::string at context.
void appendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// Write one image as PNG, whole or not at all (core/file_write.h); false (with a
// message) when the file cannot be written.
bool writePng(const std::string& path, const Image& image)
{
    std::string png;
    if (stbi_write_png_to_func(appendBytes, &png, image.width, image.height, kChannels, image.pixels.data(),
                               image.width * kChannels) == 0) {
        std::fprintf(stderr, "make_textures: cannot encode %s\n", path.c_str());
        return false;
    }
    const int error = write_file(path, png);
    if (error == ENOENT || error == ENOTDIR) {
        std::fprintf(stderr, "make_textures: cannot write %s (does the directory exist?)\n", path.c_str());
        return false;
    }
    if (error != 0) {
        std::fprintf(stderr, "make_textures: cannot write %s: %s\n", path.c_str(), std::strerror(error));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a write fails with EFBIG and is reported; the signal
    // would end the program part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures OUTPUT_DIR\n"
                             "writes OUTPUT_DIR/brks_y.png, OUTPUT_DIR/w65b_2.png and the palette\n");
        return 1;
    }
    const std::string dir = argv[1];
    if (!writePng(dir + "/brks_y.png", makeBricks())) return 1;
    if (!writePng(dir + "/w65b_2.png", makeBall())) return 1;
    for (const PaletteEntry& entry : kPalette)
        if (!writePng(dir + "/" + entry.name + ".png", entry.make()))
            return 1;
    return 0;
}
