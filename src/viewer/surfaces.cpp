// The texture array of a map's surfaces and their vertex buffer.
#include "viewer/surfaces.h"

#include <algorithm>
#include <cstdint>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr int kRgba = 4;
constexpr double kMipmapShare = 4.0 / 3.0;  // a full mipmap chain adds a third to the base level

// One decoded image, RGBA, rows bottom first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Pixels missingPattern()
{
    const std::vector<unsigned char> rgb = missing_texture_pixels(kMissingTextureSize, kMissingTextureCheck);
    Pixels p{kMissingTextureSize, kMissingTextureSize, {}};
    p.rgba.reserve(rgb.size() / 3 * kRgba);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        p.rgba.insert(p.rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return p;
}

// The image at path as RGBA (grey shows grey), or nothing.
bool decode(const std::string& path, Pixels& out)
{
    if (path.empty())
        return false;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(path.c_str(), &width, &height, &channels) || width <= 0 || height <= 0 ||
        static_cast<long long>(width) * height > 8192LL * 8192)
        return false;
    stbi_set_flip_vertically_on_load(1);
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, kRgba);
    if (!data)
        return false;
    out.width = width;
    out.height = height;
    out.rgba.assign(data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kRgba);
    stbi_image_free(data);
    return true;
}

}  // namespace

//
// loadSurfaceTextures
// Decode every image, pick the array's size, resize each to it and upload them as
// the layers of one mipmapped array.
//
void loadSurfaceTextures(SurfaceTextures& textures, const std::string& brickPath,
                         const std::vector<std::string>& names, const std::vector<std::string>& paths)
{
    std::vector<Pixels> images(1 + paths.size());
    textures.missing.clear();
    if (!decode(brickPath, images[0]))
        images[0] = missingPattern();
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!decode(paths[i], images[i + 1])) {
            images[i + 1] = missingPattern();
            textures.missing.push_back(i < names.size() ? names[i] : paths[i]);
        }

    int size = 1;
    for (const Pixels& p : images)
        size = std::max({size, p.width, p.height});
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    size = std::min({size, kMaxSurfaceTextureSize, static_cast<int>(maxSize)});

    if (textures.array == 0)
        glGenTextures(1, &textures.array);
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures.array);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLsizei layers = static_cast<GLsizei>(images.size());
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, size, size, layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    std::vector<unsigned char> resized(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * kRgba);
    for (GLsizei layer = 0; layer < layers; ++layer) {
        const Pixels& p = images[static_cast<std::size_t>(layer)];
        const unsigned char* texels = p.rgba.data();
        if (p.width != size || p.height != size) {
            stbir_resize_uint8(p.rgba.data(), p.width, p.height, 0, resized.data(), size, size, 0, kRgba);
            texels = resized.data();
        }
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    textures.layers = layers;
    textures.size = size;
    textures.bytes = static_cast<std::size_t>(static_cast<double>(size) * size * kRgba * layers * kMipmapShare);
}

//
// uploadSurfaceVertices
// The second buffer of the map's vertex array, one SurfaceVertex a vertex.
//
void uploadSurfaceVertices(GLuint mapVertexArray, GLuint& buffer, const std::vector<SurfaceVertex>& vertices)
{
    if (buffer == 0)
        glGenBuffers(1, &buffer);
    glBindVertexArray(mapVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SurfaceVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(kSurfaceAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(SurfaceVertex), nullptr);
    glEnableVertexAttribArray(kSurfaceAttribute);
}

void detachSurfaceVertices(GLuint mapVertexArray)
{
    glBindVertexArray(mapVertexArray);
    glDisableVertexAttribArray(kSurfaceAttribute);
}

//
// drawSurfaceScene
// The ball as ever; the map from the array, by the surface program.
//
void drawSurfaceScene(const SceneResources& scene, Shader& ballShader, Shader& surfaceShader,
                      const SurfaceTextures& textures, const Ball& ball, float aspect)
{
    clearFrame();
    ballShader.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene.ballTexture);
    const glm::mat4 viewProjection = frameViewProjection(aspect);
    ballShader.setMat4("mvp", viewProjection * glm::translate(glm::mat4(1.0f), ball.ballPosition));
    glBindVertexArray(scene.sphereVertexArray);
    glDrawElements(GL_TRIANGLES, scene.sphereIndexCount, GL_UNSIGNED_INT, nullptr);

    surfaceShader.use();
    glBindTexture(GL_TEXTURE_2D_ARRAY, textures.array);
    surfaceShader.setMat4("mvp", viewProjection);
    glBindVertexArray(scene.mapVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, scene.mapVertexCount);
    // The designed program stays the one in use, with the map's texture bound, as after drawScene.
    glBindTexture(GL_TEXTURE_2D, scene.mapTexture);
    ballShader.use();
}
