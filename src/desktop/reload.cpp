// Reloading the map, the GL program and the textures of a watching viewer.
#include "desktop/reload.h"

#include <cstdio>

#include "core/player.h"
#include "core/map_mesh.h"
#include "core/map_checks.h"

namespace {

// The order of the followed files, as indices of FileWatcher::poll.
enum WatchedFile : std::size_t {
    kWatchedMap,
    kWatchedVertexShader,
    kWatchedFragmentShader,
    kWatchedBallTexture,
    kWatchedMapTexture,
};

//
// printRefusal
// The errors of a refused map, one line each, as sectormap check writes them.
//
void printRefusal(const std::string& path, int result, const MapSourceLines& lines)
{
    for (const MapDiagnostic& d : check_map(result, lines)) {
        // The loader has said itself that the file cannot be opened.
        if (d.line != 0 || result != MAP_OPEN_FAILED)
            std::printf("%s\n", format_diagnostic(path, d).c_str());
    }
    std::fflush(stdout);
}

}  // namespace

//
// readableName
// A pipe is handed to the image loader as the empty name, which opens nothing, so
// it is reported as any image that does not load.
//
const char* readableName(const FileOpenedNow& file)
{
    return file.isPipe() ? "" : file.name().c_str();
}

//
// loadTexturesAtStart
// Both textures, as loadTextures loads them, never waiting on a pipe.
//
void SceneWatch::loadTexturesAtStart(SceneResources& scene) const
{
    const FileOpenedNow ball(options_.ballTexturePath);
    const FileOpenedNow map(options_.mapTexturePath);
    loadTextures(scene, readableName(ball), readableName(map));
}

//
// emptyMap
// The reserved slot, no walls, the default start.
//
MapState emptyMap()
{
    MapState empty{};
    empty.num_sectors = 1;
    empty.num_walls = 0;
    empty.start = MapStart{glm::vec2(kDefaultStartX, kDefaultStartY), kDefaultStartYaw};
    return empty;
}

//
// loadMapKeepingLast
// The loader writes state as it reads, so a copy of the last good map is kept aside.
//
bool loadMapKeepingLast(const std::string& path)
{
    const MapState lastGood = state;
    const FileOpenedNow file(path);
    if (file.isPipe()) {
        std::printf("%s\n", format_diagnostic(path, MapDiagnostic{0, Severity::error, kPipeCannotBeReadNow}).c_str());
        std::fflush(stdout);
        return false;
    }
    MapSourceLines lines{};
    const int result = load_sectors(file.name().c_str(), &lines);
    if (result == MAP_LOADED)
        return true;
    printRefusal(path, result, lines);
    state = lastGood;
    return false;
}

//
// reloadProgram
// A new program from both files, kept only when it linked.
//
bool reloadProgram(Shader& shader, const std::string& vertexPath, const std::string& fragmentPath)
{
    Shader candidate(vertexPath.c_str(), fragmentPath.c_str());
    if (!candidate.linked()) {
        glDeleteProgram(candidate.programId);
        return false;
    }
    glDeleteProgram(shader.programId);
    shader = candidate;
    shader.use();
    shader.setInt("textureimg", 0);
    return true;
}

//
// reloadTexture
// A new texture from the image, kept only when it got one: loadTexture leaves a
// texture without an image (width 0) when the file does not load.
//
bool reloadTexture(GLuint& texture, const std::string& path)
{
    const FileOpenedNow file(path);
    const GLuint candidate = loadTexture(readableName(file));
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    if (width <= 0) {
        glDeleteTextures(1, &candidate);
        return false;
    }
    glDeleteTextures(1, &texture);
    texture = candidate;
    return true;
}

//
// SceneWatch
// The five files, in the order of WatchedFile.
//
SceneWatch::SceneWatch(const ViewerOptions& options)
    : options_(options),
      watcher_({options.mapPath, options.vertexShaderPath, options.fragmentShaderPath, options.ballTexturePath,
                options.mapTexturePath})
{
}

//
// loadAtStart
// Followed before it is read, so that no save after the read goes unseen.
//
bool SceneWatch::loadAtStart()
{
    state = emptyMap();
    levelShown_ = loadMapKeepingLast(options_.mapPath);
    return levelShown_;
}

//
// update
// One poll of the watcher, then each changed thing loaded again.
//
void SceneWatch::update(SceneResources& scene, Shader& shader)
{
    const std::vector<std::size_t> changed = watcher_.poll(FileWatcher::Clock::now());
    if (changed.empty())
        return;
    bool programChanged = false;
    for (const std::size_t file : changed) {
        switch (file) {
        case kWatchedMap:
            if (loadMapKeepingLast(options_.mapPath)) {
                build_map_mesh();
                updateMapBuffer(scene);
                if (!levelShown_)
                    placeCameraAtStart(options_.start ? *options_.start : state.start);
                levelShown_ = true;
                char line[64];
                std::snprintf(line, sizeof line, ": %zu sectors, %zu walls", state.num_sectors - 1,
                              state.num_walls);
                pendingLine_ = "reloaded " + options_.mapPath + line;
            }
            break;
        case kWatchedVertexShader:
        case kWatchedFragmentShader:
            programChanged = true;  // both stages are built again, once
            break;
        case kWatchedBallTexture:
            reloadTexture(scene.ballTexture, options_.ballTexturePath);
            break;
        case kWatchedMapTexture:
            reloadTexture(scene.mapTexture, options_.mapTexturePath);
            break;
        default:
            break;
        }
    }
    if (programChanged)
        reloadProgram(shader, options_.vertexShaderPath, options_.fragmentShaderPath);
}

//
// afterSwap
// The reload line of the map that the frame just swapped showed first.
//
void SceneWatch::afterSwap()
{
    if (pendingLine_.empty())
        return;
    std::printf("%s\n", pendingLine_.c_str());
    std::fflush(stdout);
    pendingLine_.clear();
}
