// sectormap gltf, run as a level author runs it: the Khronos glTF validator finds
// nothing wrong with its files, and read back with tinygltf they hold one node and
// mesh per sector with the mesh builder's triangles, the viewer's texture and
// sampling, and the start facing its yaw. A refused map writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <tiny_gltf.h>

#include "core/map.h"
#include "core/map_mesh.h"
#include "run_tool.h"
#include "support/files.h"
#include "support/image.h"
#include "support/scratch_dir.h"
#include "support/unusable_images.h"

namespace {

const std::string kTool = SECTORMAP_BIN;
const std::string kFixtures = SECTORMAP_FIXTURES;
const std::string kSource = SECTORWALK_SOURCE_DIR;

constexpr float kSlack = 1e-6f;  // for unit vectors and rotations worked out in double

// Edge cases for the validator: a wall of no length, a sector whose floor is its
// ceiling (triangles without area), a sector of no walls (a node without a mesh),
// and a start outside every sector.
const char* const kOddMap =
    "start -5 -5 30\n"
    "[SECTOR]\n"
    "1 0 5 0 3\n"
    "2 5 4 1 1\n"
    "3 0 0 0 2\n"
    "[WALL]\n"
    "0 0 4 0 0\n4 0 4 0 0\n4 0 4 4 0\n4 4 0 4 0\n0 4 0 0 0\n"
    "10 0 12 0 0\n12 0 12 2 0\n12 2 10 2 0\n10 2 10 0 0\n";

// A glTF file read back with tinygltf, and the float data of its accessors.
struct Asset {
    tinygltf::Model model;

    const tinygltf::Node* node(const std::string& name) const
    {
        for (const tinygltf::Node& n : model.nodes)
            if (n.name == name)
                return &n;
        return nullptr;
    }

    // The elements of accessor index as vectors of width floats.
    std::vector<std::vector<float>> floats(int index, int width) const
    {
        const tinygltf::Accessor& a = model.accessors[index];
        const tinygltf::BufferView& v = model.bufferViews[a.bufferView];
        const std::vector<unsigned char>& data = model.buffers[v.buffer].data;
        const std::size_t stride = v.byteStride ? v.byteStride : width * sizeof(float);
        std::vector<std::vector<float>> out(a.count, std::vector<float>(width));
        for (std::size_t k = 0; k < a.count; ++k)
            std::memcpy(out[k].data(), &data[v.byteOffset + a.byteOffset + k * stride], width * sizeof(float));
        return out;
    }

    const tinygltf::Primitive& primitive(const tinygltf::Node& n) const
    {
        return model.meshes[n.mesh].primitives.at(0);
    }
    std::vector<glm::vec3> positions(const tinygltf::Node& n) const
    {
        return vec3s(primitive(n).attributes.at("POSITION"));
    }
    std::vector<glm::vec3> normals(const tinygltf::Node& n) const
    {
        return vec3s(primitive(n).attributes.at("NORMAL"));
    }
    std::vector<glm::vec2> uvs(const tinygltf::Node& n) const
    {
        std::vector<glm::vec2> out;
        for (const auto& f : floats(primitive(n).attributes.at("TEXCOORD_0"), 2))
            out.push_back({f[0], f[1]});
        return out;
    }
    std::vector<glm::vec3> vec3s(int accessor) const
    {
        std::vector<glm::vec3> out;
        for (const auto& f : floats(accessor, 3))
            out.push_back({f[0], f[1], f[2]});
        return out;
    }
};

class SectormapGltfTest : public ::testing::Test {
protected:
    // Export map_path to out (by the tool's own choice of form) and read it back.
    void export_and_read(const std::string& map_path, const std::string& out, Asset& asset)
    {
        const ToolRun run = run_tool(kTool, {"gltf", map_path, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.out, "");
        ASSERT_EQ(run.err, "");
        tinygltf::TinyGLTF loader;
        std::string err, warn;
        const bool binary = out.size() > 4 && out.substr(out.size() - 4) == ".glb";
        const bool ok = binary ? loader.LoadBinaryFromFile(&asset.model, &err, &warn, out)
                               : loader.LoadASCIIFromFile(&asset.model, &err, &warn, out);
        ASSERT_TRUE(ok) << err;
        EXPECT_EQ(warn, "");
    }

    ScratchDir scratch_;
};

TEST_F(SectormapGltfTest, TheKhronosValidatorFindsNoErrorAndNoWarning)
{
    const std::string odd = scratch_.write("odd.txt", kOddMap);
    const std::string empty = scratch_.write("empty.txt", "");
    std::vector<std::string> args = {GLTF_VALIDATE_SCRIPT, GLTF_VALIDATOR_DIR};
    for (const std::string& map : {kSource + "/map.txt", kSource + "/docs/two-rooms.txt",
                                   kSource + "/docs/two-rooms-mistakes.txt", odd, empty,
                                   kSource + "/levels/showcase.txt"})
        for (const char* extension : {".glb", ".gltf"}) {
            const std::string out = scratch_.path(std::filesystem::path(map).stem().string() + extension);
            const ToolRun run = run_tool(kTool, {"gltf", map, "-o", out});
            ASSERT_EQ(run.status, 0) << map << ": " << run.err;
            args.push_back(out);
        }
    const ToolRun validation = run_tool("node", args);
    EXPECT_EQ(validation.status, 0) << validation.out << validation.err
                                    << "(scripts/test installs the validator)";
    // One summary line per file, each clean; the status alone would pass a
    // validator that checked nothing.
    std::size_t clean = 0;
    for (std::size_t at = 0; (at = validation.out.find(": 0 errors, 0 warnings,", at)) != std::string::npos; ++at)
        ++clean;
    EXPECT_EQ(clean, args.size() - 2) << validation.out;
}

// A square sector of side `side` from the origin, floor and ceiling as given.
std::string square_map(const std::string& side, const std::string& floor, const std::string& ceiling)
{
    const std::string& d = side;
    return "[SECTOR]\n1 0 4 " + floor + " " + ceiling + "\n[WALL]\n0 0 " + d + " 0 0\n" + d + " 0 " + d + " " + d +
           " 0\n" + d + " " + d + " 0 " + d + " 0\n0 " + d + " 0 0 0\n";
}

TEST_F(SectormapGltfTest, ExportsFarWallsCleanOrRefusesThemWithAMessage)
{
    // A wall's length is worked in float from its length squared: 1e19 squared is
    // 1e38, within a float's 3.4e38; 1e20 squared is not. A sector from -3e38 up to
    // 3e38 is 6e38 tall. The refusal names the sector, writes nothing, exits 1.
    const std::string sector_2_tall = "[SECTOR]\n1 0 4 0 3\n2 4 4 -3e38 3e38\n[WALL]\n"
                                      "0 0 4 0 0\n4 0 4 4 2\n4 4 0 4 0\n0 4 0 0 0\n"
                                      "4 0 8 0 0\n8 0 8 4 0\n8 4 4 4 0\n4 4 4 0 1\n";
    const std::string kTooLarge = ": a texture coordinate of its walls is too large for a float "
                                  "(a wall longer than about 1.8e19 or taller than about 3.4e38)\n";
    const struct {
        const char* name;
        std::string map;
        std::string err;  // empty for an export
    } cases[] = {
        {"long.gltf", square_map("1e19", "0", "3"), ""},
        {"longer.gltf", square_map("1e20", "0", "3"), "sectormap: longer.gltf: cannot export sector 1" + kTooLarge},
        {"huge.gltf", square_map("1e30", "0", "3"), "sectormap: huge.gltf: cannot export sector 1" + kTooLarge},
        {"tall.gltf", sector_2_tall, "sectormap: tall.gltf: cannot export sector 2" + kTooLarge},
    };
    std::vector<std::string> exported = {GLTF_VALIDATE_SCRIPT, GLTF_VALIDATOR_DIR};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_.write("map.txt", c.map);
        const ToolRun run = run_tool(kTool, {"gltf", "map.txt", "-o", c.name}, scratch_.path());
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(std::filesystem::exists(scratch_.path(c.name)), c.err.empty());
        if (c.err.empty())
            exported.push_back(scratch_.path(c.name));
    }
    const ToolRun validation = run_tool("node", exported);
    EXPECT_EQ(validation.status, 0) << validation.out << validation.err;
    EXPECT_NE(validation.out.find("long.gltf: 0 errors, 0 warnings,"), std::string::npos) << validation.out;
}

TEST_F(SectormapGltfTest, TheValidatorCatchesABrokenFile)
{
    // The same file with its first accessor's count out of reach of its buffer view.
    const std::string out = scratch_.path("two_rooms.gltf");
    ASSERT_EQ(run_tool(kTool, {"gltf", kSource + "/docs/two-rooms.txt", "-o", out}).status, 0);
    std::string text = read_file(out);
    const std::size_t at = text.find("\"count\": 42");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 11, "\"count\": 4200");
    scratch_.write("broken.gltf", text);
    const ToolRun validation =
        run_tool("node", {GLTF_VALIDATE_SCRIPT, GLTF_VALIDATOR_DIR, scratch_.path("broken.gltf")});
    EXPECT_EQ(validation.status, 1) << validation.out << validation.err;
    EXPECT_NE(validation.out.find("error"), std::string::npos) << validation.out;
}

TEST_F(SectormapGltfTest, HasOneNodeAndMeshPerSectorWithItsHeights)
{
    Asset asset;
    export_and_read(kSource + "/docs/two-rooms.txt", scratch_.path("two_rooms.glb"), asset);

    // The room (slot 1): five wall quads and two floor and two ceiling triangles,
    // 14 triangles, within [0, 4] x [0, 3] x [0, 4]; the alcove (slot 2): three
    // quads and four flat triangles, 10, within [4, 6] x [0.5, 2.5] x [0, 4].
    const struct {
        const char* name;
        double floor, ceiling;
        std::size_t triangles;
        glm::vec3 low, high;
    } sectors[] = {
        {"sector 1", 0.0, 3.0, 14, {0, 0, 0}, {4, 3, 4}},
        {"sector 2", 0.5, 2.5, 10, {4, 0.5f, 0}, {6, 2.5f, 4}},
    };
    ASSERT_EQ(asset.model.scenes.size(), 1u);
    EXPECT_EQ(asset.model.scenes[0].name, "two-rooms.txt");
    EXPECT_EQ(asset.model.scenes[0].nodes.size(), 3u);  // the two sectors and the start
    for (const auto& s : sectors) {
        SCOPED_TRACE(s.name);
        const tinygltf::Node* node = asset.node(s.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->extras.Get("floor").GetNumberAsDouble(), s.floor);
        EXPECT_EQ(node->extras.Get("ceiling").GetNumberAsDouble(), s.ceiling);
        ASSERT_GE(node->mesh, 0);
        EXPECT_EQ(asset.model.meshes[node->mesh].name, s.name);
        ASSERT_EQ(asset.model.meshes[node->mesh].primitives.size(), 1u);
        EXPECT_EQ(asset.primitive(*node).mode, TINYGLTF_MODE_TRIANGLES);
        EXPECT_EQ(asset.primitive(*node).indices, -1);

        const std::vector<glm::vec3> p = asset.positions(*node);
        EXPECT_EQ(p.size(), 3 * s.triangles);
        glm::vec3 low = p.at(0), high = p.at(0);
        for (const glm::vec3& v : p) {
            low = glm::min(low, v);
            high = glm::max(high, v);
        }
        EXPECT_EQ(low, s.low);
        EXPECT_EQ(high, s.high);
        // The accessor's declared bounds are the same.
        const tinygltf::Accessor& a = asset.model.accessors[asset.primitive(*node).attributes.at("POSITION")];
        EXPECT_EQ(a.minValues, (std::vector<double>{s.low.x, s.low.y, s.low.z}));
        EXPECT_EQ(a.maxValues, (std::vector<double>{s.high.x, s.high.y, s.high.z}));
    }
}

TEST_F(SectormapGltfTest, HoldsTheMeshBuildersTrianglesSectorBySector)
{
    // The shipped level, in binary and in text form.
    for (const char* name : {"level.glb", "level.gltf"}) {
        SCOPED_TRACE(name);
        Asset asset;
        export_and_read(kSource + "/map.txt", scratch_.path(name), asset);

        ASSERT_EQ(load_sectors((kSource + "/map.txt").c_str()), MAP_LOADED);
        build_map_mesh();
        std::size_t total = 0;
        for (std::size_t slot = 1; slot < state.num_sectors; ++slot) {
            SCOPED_TRACE(slot);
            const tinygltf::Node* node = asset.node("sector " + std::to_string(slot));
            ASSERT_NE(node, nullptr);
            const std::vector<glm::vec3> p = asset.positions(*node);
            const std::vector<glm::vec2> uv = asset.uvs(*node);
            const MapMeshRange range = map_mesh_sectors[slot];
            ASSERT_EQ(p.size(), range.count);
            ASSERT_EQ(uv.size(), range.count);
            for (std::size_t k = 0; k < range.count; ++k) {
                EXPECT_EQ(p[k], map_mesh[range.first + k].pos) << "vertex " << k;
                EXPECT_EQ(uv[k], map_mesh[range.first + k].uv) << "vertex " << k;
            }
            // Every vertex of the sector lies between its floor and its ceiling.
            for (const glm::vec3& v : p) {
                EXPECT_GE(v.y, state.sectors[slot].floor_height);
                EXPECT_LE(v.y, state.sectors[slot].ceil_height);
            }
            total += p.size();
        }
        EXPECT_EQ(total, map_mesh.size());
        EXPECT_EQ(asset.model.nodes.size(), state.num_sectors);  // 15 sectors and the start
    }
}

TEST_F(SectormapGltfTest, GivesEachFaceItsUnitNormal)
{
    Asset asset;
    export_and_read(kSource + "/docs/two-rooms.txt", scratch_.path("two_rooms.glb"), asset);
    const tinygltf::Node& room = *asset.node("sector 1");
    const std::vector<glm::vec3> p = asset.positions(room);
    const std::vector<glm::vec3> n = asset.normals(room);
    ASSERT_EQ(n.size(), p.size());

    // Worked out by hand from the vertex order (right-hand rule): the quad of wall 0,
    // from (0, 0) to (4, 0) at world z = 0, turns towards +z, into the room; the
    // first floor triangle (0, 0), (4, 0), (4, 4) turns down, its ceiling triangle up.
    const struct {
        std::size_t vertex;
        glm::vec3 normal;
    } faces[] = {{0, {0, 0, 1}}, {3, {0, 0, 1}}, {30, {0, -1, 0}}, {33, {0, 1, 0}}};
    for (const auto& f : faces) {
        SCOPED_TRACE(f.vertex);
        for (std::size_t k = f.vertex; k < f.vertex + 3; ++k)
            EXPECT_EQ(n[k], f.normal);
    }
    // Every normal is a unit vector across its own triangle.
    for (std::size_t k = 0; k < p.size(); k += 3) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(glm::length(n[k]), 1.0f, kSlack);
        EXPECT_NEAR(glm::dot(n[k], p[k + 1] - p[k]), 0.0f, kSlack);
        EXPECT_NEAR(glm::dot(n[k], p[k + 2] - p[k]), 0.0f, kSlack);
        EXPECT_EQ(n[k + 1], n[k]);
        EXPECT_EQ(n[k + 2], n[k]);
    }
}

TEST_F(SectormapGltfTest, CarriesTheViewersTextureAndSampling)
{
    Asset asset;
    export_and_read(kSource + "/docs/two-rooms.txt", scratch_.path("two_rooms.glb"), asset);
    const tinygltf::Model& m = asset.model;
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_TRUE(m.materials[0].doubleSided);  // the viewer culls no faces
    ASSERT_EQ(m.materials[0].pbrMetallicRoughness.baseColorTexture.index, 0);
    ASSERT_EQ(m.textures.size(), 1u);
    ASSERT_EQ(m.samplers.size(), 1u);
    const tinygltf::Sampler& sampler = m.samplers[m.textures[0].sampler];
    EXPECT_EQ(sampler.wrapS, TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT);
    EXPECT_EQ(sampler.wrapT, TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT);
    EXPECT_EQ(sampler.magFilter, TINYGLTF_TEXTURE_FILTER_LINEAR);
    EXPECT_EQ(sampler.minFilter, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR);
    for (const tinygltf::Node& node : m.nodes) {
        if (node.mesh >= 0) {
            EXPECT_EQ(asset.primitive(node).material, 0) << node.name;
        }
    }

    // The image is the shipped texture as the viewer uploads it, bottom row first,
    // so that v = 0 falls on the same row in both.
    const tinygltf::Image& image = m.images[m.textures[0].source];
    EXPECT_EQ(image.mimeType, "image/png");
    const tinygltf::BufferView& view = m.bufferViews[image.bufferView];
    const Image got = decodePng(&m.buffers[view.buffer].data[view.byteOffset], view.byteLength);
    ASSERT_FALSE(got.empty());
    const Image want = readPng(kSource + "/sources/textures/brks_y.png");
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    const int height = got.height;
    const std::size_t row = static_cast<std::size_t>(got.width) * 3;
    std::size_t rows_differing = 0, rows_same_unflipped = 0;
    for (int y = 0; y < height; ++y) {
        rows_differing += std::memcmp(&got.rgb[row * y], &want.rgb[row * (height - 1 - y)], row) != 0;
        rows_same_unflipped += std::memcmp(&got.rgb[row * y], &want.rgb[row * y], row) == 0;
    }
    EXPECT_EQ(rows_differing, 0u);
    // The texture is not symmetric top to bottom, so the row order is seen.
    EXPECT_LT(rows_same_unflipped, static_cast<std::size_t>(height));
}

TEST_F(SectormapGltfTest, GivesEachTextureItsMaterialAndEachVertexItsSectorsLight)
{
    // The two rooms: the room's floor is rust at light 0.3, its wall 0 names a
    // texture that no folder holds and is moved by half a unit along u; the alcove
    // names nothing.
    std::filesystem::create_directories(scratch_.path("textures"));
    ASSERT_TRUE(writePng(Image::solid(2, 2, {200, 100, 50}), scratch_.path("textures/rust.png")));
    std::string map = read_file(kSource + "/docs/two-rooms.txt");
    map.replace(map.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0 floor=rust light=0.3\n");
    map.replace(map.find("0 0 4 0 0\n"), 10, "0 0 4 0 0 texture=gone offset=0.5,0\n");
    Asset asset;
    export_and_read(scratch_.write("rooms.txt", map), scratch_.path("rooms.glb"), asset);
    const tinygltf::Model& m = asset.model;

    // The brick first, then the textures in the order the faces first name them.
    ASSERT_EQ(m.materials.size(), 3u);
    EXPECT_EQ(m.materials[0].name, "brick");
    EXPECT_EQ(m.materials[1].name, "gone");
    EXPECT_EQ(m.materials[2].name, "rust");
    const auto image_of = [&](int material) {
        const tinygltf::Image& image =
            m.images[m.textures[m.materials[material].pbrMetallicRoughness.baseColorTexture.index].source];
        const tinygltf::BufferView& view = m.bufferViews[image.bufferView];
        return decodePng(&m.buffers[view.buffer].data[view.byteOffset], view.byteLength);
    };
    const auto colour = [](const Image& i, int x, int y) {
        const Rgb c = i.at(x, y);
        return std::vector<int>{c.r, c.g, c.b};
    };
    const Image gone = image_of(1);
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(gone.width, 64);
    // Magenta and black checks of 32 pixels, two a unit each way.
    const std::set<std::vector<int>> checks = {colour(gone, 0, 0), colour(gone, 32, 0)};
    EXPECT_EQ(checks, (std::set<std::vector<int>>{{255, 0, 255}, {0, 0, 0}}));
    EXPECT_EQ(colour(gone, 0, 0), colour(gone, 31, 0));
    const Image floor = image_of(2);
    ASSERT_FALSE(floor.empty());
    EXPECT_EQ(colour(floor, 0, 0), (std::vector<int>{200, 100, 50}));

    // The room: wall 0 (gone), the brick of its other walls and steps and its
    // ceiling (the opening's two steps, walls 2 and 3, two ceiling triangles), its
    // floor (rust): 6, 30 and 6 vertices, all at light 0.3.
    const tinygltf::Mesh& room = m.meshes[asset.node("sector 1")->mesh];
    ASSERT_EQ(room.primitives.size(), 3u);
    const int materials[] = {1, 0, 2};
    const std::size_t counts[] = {6, 12 + 6 + 6 + 6, 6};
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE("primitive " + std::to_string(p));
        EXPECT_EQ(room.primitives[p].material, materials[p]);
        const auto colours = asset.floats(room.primitives[p].attributes.at("COLOR_0"), 3);
        EXPECT_EQ(colours.size(), counts[p]);
        for (const auto& c : colours)
            EXPECT_EQ(c, (std::vector<float>{0.3f, 0.3f, 0.3f}));
    }
    // Wall 0 runs 4 units: u from 0.5 to 4.5 with the offset.
    float low = 1e9f, high = -1e9f;
    for (const auto& uv : asset.floats(room.primitives[0].attributes.at("TEXCOORD_0"), 2)) {
        low = std::min(low, uv[0]);
        high = std::max(high, uv[0]);
    }
    EXPECT_EQ(low, 0.5f);
    EXPECT_EQ(high, 4.5f);
    // The alcove names nothing: the brick, at full light.
    const tinygltf::Mesh& alcove = m.meshes[asset.node("sector 2")->mesh];
    ASSERT_EQ(alcove.primitives.size(), 1u);
    EXPECT_EQ(alcove.primitives[0].material, 0);
    for (const auto& c : asset.floats(alcove.primitives[0].attributes.at("COLOR_0"), 3))
        EXPECT_EQ(c, (std::vector<float>{1, 1, 1}));
}

// The two rooms at texels 16, the room's wall 0 and floor of a 32 x 64 image, the
// alcove open to the sky: the coordinates worked out by hand, the sampler's plain
// repeat, the sky ceiling left out, and the validator content with it.
TEST_F(SectormapGltfTest, WithTexelsAnImageSpansItsSizeInTexelsAndRepeatsPlainly)
{
    std::filesystem::create_directories(scratch_.path("textures"));
    ASSERT_TRUE(writePng(Image::solid(32, 64, {90, 90, 90}), scratch_.path("textures/tile.png")));
    std::string map = "texels 16\nsky tile\n" + read_file(kSource + "/docs/two-rooms.txt");
    map.replace(map.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0 floor=tile\n");
    map.replace(map.find("2 4 4 0.5 2.5\n"), 14, "2 4 4 0.5 2.5 ceiling=sky\n");
    map.replace(map.find("0 0 4 0 0\n"), 10, "0 0 4 0 0 texture=tile offset=0.5,0\n");
    const std::string path = scratch_.write("texels.txt", map);
    Asset asset;
    export_and_read(path, scratch_.path("texels.glb"), asset);
    const tinygltf::Model& m = asset.model;
    ASSERT_EQ(m.samplers.size(), 1u);
    EXPECT_EQ(m.samplers[0].wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);
    EXPECT_EQ(m.samplers[0].wrapT, TINYGLTF_TEXTURE_WRAP_REPEAT);

    const auto span = [&](const tinygltf::Primitive& p) {
        glm::vec2 low(1e9f), high(-1e9f);
        for (const auto& uv : asset.floats(p.attributes.at("TEXCOORD_0"), 2)) {
            low = glm::min(low, glm::vec2(uv[0], uv[1]));
            high = glm::max(high, glm::vec2(uv[0], uv[1]));
        }
        return std::pair(low, high);
    };
    const tinygltf::Mesh& room = m.meshes[asset.node("sector 1")->mesh];
    ASSERT_EQ(room.primitives.size(), 2u);  // tile (wall 0 and floor), the brick
    ASSERT_EQ(m.materials[room.primitives[0].material].name, "tile");
    // Wall 0 is 4 long and 3 high, the image 32 x 64 texels at 16 a unit (2 x 4
    // units): u from 0.5 / 2 to 4.5 / 2, v from 0 to 3 / 4. The floor, 4 x 4 from
    // the origin: u to 4 / 2, v to 4 / 4.
    const auto [low, high] = span(room.primitives[0]);
    EXPECT_FLOAT_EQ(low.x, 0.0f);   // the floor's corner at the origin
    EXPECT_FLOAT_EQ(high.x, 2.25f);  // the wall's far end with its offset
    EXPECT_FLOAT_EQ(low.y, 0.0f);
    EXPECT_FLOAT_EQ(high.y, 1.0f);
    const auto wall_uvs = asset.floats(room.primitives[0].attributes.at("TEXCOORD_0"), 2);
    ASSERT_GE(wall_uvs.size(), 6u);
    std::vector<float> wall_u, wall_v;
    for (std::size_t k = 0; k < 6; ++k) {
        wall_u.push_back(wall_uvs[k][0]);
        wall_v.push_back(wall_uvs[k][1]);
    }
    EXPECT_FLOAT_EQ(*std::min_element(wall_u.begin(), wall_u.end()), 0.25f);
    EXPECT_FLOAT_EQ(*std::max_element(wall_u.begin(), wall_u.end()), 2.25f);
    EXPECT_FLOAT_EQ(*std::max_element(wall_v.begin(), wall_v.end()), 0.75f);

    // The alcove: its three solid walls and its floor, no ceiling (18 + 6 vertices).
    const tinygltf::Mesh& alcove = m.meshes[asset.node("sector 2")->mesh];
    std::size_t vertices = 0;
    for (const tinygltf::Primitive& p : alcove.primitives)
        vertices += m.accessors[p.attributes.at("POSITION")].count;
    EXPECT_EQ(vertices, 24u);
    // No triangle lies wholly at the ceiling's height.
    for (const tinygltf::Primitive& p : alcove.primitives) {
        const std::vector<glm::vec3> at = asset.vec3s(p.attributes.at("POSITION"));
        for (std::size_t k = 0; k + 2 < at.size(); k += 3)
            EXPECT_FALSE(at[k].y == 2.5f && at[k + 1].y == 2.5f && at[k + 2].y == 2.5f) << "triangle " << k / 3;
    }

    const ToolRun validation = run_tool("node", {GLTF_VALIDATE_SCRIPT, GLTF_VALIDATOR_DIR, scratch_.path("texels.glb")});
    EXPECT_EQ(validation.status, 0) << validation.out << validation.err;
    EXPECT_NE(validation.out.find(": 0 errors, 0 warnings,"), std::string::npos) << validation.out;
}

TEST_F(SectormapGltfTest, AMapNamingNoSurfaceExportsAsWithoutFields)
{
    // The same name in two folders, since the scene carries it.
    std::filesystem::create_directories(scratch_.path("commented"));
    const std::string bare = scratch_.path("bare.glb"), commented = scratch_.path("commented.glb");
    std::string map = read_file(kSource + "/docs/two-rooms.txt");
    ASSERT_EQ(run_tool(kTool, {"gltf", scratch_.write("rooms.txt", map), "-o", bare}).status, 0);
    map.replace(map.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0   # the room\n");
    ASSERT_EQ(run_tool(kTool, {"gltf", scratch_.write("commented/rooms.txt", map), "-o", commented}).status, 0);
    EXPECT_TRUE(read_file(commented) == read_file(bare));
}

TEST_F(SectormapGltfTest, TheStartStandsAtTheEyeFacingItsYaw)
{
    // glTF cameras look along -z: the start node's rotation takes -z to the yaw's
    // direction, (cos yaw, 0, sin yaw), in the viewer's convention.
    const float h = std::sqrt(0.5f);
    const struct {
        const char* start;  // the map's start line
        glm::vec3 place;    // the eye: floor of the sector under the point, plus 1
        glm::vec3 facing;
    } cases[] = {
        {"", {1, 1, 1}, {0, 0, -1}},                  // no start line: (1, 1) looking north
        {"start 3 2 -90", {3, 1, 2}, {0, 0, -1}},     // in the room, floor 0
        {"start 5 3 0", {5, 1.5f, 3}, {1, 0, 0}},     // in the alcove, floor 0.5: east
        {"start 1 1 90", {1, 1, 1}, {0, 0, 1}},       // south
        {"start 1 1 180", {1, 1, 1}, {-1, 0, 0}},     // west
        {"start 1 1 45", {1, 1, 1}, {h, 0, h}},       // south-east
        {"start 1 1 450", {1, 1, 1}, {0, 0, 1}},      // a turn and a quarter: south
        {"start 9 9 0", {9, 1, 9}, {1, 0, 0}},        // outside every sector: the eye at 1
    };
    // The example without its own start line, so that each case's line is the only one.
    std::string rooms;
    {
        std::istringstream example(read_file(kSource + "/docs/two-rooms.txt"));
        for (std::string line; std::getline(example, line);)
            if (line.rfind("start ", 0) != 0)
                rooms += line + "\n";
    }
    ASSERT_NE(rooms.find("[SECTOR]"), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string map = scratch_.write("start.txt", std::string(c.start) + "\n" + rooms);
        Asset asset;
        export_and_read(map, scratch_.path("start.glb"), asset);
        const tinygltf::Node* start = asset.node("start");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->mesh, -1);
        EXPECT_TRUE(start->children.empty());
        ASSERT_EQ(start->translation.size(), 3u);
        EXPECT_EQ(glm::vec3(start->translation[0], start->translation[1], start->translation[2]), c.place);
        ASSERT_EQ(start->rotation.size(), 4u);
        const glm::quat q(static_cast<float>(start->rotation[3]), static_cast<float>(start->rotation[0]),
                          static_cast<float>(start->rotation[1]), static_cast<float>(start->rotation[2]));
        EXPECT_NEAR(glm::length(q), 1.0f, kSlack);
        const glm::vec3 forward = q * glm::vec3(0, 0, -1);
        EXPECT_NEAR(forward.x, c.facing.x, kSlack);
        EXPECT_NEAR(forward.y, c.facing.y, kSlack);
        EXPECT_NEAR(forward.z, c.facing.z, kSlack);
        // Up stays up: a turn about +y alone.
        const glm::vec3 up = q * glm::vec3(0, 1, 0);
        EXPECT_NEAR(up.y, 1.0f, kSlack);
    }

    // Facing east is a quarter turn clockwise seen from above: -90 degrees about +y.
    const std::string map = scratch_.write("east.txt", "start 1 1 0\n" + rooms);
    Asset asset;
    export_and_read(map, scratch_.path("east.glb"), asset);
    const std::vector<double>& r = asset.node("start")->rotation;
    EXPECT_NEAR(r[0], 0.0, kSlack);
    EXPECT_NEAR(r[1], -std::sqrt(0.5), kSlack);
    EXPECT_NEAR(r[2], 0.0, kSlack);
    EXPECT_NEAR(r[3], std::sqrt(0.5), kSlack);
    EXPECT_EQ(asset.node("start")->extras.Get("yaw").GetNumberAsDouble(), 0.0);
}

TEST_F(SectormapGltfTest, KeepsEverySectorAsANodeEvenWithoutTriangles)
{
    Asset asset;
    export_and_read(scratch_.write("odd.txt", kOddMap), scratch_.path("odd.glb"), asset);
    // Slot 3 has no walls and so no triangles; slot 2's floor is its ceiling.
    const tinygltf::Node* bare = asset.node("sector 3");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->mesh, -1);
    EXPECT_EQ(bare->extras.Get("floor").GetNumberAsDouble(), 0.0);
    EXPECT_EQ(bare->extras.Get("ceiling").GetNumberAsDouble(), 2.0);
    const tinygltf::Node* flat = asset.node("sector 2");
    ASSERT_NE(flat, nullptr);
    // Four solid quads of no height and two triangles each for floor and ceiling.
    EXPECT_EQ(asset.positions(*flat).size(), 4u * 6 + 2 * 6);
    EXPECT_EQ(asset.node("start")->translation, (std::vector<double>{-5, 1, -5}));
}

TEST_F(SectormapGltfTest, WritesBesideTheMapByDefaultAndTextForGltf)
{
    const std::string dir = scratch_.path("maps");
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(kSource + "/docs/two-rooms.txt", dir + "/hall.txt");
    std::filesystem::copy_file(kSource + "/docs/two-rooms.txt", dir + "/annex");

    const ToolRun beside = run_tool(kTool, {"gltf", "maps/hall.txt"}, scratch_.path());
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, "");
    EXPECT_EQ(beside.err, "");
    const ToolRun bare = run_tool(kTool, {"gltf", "annex"}, dir);
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"hall.txt", "hall.glb", "annex", "annex.glb"}));

    const std::string glb = read_file(dir + "/hall.glb");
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    // Binary glTF 2.0, its length in the header.
    ASSERT_GE(glb.size(), 12u);
    EXPECT_EQ(static_cast<unsigned char>(glb[4]), 2);
    std::uint32_t length = 0;
    std::memcpy(&length, &glb[8], 4);
    EXPECT_EQ(length, glb.size());

    // Any other OUT is binary too; one ending in .gltf, in any case, is JSON text.
    for (const char* name : {"out.gltf", "OUT.GLTF"}) {
        const std::string out = scratch_.path(name);
        ASSERT_EQ(run_tool(kTool, {"gltf", dir + "/hall.txt", "--output", out}).status, 0);
        const std::string text = read_file(out);
        EXPECT_EQ(text.substr(0, 1), "{") << name;
        EXPECT_NE(text.find("\"uri\": \"data:application/octet-stream;base64,"), std::string::npos) << name;
    }
    ASSERT_EQ(run_tool(kTool, {"gltf", dir + "/hall.txt", "-o", scratch_.path("level.bin")}).status, 0);
    EXPECT_EQ(read_file(scratch_.path("level.bin")), glb);

    // "-" is standard output, the same bytes.
    const ToolRun piped = run_tool(kTool, {"gltf", dir + "/hall.txt", "-o", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(piped.out, glb);
}

TEST_F(SectormapGltfTest, ReadsTheMapFromStandardInputWithAnOutput)
{
    const std::string rooms = read_file(kSource + "/docs/two-rooms.txt");
    const ToolRun piped = run_tool(kTool, {"gltf", "-", "-o", scratch_.path("in.glb")}, scratch_.path(), rooms);
    EXPECT_EQ(piped.status, 0) << piped.err;
    Asset asset;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&asset.model, &err, &warn, scratch_.path("in.glb"))) << err;
    EXPECT_EQ(asset.model.scenes[0].name, "<stdin>");
    EXPECT_NE(asset.node("sector 2"), nullptr);

    // A refused map names its lines in standard input, and writes nothing.
    const ToolRun refused = run_tool(kTool, {"gltf", "-", "-o", scratch_.path("bad.glb")}, scratch_.path(),
                                     read_file(kFixtures + "/bad_portal.txt"));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "<stdin>:6: error: wall 1: portal 3 is not a sector (the map has sector 1 only)\n");
    EXPECT_FALSE(std::filesystem::exists(scratch_.path("bad.glb")));

    // Without -o there is no name to put it beside.
    const ToolRun no_output = run_tool(kTool, {"gltf", "-"}, scratch_.path(), rooms);
    EXPECT_EQ(no_output.status, 2);
    EXPECT_EQ(no_output.out, "");
    EXPECT_EQ(no_output.err,
              "sectormap: gltf: a map from standard input needs -o OUT (- for standard output) "
              "(see sectormap gltf --help)\n");
}

TEST_F(SectormapGltfTest, ARefusedMapWritesNothingAndGivesTheChecksErrors)
{
    std::filesystem::copy_file(kFixtures + "/bad_references.txt", scratch_.path("bad_references.txt"));
    scratch_.write("kept.glb", "an earlier export");

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"gltf", "bad_references.txt"}, {"gltf", "bad_references.txt", "-o", "kept.glb"}}) {
        SCOPED_TRACE(args.size());
        const ToolRun run = run_tool(kTool, args, scratch_.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, run_tool(kTool, {"check", "bad_references.txt"}, kFixtures).out);
        EXPECT_NE(run.err.find("bad_references.txt:4: error: sector 2: wall run"), std::string::npos);
    }
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"bad_references.txt", "kept.glb"}));
    EXPECT_EQ(read_file(scratch_.path("kept.glb")), "an earlier export");

    // Nor to standard output.
    const ToolRun piped = run_tool(kTool, {"gltf", "bad_references.txt", "-o", "-"}, scratch_.path());
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");

    const ToolRun missing = run_tool(kTool, {"gltf", "no_such_map.txt"}, scratch_.path());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "sectormap: no_such_map.txt: cannot open: No such file or directory\n");
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"bad_references.txt", "kept.glb"}));
}

// An image the viewer would not use is not embedded, nor put in as the pattern: the
// export fails, naming it and why, and writes nothing.
TEST_F(SectormapGltfTest, RefusesAnImageThatCannotBeUsed)
{
    constexpr Milliseconds kToolEnds{10000};  // an export of the two rooms, on a busy machine
    for (const UnusableImage& kind : unusableImages()) {
        SCOPED_TRACE(kind.kind);
        ScratchDir dir;
        std::filesystem::create_directories(dir.path("textures"));
        ASSERT_TRUE(kind.make(dir.path("textures/bad.png"), dir.path("scratch.png")));
        std::string map = read_file(kSource + "/docs/two-rooms.txt");
        map.replace(map.find("1 0 4 0.0 3.0\n"), 14, "1 0 4 0.0 3.0 floor=bad\n");
        dir.write("rooms.txt", map);
        const ToolRun run = run_tool(kTool, {"gltf", "rooms.txt", "-o", "rooms.glb"}, dir.path(), "", kToolEnds);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("sectormap: rooms.glb: cannot export texture 'bad': textures/bad.png ") +
                               kind.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path("rooms.glb")));
    }
}

TEST_F(SectormapGltfTest, SaysWhenTheFileCannotBeWrittenAndLeavesNoPart)
{
    const std::string out = scratch_.path("no/such/dir/level.glb");
    const ToolRun run = run_tool(kTool, {"gltf", kSource + "/docs/two-rooms.txt", "-o", out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sectormap: " + out + ": cannot write: No such file or directory\n");

    std::filesystem::create_directory(scratch_.path("level.glb"));
    const ToolRun onto_dir =
        run_tool(kTool, {"gltf", kSource + "/docs/two-rooms.txt", "-o", "level.glb"}, scratch_.path());
    EXPECT_EQ(onto_dir.status, 1);
    EXPECT_EQ(onto_dir.err, "sectormap: level.glb: cannot write: Is a directory\n");
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"level.glb"}));
}

TEST_F(SectormapGltfTest, AWriteThatFailsPartWayLeavesTheOldFileWhole)
{
    // A file size limit far below the export's size makes the write fail after
    // its first bytes (the shell ignores the signal, so write reports the error).
    scratch_.write("level.glb", "an earlier export");
    const ToolRun run = run_tool("sh",
                                 {"-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"", kTool, "gltf",
                                  kSource + "/docs/two-rooms.txt", "-o", "level.glb"},
                                 scratch_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "sectormap: level.glb: cannot write: File too large\n");
    EXPECT_EQ(read_file(scratch_.path("level.glb")), "an earlier export");
    EXPECT_EQ(files_in(scratch_.path()), (std::set<std::string>{"level.glb"}));
}

TEST_F(SectormapGltfTest, NeverWritesOverTheMapItself)
{
    // A map whose own name ends in .glb would be its default output.
    scratch_.write("level.glb", read_file(kSource + "/docs/two-rooms.txt"));
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"gltf", "level.glb"},
         "sectormap: gltf: the output level.glb is the map itself (see sectormap gltf --help)\n"},
        {{"gltf", "level.glb", "-o", "./level.glb"},
         "sectormap: gltf: the output ./level.glb is the map itself (see sectormap gltf --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = run_tool(kTool, c.args, scratch_.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(read_file(scratch_.path("level.glb")), read_file(kSource + "/docs/two-rooms.txt"));
}

TEST_F(SectormapGltfTest, MisuseNamesWhatIsWrong)
{
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"gltf"}, "sectormap: gltf: FILE is required (see sectormap gltf --help)\n"},
        {{"gltf", "a.txt", "b.txt"}, "sectormap: gltf: unexpected argument 'b.txt' (see sectormap gltf --help)\n"},
        {{"gltf", "--binary", "a.txt"}, "sectormap: gltf: unknown option '--binary' (see sectormap gltf --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = run_tool(kTool, c.args, kFixtures);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    const ToolRun help = run_tool(kTool, {"gltf", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("-o,--output"), std::string::npos);
    EXPECT_NE(help.out.find(".gltf"), std::string::npos);
}

}  // namespace
