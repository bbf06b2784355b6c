// The viewer: start-up, the frame loop and shutdown.
//
// Everything is found by fixed paths relative to the working directory, whose
// parent holds the data: "../map.txt", the two shader sources and the textures.
// Any fatal start-up failure prints one message on standard output and ends the
// process with status -1 (255), releasing nothing.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "camera/camera.h"
#include "main/ball.h"
#include "main/input.h"
#include "main/player.h"
#include "main/scene.h"
#include "map/map.h"
#include "map/map_mesh.h"
#include "shader/shader.h"
#include "sphere/sphere.h"

float deltaTime = 0.0f;  // seconds from the previous frame's start to this one's
float lastFrame = 0.0f;  // start of the previous frame, seconds since the window library started

namespace {

constexpr int kWindowWidth = 1000;  // screen coordinates
constexpr int kWindowHeight = 600;
constexpr const char* kWindowTitle = "testing open gl";
constexpr const char* kMapPath = "../map.txt";
constexpr const char* kVertexShaderPath = "../vertexshader.glsl";
constexpr const char* kFragmentShaderPath = "../fragmentshader.glsl";
constexpr int kSphereSectors = 36;  // around the ball's axis
constexpr int kSphereStacks = 18;   // from pole to pole

// Width over height of the framebuffer, kept by framebuffer_size_callback. A
// minimised window reports a zero size; the last valid ratio then stays.
float framebufferAspect = static_cast<float>(kWindowWidth) / kWindowHeight;

void recordFramebufferSize(int width, int height)
{
    if (width > 0 && height > 0)
        framebufferAspect = static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace

//
// framebuffer_size_callback
// Keep the viewport, and the projection's aspect ratio, equal to the framebuffer.
//
void framebuffer_size_callback(GLFWwindow*, int width, int height)
{
    glViewport(0, 0, width, height);
    recordFramebufferSize(width, height);
}

int main()
{
    glfwInit();  // a failure shows as a failure to create the window
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
#ifdef GLFW_WAYLAND_APP_ID
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, "opengl");
#endif

    GLFWwindow* window = glfwCreateWindow(kWindowWidth, kWindowHeight, kWindowTitle, nullptr, nullptr);
    if (!window) {
        std::printf("failed to create window");
        return -1;
    }
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetScrollCallback(window, scroll_callback);

    glfwMakeContextCurrent(window);
    if (!gladLoadGL(glfwGetProcAddress)) {
        std::printf("failed to initlize glad");
        return -1;
    }

    // The framebuffer's real size: the window manager may not have given the asked-for one.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    recordFramebufferSize(framebufferWidth, framebufferHeight);

    Shader shader(kVertexShaderPath, kFragmentShaderPath);

    if (load_sectors(kMapPath) != MAP_LOADED) {
        std::printf("loaded %zu sectors and %zu walls", state.num_sectors, state.num_walls);
        std::printf("Failed to parse map file!\n");
        return -1;
    }
    build_map_mesh();

    SceneResources scene;
    uploadMap(scene);

    std::vector<SphereVertex> sphereVertices;
    std::vector<std::uint32_t> sphereIndices;
    generateSphere(kBallRadius, kSphereSectors, kSphereStacks, sphereVertices, sphereIndices);
    uploadSphere(scene, sphereVertices, sphereIndices);

    loadTextures(scene);

    shader.use();
    shader.setInt("textureimg", 0);

    glEnable(GL_DEPTH_TEST);

    Ball ball;
    startBall(ball, camera.position.x, camera.position.z);

    // Start the clock here, so the first frame's step is a frame, not the start-up time.
    lastFrame = static_cast<float>(glfwGetTime());
    while (!glfwWindowShouldClose(window)) {
        const float currentTime = static_cast<float>(glfwGetTime());
        deltaTime = currentTime - lastFrame;
        lastFrame = currentTime;

        stepPlayer(deltaTime);
        processInput(window);
        updateBall(ball, deltaTime);

        drawScene(scene, shader, ball, framebufferAspect);
        glBindVertexArray(0);

        glfwSwapBuffers(window);
        glfwPollEvents();
    }

    glfwTerminate();
    return 0;
}
