// make_textures: writes the two shipped texture images.
//
//   make_textures OUTPUT_DIR
//
// Writes OUTPUT_DIR/brks_y.png, the wall, floor and ceiling texture of the map
// (256 x 256 RGB, yellow-ochre bricks in running bond), and OUTPUT_DIR/w65b_2.png,
// the ball's picture (128 x 64 RGB, a beach ball of coloured gores with white caps).
// Everything comes from fixed-seed hashes, so every run writes the same bytes.
//
// The map draws one brick image per world unit and the GL repeats it mirrored,
// so the brick image is built to meet both itself and its mirror image without a
// seam: it is periodic in x and y, every noise layer has a period that divides the
// image size, the bond is symmetric about the image edges, and the image edges
// run through the middle of a brick course.
//
// Exit status 0 when both files were written; 1 with a message on standard error
// for a wrong command line or a file that could not be written.
// Depends on stb_image_write (Debian's libstb) only.

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// Write one image as PNG; false (with a message) when the file cannot be written.
bool writePng(const std::string& path, const Image& image)
{
    if (stbi_write_png(path.c_str(), image.width, image.height, kChannels, image.pixels.data(),
                       image.width * kChannels) == 0) {
        std::fprintf(stderr, "make_textures: cannot write %s (does the directory exist?)\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures OUTPUT_DIR\n"
                             "writes OUTPUT_DIR/brks_y.png and OUTPUT_DIR/w65b_2.png\n");
        return 1;
    }
    const std::string dir = argv[1];
    if (!writePng(dir + "/brks_y.png", makeBricks())) return 1;
    if (!writePng(dir + "/w65b_2.png", makeBall())) return 1;
    return 0;
}
