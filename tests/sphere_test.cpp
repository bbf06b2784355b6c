// Sphere mesh: counts, index order, poles and seam, normals and winding.
#include "core/sphere.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "support/expect_near.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Mesh {
    std::vector<SphereVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// Starts from empty vectors, so a mesh made here does not depend on the generator clearing old
// contents; OutputsAreClearedFirst hands it used ones instead.
Mesh makeSphere(float radius, int sectors, int stacks)
{
    Mesh m;
    generateSphere(radius, sectors, stacks, m.vertices, m.indices);
    return m;
}

TEST(SphereTest, BallMeshHasItsCountsAndIndexOrder)
{
    const Mesh m = makeSphere(0.05f, 36, 18);
    // 19 rings of 37 vertices, the seam being stored twice. The counts are asserted, not just
    // expected, because the copies of head and tail need at least six indices.
    ASSERT_EQ(m.vertices.size(), 703u);
    ASSERT_EQ(m.indices.size(), 3672u);

    const std::vector<std::uint32_t> head(m.indices.begin(), m.indices.begin() + 6);
    const std::vector<std::uint32_t> tail(m.indices.end() - 6, m.indices.end());
    // With k on the upper ring, the first stack keeps only the triangle (k + 1, k + 37, k + 38) of
    // each sector, and the last stack only (k, k + 37, k + 1). Sector 0 gives 1, 37, 38; the last
    // sector, k = 17 * 37 + 35 = 664, gives 664, 701, 665.
    EXPECT_EQ(head, (std::vector<std::uint32_t>{1, 37, 38, 2, 38, 39}));
    EXPECT_EQ(tail, (std::vector<std::uint32_t>{663, 700, 664, 664, 701, 665}));

    // Every vertex but the first of the +z pole ring and the last of the -z one.
    const std::set<std::uint32_t> used(m.indices.begin(), m.indices.end());
    EXPECT_EQ(used.size(), 701u);
    EXPECT_EQ(*used.begin(), 1u);
    EXPECT_EQ(*used.rbegin(), 701u);
}

TEST(SphereTest, SmallestTwoStackSphereHasTheExactIndices)
{
    const Mesh m = makeSphere(1.0f, 4, 2);
    EXPECT_EQ(m.vertices.size(), 15u);
    // The three rings start at vertices 0, 5 and 10. The first row holds the four triangles at the
    // +z pole, the second the four at the -z pole.
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{1, 5, 6, 2, 6, 7, 3, 7, 8, 4, 8, 9,
                                                     5, 10, 6, 6, 11, 7, 7, 12, 8, 8, 13, 9}));
}

TEST(SphereTest, CountsFollowSectorsAndStacks)
{
    struct Case {
        int sectors, stacks;
    } cases[] = {{36, 18}, {4, 2}, {3, 3}, {8, 1}, {1, 1}, {5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sectors << " sectors, " << c.stacks << " stacks");
        const Mesh m = makeSphere(2.0f, c.sectors, c.stacks);
        // For 5 sectors and 7 stacks this asks for 8 * 6 = 48 vertices and, below, 6 * 5 * 6 = 180
        // indices.
        EXPECT_EQ(m.vertices.size(), std::size_t((c.stacks + 1) * (c.sectors + 1)));
        // One stack is both the first and the last, so it has no triangle at all.
        EXPECT_EQ(m.indices.size(), std::size_t(6 * c.sectors * (c.stacks - 1)));
        for (std::uint32_t i : m.indices)
            ASSERT_LT(i, m.vertices.size());
    }
}

TEST(SphereTest, PolesLieOnTheZAxis)
{
    const float r = 0.05f;
    const Mesh m = makeSphere(r, 36, 18);
    const SphereVertex& first = m.vertices.front();
    const SphereVertex& last = m.vertices.back();
    // Positions and normals get a tolerance because the cosine of a rounded right angle is not
    // exactly zero; the texture coordinates must match exactly.
    expectVecNear(first.position, glm::vec3(0.0f, 0.0f, r), 1e-7f);
    expectVecNear(first.normal, glm::vec3(0.0f, 0.0f, 1.0f), 1e-6f);
    EXPECT_EQ(first.uv, glm::vec2(0.0f, 0.0f));
    expectVecNear(last.position, glm::vec3(0.0f, 0.0f, -r), 1e-7f);
    expectVecNear(last.normal, glm::vec3(0.0f, 0.0f, -1.0f), 1e-6f);
    EXPECT_EQ(last.uv, glm::vec2(1.0f, 1.0f));
}

TEST(SphereTest, VerticesLieWhereTheirRingAndSectorSay)
{
    const float r = 2.0f;
    const int sectors = 36, stacks = 18;  // 10 degrees each
    const Mesh m = makeSphere(r, sectors, stacks);
    struct Case {
        int ring, sector;
    } cases[] = {{3, 5}, {9, 0}, {9, 9}, {12, 27}, {17, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ring << " sector " << c.sector);
        // A ring takes sectors + 1 places, so ring 3, sector 5 is vertex 3 * 37 + 5 = 116, at
        // latitude 60 and longitude 50 degrees. Rings count down from the +z pole, which puts ring
        // 9 on the equator.
        const SphereVertex& v = m.vertices[c.ring * (sectors + 1) + c.sector];
        const double latitude = (90.0 - 10.0 * c.ring) * kPi / 180.0;
        const double longitude = 10.0 * c.sector * kPi / 180.0;
        const glm::vec3 expected(float(r * std::cos(latitude) * std::cos(longitude)),
                                 float(r * std::cos(latitude) * std::sin(longitude)),
                                 float(r * std::sin(latitude)));
        expectVecNear(v.position, expected, 1e-5f);
        EXPECT_FLOAT_EQ(v.uv.x, float(c.sector) / sectors);
        EXPECT_FLOAT_EQ(v.uv.y, float(c.ring) / stacks);
    }
}

TEST(SphereTest, SeamVerticesMeetWithUZeroAndOne)
{
    const int sectors = 36, stacks = 18;
    const Mesh m = makeSphere(0.05f, sectors, stacks);
    for (int ring = 0; ring <= stacks; ++ring) {
        SCOPED_TRACE(testing::Message() << "ring " << ring);
        // On ring 1 these are vertices 37 and 73: one point stored twice, so that a texture can
        // run on to u = 1 instead of jumping back to 0.
        const SphereVertex& a = m.vertices[ring * (sectors + 1)];
        const SphereVertex& b = m.vertices[ring * (sectors + 1) + sectors];
        expectVecNear(a.position, b.position, 1e-7f);
        expectVecNear(a.normal, b.normal, 1e-6f);
        EXPECT_EQ(a.uv.x, 0.0f);
        EXPECT_EQ(b.uv.x, 1.0f);
        EXPECT_EQ(a.uv.y, b.uv.y);
    }
}

TEST(SphereTest, NormalsAreOutwardUnitVectors)
{
    for (float r : {0.05f, 1.0f, 7.5f}) {
        SCOPED_TRACE(testing::Message() << "radius " << r);
        const Mesh m = makeSphere(r, 36, 18);
        for (const SphereVertex& v : m.vertices) {
            ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
            // The tolerance scales with the radius to keep the check relative: 5e-7 at radius
            // 0.05, 7.5e-5 at 7.5.
            ASSERT_NEAR(glm::length(v.position), r, 1e-5f * r);
            ASSERT_GT(glm::dot(v.normal, v.position), 0.0f);
        }
    }
}

TEST(SphereTest, TrianglesRunCounterClockwiseSeenFromOutside)
{
    const Mesh m = makeSphere(1.0f, 36, 18);
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        SCOPED_TRACE(testing::Message() << "triangle " << t / 3);
        const glm::vec3 a = m.vertices[m.indices[t]].position;
        const glm::vec3 b = m.vertices[m.indices[t + 1]].position;
        const glm::vec3 c = m.vertices[m.indices[t + 2]].position;
        // The cross product points to the side from which a, b, c run counter-clockwise. The
        // sphere is centred on the origin, so a + b + c, three times the centroid, points outward,
        // and a positive dot product means the two agree.
        const glm::vec3 facing = glm::cross(b - a, c - a);
        ASSERT_GT(glm::length(facing), 0.0f);  // not degenerate
        ASSERT_GT(glm::dot(facing, a + b + c), 0.0f);
    }
}

TEST(SphereTest, OutputsAreClearedFirst)
{
    Mesh once = makeSphere(0.05f, 36, 18);
    Mesh twice;
    // The vectors hold filler first, then a smaller sphere, then the very mesh being made:
    // appending instead of replacing would show in the sizes and indices.
    twice.vertices.resize(5);
    twice.indices.assign(9, 12345u);
    generateSphere(1.0f, 4, 2, twice.vertices, twice.indices);
    generateSphere(0.05f, 36, 18, twice.vertices, twice.indices);
    generateSphere(0.05f, 36, 18, twice.vertices, twice.indices);
    ASSERT_EQ(twice.vertices.size(), once.vertices.size());
    EXPECT_EQ(twice.indices, once.indices);
    for (std::size_t i = 0; i < once.vertices.size(); ++i) {
        ASSERT_EQ(twice.vertices[i].position, once.vertices[i].position) << "vertex " << i;
        ASSERT_EQ(twice.vertices[i].normal, once.vertices[i].normal) << "vertex " << i;
        ASSERT_EQ(twice.vertices[i].uv, once.vertices[i].uv) << "vertex " << i;
    }
}

}  // namespace
