// Wire-frame drawing for the web build. WebGL has no polygon mode, so H draws
// the edges of every triangle of the map and of the ball as lines instead: the
// same vertex buffers, the same program and matrices, with element buffers that
// list each triangle's three edges. Needs a current WebGL 2 context.
#pragma once

#include <cstdint>
#include <vector>

#include <glad/gl.h>

#include "core/ball.h"
#include "viewer/scene.h"
#include "viewer/shader.h"

struct WireframeResources {
    GLuint mapVertexArray = 0;   // the map's vertex buffer with its edge list
    GLuint mapEdgeBuffer = 0;
    GLsizei mapEdgeIndexCount = 0;
    GLuint sphereVertexArray = 0;  // the ball's vertex buffer with its edge list
    GLuint sphereEdgeBuffer = 0;
    GLsizei sphereEdgeIndexCount = 0;
};

// The three edges (a, b), (b, c), (c, a) of every triangle of a triangle list
// given by its indices, as a line list of indices.
std::vector<std::uint32_t> triangleEdges(const std::vector<std::uint32_t>& triangleIndices);

// The edges of the map as it was last uploaded into scene (vertexCount plain
// triangle-list vertices). Deletes what lines held before, so it serves a new map.
void uploadMapEdges(WireframeResources& lines, const SceneResources& scene);

// The edges of the ball's sphere, over the buffer uploadSphere filled.
void uploadSphereEdges(WireframeResources& lines, const SceneResources& scene,
                       const std::vector<std::uint32_t>& sphereIndices);

// drawScene's frame as lines: clear, the ball's edges, then the map's.
void drawWireframe(const SceneResources& scene, const WireframeResources& lines, Shader& shader,
                   const Ball& ball, float aspect);
