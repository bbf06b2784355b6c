// The running viewer both shells drive.
#include "viewer/session.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/camera.h"
#include "core/map_cull.h"
#include "core/map_mesh.h"
#include "core/player.h"
#include "core/sphere.h"
#include "core/texture_image.h"

float deltaTime = 0.0f;  // seconds from the previous frame's start to this one's
float lastFrame = 0.0f;  // start of the previous frame, seconds since the window library started

CullingMode cullingModeFromEnvironment()
{
    const char* value = std::getenv("SECTORWALK_CULLING");
    if (value != nullptr && std::strcmp(value, "on") == 0)
        return CullingMode::always;
    if (value != nullptr && std::strcmp(value, "off") == 0)
        return CullingMode::never;
    return CullingMode::large;
}

//
// ViewerSession
// The program first: its reports come before those of the map and the textures.
//
ViewerSession::ViewerSession(const ViewerFiles& files, float longestStep)
    : files_(files),
      longestStep_(longestStep),
      clock_(ClockPrecision::floatSeconds, longestStep),
      shader_(files.vertexShaderPath.c_str(), files.fragmentShaderPath.c_str())
{
}

//
// loadMap
// The file is loaded and checked in a store of its own, which becomes the level
// only when it is accepted: a refused file never touches state.
//
const MapLoadReport& ViewerSession::loadMap(const std::string& path, const std::string& mapPath)
{
    MapState loaded{};
    MapSourceLines lines{};
    MapSurfaceReader fields;
    MapLoadReport report;
    report.result = load_sectors(loaded, path.c_str(), &lines, files_.surfaces ? &fields : nullptr);
    report.accepted = report.result == MAP_LOADED;
    report.num_sectors = loaded.num_sectors;
    report.num_walls = loaded.num_walls;
    report.diagnostics = check_map(loaded, report.result, lines);
    if (report.accepted && files_.surfaces) {
        takeSurfaces(fields.take(loaded), lines, mapPath.empty() ? path : mapPath, report.diagnostics);
    } else if (report.accepted) {
        surfaces_ = MapSurfaces{};
    }
    lastLoad_ = std::move(report);
    if (!lastLoad_.accepted)
        return lastLoad_;
    state = loaded;
    showLevel();
    return lastLoad_;
}

//
// showLevel
// The mesh from state, into the map's buffer once there is one.
//
void ViewerSession::showLevel()
{
    build_map_mesh();
    setCullingMode(cullingMode_);
    drawsSurfaces_ = surfaces_.any_field;
    // Known before start-up too, so that a watcher can follow their images from the first load.
    surfaceNames_ = drawsSurfaces_ ? surface_layer_names(surfaces_) : std::vector<std::string>{};
    if (started_) {
        updateMapBuffer(scene_);
        applySurfaces();
#ifdef SECTORWALK_GLSL_ES
        uploadMapEdges(lines_, scene_);
        glBindVertexArray(0);
#endif
    } else if (drawsSurfaces_) {
        // Before start-up each image is read to know, in layer order within the
        // budget, so that the first report has their warnings.
        std::vector<MapDiagnostic> warnings = otherWarnings_;
        merge_diagnostics(warnings, check_textures(surfaces_, surfaceLines_, surfaces_.folders, surfaceNames_));
        lastLoad_.diagnostics = std::move(warnings);
    }
}

void ViewerSession::showLevel(const std::string& text, const MapSourceLines& lines, const std::string& mapPath)
{
    if (files_.surfaces) {
        MapLoadReport report;
        report.accepted = true;
        report.num_sectors = state.num_sectors;
        report.num_walls = state.num_walls;
        report.diagnostics = check_map(MAP_LOADED, lines);
        takeSurfaces(read_map_surfaces_from_text(text), lines, mapPath, report.diagnostics);
        lastLoad_ = std::move(report);
    }
    showLevel();
}

void ViewerSession::takeSurfaces(MapSurfaces surfaces, const MapSourceLines& lines, const std::string& mapPath,
                                 std::vector<MapDiagnostic>& diagnostics)
{
    surfaces.folders = texture_folders(mapPath, surfaces, files_.dataDirectory);
    merge_diagnostics(diagnostics, surfaces.diagnostics);
    otherWarnings_ = diagnostics;
    surfaceLines_ = lines;
    // The images are read once the layers are known (showLevel): as they are loaded
    // once started (applySurfaces), to know before, and their warnings said then.
    merge_diagnostics(diagnostics, check_textures(surfaces, lines, surfaces.folders,
                                                  [](const std::string&) { return std::string(); }));
    surfaces_ = std::move(surfaces);
}

//
// start
// The buffers, then the textures (the map's stays bound), then GL state and the ball.
//
void ViewerSession::start() { start(files_.ballTexturePath, files_.mapTexturePath); }

void ViewerSession::start(const std::string& ballTextureName, const std::string& mapTextureName)
{
    uploadMap(scene_);
    std::vector<SphereVertex> sphereVertices;
    std::vector<std::uint32_t> sphereIndices;
    generateSphere(kBallRadius, kSphereSectors, kSphereStacks, sphereVertices, sphereIndices);
    uploadSphere(scene_, sphereVertices, sphereIndices);
#ifdef SECTORWALK_GLSL_ES
    // WebGL has no polygon mode: H draws these edge lists instead.
    uploadMapEdges(lines_, scene_);
    uploadSphereEdges(lines_, scene_, sphereIndices);
#endif

    loadTextures(scene_, ballTextureName.c_str(), mapTextureName.c_str());
    applySurfaces();

    shader_.use();
    shader_.setInt("textureimg", 0);
    glEnable(GL_DEPTH_TEST);
    startBall(ball_, camera.position.x, camera.position.z);
    started_ = true;
}

//
// placePlayer
// The eye over the start, the ball thrown up above it; settled while time stands still.
//
void ViewerSession::placePlayer(const MapStart& start)
{
    placeCameraAtStart(start);
    startBall(ball_, camera.position.x, camera.position.z);
    if (still_)
        settleFrames(ball_);
}

//
// startClock
// The previous frame's start, as if a frame had just begun.
//
void ViewerSession::startClock(double now)
{
    clock_.start(now);
    lastFrame = clock_.previousFrame();
}

//
// frame
// The step, the simulation, and the polygon mode it asks for.
//
FrameOutcome ViewerSession::frame(double now, const FrameKeys& keys)
{
    deltaTime = clock_.step(now);
    lastFrame = clock_.previousFrame();
    const FrameOutcome outcome = runFrame(still_ ? 0.0f : deltaTime, keys, ball_);
    if (outcome.polygonMode == PolygonModeRequest::line)
        drawLines_ = true;
    else if (outcome.polygonMode == PolygonModeRequest::fill)
        drawLines_ = false;
#ifndef SECTORWALK_GLSL_ES
    if (outcome.polygonMode != PolygonModeRequest::unchanged)
        glPolygonMode(GL_FRONT_AND_BACK, drawLines_ ? GL_LINE : GL_FILL);
#endif
    return outcome;
}

//
// draw
// The GL's polygon mode draws the lines where it has one; WebGL draws edge lists.
//
void ViewerSession::draw(float aspect)
{
#ifdef SECTORWALK_GLSL_ES
    if (drawLines_)
        drawWireframe(scene_, lines_, shader_, ball_, aspect);
    else if (drawsSurfaces_)
        drawSurfaceScene(scene_, shader_, surfaceShader(), surfaceTextures_, surfaceMesh_, ball_, aspect);
    else
        drawScene(scene_, shader_, ball_, aspect, visibleRanges(aspect));
#else
    if (drawsSurfaces_)
        drawSurfaceScene(scene_, shader_, surfaceShader(), surfaceTextures_, surfaceMesh_, ball_, aspect);
    else
        drawScene(scene_, shader_, ball_, aspect, visibleRanges(aspect));
#endif
    glBindVertexArray(0);
}

//
// visibleRanges
// The runs of the map's buffer that the sectors in view gave, neighbours joined
// into one run; null (the whole buffer) for a level that does not cull.
//
const std::vector<MapMeshRange>* ViewerSession::visibleRanges(float aspect)
{
    if (!culls_)
        return nullptr;
    cullRanges_.clear();
    for (const std::size_t slot :
         visible_sectors(tables_of(state), cullIndex_, camera.position, frameViewProjection(aspect))) {
        const MapMeshRange range = map_mesh_sectors[slot];
        if (range.count == 0)
            continue;
        if (!cullRanges_.empty() && cullRanges_.back().first + cullRanges_.back().count == range.first)
            cullRanges_.back().count += range.count;
        else
            cullRanges_.push_back(range);
    }
    return &cullRanges_;
}

//
// setCullingMode
// The index of the level on show, for the walk of its openings each frame.
//
void ViewerSession::setCullingMode(CullingMode mode)
{
    cullingMode_ = mode;
    const std::size_t sectors = state.num_sectors > 0 ? state.num_sectors - 1 : 0;
    culls_ = mode == CullingMode::always || (mode == CullingMode::large && sectors > kCullAboveSectors);
    cullIndex_ = culls_ ? MapIndex(tables_of(state)) : MapIndex();
}

//
// surfaceShader
// Built on first use, so that a run without surfaces never reads its files.
//
Shader& ViewerSession::surfaceShader()
{
    if (!surfaceShader_) {
        surfaceShader_.emplace(files_.surfaceVertexShaderPath.c_str(), files_.surfaceFragmentShaderPath.c_str());
        surfaceShader_->use();
        surfaceShader_->setInt("textureimg", 0);
        shader_.use();
    }
    return *surfaceShader_;
}

//
// applySurfaces
// The textures and the sorted mesh of the level's surfaces; a level without them
// draws from the designed vertex array, which they never touch.
//
void ViewerSession::applySurfaces()
{
    if (!drawsSurfaces_)
        return;
    surfaceShader();
    reloadSurfaceTextures();
    uploadSurfaceMesh(surfaceMesh_, scene_.mapVertexBuffer, build_surface_vertices(surfaces_, surfaceNames_),
                      surfaceNames_.size() + 1);
}

void ViewerSession::reloadSurfaceTextures()
{
    if (!drawsSurfaces_)
        return;
    surfaceImages_.clear();
    for (const std::string& name : surfaceNames_)
        surfaceImages_.push_back(find_texture(surfaces_.folders, name));
    loadSurfaceTextures(surfaceTextures_, surfaceNames_, surfaceImages_);
    // What the load found of each image; a name no layer shows (a step that is never
    // drawn) or one whose image has appeared since is read to know.
    const auto problem = [&](const std::string& name) {
        const auto at = std::find(surfaceNames_.begin(), surfaceNames_.end(), name);
        const std::size_t i = static_cast<std::size_t>(at - surfaceNames_.begin());
        if (i < surfaceTextures_.problems.size() && !surfaceImages_[i].empty())
            return surfaceTextures_.problems[i];
        return texture_image_problem(find_texture(surfaces_.folders, name));
    };
    std::vector<MapDiagnostic> warnings = otherWarnings_;
    merge_diagnostics(warnings, check_textures(surfaces_, surfaceLines_, surfaces_.folders, problem));
    lastLoad_.diagnostics = std::move(warnings);
    // Loading binds each new texture; the map's is the one bound after start-up.
    glBindTexture(GL_TEXTURE_2D, scene_.mapTexture);
}

bool ViewerSession::surfaceImagesMoved() const
{
    if (!drawsSurfaces_)
        return false;
    for (std::size_t i = 0; i < surfaceNames_.size() && i < surfaceImages_.size(); ++i)
        if (find_texture(surfaces_.folders, surfaceNames_[i]) != surfaceImages_[i])
            return true;
    return false;
}

std::vector<std::string> ViewerSession::surfaceImageCandidates() const
{
    std::vector<std::string> candidates;
    if (!drawsSurfaces_)
        return candidates;
    for (const std::string& name : surfaceNames_)
        for (const std::string& folder : surfaces_.folders)
            candidates.push_back(folder + name + ".png");
    return candidates;
}
