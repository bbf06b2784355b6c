// The GPU side of a map's surfaces: one texture array for every texture the map's
// faces show, and a second vertex buffer beside the map's with each vertex's
// layer, light and offset (surface_mesh.h), drawn by a shader pair of its own.
//
// Only a map whose lines name surfaces is drawn this way; every other map is drawn
// with the designed program and the brick alone, as it always was. Textures of
// different sizes share the array by being resized, each to the array's size: the
// largest side among the images (at most kMaxSurfaceTextureSize), square, since
// every image spans one world unit both ways. Layer 0 is the brick. Needs a current
// GL context.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <glad/gl.h>

#include "core/ball.h"
#include "core/surface_mesh.h"
#include "viewer/scene.h"
#include "viewer/shader.h"

// The shader pair of the surfaces, beside the designed pair in the data directory.
constexpr const char* kSurfaceVertexShaderFile = "surfacevertex.glsl";
constexpr const char* kSurfaceFragmentShaderFile = "surfacefragment.glsl";

constexpr int kMaxSurfaceTextureSize = 512;  // texels: a larger image is resized down to it
constexpr int kMissingTextureSize = 64;      // texels of the missing-texture pattern
constexpr int kMissingTextureCheck = 32;     // texels a side of one of its checks: two a unit each way

// The attribute location of a vertex's SurfaceVertex (offset u, v, layer, light).
constexpr GLuint kSurfaceAttribute = 3;

struct SurfaceTextures {
    GLuint array = 0;        // GL_TEXTURE_2D_ARRAY, mirrored repeat, mipmapped; 0 before the first load
    int layers = 0;          // the brick and one a texture
    int size = 0;            // texels, width and height of every layer
    std::size_t bytes = 0;   // GPU memory of the texels, mipmaps included
    std::vector<std::string> missing;  // names drawn with the missing-texture pattern
};

// Fill textures.array (made on first use) with layer 0 from brickPath and layer
// i + 1 from paths[i]. An empty path (a name no folder holds) or an image that
// cannot be read gets the missing-texture pattern; so does the brick when it cannot
// be read. Images are decoded bottom row first, as the designed textures are.
void loadSurfaceTextures(SurfaceTextures& textures, const std::string& brickPath,
                         const std::vector<std::string>& names, const std::vector<std::string>& paths);

// Fill buffer (made on first use) with vertices and record it at kSurfaceAttribute
// in the map's vertex array, which is left bound.
void uploadSurfaceVertices(GLuint mapVertexArray, GLuint& buffer, const std::vector<SurfaceVertex>& vertices);

// Stop the map's vertex array reading the surface buffer (a map without surfaces).
void detachSurfaceVertices(GLuint mapVertexArray);

// Draw one frame as drawScene does, the ball with ballShader, and the map with
// surfaceShader from the texture array on unit 0 (its sampler "textureimg").
void drawSurfaceScene(const SceneResources& scene, Shader& ballShader, Shader& surfaceShader,
                      const SurfaceTextures& textures, const Ball& ball, float aspect);
