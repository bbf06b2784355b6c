// The real viewer's standard output and exit status at start-up: the failures that
// end it (status 255), and the reported failures after which it runs on until
// Escape, sent through the X server, ends it with status 0.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_maps.h"
#include "viewer_harness.h"

namespace e2e {
namespace {

// A map of count sectors, none with walls.
std::string sectorsOnly(int count)
{
    std::string map = "[SECTOR]\n";
    for (int i = 1; i <= count; ++i)
        map += std::to_string(i) + " 0 0 0.0 3.0\n";
    return map;
}

// A map of count walls and no sectors.
std::string wallsOnly(int count)
{
    std::string map = "[WALL]\n";
    for (int i = 0; i < count; ++i)
        map += std::to_string(i) + " 0 " + std::to_string(i + 1) + " 0 0\n";
    return map;
}

// ---------------------------------------------------------------------------
// Start-up failures: the viewer ends by itself with status 255.

struct Refusal {
    const char* name;
    DisplayMode display;
    std::function<void(const RunLayout&)> prepare;
    std::string out;      // exact standard output
    std::string preload = {};  // a library to preload into the viewer, if any
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal kRefusals[] = {
    {"no_display", DisplayMode::none, [](const RunLayout&) {}, "failed to create window"},
    // A context, but the window library resolves no GL function.
    {"no_gl_entry_points", DisplayMode::inherit, [](const RunLayout&) {}, "failed to initlize glad",
     SECTORWALK_NO_GL_ENTRY_POINTS},
    {"no_map", DisplayMode::inherit, [](const RunLayout& l) { l.remove(kMapFile); },
     "Could not open file: ../map.txt\n" + mapFailure(1, 0)},
    // A directory opens but cannot be read: a read error, not an empty map.
    {"map_is_a_directory", DisplayMode::inherit,
     [](const RunLayout& l) {
         l.remove(kMapFile);
         l.makeDirectory(kMapFile);
     },
     mapFailure(1, 0)},
    // The counts include the slot of the line that failed, and nothing after it is read.
    {"wall_line_without_portal", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "4 4 0 4 0", "4 4 0 4")); },
     mapFailure(3, 3)},
    {"sector_line_with_four_fields", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "2 4 4 0.5 2.5", "2 4 4 0.5")); },
     mapFailure(3, 0)},
    // 31 sectors fill slots 1 to 31; the 32nd line is refused before it takes a slot.
    {"a_32nd_sector", DisplayMode::inherit, [](const RunLayout& l) { l.writeMap(sectorsOnly(32)); },
     mapFailure(32, 0)},
    {"a_129th_wall", DisplayMode::inherit, [](const RunLayout& l) { l.writeMap(wallsOnly(129)); },
     mapFailure(1, 128)},
    // The whole file is read; the references are checked after it.
    {"wall_run_past_the_walls", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "2 4 4 0.5 2.5", "2 4 5 0.5 2.5")); },
     mapFailure(3, 8)},
    {"portal_minus_3", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "4 0 4 4 2", "4 0 4 4 -3")); },
     mapFailure(3, 8)},
    {"portal_99", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "4 4 4 0 1", "4 4 4 0 99")); },
     mapFailure(3, 8)},
    {"nan_floor", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "1 0 4 0.0 3.0", "1 0 4 nan 3.0")); },
     mapFailure(2, 0)},
    {"inf_wall_end", DisplayMode::inherit,
     [](const RunLayout& l) { l.writeMap(withLine(kRoomAndAlcoveMap, "4 0 4 4 2", "4 0 inf 4 2")); },
     mapFailure(3, 2)},
};

class StartupRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(StartupRefusal, PrintsItsMessageAndEndsWithStatus255)
{
    const Refusal& c = GetParam();
    if (c.display == DisplayMode::inherit) {
        ASSERT_TRUE(displayAvailable());
    }
    RunLayout layout;
    ASSERT_TRUE(layout.missing().empty()) << "the source tree lacks " << layout.missing().front();
    c.prepare(layout);

    ViewerOptions options;
    options.display = c.display;
    if (!c.preload.empty())
        options.preload = {c.preload};
    const ExitResult r = runViewer(layout, options);
    ASSERT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.status, kFailureStatus) << describe(r);
    EXPECT_EQ(r.out, c.out) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Reported failures: the viewer says what went wrong, opens its window and runs
// until Escape.

// The report of the shader program: an optional line for files that could not be
// read, then one block for each stage or link that failed.
struct ShaderReport {
    bool fileUnread = false;
    std::string description;          // what follows the file line's prefix
    std::vector<std::string> labels;  // of the blocks, in order
};

constexpr const char* kFileUnreadPrefix = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
constexpr const char* kCompileHeader = "ERROR::SHADER_COMPILATION_ERROR of type: ";
constexpr const char* kLinkHeader = "ERROR::PROGRAM_LINKING_ERROR of type: ";
constexpr const char* kBlockEnd = "\n -- --------------------------------------------------- -- \n";

testing::AssertionResult parseShaderReport(const std::string& out, ShaderReport* report)
{
    auto startsWith = [&](std::size_t at, const std::string& text) { return out.compare(at, text.size(), text) == 0; };
    std::size_t at = 0;
    if (startsWith(0, kFileUnreadPrefix)) {
        const std::size_t end = out.find('\n');
        if (end == std::string::npos)
            return testing::AssertionFailure() << "the file line has no line end";
        report->fileUnread = true;
        report->description = out.substr(std::string(kFileUnreadPrefix).size(), end - std::string(kFileUnreadPrefix).size());
        at = end + 1;
    }
    while (at < out.size()) {
        std::string header;
        if (startsWith(at, kCompileHeader))
            header = kCompileHeader;
        else if (startsWith(at, kLinkHeader))
            header = kLinkHeader;
        else
            return testing::AssertionFailure() << "unexpected text at byte " << at << ": " << out.substr(at, 80);
        const std::size_t labelEnd = out.find('\n', at);
        if (labelEnd == std::string::npos)
            return testing::AssertionFailure() << "a block header has no line end";
        const std::string label = out.substr(at + header.size(), labelEnd - at - header.size());
        const bool fits = header == kLinkHeader ? label == "PROGRAM" : (label == "VERTEX" || label == "FRAGMENT");
        if (!fits)
            return testing::AssertionFailure() << "label \"" << label << "\" after \"" << header << "\"";
        // The log may be empty: the block's end then follows the label's line end at once.
        const std::size_t end = out.find(kBlockEnd, labelEnd);
        if (end == std::string::npos)
            return testing::AssertionFailure() << "the " << label << " block has no closing line";
        report->labels.push_back(label);
        at = end + std::string(kBlockEnd).size();
    }
    return testing::AssertionSuccess();
}

using OutputCheck = std::function<testing::AssertionResult(const std::string&)>;

OutputCheck exactly(std::string expected)
{
    return [expected](const std::string& out) -> testing::AssertionResult {
        if (out == expected)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "expected exactly \"" << expected << "\"";
    };
}

// One file line, then blocks for the stages compiled from empty text in the order
// VERTEX, FRAGMENT, PROGRAM; the link must fail, so the PROGRAM block is last.
testing::AssertionResult fileUnreadReport(const std::string& out)
{
    ShaderReport r;
    if (testing::AssertionResult parsed = parseShaderReport(out, &r); !parsed)
        return parsed;
    if (!r.fileUnread)
        return testing::AssertionFailure() << "no \"" << kFileUnreadPrefix << "\" line first";
    if (r.description.empty())
        return testing::AssertionFailure() << "the file line carries no description";
    const std::vector<std::string> order = {"VERTEX", "FRAGMENT", "PROGRAM"};
    std::size_t next = 0;
    for (const std::string& label : r.labels) {
        while (next < order.size() && order[next] != label)
            ++next;
        if (next == order.size())
            return testing::AssertionFailure() << "the blocks are out of order";
        ++next;
    }
    if (r.labels.empty() || r.labels.back() != "PROGRAM")
        return testing::AssertionFailure() << "no PROGRAM block last: a program of empty stages cannot link";
    return testing::AssertionSuccess();
}

// A vertex stage that does not compile: its block, then the failed link; the
// fragment stage compiles and prints nothing.
testing::AssertionResult vertexCompileReport(const std::string& out)
{
    ShaderReport r;
    if (testing::AssertionResult parsed = parseShaderReport(out, &r); !parsed)
        return parsed;
    if (r.fileUnread)
        return testing::AssertionFailure() << "a file line, though both files are there";
    if (r.labels != std::vector<std::string>{"VERTEX", "PROGRAM"})
        return testing::AssertionFailure() << "blocks other than VERTEX, PROGRAM";
    return testing::AssertionSuccess();
}

struct RunsOn {
    const char* name;
    std::function<void(const RunLayout&)> prepare;
    OutputCheck out;
};

void PrintTo(const RunsOn& c, std::ostream* os) { *os << c.name; }

const RunsOn kRunsOn[] = {
    {"good_map", [](const RunLayout&) {}, exactly("")},
    {"vertex_shader_missing", [](const RunLayout& l) { l.remove(kVertexShaderFile); }, fileUnreadReport},
    {"fragment_shader_missing", [](const RunLayout& l) { l.remove(kFragmentShaderFile); }, fileUnreadReport},
    {"vertex_shader_does_not_compile",
     [](const RunLayout& l) { l.writeFile(kVertexShaderFile, "#version 330 core\nvoid main() { not glsl }\n"); },
     vertexCompileReport},
    {"map_texture_missing", [](const RunLayout& l) { l.remove(kMapTextureFile); },
     exactly("Failed to load texture\n")},
    {"ball_texture_missing", [](const RunLayout& l) { l.remove(kBallTextureFile); },
     exactly("Failed to load texture\n")},
    {"both_textures_missing",
     [](const RunLayout& l) {
         l.remove(kBallTextureFile);
         l.remove(kMapTextureFile);
     },
     exactly("Failed to load texture\nFailed to load texture\n")},
    {"map_texture_not_an_image", [](const RunLayout& l) { l.writeFile(kMapTextureFile, "not a picture\n"); },
     exactly("Failed to load texture\n")},
};

class StartupRunsOn : public testing::TestWithParam<RunsOn> {};

TEST_P(StartupRunsOn, ReportsAndRunsUntilEscape)
{
    const RunsOn& c = GetParam();
    ASSERT_TRUE(displayAvailable());
    RunLayout layout;
    ASSERT_TRUE(layout.missing().empty()) << "the source tree lacks " << layout.missing().front();
    // The hole shows the clear colour, so the window is not black even when
    // nothing textured can be drawn.
    layout.writeMap(kSquareHoleMap);
    c.prepare(layout);

    Viewer viewer(layout);
    ViewerWindow window;
    ASSERT_TRUE(window.attach(viewer));
    ASSERT_TRUE(viewer.running()) << "the viewer ended after drawing, without Escape";

    const ExitResult r = quitWithEscape(window, viewer);
    ASSERT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_LE(r.elapsed, kQuitLimit) << describe(r);
    EXPECT_TRUE(c.out(r.out)) << describe(r);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupRunsOn, testing::ValuesIn(kRunsOn),
                         [](const testing::TestParamInfo<RunsOn>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
