// Scene resources and drawing.
#include "viewer/scene.h"

#include <cstddef>
#include <cstdint>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <stb/stb_image.h>

#include "core/camera.h"
#include "core/map_mesh.h"

namespace {

constexpr float kNearPlane = 0.1f;   // world units
constexpr float kFarPlane = 100.0f;  // world units
constexpr GLfloat kClearColour[4] = {0.2f, 0.3f, 0.3f, 1.0f};

// GL pixel format of an image with the given number of 8-bit channels, and the
// swizzle that shows a grey (and alpha) image as grey rather than red (and green).
struct PixelLayout {
    GLenum format;
    GLint swizzle[4];
};

PixelLayout layout_for(int channels)
{
    switch (channels) {
    case 1:
        return {GL_RED, {GL_RED, GL_RED, GL_RED, GL_ONE}};
    case 2:
        return {GL_RG, {GL_RED, GL_RED, GL_RED, GL_GREEN}};
    case 3:
        return {GL_RGB, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    default:
        return {GL_RGBA, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    }
}

}  // namespace

//
// uploadMap
// The map's vertex array: the mesh as it lies in memory, drawn as a plain triangle list.
//
void uploadMap(SceneResources& scene, const std::vector<MapVertex>& vertices)
{
    glGenVertexArrays(1, &scene.mapVertexArray);
    glGenBuffers(1, &scene.mapVertexBuffer);
    glBindVertexArray(scene.mapVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, scene.mapVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MapVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MapVertex),
                          reinterpret_cast<void*>(offsetof(MapVertex, pos)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MapVertex),
                          reinterpret_cast<void*>(offsetof(MapVertex, uv)));
    glEnableVertexAttribArray(2);
    scene.mapVertexCount = static_cast<GLsizei>(vertices.size());
}

//
// updateMapBuffer
// New contents for the map's buffer; the attribute layout recorded in its vertex
// array refers to the buffer, not to its storage, so it still holds.
//
void updateMapBuffer(SceneResources& scene, const std::vector<MapVertex>& vertices)
{
    glBindBuffer(GL_ARRAY_BUFFER, scene.mapVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MapVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    scene.mapVertexCount = static_cast<GLsizei>(vertices.size());
}

//
// updateMapBufferRanges
// Only the runs that changed go to the GPU; the rest of the buffer stays.
//
void updateMapBufferRanges(SceneResources& scene, const std::vector<MapVertex>& vertices,
                           const std::vector<MapMeshRange>& ranges)
{
    glBindBuffer(GL_ARRAY_BUFFER, scene.mapVertexBuffer);
    for (const MapMeshRange& range : ranges)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(range.first * sizeof(MapVertex)),
                        static_cast<GLsizeiptr>(range.count * sizeof(MapVertex)), vertices.data() + range.first);
}

//
// uploadSphere
// The ball's vertex array: interleaved position, normal and uv, with its index buffer.
//
void uploadSphere(SceneResources& scene, const std::vector<SphereVertex>& sphereVertices,
                  const std::vector<std::uint32_t>& sphereIndices)
{
    glGenVertexArrays(1, &scene.sphereVertexArray);
    glGenBuffers(1, &scene.sphereVertexBuffer);
    glGenBuffers(1, &scene.sphereIndexBuffer);
    glBindVertexArray(scene.sphereVertexArray);

    glBindBuffer(GL_ARRAY_BUFFER, scene.sphereVertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphereVertices.size() * sizeof(SphereVertex)),
                 sphereVertices.data(), GL_STATIC_DRAW);
    // The element buffer binding is recorded in the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, scene.sphereIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphereIndices.size() * sizeof(std::uint32_t)),
                 sphereIndices.data(), GL_STATIC_DRAW);

    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                          reinterpret_cast<void*>(offsetof(SphereVertex, position)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                          reinterpret_cast<void*>(offsetof(SphereVertex, normal)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SphereVertex),
                          reinterpret_cast<void*>(offsetof(SphereVertex, uv)));
    glEnableVertexAttribArray(2);
    scene.sphereIndexCount = static_cast<GLsizei>(sphereIndices.size());
}

GLuint newMirroredTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

//
// loadTexture
// One image file into a new texture object, with a full mipmap chain.
//
GLuint loadTexture(const char* path, bool* loaded, int* width, int* height)
{
    const GLuint texture = newMirroredTexture();

    int imageWidth = 0;
    int imageHeight = 0;
    int imageChannels = 0;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The size is read from the header first: a small file can describe an image of
    // gigabytes, which is refused before any of it is decoded.
    unsigned char* data = nullptr;
    if (stbi_info(path, &imageWidth, &imageHeight, &imageChannels) && imageWidth <= maxSize &&
        imageHeight <= maxSize &&
        static_cast<long long>(imageWidth) * imageHeight <= kMaxTextureTexels) {
#ifdef GL_TEXTURE_SWIZZLE_RGBA
        data = stbi_load(path, &imageWidth, &imageHeight, &imageChannels, 0);
#else
        // GL ES (the web build) has no texture swizzle and no unsized one- or two-channel
        // formats: every image is uploaded as RGBA, so grey still shows grey.
        data = stbi_load(path, &imageWidth, &imageHeight, &imageChannels, 4);
        imageChannels = 4;
#endif
    }

    // Checked again on what was decoded, should the file have changed in between.
    const bool fits = data && imageWidth <= maxSize && imageHeight <= maxSize &&
                      static_cast<long long>(imageWidth) * imageHeight <= kMaxTextureTexels;
    if (loaded)
        *loaded = fits;
    if (width && height) {
        *width = fits ? imageWidth : 0;
        *height = fits ? imageHeight : 0;
    }
    if (fits) {
        const PixelLayout layout = layout_for(imageChannels);
        // The decoder's rows are tightly packed: an RGB row need not fill a 4-byte multiple.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef GL_TEXTURE_SWIZZLE_RGBA
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, layout.swizzle);
#endif
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(layout.format), imageWidth, imageHeight, 0,
                     layout.format, GL_UNSIGNED_BYTE, data);
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        std::cout << "Failed to load texture" << std::endl;
    }
    stbi_image_free(data);
    return texture;
}

//
// loadTextures
// The ball's image, then the map's; the map texture stays bound.
//
void loadTextures(SceneResources& scene, const char* ballPath, const char* mapPath)
{
    stbi_set_flip_vertically_on_load(1);
    scene.ballTexture = loadTexture(ballPath);
    scene.mapTexture = loadTexture(mapPath, nullptr, &scene.mapTextureWidth, &scene.mapTextureHeight);
}

//
// frameViewProjection
// The frame's projection times the camera's view, formed once for every draw.
//
glm::mat4 frameViewProjection(float aspect)
{
    const glm::mat4 view = camera.GetViewMatrix();
    return frameProjection(aspect) * view;
}

glm::mat4 frameProjection(float aspect)
{
    return glm::perspective(glm::radians(camera.fov), aspect, kNearPlane, kFarPlane);
}

//
// clearFrame
// The clear colour and depth over the whole framebuffer. The stencil is cleared
// with the depth, though nothing reads it: depth and stencil share their words,
// and clearing the depth alone makes a software rasteriser keep each word's
// stencil bits pixel by pixel, where the two together are one plain fill.
//
void clearFrame()
{
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

//
// drawScene
// One frame's picture; both matrices are formed once and serve the ball and the map.
//
void drawScene(const SceneResources& scene, Shader& shader, const Ball& ball, float aspect,
               const std::vector<MapMeshRange>* mapRanges)
{
    clearFrame();
    shader.use();
    glActiveTexture(GL_TEXTURE0);

    glBindTexture(GL_TEXTURE_2D, scene.ballTexture);
    const glm::mat4 ballModel = glm::translate(glm::mat4(1.0f), ball.ballPosition);
    const glm::mat4 viewProjection = frameViewProjection(aspect);

    shader.setMat4("mvp", viewProjection * ballModel);
    glBindVertexArray(scene.sphereVertexArray);
    glDrawElements(GL_TRIANGLES, scene.sphereIndexCount, GL_UNSIGNED_INT, nullptr);

    glBindTexture(GL_TEXTURE_2D, scene.mapTexture);
    shader.setMat4("mvp", viewProjection * glm::mat4(1.0f));
    glBindVertexArray(scene.mapVertexArray);
    if (mapRanges == nullptr) {
        glDrawArrays(GL_TRIANGLES, 0, scene.mapVertexCount);
        return;
    }
    for (const MapMeshRange& range : *mapRanges)
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(range.first), static_cast<GLsizei>(range.count));
}
