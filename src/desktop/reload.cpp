// Reloading the map, the GL program and the textures of a watching viewer.
#include "desktop/reload.h"

#include <cstdio>

#include "core/player.h"
#include "core/map_checks.h"

namespace {

// How often a watching viewer asks where its surfaces' images are: a removed image
// closes no file, so it is seen by looking.
constexpr std::chrono::milliseconds kImageLookInterval{100};

// The order of the followed files, as indices of FileWatcher::poll.
enum WatchedFile : std::size_t {
    kWatchedMap,
    kWatchedVertexShader,
    kWatchedFragmentShader,
    kWatchedBallTexture,
    kWatchedMapTexture,
    kWatchedSurfaceVertexShader,
    kWatchedSurfaceFragmentShader,
};

}  // namespace

//
// diagnosticLines
// The report's diagnostics, one line each, as sectormap check writes them.
//
std::string diagnosticLines(const std::string& path, const MapLoadReport& report)
{
    std::string lines;
    for (const MapDiagnostic& d : report.diagnostics) {
        // The loader has said itself that the file cannot be opened.
        if (d.line != 0 || report.result != MAP_OPEN_FAILED)
            lines += format_diagnostic(path, d) + "\n";
    }
    return lines;
}

//
// printDiagnostics
// At once, so that they come before anything the frames print.
//
void printDiagnostics(const std::string& path, const MapLoadReport& report)
{
    std::fputs(diagnosticLines(path, report).c_str(), stdout);
    std::fflush(stdout);
}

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
// startSession
// The session's start-up with both textures opened first, never waiting on a pipe.
//
void SceneWatch::startSession(ViewerSession& session) const
{
    const FileOpenedNow ball(settings_.files.ballTexturePath);
    const FileOpenedNow map(settings_.files.mapTexturePath);
    session.start(readableName(ball), readableName(map));
}

//
// loadMapKeepingLast
// The session keeps the last good level; the refusal is printed here.
//
bool loadMapKeepingLast(ViewerSession& session, const std::string& path)
{
    const FileOpenedNow file(path);
    if (file.isPipe()) {
        std::printf("%s\n", format_diagnostic(path, MapDiagnostic{0, Severity::error, kPipeCannotBeReadNow}).c_str());
        std::fflush(stdout);
        return false;
    }
    const MapLoadReport& report = session.loadMap(file.name(), path);
    if (!report.accepted)
        printDiagnostics(path, report);
    return report.accepted;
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
// A new texture from the image, kept only when it got one.
//
bool reloadTexture(GLuint& texture, const std::string& path)
{
    const FileOpenedNow file(path);
    bool loaded = false;
    const GLuint candidate = loadTexture(readableName(file), &loaded);
    if (!loaded) {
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
SceneWatch::SceneWatch(const ViewerSettings& settings)
    : settings_(settings),
      watcher_({settings.mapPath, settings.files.vertexShaderPath, settings.files.fragmentShaderPath,
                settings.files.ballTexturePath, settings.files.mapTexturePath, settings.files.surfaceVertexShaderPath,
                settings.files.surfaceFragmentShaderPath})
{
}

//
// loadAtStart
// Followed before it is read, so that no save after the read goes unseen.
//
bool SceneWatch::loadAtStart(ViewerSession& session)
{
    levelShown_ = loadMapKeepingLast(session, settings_.mapPath);
    if (levelShown_)
        printDiagnostics(settings_.mapPath, session.lastLoad());
    followSurfaceImages(session);
    return levelShown_;
}

//
// followSurfaceImages
// A watcher of its own for the images, made again only when the list changes.
//
void SceneWatch::followSurfaceImages(const ViewerSession& session)
{
    std::vector<std::string> images = session.surfaceImageCandidates();
    if (imageWatcher_ && images == followedImages_)
        return;
    followedImages_ = std::move(images);
    imageWatcher_ = followedImages_.empty() ? nullptr : std::make_unique<FileWatcher>(followedImages_);
}

//
// update
// One poll of the watcher, then each changed thing loaded again.
//
void SceneWatch::update(ViewerSession& session)
{
    const FileWatcher::Clock::time_point now = FileWatcher::Clock::now();
    bool imagesChanged = imageWatcher_ && !imageWatcher_->poll(now).empty();
    if (now >= nextImageLook_) {
        nextImageLook_ = now + kImageLookInterval;
        imagesChanged = imagesChanged || session.surfaceImagesMoved();
    }
    if (imagesChanged)
        session.reloadSurfaceTextures();
    const std::vector<std::size_t> changed = watcher_.poll(now);
    if (changed.empty())
        return;
    bool programChanged = false;
    bool surfaceProgramChanged = false;
    for (const std::size_t file : changed) {
        switch (file) {
        case kWatchedMap:
            if (mapChanged_) {
                mapChanged_();
                break;
            }
            if (loadMapKeepingLast(session, settings_.mapPath)) {
                if (!levelShown_)
                    placeCameraAtStart(settings_.eyeStart ? *settings_.eyeStart : session.tables().start);
                levelShown_ = true;
                char line[64];
                std::snprintf(line, sizeof line, ": %zu sectors, %zu walls", session.tables().num_sectors - 1,
                              session.tables().num_walls);
                pendingLine_ = "reloaded " + settings_.mapPath + line + "\n" +
                               diagnosticLines(settings_.mapPath, session.lastLoad());
                followSurfaceImages(session);
            }
            break;
        case kWatchedVertexShader:
        case kWatchedFragmentShader:
            programChanged = true;  // both stages are built again, once
            break;
        case kWatchedBallTexture:
            reloadTexture(session.scene().ballTexture, settings_.files.ballTexturePath);
            break;
        case kWatchedMapTexture:
            reloadTexture(session.scene().mapTexture, settings_.files.mapTexturePath);
            // The brick is the surfaces' layer 0 too.
            session.reloadSurfaceTextures();
            break;
        case kWatchedSurfaceVertexShader:
        case kWatchedSurfaceFragmentShader:
            surfaceProgramChanged = true;
            break;
        default:
            break;
        }
    }
    if (programChanged)
        reloadProgram(session.shader(), settings_.files.vertexShaderPath, settings_.files.fragmentShaderPath);
    // Only once a level has drawn with surfaces: before, the program is not built.
    if (surfaceProgramChanged && session.drawsSurfaces())
        session.reloadSurfacePrograms();
}

//
// afterSwap
// The reload line of the map that the frame just swapped showed first.
//
void SceneWatch::afterSwap()
{
    if (pendingLine_.empty())
        return;
    std::fputs(pendingLine_.c_str(), stdout);
    std::fflush(stdout);
    pendingLine_.clear();
}
