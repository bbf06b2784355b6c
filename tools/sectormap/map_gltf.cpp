// The level as glTF 2.0: one node and mesh per sector, the start, the brick texture.
#include "map_gltf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <tiny_gltf.h>

#include "core/player.h"
#include "core/map.h"
#include "core/map_mesh.h"
#include "core/surface_mesh.h"
#include "core/sector_lookup.h"
#include "core/map_checks.h"
#include "core/texture_image.h"

// The shipped brick texture's PNG file, built into the tool (brick_texture.cpp).
extern const unsigned char kBrickTexturePng[];
extern const std::size_t kBrickTexturePng_size;

namespace {

// glTF's numbers for what the viewer sets on its map texture.
constexpr int kLinear = 9729;                // magnification: GL_LINEAR
constexpr int kLinearMipmapLinear = 9987;    // minification: GL_LINEAR_MIPMAP_LINEAR
constexpr int kMirroredRepeat = 33648;       // both wraps: GL_MIRRORED_REPEAT
constexpr int kRepeat = 10497;               // both wraps of a map with texels: GL_REPEAT
constexpr float kBrickMetallic = 0.0f;       // fired clay is no metal
constexpr float kBrickRoughness = 1.0f;      // and not polished

constexpr int kNoTarget = 0;                 // a buffer view of image data, not of vertices

constexpr std::size_t kVec3Bytes = 3 * sizeof(float);
constexpr std::size_t kVec2Bytes = 2 * sizeof(float);

// A float for the JSON as the reader of the map wrote it: the shortest decimal that
// reads back as the same float ("0.1", not 0.10000000149011612).
tinygltf::Value number_value(float v)
{
    return tinygltf::Value(std::strtod(format_number(v).c_str(), nullptr));
}

void append_bytes(std::vector<unsigned char>& buffer, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
}

void append_png(void* context, void* data, int size)
{
    append_bytes(*static_cast<std::vector<unsigned char>*>(context), data, static_cast<std::size_t>(size));
}

//
// brick_texture_png
// The shipped brick texture as a PNG stored bottom row first: glTF puts texture
// coordinate v = 0 on an image's first row, the GL on the first row it is given,
// and the viewer gives it the bottom row first. Empty when the image cannot be read.
//
std::vector<unsigned char> flipped_png(const unsigned char* pixels, int width, int height, int channels);

std::vector<unsigned char> brick_texture_png()
{
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(kBrickTexturePng, static_cast<int>(kBrickTexturePng_size), &width,
                                                  &height, &channels, 0);
    if (!pixels)
        return {};
    std::vector<unsigned char> png = flipped_png(pixels, width, height, channels);
    stbi_image_free(pixels);
    return png;
}

//
// flipped_png
// Decoded pixels, rows from the top, as a PNG stored bottom row first.
//
std::vector<unsigned char> flipped_png(const unsigned char* pixels, int width, int height, int channels)
{
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const std::size_t rows = static_cast<std::size_t>(height);
    std::vector<unsigned char> flipped(row * rows);
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(&flipped[row * y], pixels + row * (rows - 1 - y), row);

    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(append_png, &png, width, height, channels, flipped.data(), static_cast<int>(row)))
        return {};
    return png;
}

//
// texture_png
// The image at path as a PNG stored bottom row first, as the brick, read as the
// viewer reads it (read_texture_image); the missing-texture pattern when path is
// empty. Empty, with *problem set, when the image cannot be used.
//
std::vector<unsigned char> texture_png(const std::string& path, std::string* problem)
{
    if (!path.empty()) {
        TextureImage image;
        *problem = read_texture_image(path, 0, false, image);
        if (!problem->empty())
            return {};
        std::vector<unsigned char> png = flipped_png(image.pixels.get(), image.width, image.height, image.channels);
        if (png.empty())
            *problem = "cannot encode the image of " + path + " again as PNG";
        return png;
    }
    const std::vector<unsigned char> checks = missing_texture_pixels(kMissingTextureSize, kMissingTextureCheck);
    return flipped_png(checks.data(), kMissingTextureSize, kMissingTextureSize, 3);
}

// The vertices to export and how each sector's are split among the materials.
struct ExportMesh {
    std::vector<MapVertex> vertices;  // the level's mesh, grouped by material within each sector
    std::vector<float> light;         // by vertex: the light of the sector that built it; empty without surfaces
    struct Piece {
        int material;
        std::size_t first, count;  // vertices
    };
    std::vector<std::vector<Piece>> pieces;  // by slot
    std::vector<std::string> textures;       // material i + 1 shows textures[i]; material 0 is the brick
    std::vector<std::optional<glm::vec2>> texel_scales;  // by material, with texels: texels / its image's size
    bool repeats = false;                    // the map has texels: the sampler repeats plainly
};

// The size in texels of the image a material shows: the brick's for material 0, the
// image found for name, or the missing-texture pattern's; (0, 0) when it cannot be read.
glm::vec2 material_image_size(const MapSurfaces& surfaces, const std::string& name)
{
    TextureImage image;
    if (name.empty()) {
        int width = 0, height = 0, channels = 0;
        if (!stbi_info_from_memory(kBrickTexturePng, static_cast<int>(kBrickTexturePng_size), &width, &height,
                                   &channels))
            return glm::vec2(0.0f);
        return glm::vec2(width, height);
    }
    const std::string path = find_texture(surfaces.folders, name);
    if (path.empty())
        return glm::vec2(kMissingTextureSize, kMissingTextureSize);
    if (!read_texture_image(path, 0, false, image).empty())
        return glm::vec2(0.0f);
    return glm::vec2(image.width, image.height);
}

//
// plan_export
// the level's mesh as it is, one piece a sector, when the map names no surface; else each
// sector's triangles grouped by the texture they show (in the order first met), wall
// texture coordinates moved by the face's offset (and with texels, divided by the
// image's size in texels / texels), every vertex's light, and the faces where the
// sky shows left out.
//
ExportMesh plan_export(const MapTables& map, const MapMesh& built, const MapSurfaces* surfaces)
{
    ExportMesh out;
    out.pieces.resize(map.num_sectors);
    if (!surfaces || !surfaces->any_field) {
        out.vertices = built.vertices;
        for (std::size_t slot = 1; slot < map.num_sectors; ++slot)
            if (built.sectors[slot].count > 0)
                out.pieces[slot].push_back({0, built.sectors[slot].first, built.sectors[slot].count});
        return out;
    }
    out.repeats = surfaces->texels > 0.0f;
    for (std::size_t slot = 1; slot < map.num_sectors; ++slot) {
        const MapMeshRange range = built.sectors[slot];
        std::vector<int> order;  // materials in the order the sector's triangles first show them
        std::vector<std::vector<std::size_t>> triangles;  // by position in order
        for (std::size_t t = range.first / 3; t < (range.first + range.count) / 3; ++t) {
            if (face_shows_sky(map, built.faces[t], *surfaces))
                continue;
            const std::string& name = face_texture(built.faces[t], *surfaces);
            int material = 0;
            if (!name.empty()) {
                auto known = std::find(out.textures.begin(), out.textures.end(), name);
                if (known == out.textures.end())
                    known = out.textures.insert(out.textures.end(), name);
                material = static_cast<int>(known - out.textures.begin()) + 1;
            }
            auto at = std::find(order.begin(), order.end(), material);
            if (at == order.end()) {
                order.push_back(material);
                triangles.emplace_back();
                at = order.end() - 1;
            }
            triangles[static_cast<std::size_t>(at - order.begin())].push_back(t);
        }
        for (std::size_t m = 0; m < order.size(); ++m) {
            const std::size_t first = out.vertices.size();
            // With texels an image spans its size / texels world units, as the viewer draws it.
            glm::vec2 scale(1.0f);
            if (surfaces->texels > 0.0f) {
                const std::size_t material = static_cast<std::size_t>(order[m]);
                while (out.texel_scales.size() <= material)
                    out.texel_scales.push_back(std::nullopt);
                if (!out.texel_scales[material]) {
                    const glm::vec2 size =
                        material_image_size(*surfaces, material == 0 ? std::string() : out.textures[material - 1]);
                    out.texel_scales[material] = size.x > 0.0f && size.y > 0.0f
                                                     ? glm::vec2(surfaces->texels) / size
                                                     : glm::vec2(1.0f);
                }
                scale = *out.texel_scales[material];
            }
            for (const std::size_t t : triangles[m]) {
                const glm::vec2 offset = face_offset(built.faces[t], *surfaces);
                for (std::size_t k = 3 * t; k < 3 * t + 3; ++k) {
                    out.vertices.push_back({built.vertices[k].pos, (built.vertices[k].uv + offset) * scale});
                    out.light.push_back(surfaces->sectors[slot].light);
                }
            }
            out.pieces[slot].push_back({order[m], first, out.vertices.size() - first});
        }
    }
    return out;
}

//
// face_normal
// The unit normal of the triangle a, b, c by the right-hand rule, worked in double
// so that coordinates near a float's limit do not overflow. A triangle without area
// (a zero-length wall, a sector whose floor is its ceiling) has none: it gets +y.
//
glm::vec3 face_normal(glm::vec3 a, glm::vec3 b, glm::vec3 c)
{
    const glm::dvec3 n = glm::cross(glm::dvec3(b) - glm::dvec3(a), glm::dvec3(c) - glm::dvec3(a));
    const double length = glm::length(n);
    if (!(length > 0.0) || !std::isfinite(length))
        return {0.0f, 1.0f, 0.0f};
    return glm::vec3(n / length);
}

// A view of length bytes from offset in the one buffer. Vertex data gives its
// stride: every sector's accessors share the view, which glTF allows only then.
int add_buffer_view(tinygltf::Model& model, std::size_t offset, std::size_t length, int target,
                    std::size_t stride = 0)
{
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = length;
    view.byteStride = stride;
    view.target = target;
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
}

int add_accessor(tinygltf::Model& model, int view, std::size_t first, std::size_t vertex_bytes,
                 std::size_t count, int type)
{
    tinygltf::Accessor accessor;
    accessor.bufferView = view;
    accessor.byteOffset = first * vertex_bytes;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = count;
    accessor.type = type;
    model.accessors.push_back(accessor);
    return static_cast<int>(model.accessors.size() - 1);
}

// An image stored in the buffer as PNG.
void add_image(tinygltf::Model& model, std::vector<unsigned char>& buffer, const std::string& name,
               const std::vector<unsigned char>& png)
{
    const int view = add_buffer_view(model, buffer.size(), png.size(), kNoTarget);
    append_bytes(buffer, png.data(), png.size());
    tinygltf::Image image;
    image.name = name;
    image.mimeType = "image/png";
    image.bufferView = view;
    model.images.push_back(image);
}

// Whether a face of the level shows the brick, the texture of faces that name none:
// a level whose every face names its texture has no brick material.
bool shows_brick(const ExportMesh& mesh)
{
    for (const std::vector<ExportMesh::Piece>& pieces : mesh.pieces)
        for (const ExportMesh::Piece& piece : pieces)
            if (piece.material == 0)
                return true;
    return mesh.textures.empty();
}

//
// add_material
// The brick, when a face shows it (shows_brick): the texture, its image and the
// double-sided material; the sampler; then one texture, image and material for each
// texture name, on the same sampler. False, with *error naming what, when an image
// cannot be used.
//
bool add_material(tinygltf::Model& model, std::vector<unsigned char>& buffer, const ExportMesh& mesh,
                  const MapSurfaces* surfaces, std::string* error)
{
    const bool brick = shows_brick(mesh);
    const std::vector<unsigned char> png = brick ? brick_texture_png() : std::vector<unsigned char>{0};
    if (png.empty()) {
        *error = "cannot decode the built-in brick texture";
        return false;
    }
    if (brick)
        add_image(model, buffer, "brks_y", png);

    tinygltf::Sampler sampler;
    sampler.magFilter = kLinear;
    sampler.minFilter = kLinearMipmapLinear;
    sampler.wrapS = mesh.repeats ? kRepeat : kMirroredRepeat;
    sampler.wrapT = mesh.repeats ? kRepeat : kMirroredRepeat;
    model.samplers.push_back(sampler);

    tinygltf::Material material;
    material.name = "brick";
    material.pbrMetallicRoughness.baseColorTexture.index = 0;
    material.pbrMetallicRoughness.metallicFactor = kBrickMetallic;
    material.pbrMetallicRoughness.roughnessFactor = kBrickRoughness;
    material.doubleSided = true;
    if (brick) {
        tinygltf::Texture texture;
        texture.sampler = 0;
        texture.source = 0;
        model.textures.push_back(texture);
        model.materials.push_back(material);
    }

    for (const std::string& name : mesh.textures) {
        std::string problem = texture_entry_problem(surfaces->folders, name);
        const std::vector<unsigned char> image =
            problem.empty() ? texture_png(find_texture(surfaces->folders, name), &problem)
                            : std::vector<unsigned char>{};
        if (image.empty()) {
            *error = "cannot export texture '" + name + "': " +
                     (problem.empty() ? "its missing-texture pattern does not encode" : problem);
            return false;
        }
        add_image(model, buffer, name, image);
        tinygltf::Texture named;
        named.sampler = 0;
        named.source = static_cast<int>(model.images.size() - 1);
        model.textures.push_back(named);
        tinygltf::Material surface = material;
        surface.name = name;
        surface.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(model.textures.size() - 1);
        model.materials.push_back(surface);
    }
    return true;
}

bool finite(glm::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

//
// first_sector_not_finite
// The first sector whose run of the mesh holds a number that is not finite, or 0.
// The store's numbers are finite, but a wall's length and height are worked in
// float: a wall longer than about 1.8e19 (its length squared overflows) or taller
// than a float's range has an infinite texture coordinate, which glTF forbids.
//
std::size_t first_sector_not_finite(const MapTables& map, const ExportMesh& mesh, const std::vector<glm::vec3>& normals)
{
    for (std::size_t slot = 1; slot < map.num_sectors; ++slot)
        for (const ExportMesh::Piece& piece : mesh.pieces[slot])
            for (std::size_t k = piece.first; k < piece.first + piece.count; ++k)
                if (!finite(mesh.vertices[k].pos) || !finite(mesh.vertices[k].uv) || !finite(normals[k]))
                    return slot;
    return 0;
}

//
// add_sectors
// One node per sector, with a mesh of its run of the mesh when it has one. False,
// with *error set and nothing added, when a sector's mesh holds a number that is
// not finite.
//
bool add_sectors(tinygltf::Model& model, std::vector<unsigned char>& buffer, tinygltf::Scene& scene,
                 const MapTables& map, const ExportMesh& mesh, std::string* error)
{
    const bool brick = shows_brick(mesh);
    const std::vector<MapVertex>& vertices = mesh.vertices;
    const std::size_t n = vertices.size();
    std::vector<glm::vec3> normals(n);
    for (std::size_t k = 0; k + 2 < n; k += 3)
        normals[k] = normals[k + 1] = normals[k + 2] =
            face_normal(vertices[k].pos, vertices[k + 1].pos, vertices[k + 2].pos);
    if (const std::size_t slot = first_sector_not_finite(map, mesh, normals)) {
        *error = "cannot export sector " + std::to_string(slot) +
                 ": a texture coordinate of its walls is too large for a float "
                 "(a wall longer than about 1.8e19 or taller than about 3.4e38)";
        return false;
    }

    // Views over the whole mesh in its order, each piece's accessors a run of them.
    int positions = -1, normal_view = -1, uvs = -1, colours = -1;
    if (n > 0) {
        const int target = TINYGLTF_TARGET_ARRAY_BUFFER;
        positions = add_buffer_view(model, buffer.size(), n * kVec3Bytes, target, kVec3Bytes);
        for (const MapVertex& v : vertices)
            append_bytes(buffer, &v.pos, kVec3Bytes);
        normal_view = add_buffer_view(model, buffer.size(), n * kVec3Bytes, target, kVec3Bytes);
        append_bytes(buffer, normals.data(), n * kVec3Bytes);
        uvs = add_buffer_view(model, buffer.size(), n * kVec2Bytes, target, kVec2Bytes);
        for (const MapVertex& v : vertices)
            append_bytes(buffer, &v.uv, kVec2Bytes);
        if (!mesh.light.empty()) {
            colours = add_buffer_view(model, buffer.size(), n * kVec3Bytes, target, kVec3Bytes);
            for (const float light : mesh.light) {
                const glm::vec3 grey(light);
                append_bytes(buffer, &grey, kVec3Bytes);
            }
        }
    }

    for (std::size_t slot = 1; slot < map.num_sectors; ++slot) {
        const Sector& s = map.sectors[slot];
        const std::string name = "sector " + std::to_string(slot);

        tinygltf::Node node;
        node.name = name;
        tinygltf::Value::Object extras;
        extras["floor"] = number_value(s.floor_height);
        extras["ceiling"] = number_value(s.ceil_height);
        node.extras = tinygltf::Value(extras);

        tinygltf::Mesh gltf_mesh;
        gltf_mesh.name = name;
        for (const ExportMesh::Piece& piece : mesh.pieces[slot]) {
            tinygltf::Primitive primitive;
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            // Without the brick, texture name i is material i.
            primitive.material = piece.material - (brick ? 0 : 1);
            const int position =
                add_accessor(model, positions, piece.first, kVec3Bytes, piece.count, TINYGLTF_TYPE_VEC3);
            glm::vec3 low = vertices[piece.first].pos, high = low;
            for (std::size_t k = piece.first; k < piece.first + piece.count; ++k) {
                low = glm::min(low, vertices[k].pos);
                high = glm::max(high, vertices[k].pos);
            }
            model.accessors[position].minValues = {low.x, low.y, low.z};
            model.accessors[position].maxValues = {high.x, high.y, high.z};
            primitive.attributes["POSITION"] = position;
            primitive.attributes["NORMAL"] =
                add_accessor(model, normal_view, piece.first, kVec3Bytes, piece.count, TINYGLTF_TYPE_VEC3);
            primitive.attributes["TEXCOORD_0"] =
                add_accessor(model, uvs, piece.first, kVec2Bytes, piece.count, TINYGLTF_TYPE_VEC2);
            if (colours >= 0)
                primitive.attributes["COLOR_0"] =
                    add_accessor(model, colours, piece.first, kVec3Bytes, piece.count, TINYGLTF_TYPE_VEC3);
            gltf_mesh.primitives.push_back(primitive);
        }
        if (!gltf_mesh.primitives.empty()) {
            model.meshes.push_back(gltf_mesh);
            node.mesh = static_cast<int>(model.meshes.size() - 1);
        }
        model.nodes.push_back(node);
        scene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
    }
    return true;
}

//
// start_rotation
// The turn about +y that takes a node's -z axis, the way a glTF camera looks, to
// the direction of a yaw in degrees (0 looks along +x, -90 along -z).
//
std::vector<double> start_rotation(float yaw_degrees)
{
    // A turn by t about +y takes -z to (-sin t, 0, -cos t); the yaw looks along
    // (cos yaw, 0, sin yaw); so t = -(yaw + 90 degrees). As x, y, z, w.
    const double half_turn = -glm::radians(static_cast<double>(yaw_degrees) + 90.0) / 2.0;
    return {0.0, std::sin(half_turn), 0.0, std::cos(half_turn)};
}

//
// add_start
// The empty node where the eye starts, facing the start's yaw.
//
void add_start(tinygltf::Model& model, tinygltf::Scene& scene, const MapTables& map)
{
    const MapStart& start = map.start;
    const int slot = get_sector_at(map, start.point.x, start.point.y);
    const float eye = eyeTargetOver(map, slot);

    tinygltf::Node node;
    node.name = "start";
    node.translation = {start.point.x, eye, start.point.y};
    node.rotation = start_rotation(start.yaw);
    tinygltf::Value::Object extras;
    extras["yaw"] = number_value(start.yaw);
    node.extras = tinygltf::Value(extras);
    model.nodes.push_back(node);
    scene.nodes.push_back(static_cast<int>(model.nodes.size() - 1));
}

}  // namespace

std::string render_map_gltf(const MapTables& map, GltfForm form, const std::string& name, std::string* error,
                            const MapSurfaces* surfaces)
{
    MapMesh built;
    build_map_mesh(map, built);
    const ExportMesh mesh = plan_export(map, built, surfaces);

    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = std::string("sectormap ") + SECTORMAP_VERSION;

    std::vector<unsigned char> buffer;
    tinygltf::Scene scene;
    scene.name = name;
    if (!add_sectors(model, buffer, scene, map, mesh, error))
        return {};
    add_start(model, scene, map);
    if (!add_material(model, buffer, mesh, surfaces, error))
        return {};
    // The binary chunk and the bufferViews in it keep to 4-byte boundaries.
    buffer.resize((buffer.size() + 3) / 4 * 4, 0);
    tinygltf::Buffer gltf_buffer;
    gltf_buffer.data = std::move(buffer);
    model.buffers.push_back(std::move(gltf_buffer));
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, out, form == GltfForm::text, form == GltfForm::binary) || !out) {
        *error = "cannot write the glTF data";
        return {};
    }
    return out.str();
}
