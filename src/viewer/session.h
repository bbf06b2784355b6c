// The running viewer that both shells drive: the level on screen and its mesh, the
// GPU resources of the scene, the GL program, the ball, and the report of the last
// map load.
//
// A shell (the desktop window, the web page) owns what only it has: its window or
// canvas and their input, its options, the file watcher, pictures. It calls the
// session for everything else, in this order: construct it (the program), load the
// first map, start (the buffers, the textures, GL state, the ball), then once a
// frame `frame` and `draw`. A later load replaces the level in place.
//
// The level on screen is a Level the session owns with its mesh (loadMap,
// showLevel), or, for the viewer started without arguments, the designed store
// state and map_mesh (loadDesignedMap). Uses the globals camera (camera.h),
// deltaTime and lastFrame (below). Needs the current GL context from its
// construction on; holds GL names it never deletes (the context goes with the process).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/ball.h"
#include "core/body.h"
#include "core/level.h"
#include "core/frame.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/map_index.h"
#include "core/map_mesh.h"
#include "core/map_surfaces.h"
#include "viewer/scene.h"
#include "viewer/shader.h"
#include "viewer/surfaces.h"
#include "viewer/wireframe.h"

extern float deltaTime;  // seconds from the previous frame's start to this one's
extern float lastFrame;  // start of the previous frame, seconds since the window library started

// The ball's sphere: its tessellation.
constexpr int kSphereSectors = 36;  // around the ball's axis
constexpr int kSphereStacks = 18;   // from pole to pole

// The files a session reads: the two shader stages and the two texture images.
struct ViewerFiles {
    std::string vertexShaderPath;
    std::string fragmentShaderPath;
    std::string ballTexturePath;
    std::string mapTexturePath;
    // Maps whose lines name surfaces (map_surfaces.h) are drawn with their textures
    // and light, by the surface shader pair; without, every map draws as designed.
    bool surfaces = false;
    std::string surfaceVertexShaderPath;
    std::string surfaceFragmentShaderPath;
    std::string dataDirectory;  // its sources/textures/ is the last folder a texture is looked for in
};

// Levels of more sectors than this (the most the viewer started with no arguments
// reads) draw only the sectors the eye can see (map_cull.h); smaller ones draw
// their whole buffer, as designed.
constexpr std::size_t kCullAboveSectors = 31;

// How a session chooses whether to draw only what the eye can see.
enum class CullingMode {
    large,   // levels of more than kCullAboveSectors sectors (the default)
    always,  // every level, however small
    never,   // no level
};

// The mode the environment asks for: SECTORWALK_CULLING=on is always, =off never,
// unset (or anything else) large.
CullingMode cullingModeFromEnvironment();

// What a map load did. Accepted: the map is the level now, diagnostics are its
// warnings (none for a clean map). Refused: the level before the load stays, and
// diagnostics are the errors of `sectormap check`.
struct MapLoadReport {
    bool accepted = false;
    int result = MAP_LOADED;  // load_sectors's result
    // The tables' counts as the loader left them, slot 0 counted: the level's when
    // accepted, how far the loader got when refused.
    std::size_t num_sectors = 0;
    std::size_t num_walls = 0;
    std::vector<MapDiagnostic> diagnostics;
};

class ViewerSession {
public:
    // Build the GL program from the two shader files (Shader prints its own
    // reports and never fails). longestStep is the shell's limit for frameStep.
    ViewerSession(const ViewerFiles& files, float longestStep);

    // Read the map at path (read_map_file) and make its level, checked as
    // `sectormap check` does, with no cap but the file's. Accepted: the level is the
    // one on screen, its mesh built and, once started, in the map's buffer.
    // Refused: the level on screen stays. Prints only "Could not open file: %s\n"
    // when the file cannot be opened, as the designed loader does. The map's
    // textures are looked for from where it lies, mapPath (path when empty), for a
    // reader that opened the file under another name (/proc/self/fd/N).
    const MapLoadReport& loadMap(const std::string& path, const std::string& mapPath = "");

    // The viewer started without arguments: load_sectors(path) into state as
    // designed (31 sectors and 128 walls at most), build_map_mesh() and draw
    // map_mesh. On a refusal the process is to end (state holds what the loader
    // left); nothing is printed but what the loader prints.
    const MapLoadReport& loadDesignedMap(const std::string& path);

    // A level made elsewhere (an editor's document) on screen in place: its mesh is
    // built and, once started, put in the map's buffer; the textures its surfaces
    // name are looked for from where the map lies, mapPath, so that an edited field
    // is drawn at once. The report is the level's, as a load's.
    void showLevel(Level level, const std::string& mapPath);
    // The same for level, the one on screen changed by change (a document's
    // last_change(), the level shown from it before): a change of heights and
    // sectors' fields is brought in place, the sectors it moved built again and only
    // their part of the map's buffer written, when no step comes or goes, and the
    // surface vertices of those whose fields changed written, when the layers keep
    // their order (a new texture is read as a layer after them) and no ceiling
    // opens to the sky or closes; anything else shows the level whole. The outcome
    // is the same either way.
    void showLevel(const Level& level, const LevelChange& change, const std::string& mapPath);
    // Whether the last showLevel of a change brought it in place (false after one shown whole).
    bool shownInPlace() const { return shownInPlace_; }

    // The level on screen: the tables that the frame's player step, the pickers and
    // playtest read.
    MapTables tables() const { return designed_ ? tables_of(state) : level_.tables(); }

    // The start-up after the first load: map_mesh into the map's buffer, the ball's
    // sphere, the two textures ("Failed to load texture" for one that does not
    // load), the sampler uniform, depth testing, and the ball thrown up over the
    // eye where it stands.
    void start();
    // The same, reading the two texture images by these names (a shell's own way of
    // opening the files) rather than by the paths of files().
    void start(const std::string& ballTextureName, const std::string& mapTextureName);

    // Put the eye at a start point (placeCameraAtStart) and throw the ball up over it.
    void placePlayer(const MapStart& start);

    // How the frame clock holds the time (FrameClock): float seconds unless the
    // shell asks for double before it starts the clock.
    void setClockPrecision(ClockPrecision precision) { clock_ = FrameClock(precision, longestStep_); }

    // Start the frame clock at now (seconds on the shell's clock), so that the
    // first frame's step is a frame, not the start-up time.
    void startClock(double now);

    // One frame starting at now (seconds on the shell's clock): deltaTime (the
    // clock's step) and lastFrame, then runFrame with the step (0 while time stands
    // still) and the keys; a polygon mode the keys asked for holds for the frames
    // drawn from now on. The shell acts on the rest of the outcome (closing).
    FrameOutcome frame(double now, const FrameKeys& keys);

    // Draw the level on screen, filled or as lines, with a projection of the given
    // aspect ratio (width / height); no vertex array is left bound. A level whose
    // lines name surfaces is drawn with them.
    void draw(float aspect);

    // The level's surfaces, as its last accepted load read them (none without
    // files.surfaces), and whether it is drawn with them.
    const MapSurfaces& surfaces() const { return surfaces_; }
    // The textures the level's faces name, in layer order (layer i + 1 shows
    // surfaceNames()[i]); none when it does not draw with surfaces.
    const std::vector<std::string>& surfaceNames() const { return surfaceNames_; }
    bool drawsSurfaces() const { return drawsSurfaces_; }
    // Every file a texture of the level could come from: NAME.png in each of its
    // folders, for every name it uses, so that a watcher sees one appear ahead of
    // the one in use.
    std::vector<std::string> surfaceImageCandidates() const;
    // Load the level's textures again from their files (one changed on disk): only
    // the images whose files changed are read (loadSurfaceTextures), and the last
    // load's warnings of its textures (not found, cannot be used, past the budget)
    // are brought up to date.
    void reloadSurfaceTextures();
    // Whether some texture of the level would now come from another file than the
    // one it was loaded from (its image removed, or one made in an earlier folder).
    bool surfaceImagesMoved() const;
    // The program of the surfaces' faces; built, with the sky's (makeSurfacePrograms),
    // the first time a level draws with them.
    Shader& surfaceShader() { return surfacePrograms().faces; }
    SurfacePrograms& surfacePrograms();
    // Both programs built again from their files, kept only when both link (else
    // the ones before stay); the designed program is current after.
    bool reloadSurfacePrograms();
    const SurfaceTextures& surfaceTextures() const { return surfaceTextures_; }
    // The buffers and runs the level's surfaces are drawn from.
    const SurfaceMesh& surfaceMesh() const { return surfaceMesh_; }

    // Time stands still: frames step 0 s, and each map accepted from now on is
    // settled (one simulated second at its start), so that the same map, size and
    // input always give the same picture.
    void setStill(bool still) { still_ = still; }

    // Playtest (core/body.h): the eye walks as a player, stopped by walls, from the
    // next frame on. Prints "playtest on" or "playtest off" on standard output when
    // that changes it; the shells' P key toggles it.
    void setPlaytest(bool on) { ::setPlaytest(on); }
    void togglePlaytest() { ::setPlaytest(!playtest.on); }
    bool playtesting() const { return playtest.on; }

    // The report of the last loadMap.
    const MapLoadReport& lastLoad() const { return lastLoad_; }
    // Whether the level on show draws only what the eye can see (under mode).
    void setCullingMode(CullingMode mode);
    bool culls() const { return culls_; }

    // Wire-frame drawing is on (H asked for it, F not since).
    bool drawsLines() const { return drawLines_; }

    Ball& ball() { return ball_; }
    Shader& shader() { return shader_; }
    SceneResources& scene() { return scene_; }
    const ViewerFiles& files() const { return files_; }

private:
    ViewerFiles files_;
    float longestStep_;
    FrameClock clock_;
    Shader shader_;
    SceneResources scene_;
    WireframeResources lines_;
    Ball ball_;
    MapLoadReport lastLoad_;
    bool designed_ = false;  // the level on screen is state, its mesh map_mesh
    Level level_;            // the level on screen, unless designed_
    MapMesh mesh_;           // its mesh
    bool started_ = false;
    bool shownInPlace_ = false;  // the last change shown was brought in place
    bool still_ = false;
    bool drawLines_ = false;
    MapSurfaces surfaces_;
    bool drawsSurfaces_ = false;
    std::vector<std::string> surfaceNames_;  // the texture of layer i + 1
    std::vector<std::string> surfaceImages_; // the file each layer came from; "" for the pattern
    std::vector<MapDiagnostic> otherWarnings_;  // the last accepted load's, but those of its textures
    // What reportTextureWarnings last found of the textures, while the names, the
    // folders and the lines they were found for are the level's: none after a whole load.
    std::optional<std::vector<MapDiagnostic>> textureWarnings_;
    std::optional<SurfacePrograms> surfacePrograms_;
    SurfaceTextures surfaceTextures_;
    SurfaceMesh surfaceMesh_;
    std::vector<std::size_t> surfaceFirstFaces_;  // the face that first shows each of surfaceNames_
    std::vector<SurfaceVertex> surfaceVertices_;  // what surfaceMesh_'s buffer holds, one a vertex of mesh_
    CullingMode cullingMode_ = cullingModeFromEnvironment();
    bool culls_ = false;
    const MapIndex* cullIndex_ = nullptr;  // of the level on screen, while culls_
    std::optional<MapIndex> ownCullIndex_; // made for a level that carries none
    std::vector<MapMeshRange> cullRanges_; // the runs of the buffer the last frame drew
    std::vector<std::vector<MapMeshRange>> cullLayerRanges_;  // by layer, the runs of the sorted indices drawn

    // The runs of the map's buffer to draw this frame: null for all of it.
    const std::vector<MapMeshRange>* visibleRanges(float aspect);
    // The same of the surface mesh's sorted indices, by layer: null for all of them.
    const std::vector<std::vector<MapMeshRange>>* visibleSurfaceRanges(float aspect);
    // The vertices and faces of the level on screen.
    const std::vector<MapVertex>& vertices() const { return designed_ ? map_mesh : mesh_.vertices; }
    // The mesh of the level on screen into the map's buffer, once there is one.
    void showMesh();
    // Upload the level's surfaces (textures, sorted mesh) when it draws with them.
    void applySurfaces();
    // The last load's diagnostics: otherWarnings_ and those of the textures loaded.
    void reportTextureWarnings();
    // The level's surfaces, read from the accepted map at mapPath, as the ones
    // drawn: their folders found, and the warnings of textures not found added to
    // the level's diagnostics in the report.
    void takeSurfaces(const std::string& mapPath, MapLoadReport& report);
};
