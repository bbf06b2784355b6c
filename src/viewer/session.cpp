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
      shader_(files.vertexShaderPath.c_str(), files.fragmentShaderPath.c_str())
{
}

//
// loadMap
// The loader writes state as it reads, so the level before it is kept aside and
// put back when the file is refused.
//
const MapLoadReport& ViewerSession::loadMap(const std::string& path)
{
    const MapState lastGood = state;
    MapSourceLines lines{};
    MapLoadReport report;
    report.result = load_sectors(path.c_str(), &lines);
    report.accepted = report.result == MAP_LOADED;
    report.num_sectors = state.num_sectors;
    report.num_walls = state.num_walls;
    report.diagnostics = check_map(report.result, lines);
    lastLoad_ = std::move(report);
    if (!lastLoad_.accepted) {
        state = lastGood;
        return lastLoad_;
    }
    build_map_mesh();
    if (started_) {
        updateMapBuffer(scene_);
#ifdef SECTORWALK_GLSL_ES
        uploadMapEdges(lines_, scene_);
        glBindVertexArray(0);
#endif
    }
    return lastLoad_;
}

//
// start
// The buffers, then the textures (the map's stays bound), then GL state and the ball.
//
void ViewerSession::start()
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

    loadTextures(scene_, files_.ballTexturePath.c_str(), files_.mapTexturePath.c_str());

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
void ViewerSession::startClock(float now) { lastFrame = now; }

//
// frame
// The step, the simulation, and the polygon mode it asks for.
//
FrameOutcome ViewerSession::frame(float now, const FrameKeys& keys)
{
    deltaTime = frameStep(now, lastFrame, longestStep_);
    lastFrame = now;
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
