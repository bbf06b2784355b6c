// The GPU side of the scene: the map's vertex buffer, the ball's buffers, the two
// textures, and the drawing of one frame (clear, one projection and one view
// matrix, the ball, then the map). Needs a current GL context.
#pragma once

#include <cstdint>
#include <vector>

#include <glad/gl.h>
#include <glm/mat4x4.hpp>

#include "core/ball.h"
#include "core/map_mesh.h"
#include "viewer/shader.h"
#include "core/sphere.h"

// Texture images, relative to the working directory.
constexpr const char* kBallTexturePath = "../sources/textures/w65b_2.png";
constexpr const char* kMapTexturePath = "../sources/textures/brks_y.png";

// The most texels a texture image may have, whatever the GL allows: 8192 x 8192,
// 64 Mi texels (up to 256 MiB decoded).
constexpr long long kMaxTextureTexels = 8192LL * 8192;

struct SceneResources {
    GLuint mapVertexArray = 0;
    GLuint mapVertexBuffer = 0;
    GLsizei mapVertexCount = 0;
    GLuint sphereVertexArray = 0;
    GLuint sphereVertexBuffer = 0;
    GLuint sphereIndexBuffer = 0;
    GLsizei sphereIndexCount = 0;
    GLuint ballTexture = 0;
    GLuint mapTexture = 0;
    int mapTextureWidth = 0;   // texels of the map texture's image; 0 when it did not load
    int mapTextureHeight = 0;
};

// Upload a level's mesh (map_mesh for the designed store) into a new vertex array
// and buffer (position at 0, uv at 2).
void uploadMap(SceneResources& scene, const std::vector<MapVertex>& vertices);

// Replace the contents of the map's existing buffer with a level's mesh (a reloaded
// or edited map); the vertex array made by uploadMap stays as it is.
void updateMapBuffer(SceneResources& scene, const std::vector<MapVertex>& vertices);

// Write the runs of vertices given by ranges (in vertices) into the map's buffer,
// which holds a mesh of the same size: an edit that moved a few sectors' triangles.
void updateMapBufferRanges(SceneResources& scene, const std::vector<MapVertex>& vertices,
                           const std::vector<MapMeshRange>& ranges);

// Upload the ball's sphere into a new vertex array with its two buffers.
void uploadSphere(SceneResources& scene, const std::vector<SphereVertex>& sphereVertices,
                  const std::vector<std::uint32_t>& sphereIndices);

// A new texture object, left bound to GL_TEXTURE_2D, that repeats mirrored and
// filters through its mipmaps; it has no image yet.
GLuint newMirroredTexture();

// Create a mirrored-repeat, mipmapped texture from the image at path, left bound to
// GL_TEXTURE_2D. Images of 1 to 4 channels load (grey shows grey). An image that
// cannot be read, is wider or taller than the GL allows, or has more than
// kMaxTextureTexels texels prints "Failed to load texture" and leaves the texture
// without an image (it samples as black); the size is read from the file's header,
// so an image refused for its size is never decoded. Returns the texture either
// way; when loaded is not null it is set to whether the image loaded, and when
// width and height are not null to its size in texels (0 when it did not load).
GLuint loadTexture(const char* path, bool* loaded = nullptr, int* width = nullptr, int* height = nullptr);

// Load the ball's texture, then the map's (which stays bound).
void loadTextures(SceneResources& scene, const char* ballPath = kBallTexturePath,
                  const char* mapPath = kMapTexturePath);

// Projection times view for this frame: the camera's field of view and eye, the
// given aspect ratio (width / height), the near and far planes of every draw.
glm::mat4 frameViewProjection(float aspect);

// The frame's projection alone, as frameViewProjection forms it.
glm::mat4 frameProjection(float aspect);

// Clear the framebuffer to the scene's clear colour and the far depth.
void clearFrame();

// Draw one frame: clear, the ball at its position, then the map, with the camera's
// view and a projection of the given aspect ratio (width / height). With mapRanges,
// only those runs of the map's buffer (vertex first and count) are drawn.
void drawScene(const SceneResources& scene, Shader& shader, const Ball& ball, float aspect,
               const std::vector<MapMeshRange>* mapRanges = nullptr);
