// The running viewer both shells drive.
#include "viewer/session.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/camera.h"
#include "core/map_cull.h"
#include "core/map_mesh.h"
#include "core/player.h"
#include "core/sphere.h"
#include "core/surface_mesh.h"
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
// The file's level is made whole beside the one on screen, which it replaces only
// when it is accepted: a refused file never touches the level on screen.
//
const MapLoadReport& ViewerSession::loadMap(const std::string& path, const std::string& mapPath)
{
    const std::string name = mapPath.empty() ? path : mapPath;
    std::string bytes;
    const int read = read_map_file(path.c_str(), bytes);
    if (read == MAP_OPEN_FAILED) {
        const int open_errno = errno;  // the caller may ask why
        std::printf("Could not open file: %s\n", path.c_str());
        errno = open_errno;
    }
    Level level;
    if (read == MAP_LOADED) {
        level = make_level(bytes, name);
    } else {
        level.name = name;
        level.result = read;
        level.checks = check_map(level.tables(), read, level.lines);
        level.diagnostics = level.checks;
    }
    MapLoadReport report;
    report.result = level.result;
    report.accepted = level.loaded();
    report.num_sectors = level.num_sectors();
    report.num_walls = level.num_walls();
    report.diagnostics = files_.surfaces ? level.diagnostics : level.checks;
    if (!report.accepted) {
        lastLoad_ = std::move(report);
        return lastLoad_;
    }
    showLevel(std::move(level), name);
    return lastLoad_;
}

//
// loadDesignedMap
// The designed loader into state, the designed mesh from it.
//
const MapLoadReport& ViewerSession::loadDesignedMap(const std::string& path)
{
    MapSourceLines lines;
    MapLoadReport report;
    report.result = load_sectors(path.c_str(), &lines);
    report.accepted = report.result == MAP_LOADED;
    report.num_sectors = state.num_sectors;
    report.num_walls = state.num_walls;
    report.diagnostics = check_map(tables_of(state), report.result, lines);
    lastLoad_ = std::move(report);
    if (!lastLoad_.accepted)
        return lastLoad_;
    designed_ = true;
    level_ = Level{};
    mesh_ = MapMesh{};
    surfaces_ = MapSurfaces{};
    textureWarnings_.reset();
    build_map_mesh();
    showMesh();
    return lastLoad_;
}

//
// showLevel
// The level and its mesh as the ones on screen; the report is the level's.
//
void ViewerSession::showLevel(Level level, const std::string& mapPath)
{
    MapLoadReport report;
    report.accepted = level.loaded();
    report.result = level.result;
    report.num_sectors = level.num_sectors();
    report.num_walls = level.num_walls();
    designed_ = false;
    level_ = std::move(level);
    textureWarnings_.reset();
    if (files_.surfaces) {
        report.diagnostics = level_.diagnostics;
        takeSurfaces(mapPath, report);
    } else {
        report.diagnostics = level_.checks;
        surfaces_ = MapSurfaces{};
    }
    lastLoad_ = std::move(report);
    build_map_mesh(level_.tables(), mesh_);
    showMesh();
}

//
// showLevel (a change)
// The heights of the sectors moved into the level on screen, their triangles and
// those of their neighbours built again in place and written to the buffer; the
// fields of the sectors whose surfaces changed into the level's surfaces, their
// surface vertices made again and written, the draw order sorted again when a
// layer changed, and the image of a texture no layer showed before read.
//
void ViewerSession::showLevel(const Level& level, const LevelChange& change, const std::string& mapPath)
{
    bool inPlace = !change.whole && started_ && !designed_ && level.loaded() && level_.loaded() &&
                   level.num_sectors() == level_.num_sectors() && level.num_walls() == level_.num_walls() &&
                   mesh_.sectors.size() == level.num_sectors();
    // Surfaces that start or stop drawing, or a ceiling opened to the sky or closed
    // (the neighbours' steps show the sky by it), make the level whole.
    if (inPlace && files_.surfaces && !change.fields.empty()) {
        inPlace = level.surfaces.any_field == drawsSurfaces_ && surfaces_.sectors.size() == level.num_sectors();
        for (std::size_t n = 0; inPlace && n < change.fields.size(); ++n)
            inPlace = surfaces_.sectors[change.fields[n]].sky == level.surfaces.sectors[change.fields[n]].sky;
    }
    if (inPlace) {
        std::vector<SectorSurfaces> fieldsBefore;
        std::vector<std::string> names = surfaceNames_;
        std::vector<std::size_t> firstFaces = surfaceFirstFaces_;
        if (files_.surfaces) {
            // What the faces of the sectors changed showed before and show now.
            std::vector<FaceTextureChange> textures;
            const bool names_asked = drawsSurfaces_ && !change.fields.empty();
            for (const std::size_t slot : change.fields) {
                fieldsBefore.push_back(surfaces_.sectors[slot]);
                const std::size_t begin = names_asked ? textures.size() : 0;
                const MapMeshRange run = mesh_.sectors[slot];
                for (std::size_t t = run.first / 3; names_asked && t < (run.first + run.count) / 3; ++t)
                    textures.push_back({t, face_texture(mesh_.faces[t], surfaces_), {}});
                surfaces_.sectors[slot] = level.surfaces.sectors[slot];
                for (std::size_t c = begin; names_asked && c < textures.size(); ++c)
                    textures[c].now = face_texture(mesh_.faces[textures[c].face], surfaces_);
            }
            // A texture no face showed before is a layer after the others; one that
            // no face shows now, or a new one first met before another, orders the
            // layers anew: made whole.
            if (names_asked && !surface_layer_names_kept(surfaceNames_, surfaceFirstFaces_, textures)) {
                names = surface_layer_names(mesh_.faces, surfaces_, &firstFaces);
                inPlace = names.size() >= surfaceNames_.size() &&
                          std::equal(surfaceNames_.begin(), surfaceNames_.end(), names.begin());
            }
        }
        std::vector<Sector> before;
        for (const std::size_t slot : change.sectors) {
            before.push_back(level_.sectors[slot]);
            level_.sectors[slot] = level.sectors[slot];
        }
        std::vector<MapMeshRange> written;
        if (inPlace && update_map_mesh(level_.tables(), change.sectors, mesh_, written)) {
            for (const std::size_t slot : change.fields)
                level_.surfaces.sectors[slot] = level.surfaces.sectors[slot];
            level_.surfaces.diagnostics = level.surfaces.diagnostics;
            level_.surfaces.any_field = level.surfaces.any_field;
            level_.checks = level.checks;
            level_.diagnostics = level.diagnostics;
            lastLoad_.accepted = true;
            lastLoad_.result = level.result;
            lastLoad_.num_sectors = level.num_sectors();
            lastLoad_.num_walls = level.num_walls();
            if (files_.surfaces) {
                surfaces_.diagnostics = level.surfaces.diagnostics;
                surfaces_.any_field = level.surfaces.any_field;
                otherWarnings_ = level_.diagnostics;
                if (drawsSurfaces_) {
                    std::vector<MapMeshRange> surfaceWritten;
                    bool reorder = update_surface_vertices(level_.tables(), mesh_, surfaces_, names, change.fields,
                                                           surfaceVertices_, surfaceWritten);
                    surfaceFirstFaces_ = std::move(firstFaces);
                    if (names.size() != surfaceNames_.size()) {
                        surfaceNames_ = std::move(names);
                        reorder = true;
                        reloadSurfaceTextures();  // reads the new layers' images alone, and reports
                    } else if (change.fields.empty() && textureWarnings_) {
                        // Heights alone: the names, their lines and their images stay.
                        std::vector<MapDiagnostic> warnings = otherWarnings_;
                        merge_diagnostics(warnings, *textureWarnings_);
                        lastLoad_.diagnostics = std::move(warnings);
                    } else
                        reportTextureWarnings();
                    updateSurfaceMesh(surfaceMesh_, surfaceVertices_, surfaceWritten, surfaceNames_.size() + 1,
                                      reorder, &mesh_.sectors, change.fields);
                } else
                    lastLoad_.diagnostics = level_.diagnostics;
            } else
                lastLoad_.diagnostics = level_.checks;
            if (!written.empty()) {
                updateMapBufferRanges(scene_, mesh_.vertices, written);
#ifdef SECTORWALK_GLSL_ES
                uploadMapEdges(lines_, scene_);
                glBindVertexArray(0);
#endif
            }
            shownInPlace_ = true;
            return;
        }
        for (std::size_t n = 0; n < before.size(); ++n)
            level_.sectors[change.sectors[n]] = before[n];
        for (std::size_t n = 0; n < fieldsBefore.size(); ++n)
            surfaces_.sectors[change.fields[n]] = fieldsBefore[n];
    }
    showLevel(Level(level), mapPath);
    shownInPlace_ = false;
}

//
// showMesh
// The mesh of the level on screen, into the map's buffer once there is one.
//
void ViewerSession::showMesh()
{
    setCullingMode(cullingMode_);
    drawsSurfaces_ = surfaces_.any_field;
    // Known before start-up too, so that a watcher can follow their images from the first load.
    surfaceNames_ = drawsSurfaces_ ? surface_layer_names(mesh_.faces, surfaces_, &surfaceFirstFaces_)
                                   : std::vector<std::string>{};
    if (!drawsSurfaces_)
        surfaceFirstFaces_.clear();
    if (started_) {
        updateMapBuffer(scene_, vertices());
        applySurfaces();
#ifdef SECTORWALK_GLSL_ES
        uploadMapEdges(lines_, scene_);
        glBindVertexArray(0);
#endif
    } else if (drawsSurfaces_) {
        // Before start-up each image is read to know, in layer order within the
        // budget, so that the first report has their warnings.
        std::vector<MapDiagnostic> warnings = otherWarnings_;
        merge_diagnostics(warnings, check_textures(surfaces_, level_.lines, surfaces_.folders, surfaceNames_));
        lastLoad_.diagnostics = std::move(warnings);
    }
}

void ViewerSession::takeSurfaces(const std::string& mapPath, MapLoadReport& report)
{
    MapSurfaces surfaces = level_.surfaces;
    surfaces.folders = texture_folders(mapPath, surfaces, files_.dataDirectory);
    otherWarnings_ = report.diagnostics;
    // The images are read once the layers are known (showMesh): as they are loaded
    // once started (applySurfaces), to know before, and their warnings said then.
    merge_diagnostics(report.diagnostics, check_textures(surfaces, level_.lines, surfaces.folders,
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
    uploadMap(scene_, vertices());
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
        settleFrames(tables(), ball_);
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
    const FrameOutcome outcome = runFrame(tables(), still_ ? 0.0f : deltaTime, keys, ball_);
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
        drawSurfaceScene(scene_, shader_, surfacePrograms(), surfaceTextures_, surfaceMesh_, ball_, aspect,
                         visibleSurfaceRanges(aspect));
    else
        drawScene(scene_, shader_, ball_, aspect, visibleRanges(aspect));
#else
    if (drawsSurfaces_)
        drawSurfaceScene(scene_, shader_, surfacePrograms(), surfaceTextures_, surfaceMesh_, ball_, aspect,
                         visibleSurfaceRanges(aspect));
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
         with_wall_twins(tables(), *cullIndex_,
                         visible_sectors(tables(), *cullIndex_, camera.position, frameViewProjection(aspect)))) {
        const MapMeshRange range = designed_ ? map_mesh_sectors[slot] : mesh_.sectors[slot];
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
// visibleSurfaceRanges
// The same for a level drawn with surfaces: of each layer's run of the sorted
// indices, the pieces the sectors in view gave, neighbours joined.
//
const std::vector<std::vector<MapMeshRange>>* ViewerSession::visibleSurfaceRanges(float aspect)
{
    if (!culls_ || surfaceMesh_.sectors.first.empty())
        return nullptr;
    cullLayerRanges_.resize(surfaceMesh_.runs.size());
    for (std::vector<MapMeshRange>& ranges : cullLayerRanges_)
        ranges.clear();
    const SurfaceSectorPieces& pieces = surfaceMesh_.sectors;
    for (const std::size_t slot :
         with_wall_twins(tables(), *cullIndex_,
                         visible_sectors(tables(), *cullIndex_, camera.position, frameViewProjection(aspect)))) {
        if (slot + 1 >= pieces.first.size())
            continue;
        for (std::size_t p = pieces.first[slot]; p < pieces.first[slot + 1]; ++p) {
            const SurfacePiece& piece = pieces.pieces[p];
            if (piece.layer >= cullLayerRanges_.size())
                continue;
            std::vector<MapMeshRange>& ranges = cullLayerRanges_[piece.layer];
            if (!ranges.empty() && ranges.back().first + ranges.back().count == piece.indices.first)
                ranges.back().count += piece.indices.count;
            else
                ranges.push_back(piece.indices);
        }
    }
    return &cullLayerRanges_;
}

//
// setCullingMode
// The index of the level on show, for the walk of its openings each frame: a
// large level's own, or one made for a small level culled all the same.
//
void ViewerSession::setCullingMode(CullingMode mode)
{
    cullingMode_ = mode;
    const MapTables map = tables();
    const std::size_t sectors = map.num_sectors > 0 ? map.num_sectors - 1 : 0;
    culls_ = mode == CullingMode::always || (mode == CullingMode::large && sectors > kCullAboveSectors);
    ownCullIndex_.reset();
    cullIndex_ = map.index;
    if (culls_ && !cullIndex_)
        cullIndex_ = &ownCullIndex_.emplace(map);
}

//
// surfacePrograms
// Built on first use, so that a run without surfaces never reads their files.
//
SurfacePrograms& ViewerSession::surfacePrograms()
{
    if (!surfacePrograms_)
        surfacePrograms_.emplace(makeSurfacePrograms(files_.surfaceVertexShaderPath, files_.surfaceFragmentShaderPath));
    return *surfacePrograms_;
}

bool ViewerSession::reloadSurfacePrograms()
{
    const SurfacePrograms candidate =
        makeSurfacePrograms(files_.surfaceVertexShaderPath, files_.surfaceFragmentShaderPath);
    shader_.use();
    if (!surfaceProgramsLinked(candidate)) {
        deleteSurfacePrograms(candidate);
        return false;
    }
    if (surfacePrograms_)
        deleteSurfacePrograms(*surfacePrograms_);
    surfacePrograms_.emplace(candidate);
    return true;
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
    build_surface_vertices(tables(), mesh_.faces, surfaces_, surfaceNames_, surfaceVertices_);
    uploadSurfaceMesh(surfaceMesh_, scene_.mapVertexBuffer, surfaceVertices_, surfaceNames_.size() + 1, surfaces_.texels, sky_layer(surfaceNames_, surfaces_), &mesh_.sectors);
}

void ViewerSession::reloadSurfaceTextures()
{
    if (!drawsSurfaces_)
        return;
    surfaceImages_.clear();
    for (const std::string& name : surfaceNames_)
        surfaceImages_.push_back(find_texture(surfaces_.folders, name));
    loadSurfaceTextures(surfaceTextures_, surfaceNames_, surfaceImages_);
    reportTextureWarnings();
    // Loading binds each new texture; the map's is the one bound after start-up.
    glBindTexture(GL_TEXTURE_2D, scene_.mapTexture);
}

void ViewerSession::reportTextureWarnings()
{
    // What the load found of each image; a name no layer shows (a step that is never
    // drawn) or one whose image has appeared since is read to know.
    const auto problem = [&](const std::string& name) {
        const auto at = std::find(surfaceNames_.begin(), surfaceNames_.end(), name);
        const std::size_t i = static_cast<std::size_t>(at - surfaceNames_.begin());
        if (i < surfaceTextures_.problems.size() && !surfaceImages_[i].empty())
            return surfaceTextures_.problems[i];
        return texture_image_problem(find_texture(surfaces_.folders, name));
    };
    textureWarnings_ = check_textures(surfaces_, level_.lines, surfaces_.folders, problem);
    std::vector<MapDiagnostic> warnings = otherWarnings_;
    merge_diagnostics(warnings, *textureWarnings_);
    lastLoad_.diagnostics = std::move(warnings);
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
