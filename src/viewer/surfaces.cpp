// The textures of a map's surfaces, their sorted mesh and its drawing.
#include "viewer/surfaces.h"

#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "core/texture_image.h"

namespace {

constexpr int kRgba = 4;
constexpr double kMipmapShare = 4.0 / 3.0;  // a full mipmap chain adds a third to the base level

// One texture from RGBA pixels, rows bottom first.
GLuint makeTexture(const unsigned char* rgba, int width, int height)
{
    const GLuint texture = newMirroredTexture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

// The image at path as a texture, or 0 with why it cannot be one in problem.
GLuint loadImage(const std::string& path, int& width, int& height, std::string& problem)
{
    TextureImage image;
    problem = read_texture_image(path, kRgba, true, image);
    if (!problem.empty())
        return 0;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (image.width > maxSize || image.height > maxSize) {
        problem = path + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  " texels, wider than the " + std::to_string(maxSize) + " this GL can draw";
        return 0;
    }
    width = image.width;
    height = image.height;
    return makeTexture(image.pixels.get(), width, height);
}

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
    if (!textures.layers.empty())
        glDeleteTextures(static_cast<GLsizei>(textures.layers.size()), textures.layers.data());
    textures = SurfaceTextures{};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        int width = 0, height = 0;
        std::string problem = i < names.size() ? "no folder holds " + names[i] + ".png" : "no folder holds it";
        GLuint texture = paths[i].empty() ? 0 : loadImage(paths[i], width, height, problem);
        if (texture != 0) {
            problem.clear();
        } else {
            texture = missingPattern();
            width = height = kMissingTextureSize;
        }
        textures.problems.push_back(problem);
        textures.layers.push_back(texture);
        textures.sizes.insert(textures.sizes.end(), {width, height});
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
    const std::vector<std::uint32_t> order = surface_draw_order(vertices, layers, mesh.runs);
    glBindVertexArray(mesh.vertexArray);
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
        glBindTexture(GL_TEXTURE_2D, layer == 0 ? scene.mapTexture
                                                : layer - 1 < textures.layers.size() ? textures.layers[layer - 1] : 0);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(run.first * sizeof(std::uint32_t)));
    }
    glBindTexture(GL_TEXTURE_2D, scene.mapTexture);
    ballShader.use();
}
