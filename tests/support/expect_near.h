// Checks of vectors component by component, for the tests of the camera and the
// meshes: each component that is off is its own failure, naming the component.
#pragma once

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

inline void expectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tol)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}
