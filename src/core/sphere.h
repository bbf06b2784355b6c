// The sphere mesh generator: an indexed UV sphere centred on the origin, with its
// poles on the z axis, for the bouncing ball. Depends on GLM only.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

struct SphereVertex {
    glm::vec3 position;  // relative to the centre
    glm::vec3 normal;    // outward unit normal
    glm::vec2 uv;        // u around the z axis, v from the +z pole (0) to the -z pole (1)
};
static_assert(sizeof(SphereVertex) == 32, "SphereVertex is uploaded as eight packed floats");

// Clear vertices and indices, then fill them with (stackCount + 1) x (sectorCount + 1)
// vertices and 6 x sectorCount x (stackCount - 1) indices (three per triangle).
// Expects a positive radius and positive counts.
void generateSphere(float radius, int sectorCount, int stackCount,
                    std::vector<SphereVertex>& vertices, std::vector<std::uint32_t>& indices);
