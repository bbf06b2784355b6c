// A level made by sectormap import, through sectormap's outputs as an author takes
// it on: check --player, svg, and gltf checked by the Khronos validator and read
// back with tinygltf. The levels: the test's own WAD (fixture_wad.h), worked out by
// hand, and freedoom2's MAP01 and MAP12 where Debian's freedoom package is installed
// (skipped otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "run_tool.h"
#include "sectormap/fixture_wad.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = SECTORMAP_BIN;
const char* const kFreedoom2 = "/usr/share/games/doom/freedoom2.wad";

// A level to import: from the test's own WAD (wad empty) or from a file.
struct Source {
    const char* label;
    const char* wad;
    const char* map;
};

const Source kFixture = {"fixture", "", "MAP15"};
const Source kMap01 = {"freedoom2 MAP01", kFreedoom2, "MAP01"};
const Source kMap12 = {"freedoom2 MAP12", kFreedoom2, "MAP12"};

void PrintTo(const Source& s, std::ostream* out) { *out << s.label; }

class ImportedOutputsTest : public ::testing::TestWithParam<Source> {
protected:
    // Import the parameter's map as level.txt (and textures/) in the scratch folder,
    // or skip the test when its WAD is not installed.
    void SetUp() override
    {
        std::string wad = GetParam().wad;
        if (wad.empty())
            wad = scratch_.write("fixture.wad", test_wad::fixture_wad());
        else if (!fs::is_regular_file(wad))
            GTEST_SKIP() << wad << " is not installed (Debian's package freedoom has it)";
        const ToolRun run = run_tool(kTool, {"import", wad, GetParam().map, "-o", "level.txt"}, scratch_.path());
        ASSERT_EQ(run.status, 0) << run.err;
        level_ = scratch_.path("level.txt");
        text_ = read_file(level_);
    }

    // Every value the level's lines give one of keys, "sky" left out.
    std::set<std::string> named(const std::vector<std::string>& keys) const
    {
        std::set<std::string> names;
        static const std::regex field(R"(\b([a-z_]+)=(\S+))");
        for (auto it = std::sregex_iterator(text_.begin(), text_.end(), field); it != std::sregex_iterator(); ++it)
            if (std::find(keys.begin(), keys.end(), (*it)[1].str()) != keys.end() && (*it)[2] != "sky")
                names.insert((*it)[2]);
        return names;
    }

    ScratchDir scratch_;
    std::string level_, text_;
};

// What check --player says that is not a sector no player reaches, and the slots of
// those it names.
struct PlayerCheck {
    std::vector<std::string> other;
    std::set<int> unreachable;
};

PlayerCheck check_player(const std::string& out)
{
    PlayerCheck check;
    static const std::regex unreachable(R"(^.*:\d+: warning: sector (\d+): cannot be reached from the start: .*$)");
    static const std::regex store_limit(R"(^.*:1: warning: \d+ (sectors|walls): the viewer started without arguments reads at most \d+$)");
    static const std::regex more(R"(^.*:\d+: warning: … and \d+ more warnings$)");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, unreachable))
            check.unreachable.insert(std::stoi(m[1]));
        else if (!std::regex_match(line, store_limit) && !std::regex_match(line, more))
            check.other.push_back(line);
    }
    return check;
}

// The slot of the sector the level's start line stands in, by the viewer's rule as
// check finds it: the sector whose outline holds the point.
int start_sector(const std::string& text)
{
    std::istringstream in(text);
    double x = 0, y = 0;
    struct Sector { std::size_t start, count; };
    std::vector<Sector> sectors;
    std::vector<std::array<double, 4>> walls;
    int section = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "start")
            words >> x >> y;
        else if (first == "[SECTOR]")
            section = 1;
        else if (first == "[WALL]")
            section = 2;
        else if (section == 1 && !first.empty()) {
            Sector s{};
            words >> s.start >> s.count;
            sectors.push_back(s);
        } else if (section == 2 && !first.empty()) {
            std::array<double, 4> w{std::stod(first)};
            words >> w[1] >> w[2] >> w[3];
            walls.push_back(w);
        }
    }
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        bool in_it = false;
        for (std::size_t k = sectors[i].start; k < sectors[i].start + sectors[i].count; ++k) {
            const auto& w = walls[k];
            if ((w[1] > y) != (w[3] > y) && x < w[0] + (y - w[1]) * (w[2] - w[0]) / (w[3] - w[1]))
                in_it = !in_it;
        }
        if (in_it)
            return static_cast<int>(i + 1);
    }
    return 0;
}

TEST_P(ImportedOutputsTest, CheckPlayerNamesOnlySectorsNoPlayerReachesAndReachesTheStart)
{
    const ToolRun run = run_tool(kTool, {"check", "--player", level_});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const PlayerCheck check = check_player(run.out);
    EXPECT_TRUE(check.other.empty()) << check.other.front();
    const int start = start_sector(text_);
    ASSERT_NE(start, 0) << "the start stands in no sector";
    EXPECT_EQ(check.unreachable.count(start), 0u) << "the start's own sector " << start;
    if (std::string(GetParam().wad).empty()) {
        // The door is opened and the step is 0.5: a player walks everywhere.
        EXPECT_TRUE(check.unreachable.empty()) << run.out;
    }
}

// With the door kept shut, the step room behind it is out of reach, and the check
// says so of each of its pieces and of nothing else.
TEST(ImportedOutputs, CheckPlayerFindsTheRoomsBehindAShutDoor)
{
    ScratchDir scratch;
    scratch.write("fixture.wad", test_wad::fixture_wad());
    const ToolRun import = run_tool(kTool, {"import", "fixture.wad", "MAP15", "--closed-doors", "-o", "level.txt"},
                                    scratch.path());
    ASSERT_EQ(import.status, 0) << import.err;
    const std::string text = read_file(scratch.path("level.txt"));
    // Doom's sectors 1 (the door) and 2 (the step room) are the pieces of groups 1 and 2.
    std::set<int> behind;
    std::istringstream in(text.substr(text.find("[SECTOR]\n") + 9, text.find("[WALL]") - text.find("[SECTOR]") - 9));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int slot = 0;
        words >> slot;
        if (line.find(" group=1 ") != std::string::npos || line.find(" group=2 ") != std::string::npos)
            behind.insert(slot);
    }
    ASSERT_FALSE(behind.empty());
    const ToolRun run = run_tool(kTool, {"check", "--player", scratch.path("level.txt")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const PlayerCheck check = check_player(run.out);
    EXPECT_TRUE(check.other.empty()) << check.other.front();
    EXPECT_EQ(check.unreachable, behind) << run.out;
}

// The points of an SVG polygon.
std::vector<std::pair<double, double>> polygon_points(const std::string& points)
{
    std::vector<std::pair<double, double>> out;
    std::istringstream in(points);
    for (std::string pair; in >> pair;)
        out.push_back({std::stod(pair.substr(0, pair.find(','))), std::stod(pair.substr(pair.find(',') + 1))});
    return out;
}

bool inside_polygon(const std::vector<std::pair<double, double>>& poly, double x, double y)
{
    bool in = false;
    for (std::size_t k = 0; k < poly.size(); ++k) {
        const auto [ax, ay] = poly[k];
        const auto [bx, by] = poly[(k + 1) % poly.size()];
        if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay))
            in = !in;
    }
    return in;
}

// The picture is readable: every slot number drawn lies inside its own sector's
// floor, the box of its digits (15 px bold, 0.7 em a digit, 0.73 em tall) with it,
// so that no two numbers run into each other; a room is numbered.
TEST_P(ImportedOutputsTest, SvgNumbersOnlySectorsTheirNumberFitsIn)
{
    const ToolRun run = run_tool(kTool, {"svg", level_, "-o", scratch_.path("level.svg")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = read_file(scratch_.path("level.svg"));
    std::map<int, std::vector<std::pair<double, double>>> floors;
    static const std::regex polygon(R"re(<polygon class="sector" id="sector-(\d+)"[^>]* points="([^"]*)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polygon); it != std::sregex_iterator(); ++it)
        floors[std::stoi((*it)[1])] = polygon_points((*it)[2]);
    ASSERT_FALSE(floors.empty());
    static const std::regex slot(R"re(<text class="slot" x="([^"]+)" y="([^"]+)"[^>]*>(\d+)</text>)re");
    std::size_t labels = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), slot); it != std::sregex_iterator(); ++it) {
        ++labels;
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        const std::string digits = (*it)[3];
        SCOPED_TRACE("slot " + digits);
        ASSERT_EQ(floors.count(std::stoi(digits)), 1u);
        const auto& floor = floors[std::stoi(digits)];
        const double half_width = digits.size() * 0.7 * 15 / 2, half_height = 0.73 * 15 / 2;
        for (const double dx : {-half_width, half_width})
            for (const double dy : {-half_height, half_height})
                EXPECT_TRUE(inside_polygon(floor, x + dx, y + dy)) << "corner " << x + dx << ", " << y + dy;
    }
    EXPECT_GT(labels, floors.size() / 10) << "too few numbers to find a room by";
}

// The glTF file is clean to the Khronos validator and reads back as one textured
// level: one scene of every sector, a material per texture it draws with, each
// texture's sampler repeating plainly as the level's texels line asks.
TEST_P(ImportedOutputsTest, GltfIsCleanAndOneTexturedLevelWithAMaterialPerTexture)
{
    const std::string out = scratch_.path("level.glb");
    const ToolRun run = run_tool(kTool, {"gltf", level_, "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const ToolRun validation = run_tool("node", {GLTF_VALIDATE_SCRIPT, GLTF_VALIDATOR_DIR, out});
    EXPECT_EQ(validation.status, 0) << validation.out << validation.err << "(scripts/test installs the validator)";
    EXPECT_NE(validation.out.find(": 0 errors, 0 warnings,"), std::string::npos) << validation.out;

    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, out)) << err;
    ASSERT_EQ(model.scenes.size(), 1u);
    const std::size_t sectors = std::count(text_.begin() + text_.find("[SECTOR]\n"), text_.begin() + text_.find("[WALL]"), '\n') - 1;
    std::size_t sector_nodes = 0;
    for (const tinygltf::Node& n : model.nodes)
        sector_nodes += n.name.rfind("sector ", 0) == 0;
    EXPECT_EQ(sector_nodes, sectors);

    const std::set<std::string> textures = named({"floor", "ceiling", "texture", "upper", "lower"});
    std::set<std::string> materials;
    for (const tinygltf::Material& m : model.materials) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(materials.insert(m.name).second) << "a second material of one texture";
        EXPECT_TRUE(m.name == "brick" || textures.count(m.name)) << "names no texture of the level";
        const int texture = m.pbrMetallicRoughness.baseColorTexture.index;
        ASSERT_GE(texture, 0);
        const tinygltf::Sampler& sampler = model.samplers.at(model.textures.at(texture).sampler);
        EXPECT_EQ(sampler.wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);
        EXPECT_EQ(sampler.wrapT, TINYGLTF_TEXTURE_WRAP_REPEAT);
    }
    // Every floor is drawn, so each flat a floor names has its material.
    for (const std::string& flat : named({"floor"}))
        EXPECT_EQ(materials.count(flat), 1u) << flat;
    if (std::string(GetParam().wad).empty()) {
        // Worked out by hand: the room's floor and walls, the door's floor, ceiling
        // and faces, the step room's floor, ceiling and walls; no face without a
        // texture (the brick), and the sky drawn as no material.
        std::string brick;  // the sectors that draw a face with the brick, for the message
        for (const tinygltf::Node& n : model.nodes)
            if (n.mesh >= 0)
                for (const tinygltf::Primitive& p : model.meshes[n.mesh].primitives)
                    if (model.materials[p.material].name == "brick")
                        brick += " " + n.name;
        EXPECT_EQ(materials, (std::set<std::string>{"floor0", "walla", "wallb", "floor1", "ceil1", "floor2", "ceil2"}))
            << "the brick in" << brick << "\n" << text_;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ImportedOutputsTest, ::testing::Values(kFixture, kMap01, kMap12),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.label) == "fixture" ? std::string("Fixture")
                                                                                : std::string("Freedoom2") + info.param.map;
                         });

}  // namespace
