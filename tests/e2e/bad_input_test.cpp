// Every start-up outcome of the viewer, in one table: the real binary, started in
// a run directory whose data a row damages (or as a row says: without a display,
// with GL functions that cannot be loaded, as an unprivileged user), must write
// exactly its message and end with its status. A row of status 255 ends the viewer
// by itself; a row of status 0 opens the window, draws, runs on, and ends within a
// second of Escape. No row may hang: each waits within a fixed limit.
//
// The map loader's own rules and results are tested at the loader
// (map_file_test.cpp); the map rows here are the ones that show what the viewer
// makes of each kind of outcome.
//
// Where the text is the GL's own (an info log) or the C++ library's (a stream
// failure's description), the row fixes everything around it and leaves a hole.
//
// The same table runs in the sanitizer build, where an out-of-bounds access or a
// leak anywhere in the viewer ends it with another status.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "support/files.h"
#include "support/gl_context.h"
#include "support/shader_report.h"
#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongLineBytes = 10 * 1024 * 1024;

// ---------------------------------------------------------------------------
// The expected standard output: the viewer's own text, with holes where the GL or
// the C++ library supplies the words.

struct Segment {
    enum Kind {
        text,      // exactly this
        line,      // a non-empty text without a line end (a stream failure's description)
        log,       // any text without a report block's closing line, empty included (a GL info log)
    } kind;
    std::string value;  // of a text segment
};
using Expected = std::vector<Segment>;

Expected operator+(Expected a, const Expected& b)
{
    for (const Segment& s : b) {
        if (s.kind == Segment::text && !a.empty() && a.back().kind == Segment::text)
            a.back().value += s.value;
        else
            a.push_back(s);
    }
    return a;
}

Expected exactly(const std::string& text) { return {{Segment::text, text}}; }
const Expected kSilent = exactly("");
const Expected kLibraryLine = {{Segment::line, ""}};
const Expected kGlLog = {{Segment::log, ""}};

// Whether out is the segments in order. A hole ends where the next text first
// appears; a log may not hold a block's closing line, so it never swallows a
// block that the row does not expect.
testing::AssertionResult matches(const std::string& out, const Expected& expected)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Segment& s = expected[i];
        if (s.kind == Segment::text) {
            if (out.compare(at, s.value.size(), s.value) != 0)
                return testing::AssertionFailure() << "at byte " << at << " expected \"" << s.value << "\"";
            at += s.value.size();
            continue;
        }
        std::size_t end = out.size();
        if (i + 1 < expected.size()) {
            end = out.find(expected[i + 1].value, at);
            if (end == std::string::npos)
                return testing::AssertionFailure() << "no \"" << expected[i + 1].value << "\" after byte " << at;
        }
        if (s.kind == Segment::line && (end == at || out.find('\n', at) < end))
            return testing::AssertionFailure() << "at byte " << at << " expected one line of the library's text";
        if (s.kind == Segment::log && out.find(kShaderBlockEnd, at) < end)
            return testing::AssertionFailure() << "at byte " << at << " expected a GL log, found a whole block";
        at = end;
    }
    if (at != out.size())
        return testing::AssertionFailure() << "unexpected text after byte " << at << ": \"" << out.substr(at, 80)
                                           << "\"";
    return testing::AssertionSuccess();
}

// The map loader's refusal, as main prints it.
Expected refused(int sectors, int walls) { return exactly(mapFailure(sectors, walls)); }

// The shader program's reports.
const Expected kFileUnread = exactly(kShaderFileUnread) + kLibraryLine + exactly("\n");

Expected compileFailed(const std::string& label)
{
    return exactly(shader_compile_header(label)) + kGlLog + exactly(kShaderBlockEnd);
}
const Expected kLinkFailed = exactly(kShaderLinkHeader) + kGlLog + exactly(kShaderBlockEnd);

const Expected kTextureFailed = exactly("Failed to load texture\n");

// ---------------------------------------------------------------------------
// Damage done to a run layout

// What a row may use: the layout, the largest texture the GL takes, and how the
// viewer is started (by default as scripts/run starts it).
struct Damage {
    const RunLayout& layout;
    int maxTextureSize;
    ViewerOptions& options;
};

// The two-room example with one line replaced.
std::string alcoveWith(const std::string& line, const std::string& replacement)
{
    return with_line(two_room_map_text(), line, replacement);
}

// Bytes of every value from a fixed generator, the same on every run.
std::string garbage(std::size_t size)
{
    std::minstd_rand generator(20240229);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

// A PNG of the given size and channel count in mid tones (never black), so a
// loaded texture shows.
void writeImage(const Damage& d, const std::string& file, int width, int height, int channels)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(64 + (i * 37) % 160);
    const std::string path = d.layout.path(file);
    if (!stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels))
        ADD_FAILURE() << "cannot write " << path;
}

// A vertex stage that compiles and links with the shipped fragment stage.
const char* const kValidVertexShader =
    "#version 330 core\n"
    "layout (location = 0) in vec3 aPos;\n"
    "layout (location = 2) in vec2 aTexCoord;\n"
    "uniform mat4 mvp;\n"
    "out vec2 texCoord;\n"
    "out vec3 objectPos;\n"
    "out float viewDepth;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = mvp * vec4(aPos, 1.0);\n"
    "    texCoord = aTexCoord;\n"
    "    objectPos = aPos;\n"
    "    viewDepth = gl_Position.w;\n"
    "}\n";

// ---------------------------------------------------------------------------
// The table

struct Case {
    const char* name;
    std::function<void(const Damage&)> damage;
    Expected out;  // the whole standard output
    int status;    // kFailureStatus: the viewer ends by itself; 0: it runs until Escape
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The layout's own map, shaders and textures, with kSquareHoleMap as the map: its
// hole shows the clear colour, so a window is never all black even when nothing
// textured can be drawn.
void useSquareHole(const Damage& d) { d.layout.writeMap(kSquareHoleMap); }

// A row's damage, done to a layout whose map is the square hole.
std::function<void(const Damage&)> onSquareHole(const std::function<void(const Damage&)>& damage)
{
    return [damage](const Damage& d) {
        useSquareHole(d);
        damage(d);
    };
}

const Case kCases[] = {
    // Nothing wrong: not a word.
    {"good_map", useSquareHole, kSilent, 0},

    // The window and the GL
    {"no_display", [](const Damage& d) { d.options.display = DisplayMode::none; }, exactly("failed to create window"),
     kFailureStatus},
    // A context, but the window library resolves no GL function.
    {"no_gl_entry_points", [](const Damage& d) { d.options.preload = {SECTORWALK_NO_GL_ENTRY_POINTS}; },
     exactly("failed to initlize glad"), kFailureStatus},

    // The map file
    {"map_missing", [](const Damage& d) { d.layout.remove(kMapFile); },
     exactly("Could not open file: ../map.txt\n") + refused(1, 0), kFailureStatus},
    // A directory opens but cannot be read: a read error, not an empty map.
    {"map_is_a_directory",
     [](const Damage& d) {
         d.layout.remove(kMapFile);
         d.layout.makeDirectory(kMapFile);
     },
     refused(1, 0), kFailureStatus},
    // A device without end is refused at the loader's cap, in a moment and without
    // taking all memory.
    {"map_is_dev_zero",
     [](const Damage& d) {
         d.layout.remove(kMapFile);
         fs::create_symlink("/dev/zero", d.layout.path(kMapFile));
     },
     refused(1, 0), kFailureStatus},
    {"map_unreadable",
     [](const Damage& d) {
         fs::permissions(d.layout.path(kMapFile), fs::perms::none);
         d.options.user = ViewerUser::unprivileged;
     },
     exactly("Could not open file: ../map.txt\n") + refused(1, 0), kFailureStatus},
    {"map_empty", [](const Damage& d) { d.layout.writeMap(""); }, kSilent, 0},
    // Bytes that never make a header: nothing is read, the map is empty.
    {"map_of_binary_garbage", [](const Damage& d) { d.layout.writeMap(garbage(64 * 1024)); }, kSilent, 0},
    // A line is read up to its NUL byte only: a file of them holds empty lines.
    {"map_of_nul_bytes", [](const Damage& d) { d.layout.writeMap(std::string(4096, '\0')); }, kSilent, 0},
    // One line, however long: what follows the fifth field is not read, and is not
    // taken for further sector lines.
    {"ten_megabyte_line",
     [](const Damage& d) {
         std::string line = "1 0 4 0.0 3.0";
         while (line.size() < kLongLineBytes)
             line += " 9";
         d.layout.writeMap(alcoveWith("1 0 4 0.0 3.0", line));
     },
     kSilent, 0},
    // A line refused: the counts include the slot of the line that failed, and
    // nothing after it is read.
    {"wall_line_without_portal", [](const Damage& d) { d.layout.writeMap(alcoveWith("4 4 0 4 0", "4 4 0 4")); },
     refused(3, 3), kFailureStatus},
    // Portals are checked once the whole file is read.
    {"portal_99", [](const Damage& d) { d.layout.writeMap(alcoveWith("4 4 4 0 1", "4 4 4 0 99")); }, refused(3, 8),
     kFailureStatus},

    // The textures
    {"map_texture_missing", onSquareHole([](const Damage& d) { d.layout.remove(kMapTextureFile); }), kTextureFailed, 0},
    {"ball_texture_missing", onSquareHole([](const Damage& d) { d.layout.remove(kBallTextureFile); }), kTextureFailed,
     0},
    {"both_textures_missing",
     onSquareHole([](const Damage& d) {
         d.layout.remove(kBallTextureFile);
         d.layout.remove(kMapTextureFile);
     }),
     kTextureFailed + kTextureFailed, 0},
    {"map_texture_zero_bytes", onSquareHole([](const Damage& d) { d.layout.writeFile(kMapTextureFile, ""); }),
     kTextureFailed, 0},
    {"map_texture_truncated",
     onSquareHole([](const Damage& d) {
         const std::string png = read_file(d.layout.path(kMapTextureFile));
         d.layout.writeFile(kMapTextureFile, png.substr(0, png.size() / 2));
     }),
     kTextureFailed, 0},
    {"map_texture_not_a_png", onSquareHole([](const Damage& d) { d.layout.writeFile(kMapTextureFile, "GIF89a?\n"); }),
     kTextureFailed, 0},
    {"map_texture_1_by_1", onSquareHole([](const Damage& d) { writeImage(d, kMapTextureFile, 1, 1, 3); }), kSilent, 0},
    {"map_texture_grey", onSquareHole([](const Damage& d) { writeImage(d, kMapTextureFile, 64, 32, 1); }), kSilent, 0},
    {"map_texture_grey_and_alpha", onSquareHole([](const Damage& d) { writeImage(d, kMapTextureFile, 64, 32, 2); }),
     kSilent, 0},
    // Rows of 37 * 3 = 111 bytes: not a multiple of 4.
    {"map_texture_odd_width_rgb", onSquareHole([](const Damage& d) { writeImage(d, kMapTextureFile, 37, 19, 3); }),
     kSilent, 0},
    {"map_texture_as_wide_as_the_gl_allows",
     onSquareHole([](const Damage& d) { writeImage(d, kMapTextureFile, d.maxTextureSize, 1, 3); }), kSilent, 0},
    {"map_texture_wider_than_the_gl_allows",
     onSquareHole([](const Damage& d) { writeImage(d, kMapTextureFile, d.maxTextureSize + 1, 1, 3); }), kTextureFailed,
     0},
    {"ball_texture_taller_than_the_gl_allows",
     onSquareHole([](const Damage& d) { writeImage(d, kBallTextureFile, 1, d.maxTextureSize + 1, 4); }),
     kTextureFailed, 0},

    // The shaders. A missing file leaves both stages empty; neither compiles, and
    // the program does not link.
    {"vertex_shader_missing", onSquareHole([](const Damage& d) { d.layout.remove(kVertexShaderFile); }),
     kFileUnread + compileFailed("VERTEX") + compileFailed("FRAGMENT") + kLinkFailed, 0},
    {"fragment_shader_missing", onSquareHole([](const Damage& d) { d.layout.remove(kFragmentShaderFile); }),
     kFileUnread + compileFailed("VERTEX") + compileFailed("FRAGMENT") + kLinkFailed, 0},
    // A directory opens but cannot be read: a read failure, not an empty stage.
    {"fragment_shader_is_a_directory",
     onSquareHole([](const Damage& d) {
         d.layout.remove(kFragmentShaderFile);
         d.layout.makeDirectory(kFragmentShaderFile);
     }),
     kFileUnread + compileFailed("VERTEX") + compileFailed("FRAGMENT") + kLinkFailed, 0},
    {"vertex_shader_empty", onSquareHole([](const Damage& d) { d.layout.writeFile(kVertexShaderFile, ""); }),
     compileFailed("VERTEX") + kLinkFailed, 0},
    {"fragment_shader_empty", onSquareHole([](const Damage& d) { d.layout.writeFile(kFragmentShaderFile, ""); }),
     compileFailed("FRAGMENT") + kLinkFailed, 0},
    {"vertex_shader_syntax_error",
     onSquareHole([](const Damage& d) {
         d.layout.writeFile(kVertexShaderFile, "#version 330 core\nvoid main() { not glsl }\n");
     }),
     compileFailed("VERTEX") + kLinkFailed, 0},
    {"fragment_shader_syntax_error",
     onSquareHole([](const Damage& d) {
         d.layout.writeFile(kFragmentShaderFile, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0) }\n");
     }),
     compileFailed("FRAGMENT") + kLinkFailed, 0},
    // The GL sees a stage's text up to its first NUL byte only: garbage after it is
    // never compiled, and a NUL first leaves the stage empty.
    {"vertex_shader_then_nul_and_garbage",
     onSquareHole([](const Damage& d) {
         d.layout.writeFile(kVertexShaderFile, std::string(kValidVertexShader) + '\0' + "}}} not glsl {{{\n" +
                                                   garbage(256));
     }),
     kSilent, 0},
    {"fragment_shader_after_a_nul",
     onSquareHole([](const Damage& d) {
         d.layout.writeFile(kFragmentShaderFile, '\0' + read_file(d.layout.path(kFragmentShaderFile)));
     }),
     compileFailed("FRAGMENT") + kLinkFailed, 0},
};

// The hidden window of GLContextTest answers GL_MAX_TEXTURE_SIZE; the viewer runs
// on the same display and driver, so it has the same limit.
class BadInput : public GLContextTest, public testing::WithParamInterface<Case> {};

TEST_P(BadInput, GivesItsMessageAndStatus)
{
    const Case& c = GetParam();
    ASSERT_TRUE(displayAvailable());
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    ASSERT_GT(maxTextureSize, 0);

    RunLayout layout;
    ASSERT_TRUE(layout.complete());
    ViewerOptions options;
    c.damage(Damage{layout, maxTextureSize, options});
    ASSERT_FALSE(HasFailure()) << "the layout could not be damaged";

    if (c.status != 0) {
        const ExitResult r = runViewer(layout, options);
        ASSERT_FALSE(r.timedOut) << describe(r);
        EXPECT_FALSE(r.signalled) << describe(r);
        EXPECT_EQ(r.status, c.status) << describe(r);
        EXPECT_TRUE(matches(r.out, c.out)) << describe(r);
        return;
    }

    Viewer viewer(layout, options);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    ASSERT_TRUE(viewer.keepsRunningFor(Milliseconds(200))) << describe(viewer.waitForExit(Milliseconds(0)));

    ExitResult r;
    EXPECT_TRUE(endsOnEscape(window, viewer, &r));
    EXPECT_TRUE(matches(r.out, c.out)) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
