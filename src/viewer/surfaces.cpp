// The textures of a map's surfaces, their sorted mesh and its drawing.
#include "viewer/surfaces.h"

#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>
#include <stb/stb_image.h>

namespace {

constexpr int kRgba = 4;
constexpr double kMipmapShare = 4.0 / 3.0;  // a full mipmap chain adds a third to the base level
// 67,108,864 texels, 256 MiB at four bytes each before mipmaps. The LL suffix keeps the product
// 64-bit. A 16384 x 4096 image meets the limit exactly and passes; one more row is refused.
constexpr long long kMaxSurfaceTexels = 8192LL * 8192;

// One texture from RGBA pixels, rows bottom first.
GLuint makeTexture(const unsigned char* rgba, int width, int height)
{
    // The upload and mipmap calls below act on the bound texture, so this relies on
    // newMirroredTexture leaving its new texture bound.
    const GLuint texture = newMirroredTexture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

// The image at path as a texture, or 0 when it cannot be read or is too large.
GLuint loadImage(const std::string& path, int& width, int& height)
{
    int channels = 0;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // stbi_info reads only the header, so an oversized image is turned away before memory is spent
    // decoding it. Widening width first keeps the product from overflowing int.
    if (path.empty() || !stbi_info(path.c_str(), &width, &height, &channels) || width <= 0 || height <= 0 ||
        width > maxSize || height > maxSize || static_cast<long long>(width) * height > kMaxSurfaceTexels)
        return 0;
    // GL takes the first row as the bottom one, while image files usually start at the top. The
    // flag is stb_image's own state and stays set after this call.
    stbi_set_flip_vertically_on_load(1);
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, kRgba);
    // stbi_load opens the file afresh and writes width and height again, so a file replaced since
    // stbi_info is held to the GL limit here too.
    if (!data || width > maxSize || height > maxSize) {
        stbi_image_free(data);
        return 0;
    }
    const GLuint texture = makeTexture(data, width, height);
    stbi_image_free(data);
    return texture;
}

// Widens the RGB pattern to opaque RGBA, since makeTexture takes four bytes a texel: 64 x 64
// texels go from 12,288 bytes to 16,384.
GLuint missingPattern()
{
    const std::vector<unsigned char> rgb = missing_texture_pixels(kMissingTextureSize, kMissingTextureCheck);
    std::vector<unsigned char> rgba;
    rgba.reserve(rgb.size() / 3 * kRgba);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return makeTexture(rgba.data(), kMissingTextureSize, kMissingTextureSize);
}

}  // namespace

//
// loadSurfaceTextures
// One texture a name, each at its own size.
//
void loadSurfaceTextures(SurfaceTextures& textures, const std::vector<std::string>& names,
                         const std::vector<std::string>& paths)
{
    // The old GL names must be deleted before the reset below, which forgets them.
    if (!textures.layers.empty())
        glDeleteTextures(static_cast<GLsizei>(textures.layers.size()), textures.layers.data());
    textures = SurfaceTextures{};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        int width = 0, height = 0;
        GLuint texture = loadImage(paths[i], width, height);
        if (texture == 0) {
            // A failed image still fills its slot, so paths[i] stays layer i + 1 and later layers
            // don't shift.
            texture = missingPattern();
            width = height = kMissingTextureSize;
            textures.missing.push_back(i < names.size() ? names[i] : paths[i]);
        }
        textures.layers.push_back(texture);
        textures.sizes.insert(textures.sizes.end(), {width, height});
        // Computed in double, so a large image can't overflow int. The 64 x 64 pattern counts
        // 21,845 bytes, the fraction dropped.
        textures.bytes += static_cast<std::size_t>(static_cast<double>(width) * height * kRgba * kMipmapShare);
    }
}

//
// uploadSurfaceMesh
// A vertex array of its own over the map's buffer, so that the designed one stays
// exactly as it was made.
//
void uploadSurfaceMesh(SurfaceMesh& mesh, GLuint mapVertexBuffer, const std::vector<SurfaceVertex>& vertices,
                       std::size_t layers)
{
    if (mesh.vertexArray == 0) {
        glGenVertexArrays(1, &mesh.vertexArray);
        glGenBuffers(1, &mesh.surfaceBuffer);
        glGenBuffers(1, &mesh.indexBuffer);
    }
    // Fills mesh.runs as well as returning the indices; the two describe the same order, so they
    // must be replaced together.
    const std::vector<std::uint32_t> order = surface_draw_order(vertices, layers, mesh.runs);
    glBindVertexArray(mesh.vertexArray);
    // Each glVertexAttribPointer call records the buffer bound at that moment: the map's for
    // locations 0 and 2, then the surface buffer for kSurfaceAttribute.
    glBindBuffer(GL_ARRAY_BUFFER, mapVertexBuffer);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MapVertex), reinterpret_cast<void*>(offsetof(MapVertex, pos)));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MapVertex), reinterpret_cast<void*>(offsetof(MapVertex, uv)));
    glEnableVertexAttribArray(2);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.surfaceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SurfaceVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glVertexAttribPointer(kSurfaceAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(SurfaceVertex), nullptr);
    glEnableVertexAttribArray(kSurfaceAttribute);
    // The index buffer binding belongs to the bound vertex array, so this must come before the
    // array is unbound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(order.size() * sizeof(std::uint32_t)), order.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
}

//
// drawSurfaceScene
// The ball as ever; the map in runs of one texture, by the surface program.
//
void drawSurfaceScene(const SceneResources& scene, Shader& ballShader, Shader& surfaceShader,
                      const SurfaceTextures& textures, const SurfaceMesh& mesh, const Ball& ball, float aspect)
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
    surfaceShader.setMat4("mvp", viewProjection);
    glBindVertexArray(mesh.vertexArray);
    for (std::size_t layer = 0; layer < mesh.runs.size(); ++layer) {
        const MapMeshRange run = mesh.runs[layer];
        if (run.count == 0)
            continue;
        // Layer 0 is the scene's map texture, so layer 2 reads layers[1]. A layer past the loaded
        // textures binds 0, no texture, instead of reading out of bounds.
        glBindTexture(GL_TEXTURE_2D, layer == 0 ? scene.mapTexture
                                                : layer - 1 < textures.layers.size() ? textures.layers[layer - 1] : 0);
        // The offset is in bytes: a run whose first index is 300 starts at byte 1200.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(run.first * sizeof(std::uint32_t)));
    }
    glBindTexture(GL_TEXTURE_2D, scene.mapTexture);
    ballShader.use();
}
