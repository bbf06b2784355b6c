// The textures of a map's surfaces, their sorted mesh and its drawing.
#include "viewer/surfaces.h"

#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "core/camera.h"


namespace {

constexpr int kRgba = 4;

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

// The image at path as a texture, or 0 with why it cannot be one in problem, and in
// refused whether that is the budget. It is decoded only when the GL can draw its
// size and it fits what is left of budget; facts is what the read learnt of the file.
GLuint loadImage(const std::string& path, const TextureBudget& budget, int& width, int& height,
                 std::string& problem, TextureFileFacts& facts, bool& refused)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    refused = false;
    const auto admit = [&](int w, int h) {
        if (w > maxSize || h > maxSize)
            return path + " is " + std::to_string(w) + " x " + std::to_string(h) + " texels, wider than the " +
                   std::to_string(maxSize) + " this GL can draw";
        std::string why = budget.refusal(path, w, h);
        refused = !why.empty();
        return why;
    };
    TextureImage image;
    problem = read_texture_image(path, kRgba, true, image, admit, &facts);
    if (!problem.empty())
        return 0;
    width = image.width;
    height = image.height;
    return makeTexture(image.pixels.get(), width, height);
}

// The layer of before that was read from path, if the file there is the same one
// still and the layer is not yet kept by another; else before's layer count.
std::size_t sameFile(const SurfaceTextures& before, const std::vector<bool>& kept, const std::string& path)
{
    const TextureFileIdentity now = texture_file_identity(path);
    for (std::size_t j = 0; j < before.paths.size(); ++j)
        if (!kept[j] && before.paths[j] == path && before.files[j].identity == now && now != TextureFileIdentity{})
            return j;
    return before.layers.size();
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
// One texture a name, each at its own size, in layer order within the budget; an
// image read before from a file unchanged since is not read again.
//
void loadSurfaceTextures(SurfaceTextures& textures, const std::vector<std::string>& names,
                         const std::vector<std::string>& paths, std::size_t budget)
{
    SurfaceTextures before = std::move(textures);
    textures = SurfaceTextures{};
    std::vector<bool> kept(before.layers.size(), false);
    TextureBudget spent{budget};
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        int width = 0, height = 0;
        std::string problem = i < names.size() ? "no folder holds " + names[i] + ".png" : "no folder holds it";
        GLuint texture = 0;
        TextureFileFacts facts;
        LayerImage image = LayerImage::none;
        bool read = !path.empty();
        const std::size_t j = path.empty() ? before.layers.size() : sameFile(before, kept, path);
        if (j < before.layers.size() && before.images[j] == LayerImage::unusable) {
            facts = before.files[j];
            problem = before.problems[j];
            image = LayerImage::unusable;
            read = false;
        } else if (j < before.layers.size()) {
            // Its size is known: past what is left, it stays unread; within, the
            // texture it had is kept, or read now that it fits.
            facts = before.files[j];
            problem = spent.refusal(path, facts.width, facts.height);
            if (!problem.empty()) {
                image = LayerImage::refused;
                read = false;
            } else if (before.images[j] == LayerImage::shown) {
                texture = before.layers[j];
                kept[j] = true;
                width = facts.width;
                height = facts.height;
                image = LayerImage::shown;
                read = false;
            }
        }
        if (read) {
            ++textures.imagesRead;
            bool refused = false;
            texture = loadImage(path, spent, width, height, problem, facts, refused);
            image = texture != 0 ? LayerImage::shown : refused ? LayerImage::refused : LayerImage::unusable;
        }
        if (image == LayerImage::shown) {
            problem.clear();
            spent.take(width, height);
        } else {
            texture = missingPattern();
            width = height = kMissingTextureSize;
        }
        textures.problems.push_back(problem);
        textures.layers.push_back(texture);
        textures.sizes.insert(textures.sizes.end(), {width, height});
        textures.bytes += surface_texture_bytes(width, height);
        textures.paths.push_back(path);
        textures.files.push_back(facts);
        textures.images.push_back(image);
    }
    for (std::size_t j = 0; j < before.layers.size(); ++j)
        if (!kept[j])
            glDeleteTextures(1, &before.layers[j]);
    textures.budgetUsed = spent.used;
}

//
// uploadSurfaceMesh
// A vertex array of its own over the map's buffer, so that the designed one stays
// exactly as it was made.
//
void uploadSurfaceMesh(SurfaceMesh& mesh, GLuint mapVertexBuffer, const std::vector<SurfaceVertex>& vertices,
                       std::size_t layers, float texels, std::size_t skyLayer,
                       const std::vector<MapMeshRange>* sectors)
{
    if (mesh.vertexArray == 0) {
        glGenVertexArrays(1, &mesh.vertexArray);
        glGenBuffers(1, &mesh.surfaceBuffer);
        glGenBuffers(1, &mesh.indexBuffer);
    }
    mesh.texels = texels;
    mesh.skyLayer = skyLayer;
    if (texels > 0.0f && mesh.repeatSampler == 0) {
        glGenSamplers(1, &mesh.repeatSampler);
        glSamplerParameteri(mesh.repeatSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(mesh.repeatSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glSamplerParameteri(mesh.repeatSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(mesh.repeatSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    if (skyLayer != 0 && mesh.skyVertexArray == 0) {
        // No mipmaps: the yaw jumps by a whole turn where it wraps, and a mipmap
        // chosen from that jump would draw a seam.
        glGenSamplers(1, &mesh.skySampler);
        glSamplerParameteri(mesh.skySampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(mesh.skySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(mesh.skySampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(mesh.skySampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        constexpr GLfloat kScreenTriangle[] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};
        glGenVertexArrays(1, &mesh.skyVertexArray);
        glGenBuffers(1, &mesh.skyBuffer);
        glBindVertexArray(mesh.skyVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.skyBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof kScreenTriangle, kScreenTriangle, GL_STATIC_DRAW);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(GLfloat), nullptr);
        glEnableVertexAttribArray(0);
        glBindVertexArray(0);
    }
    surface_draw_order(vertices, layers, mesh.runs, mesh.order);
    const std::vector<std::uint32_t>& order = mesh.order;
    mesh.sectors = sectors ? surface_sector_pieces(order, mesh.runs, *sectors) : SurfaceSectorPieces{};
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

void updateSurfaceMesh(SurfaceMesh& mesh, const std::vector<SurfaceVertex>& vertices,
                       const std::vector<MapMeshRange>& written, std::size_t layers, bool reorder,
                       const std::vector<MapMeshRange>* sectors, const std::vector<std::size_t>& sectorsChanged)
{
    glBindBuffer(GL_ARRAY_BUFFER, mesh.surfaceBuffer);
    for (const MapMeshRange& range : written)
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(range.first * sizeof(SurfaceVertex)),
                        static_cast<GLsizeiptr>(range.count * sizeof(SurfaceVertex)), vertices.data() + range.first);
    if (!reorder)
        return;
    // The element buffer binding is the vertex array's.
    glBindVertexArray(mesh.vertexArray);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    const std::size_t size = mesh.order.size();
    MapMeshRange changed;
    if (sectors && update_surface_draw_order(vertices, layers, *sectors, sectorsChanged, mesh.order, mesh.runs,
                                             mesh.sectors, changed)) {
        if (mesh.order.size() == size) {
            if (changed.count != 0)
                glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(changed.first * sizeof(std::uint32_t)),
                                static_cast<GLsizeiptr>(changed.count * sizeof(std::uint32_t)),
                                mesh.order.data() + changed.first);
            glBindVertexArray(0);
            return;
        }
    } else {
        surface_draw_order(vertices, layers, mesh.runs, mesh.order);
        mesh.sectors = sectors ? surface_sector_pieces(mesh.order, mesh.runs, *sectors) : SurfaceSectorPieces{};
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.order.size() * sizeof(std::uint32_t)),
                 mesh.order.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
}

//
// makeSurfacePrograms
// The files read once, then built twice.
//
SurfacePrograms makeSurfacePrograms(const std::string& vertexPath, const std::string& fragmentPath)
{
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    std::string vertexCode;
    std::string fragmentCode;
    Shader::readSources(vertexPath.c_str(), fragmentPath.c_str(), vertexCode, fragmentCode);
    const Shader faces(vertexCode, fragmentCode);
    SurfacePrograms programs{faces, faces};
    if (faces.linked())
        programs.sky = Shader(withSkyPass(vertexCode), withSkyPass(fragmentCode));
    for (Shader* program : {&programs.faces, &programs.sky}) {
        program->use();
        program->setInt("textureimg", 0);
    }
    glUseProgram(static_cast<GLuint>(current));
    return programs;
}

bool surfaceProgramsLinked(const SurfacePrograms& programs)
{
    return programs.faces.linked() && programs.sky.linked();
}

void deleteSurfacePrograms(const SurfacePrograms& programs)
{
    glDeleteProgram(programs.faces.programId);
    if (programs.sky.programId != programs.faces.programId)
        glDeleteProgram(programs.sky.programId);
}

std::string withSkyPass(const std::string& source)
{
    const std::size_t lineEnd = source.find('\n');
    if (lineEnd == std::string::npos)
        return source;
    return source.substr(0, lineEnd + 1) + "#define SKY_PASS\n#line 2\n" + source.substr(lineEnd + 1);
}

//
// drawSurfaceScene
// The ball as ever; the map in runs of one texture, by the surface program.
//
void drawSurfaceScene(const SceneResources& scene, Shader& ballShader, SurfacePrograms& programs,
                      const SurfaceTextures& textures, const SurfaceMesh& mesh, const Ball& ball, float aspect,
                      const std::vector<std::vector<MapMeshRange>>* layerRanges)
{
    Shader& surfaceShader = programs.faces;
    clearFrame();
    glActiveTexture(GL_TEXTURE0);
    const auto layerTexture = [&](std::size_t layer) -> GLuint {
        return layer == 0 ? scene.mapTexture : layer - 1 < textures.layers.size() ? textures.layers[layer - 1] : 0;
    };
    // A layer's image size in texels: the brick's from the scene, the others' as loaded.
    const auto layerSize = [&](std::size_t layer) {
        if (layer == 0)
            return glm::vec2(scene.mapTextureWidth, scene.mapTextureHeight);
        const std::size_t at = 2 * (layer - 1);
        return at + 1 < textures.sizes.size() ? glm::vec2(textures.sizes[at], textures.sizes[at + 1]) : glm::vec2(0.0f);
    };
    ballShader.use();
    glBindTexture(GL_TEXTURE_2D, scene.ballTexture);
    const glm::mat4 viewProjection = frameViewProjection(aspect);
    ballShader.setMat4("mvp", viewProjection * glm::translate(glm::mat4(1.0f), ball.ballPosition));
    glBindVertexArray(scene.sphereVertexArray);
    glDrawElements(GL_TRIANGLES, scene.sphereIndexCount, GL_UNSIGNED_INT, nullptr);

    surfaceShader.use();
    surfaceShader.setMat4("mvp", viewProjection);
    const bool scaled = mesh.texels > 0.0f;
    if (scaled)
        glBindSampler(0, mesh.repeatSampler);
    glBindVertexArray(mesh.vertexArray);
    for (std::size_t layer = 0; layer < mesh.runs.size(); ++layer) {
        const MapMeshRange* ranges = &mesh.runs[layer];
        std::size_t count = 1;
        if (layerRanges) {
            ranges = layer < layerRanges->size() ? (*layerRanges)[layer].data() : nullptr;
            count = layer < layerRanges->size() ? (*layerRanges)[layer].size() : 0;
        }
        bool bound = false;
        for (std::size_t r = 0; r < count; ++r) {
            const MapMeshRange run = ranges[r];
            if (run.count == 0)
                continue;
            if (!bound) {
                glBindTexture(GL_TEXTURE_2D, layerTexture(layer));
                // With texels, an image spans its size / texels world units; a layer
                // whose image has no size (the brick that did not load) keeps one unit
                // an image.
                const glm::vec2 size = layerSize(layer);
                if (scaled && size.x > 0.0f && size.y > 0.0f)
                    surfaceShader.setVec2("texelScale", mesh.texels / size.x, mesh.texels / size.y);
                else
                    surfaceShader.setVec2("texelScale", 1.0f, 1.0f);
            }
            bound = true;
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(run.first * sizeof(std::uint32_t)));
        }
    }
    if (scaled)
        glBindSampler(0, 0);
    if (mesh.skyLayer != 0 && mesh.skyVertexArray != 0) {
        // The view's turn alone: the eye's position never moves the sky.
        const glm::mat4 turn = glm::mat4(glm::mat3(camera.GetViewMatrix()));
        Shader& skyShader = programs.sky;
        skyShader.use();
        skyShader.setMat4("skyRay", glm::inverse(frameProjection(aspect) * turn));
        const glm::vec2 size = layerSize(mesh.skyLayer);
        skyShader.setVec2("skyImage", size.x > 0.0f ? size.x : 1.0f, size.y > 0.0f ? size.y : 1.0f);
        glBindTexture(GL_TEXTURE_2D, layerTexture(mesh.skyLayer));
        glBindSampler(0, mesh.skySampler);
        // At the far depth (the clear's) and kept where the depth is still that: the
        // pixels no face and not the ball reached, no fragment at the far depth itself
        // ever being drawn under GL_LESS. Each is shaded once, and none twice.
        glDepthFunc(GL_EQUAL);
        glDepthMask(GL_FALSE);
        glBindVertexArray(mesh.skyVertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        glBindSampler(0, 0);
    }

    glBindTexture(GL_TEXTURE_2D, scene.mapTexture);
    ballShader.use();
}
