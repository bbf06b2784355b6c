// The GPU side of a map's surfaces: a texture for every texture the map's faces
// show, and the map's triangles drawn once a texture, by a shader pair of its own
// that reads each vertex's light and offset (surface_mesh.h) from a second buffer.
//
// Only a map whose lines name surfaces is drawn this way; every other map is drawn
// with the designed program and the brick alone, as it always was, from the
// designed vertex array, which this never touches. Textures of different sizes are
// mixed by sorted draws: each keeps its own size in a texture of its own, and the
// triangles are drawn in runs of one texture each (an index buffer sorted by
// layer), so no image is resized. Layer 0 is the brick, the designed map texture
// itself. Needs a current GL context.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glad/gl.h>

#include "core/ball.h"
#include "core/map_mesh.h"
#include "core/surface_mesh.h"
#include "core/texture_image.h"
#include "viewer/scene.h"
#include "viewer/shader.h"

// The shader pair of the surfaces, beside the designed pair in the data directory.
constexpr const char* kSurfaceVertexShaderFile = "surfacevertex.glsl";
constexpr const char* kSurfaceFragmentShaderFile = "surfacefragment.glsl";

constexpr int kMissingTextureSize = 64;    // texels of the missing-texture pattern
constexpr int kMissingTextureCheck = 32;   // texels a side of one of its checks: two a unit each way

// The attribute location of a vertex's SurfaceVertex (offset u, v, layer, light).
constexpr GLuint kSurfaceAttribute = 3;

// How a layer's image came out when it was last read.
enum class LayerImage : unsigned char {
    none,      // no folder holds it
    shown,     // its texture is the image
    unusable,  // the image cannot be used (damaged, too large, ...)
    refused,   // the image does not fit the level's budget; its header was read, not its pixels
};

struct SurfaceTextures {
    std::vector<GLuint> layers;        // layer i + 1's texture; layer 0 is the brick (the scene's)
    std::vector<int> sizes;            // width x height of each, as (w, h) pairs flattened
    std::size_t bytes = 0;             // GPU memory of their texels, mipmaps included
    // By layer i + 1: why its image is drawn with the missing-texture pattern
    // (read_texture_image's reason, or "no folder holds NAME.png"); "" for one drawn itself.
    std::vector<std::string> problems;
    // By layer i + 1: the file its image was read from ("" for none), what the read
    // learnt of it and how it came out; a later load reads again only a file whose
    // identity is no longer this one.
    std::vector<std::string> paths;
    std::vector<TextureFileFacts> files;
    std::vector<LayerImage> images;
    std::size_t budgetUsed = 0;        // bytes of the budget the images shown take
    std::size_t imagesRead = 0;        // image files the last load opened
};

// The vertex array of the surfaces: the map's buffer (positions, uvs), the surface
// buffer, and the index buffer in runs of one layer; how the level's textures are
// laid on (texels) and its sky.
struct SurfaceMesh {
    GLuint vertexArray = 0;
    GLuint surfaceBuffer = 0;
    GLuint indexBuffer = 0;
    std::vector<MapMeshRange> runs;  // by layer: indices first .. first + count - 1
    std::vector<std::uint32_t> order;  // what the index buffer holds
    SurfaceSectorPieces sectors;     // where each sector's triangles lie in the runs, when asked for
    // The map's texels (MapSurfaces::texels): above 0, every layer's coordinates are
    // scaled by texels over its image's size and repeated plainly (repeatSampler);
    // 0, one unit an image and each texture's own mirrored repeat.
    float texels = 0.0f;
    GLuint repeatSampler = 0;
    // The layer whose texture is the sky (sky_layer); 0 for a level without one.
    std::size_t skyLayer = 0;
    GLuint skySampler = 0;       // round the horizon repeated, up and down held at the edge
    GLuint skyVertexArray = 0;   // one triangle over the whole screen, in clip space
    GLuint skyBuffer = 0;
};

// Replace textures' layers with one texture each for paths[i]: mirrored repeat,
// mipmapped, at the image's own size, decoded bottom row first as the designed
// textures are, each file opened once and never waited on (read_texture_image).
// The images are taken in layer order within one TextureBudget of budget bytes: one
// that would pass it is not decoded. An empty path (a name no folder holds), an
// image that cannot be used or one past the budget gets the missing-texture
// pattern, and its reason in problems.
// A file that some layer was read from before and whose identity is the same now
// is not read again: its texture (or its verdict) is kept, and the budget counted
// again in the new order from the sizes known; so a change of one image reads that
// one alone (and those it lets in under the budget), and the outcome is what a
// fresh load would give. Old textures that no layer keeps are deleted.
void loadSurfaceTextures(SurfaceTextures& textures, const std::vector<std::string>& names,
                         const std::vector<std::string>& paths, std::size_t budget = surface_texture_budget());

// Fill mesh (made on first use) from the map's buffer and these vertices, one a
// vertex of map_mesh, its index buffer sorted by layer (surface_draw_order), with
// the level's texels and sky layer. With sectors (the mesh's ranges by slot),
// mesh.sectors says where each one's lie.
void uploadSurfaceMesh(SurfaceMesh& mesh, GLuint mapVertexBuffer, const std::vector<SurfaceVertex>& vertices,
                       std::size_t layers, float texels = 0.0f, std::size_t skyLayer = 0,
                       const std::vector<MapMeshRange>* sectors = nullptr);

// Bring mesh, uploadSurfaceMesh's, to vertices (of the same count) where an edit
// wrote the runs written (in vertices, from update_surface_vertices), now in layers
// layers. With reorder (a vertex changed its layer, or layers were added), the
// order is mended where the sectors changed (the slots of sectors_changed, whose
// vertices those runs are) moved their entries between runs, and only the range of
// the index buffer that changed written, when mesh.sectors was found (with sectors);
// else the index buffer is sorted again whole and, with sectors, mesh.sectors found
// again. Without reorder, only those runs of the surface buffer are written.
void updateSurfaceMesh(SurfaceMesh& mesh, const std::vector<SurfaceVertex>& vertices,
                       const std::vector<MapMeshRange>& written, std::size_t layers, bool reorder,
                       const std::vector<MapMeshRange>* sectors = nullptr,
                       const std::vector<std::size_t>& sectorsChanged = {});

// The two programs of the surfaces, from one read of the surface shader pair: the
// faces', and the sky's, the same files built with SKY_PASS defined (so that the
// faces' fragments never run the sky's code). The sky's is built only once the
// faces' links, so that a file that cannot be read or compiled is reported once;
// until then sky is the faces' program itself. Each has its sampler "textureimg"
// on unit 0; the program current before is current again.
struct SurfacePrograms {
    Shader faces;
    Shader sky;
};
SurfacePrograms makeSurfacePrograms(const std::string& vertexPath, const std::string& fragmentPath);

// Whether both programs linked.
bool surfaceProgramsLinked(const SurfacePrograms& programs);

// Delete the GL programs (once, when sky is the faces' own).
void deleteSurfacePrograms(const SurfacePrograms& programs);

// A shader text with SKY_PASS defined after its version line; the lines after it
// keep their numbers in the compiler's reports.
std::string withSkyPass(const std::string& source);

// Draw one frame as drawScene does, the ball with ballShader, and the map with
// programs.faces, one draw a layer with its texture on unit 0 (sampler
// "textureimg"); the designed program and the map texture are left current and
// bound. With layerRanges, only those runs of indices of each layer (by layer) are
// drawn. A level with a sky layer gets the sky last, by programs.sky, over the whole
// screen at the far depth, so that it shows wherever no face is drawn; it turns
// with the view and never moves with the eye.
void drawSurfaceScene(const SceneResources& scene, Shader& ballShader, SurfacePrograms& programs,
                      const SurfaceTextures& textures, const SurfaceMesh& mesh, const Ball& ball, float aspect,
                      const std::vector<std::vector<MapMeshRange>>* layerRanges = nullptr);
