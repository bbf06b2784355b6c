// A hidden window with a current GL 3.3 core context, for tests of GL code.
// Needs an X server (DISPLAY); the test fails, never skips, without one.
#pragma once

#include <cstdlib>
#include <string>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

class GLContextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "GL tests need an X server: set DISPLAY";
        ASSERT_TRUE(glfwInit()) << "the window library did not start";
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(64, 64, "gl test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr) << "no GL 3.3 core context";
        glfwMakeContextCurrent(window_);
        ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0);
    }

    static void TearDownTestSuite()
    {
        if (window_)
            glfwDestroyWindow(window_);
        window_ = nullptr;
        glfwTerminate();
    }

    void SetUp() override { ASSERT_NE(window_, nullptr); }

    static inline GLFWwindow* window_ = nullptr;
};
