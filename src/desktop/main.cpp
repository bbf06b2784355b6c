// The viewer: start-up, the frame loop and shutdown.
//
// With no arguments everything is found by fixed paths relative to the working
// directory, whose parent holds the data: "../map.txt", the two shader sources and
// the textures. Arguments name the map and the data instead (options.h). Any fatal
// start-up failure prints one message on standard output and ends the process with
// status -1 (255), releasing nothing.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "core/camera.h"
#include "core/ball.h"
#include "core/frame.h"
#include "desktop/input.h"
#include "desktop/options.h"
#include "desktop/picture.h"
#include "core/player.h"
#include "desktop/reload.h"
#include "viewer/scene.h"
#include "core/map.h"
#include "core/map_mesh.h"
#include "viewer/shader.h"
#include "core/sphere.h"

float deltaTime = 0.0f;  // seconds from the previous frame's start to this one's
float lastFrame = 0.0f;  // start of the previous frame, seconds since the window library started

namespace {

constexpr int kWindowWidth = 1000;  // screen coordinates
constexpr int kWindowHeight = 600;
constexpr const char* kWindowTitle = "testing open gl";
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

//
// takeScreenshot
// Settle the eye and fly the ball for one second without input, draw that frame
// and write it: 0 when written, 1 (with the reason on standard error) when not.
//
int takeScreenshot(GLFWwindow* window, const SceneResources& scene, Shader& shader, Ball& ball,
                   const std::string& path)
{
    settleFrames(ball);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    // No events are polled here, so a size the window manager gave since start-up
    // has reached neither the viewport nor the projection yet.
    glViewport(0, 0, width, height);
    recordFramebufferSize(width, height);
    drawScene(scene, shader, ball, framebufferAspect);
    glBindVertexArray(0);
    if (!writeFramebufferPng(path, width, height)) {
        std::fprintf(stderr, "sectorwalk: cannot write the picture %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

// F12 presses not yet answered with a picture. Counted from the key's press
// events, so a tap shorter than a frame is not lost.
int picturesRequested = 0;

//
// key_callback
// F12 asks for a picture of the next frame drawn; other keys are polled.
//
void key_callback(GLFWwindow*, int key, int /*scancode*/, int action, int /*mods*/)
{
    if (key == GLFW_KEY_F12 && action == GLFW_PRESS)
        ++picturesRequested;
}

//
// saveRequestedPictures
// The frame just drawn into a new picture file for each F12 press since the last.
//
void saveRequestedPictures(GLFWwindow* window)
{
    for (; picturesRequested > 0; --picturesRequested) {
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        const std::string name = saveFramePicture(width, height);
        if (name.empty())
            std::fprintf(stderr, "sectorwalk: cannot save the picture: %s\n", std::strerror(errno));
        else
            std::printf("saved %s\n", name.c_str());
        std::fflush(stdout);
    }
}

//
// printFrameRate
// The --frames summary: how many frames, in how long, how many a second.
//
void printFrameRate(int frames, double seconds)
{
    std::printf("%d frames in %.3f s: %.1f frames per second\n", frames, seconds,
                seconds > 0.0 ? frames / seconds : 0.0);
    std::fflush(stdout);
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

int main(int argc, char** argv)
{
    int exitStatus = 0;
    const std::optional<ViewerOptions> parsed = parseViewerOptions(argc, argv, exitStatus);
    if (!parsed)
        return exitStatus;
    const ViewerOptions& options = *parsed;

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
        if (!options.fixedPaths)
            explainMissingDisplay();
        return -1;
    }
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetScrollCallback(window, scroll_callback);
    if (!options.fixedPaths)
        glfwSetKeyCallback(window, key_callback);  // F12: with no arguments, no key of ours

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

    // Files are followed before they are first read, so that no save goes unseen.
    std::optional<SceneWatch> watch;
    if (options.watch)
        watch.emplace(options);

    // With no arguments the sources are read as designed; an author's viewer caps
    // them, and a watching one never waits on a file.
    if (!options.fixedPaths)
        Shader::reading = options.watch ? Shader::Reading::cappedNoWait : Shader::Reading::capped;
    Shader shader(options.vertexShaderPath.c_str(), options.fragmentShaderPath.c_str());

    // Watching, a map refused at start-up leaves the empty level on screen until a
    // good save comes.
    if (watch) {
        watch->loadAtStart();
    } else if (load_sectors(options.mapPath.c_str()) != MAP_LOADED) {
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

    if (watch)
        watch->loadTexturesAtStart(scene);
    else
        loadTextures(scene, options.ballTexturePath.c_str(), options.mapTexturePath.c_str());

    shader.use();
    shader.setInt("textureimg", 0);

    glEnable(GL_DEPTH_TEST);

    // With no arguments the eye stays where it always started, whatever start line
    // the map has.
    if (!options.fixedPaths)
        placeCameraAtStart(options.start ? *options.start : state.start);
    Ball ball;
    startBall(ball, camera.position.x, camera.position.z);

    if (!options.screenshotPath.empty()) {
        const int status = takeScreenshot(window, scene, shader, ball, options.screenshotPath);
        glfwTerminate();
        return status;
    }

    // Start the clock here, so the first frame's step is a frame, not the start-up time.
    lastFrame = static_cast<float>(glfwGetTime());
    const double loopStart = glfwGetTime();
    int framesDrawn = 0;
    while (!glfwWindowShouldClose(window)) {
        const float currentTime = static_cast<float>(glfwGetTime());
        deltaTime = currentTime - lastFrame;
        lastFrame = currentTime;

        if (watch)
            watch->update(scene, shader);
        applyFrameOutcome(window, runFrame(deltaTime, readKeys(window), ball));

        drawScene(scene, shader, ball, framebufferAspect);
        glBindVertexArray(0);
        saveRequestedPictures(window);

        glfwSwapBuffers(window);
        if (watch)
            watch->afterSwap();
        glfwPollEvents();

        if (options.frames > 0 && ++framesDrawn == options.frames) {
            printFrameRate(framesDrawn, glfwGetTime() - loopStart);
            break;
        }
    }

    glfwTerminate();
    return 0;
}
