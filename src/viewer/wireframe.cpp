// Wire-frame drawing for the web build.
#include "viewer/wireframe.h"

#include <cstddef>

#include <glm/gtc/matrix_transform.hpp>

#include "core/map_mesh.h"
#include "core/sphere.h"

namespace {

//
// edgeArray
// A vertex array over vertexBuffer (records of stride bytes, position at location
// 0 and uv at 2 by their byte offsets) whose element buffer is a new buffer of edges.
//
void edgeArray(GLuint vertexBuffer, GLsizei stride, std::size_t positionOffset, std::size_t uvOffset,
               const std::vector<std::uint32_t>& edges, GLuint& vertexArray, GLuint& edgeBuffer)
{
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &edgeBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, edgeBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(edges.size() * sizeof(std::uint32_t)),
                 edges.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(positionOffset));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(uvOffset));
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
}

}  // namespace

//
// triangleEdges
// Each triangle's outline as three line segments.
//
std::vector<std::uint32_t> triangleEdges(const std::vector<std::uint32_t>& triangleIndices)
{
    std::vector<std::uint32_t> edges;
    edges.reserve(triangleIndices.size() * 2);
    for (std::size_t i = 0; i + 2 < triangleIndices.size(); i += 3) {
        const std::uint32_t a = triangleIndices[i];
        const std::uint32_t b = triangleIndices[i + 1];
        const std::uint32_t c = triangleIndices[i + 2];
        edges.insert(edges.end(), {a, b, b, c, c, a});
    }
    return edges;
}

//
// uploadMapEdges
// The map is a plain triangle list: vertex i is index i.
//
void uploadMapEdges(WireframeResources& lines, const SceneResources& scene)
{
    glDeleteVertexArrays(1, &lines.mapVertexArray);
    glDeleteBuffers(1, &lines.mapEdgeBuffer);
    std::vector<std::uint32_t> triangles(static_cast<std::size_t>(scene.mapVertexCount));
    for (std::size_t i = 0; i < triangles.size(); ++i)
        triangles[i] = static_cast<std::uint32_t>(i);
    const std::vector<std::uint32_t> edges = triangleEdges(triangles);
    edgeArray(scene.mapVertexBuffer, sizeof(MapVertex), offsetof(MapVertex, pos), offsetof(MapVertex, uv),
              edges, lines.mapVertexArray, lines.mapEdgeBuffer);
    lines.mapEdgeIndexCount = static_cast<GLsizei>(edges.size());
}

//
// uploadSphereEdges
// The sphere's triangles by their shared indices.
//
void uploadSphereEdges(WireframeResources& lines, const SceneResources& scene,
                       const std::vector<std::uint32_t>& sphereIndices)
{
    const std::vector<std::uint32_t> edges = triangleEdges(sphereIndices);
    edgeArray(scene.sphereVertexBuffer, sizeof(SphereVertex), offsetof(SphereVertex, position),
              offsetof(SphereVertex, uv), edges, lines.sphereVertexArray, lines.sphereEdgeBuffer);
    lines.sphereEdgeIndexCount = static_cast<GLsizei>(edges.size());
}

//
// drawWireframe
// drawScene's order and matrices, with lines where it draws triangles.
//
void drawWireframe(const SceneResources& scene, const WireframeResources& lines, Shader& shader,
                   const Ball& ball, float aspect)
{
    clearFrame();
    shader.use();
    glActiveTexture(GL_TEXTURE0);
    const glm::mat4 viewProjection = frameViewProjection(aspect);

    glBindTexture(GL_TEXTURE_2D, scene.ballTexture);
    shader.setMat4("mvp", viewProjection * glm::translate(glm::mat4(1.0f), ball.ballPosition));
    glBindVertexArray(lines.sphereVertexArray);
    glDrawElements(GL_LINES, lines.sphereEdgeIndexCount, GL_UNSIGNED_INT, nullptr);

    glBindTexture(GL_TEXTURE_2D, scene.mapTexture);
    shader.setMat4("mvp", viewProjection);
    glBindVertexArray(lines.mapVertexArray);
    glDrawElements(GL_LINES, lines.mapEdgeIndexCount, GL_UNSIGNED_INT, nullptr);
}
