// The running viewer both shells drive.
#include "viewer/session.h"

#include <cstdint>
#include <utility>

#include "core/camera.h"
#include "core/map_mesh.h"
#include "core/player.h"
#include "core/sphere.h"

float deltaTime = 0.0f;  // seconds from the previous frame's start to this one's
float lastFrame = 0.0f;  // start of the previous frame, seconds since the window library started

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
const MapLoadReport& ViewerSession::loadMap(const std::string& path)
{
    MapState loaded{};
    MapSourceLines lines{};
    MapLoadReport report;
    report.result = load_sectors(loaded, path.c_str(), &lines);
    report.accepted = report.result == MAP_LOADED;
    report.num_sectors = loaded.num_sectors;
    report.num_walls = loaded.num_walls;
    report.diagnostics = check_map(loaded, report.result, lines);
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
    if (started_) {
        updateMapBuffer(scene_);
#ifdef SECTORWALK_GLSL_ES
        uploadMapEdges(lines_, scene_);
        glBindVertexArray(0);
#endif
    }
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
    else
        drawScene(scene_, shader_, ball_, aspect);
#else
    drawScene(scene_, shader_, ball_, aspect);
#endif
    glBindVertexArray(0);
}
