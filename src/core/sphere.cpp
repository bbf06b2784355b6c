// The sphere mesh generator: a UV sphere of rings of latitude around the z axis.
#include "core/sphere.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
}  // namespace

//
// generateSphere
// Build the ball's mesh: ring i at sector j is vertex i * (sectorCount + 1) + j.
//
void generateSphere(float radius, int sectorCount, int stackCount,
                    std::vector<SphereVertex>& vertices, std::vector<std::uint32_t>& indices)
{
    vertices.clear();
    indices.clear();

    const float lengthInv = 1.0f / radius;
    // Divided in double, then rounded, so the steps are the nearest floats.
    const float sectorStep = static_cast<float>(kTwoPi / sectorCount);
    const float stackStep = static_cast<float>(kPi / stackCount);

    for (int i = 0; i <= stackCount; ++i) {
        // From +pi/2 at the +z pole down to -pi/2 at the -z pole.
        const float stackAngle =
            static_cast<float>(kHalfPi - static_cast<double>(static_cast<float>(i) * stackStep));
        const float xy = radius * std::cos(stackAngle);  // distance from the z axis
        const float z = radius * std::sin(stackAngle);
        // Each ring has sectorCount + 1 vertices: the first and last meet at the
        // texture seam with u = 0 and u = 1.
        for (int j = 0; j <= sectorCount; ++j) {
            const float sectorAngle = static_cast<float>(j) * sectorStep;
            const float x = xy * std::cos(sectorAngle);
            const float y = xy * std::sin(sectorAngle);
            SphereVertex v;
            v.position = glm::vec3(x, y, z);
            v.normal = glm::vec3(x * lengthInv, y * lengthInv, z * lengthInv);
            v.uv = glm::vec2(static_cast<float>(j) / static_cast<float>(sectorCount),
                             static_cast<float>(i) / static_cast<float>(stackCount));
            vertices.push_back(v);
        }
    }

    // Two counter-clockwise triangles per sector of every stack, except that the
    // stacks at the poles have one each: their other triangle would be degenerate.
    for (int k = 0; k < stackCount; ++k) {
        int k1 = k * (sectorCount + 1);  // first vertex of ring k
        int k2 = k1 + sectorCount + 1;   // first vertex of ring k + 1
        for (int j = 0; j < sectorCount; ++j, ++k1, ++k2) {
            if (k != 0) {
                indices.push_back(static_cast<std::uint32_t>(k1));
                indices.push_back(static_cast<std::uint32_t>(k2));
                indices.push_back(static_cast<std::uint32_t>(k1 + 1));
            }
            if (k != stackCount - 1) {
                indices.push_back(static_cast<std::uint32_t>(k1 + 1));
                indices.push_back(static_cast<std::uint32_t>(k2));
                indices.push_back(static_cast<std::uint32_t>(k2 + 1));
            }
        }
    }
}
