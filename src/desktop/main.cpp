// The viewer: start-up, the frame loop and shutdown.
//
// With no arguments everything is found by fixed paths relative to the working
// directory, whose parent holds the data: "../map.txt", the two shader sources and
// the textures. Arguments name the map and the data instead (options.h). Any fatal
// start-up failure prints one message on standard output and ends the process with
// status -1 (255), releasing nothing.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "core/camera.h"
#include "core/frame.h"
#include "core/map.h"
#include "desktop/editor.h"
#include "desktop/editor_ui.h"
#include "desktop/input.h"
#include "desktop/options.h"
#include "desktop/picture.h"
#include "desktop/reload.h"
#include "viewer/session.h"

namespace {

constexpr int kWindowWidth = 1000;  // screen coordinates
constexpr int kWindowHeight = 600;
// Width over height of the framebuffer, kept by framebuffer_size_callback. A
// minimised window reports a zero size; the last valid ratio then stays.
float framebufferAspect = static_cast<float>(kWindowWidth) / kWindowHeight;

void recordFramebufferSize(int width, int height)
{
    if (width > 0 && height > 0)
        framebufferAspect = static_cast<float>(width) / static_cast<float>(height);
}

// F12 presses not yet answered with a picture. Counted from the key's press
// events, so a tap shorter than a frame is not lost.
int picturesRequested = 0;
// P presses not yet answered by turning playtest on or off, counted the same way.
int playtestToggles = 0;

// Editing: the keys pressed (key, modifier bits) since the last frame, for the editor.
bool editing = false;
std::vector<std::pair<int, int>> editKeysPressed;
// The editor's window side, once it is made: while it shows the plan the mouse
// does not look and the wheel is the plan's.
EditorUi* editorUi = nullptr;
// The editor, once it is made: the window's close button asks it first.
MapEditor* closingEditor = nullptr;

void editing_cursor_callback(GLFWwindow* window, double x, double y)
{
    if (!editorUi || !editorUi->planShown())
        mouse_callback(window, x, y);
}

void editing_scroll_callback(GLFWwindow* window, double dx, double dy)
{
    if (editorUi && editorUi->planShown())
        editorUi->scrolled(dy);
    else
        scroll_callback(window, dx, dy);
}

//
// editing_close_callback
// The window's close button while editing: with unsaved edits the first click
// asks, and the window stays open; the next one closes it.
//
void editing_close_callback(GLFWwindow* window)
{
    if (closingEditor && !closingEditor->quitRequested(true))
        glfwSetWindowShouldClose(window, GLFW_FALSE);
}

//
// key_callback
// F12 asks for a picture of the next frame drawn, P to turn playtest on or off;
// other keys are polled. Registered only when the viewer has keys of its own.
//
void key_callback(GLFWwindow*, int key, int /*scancode*/, int action, int mods)
{
    if (key == GLFW_KEY_F12 && action == GLFW_PRESS)
        ++picturesRequested;
    if (key == GLFW_KEY_P && action == GLFW_PRESS)
        ++playtestToggles;
    if (editing && action == GLFW_PRESS)
        editKeysPressed.emplace_back(key, mods);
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

namespace {

//
// openWindow
// The window, its callbacks and captured cursor, the current context with its GL
// entry points, and the viewport at the framebuffer's real size. Null (after its
// one message on standard output) when there is no window or no GL.
//
GLFWwindow* openWindow(const ViewerSettings& settings)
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

    GLFWwindow* window =
        glfwCreateWindow(kWindowWidth, kWindowHeight, settings.windowTitle.c_str(), nullptr, nullptr);
    if (!window) {
        std::printf("failed to create window");
        if (settings.explainsNoDisplay)
            explainMissingDisplay();
        return nullptr;
    }
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
    glfwSetCursorPosCallback(window, settings.edit ? editing_cursor_callback : mouse_callback);
    glfwSetScrollCallback(window, settings.edit ? editing_scroll_callback : scroll_callback);
    if (settings.savesPictures || settings.playtestKey || settings.edit)
        glfwSetKeyCallback(window, key_callback);
    if (settings.edit)
        glfwSetWindowCloseCallback(window, editing_close_callback);
    if (settings.restartsLookOnReturn)
        glfwSetCursorEnterCallback(window, cursor_enter_callback);

    glfwMakeContextCurrent(window);
    if (!gladLoadGL(glfwGetProcAddress)) {
        std::printf("failed to initlize glad");
        return nullptr;
    }

    // The framebuffer's real size: the window manager may not have given the asked-for one.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    glViewport(0, 0, framebufferWidth, framebufferHeight);
    recordFramebufferSize(framebufferWidth, framebufferHeight);
    return window;
}

//
// loadFirstMap
// The map the viewer starts with. Watching, a map refused at start-up leaves the
// empty level on screen until a good save comes; otherwise a refused map ends
// start-up (false), with the loader's counts and the designed message. An
// author's viewer says an accepted map's warnings, or a refused one's errors
// before the designed message.
//
bool loadFirstMap(ViewerSession& session, const ViewerSettings& settings, std::optional<SceneWatch>& watch,
                  std::optional<MapEditor>& editor)
{
    if (editor) {
        editor->openAtStart(session);
        return true;
    }
    if (watch) {
        watch->loadAtStart(session);
        return true;
    }
    const MapLoadReport& report =
        settings.designedStore ? session.loadDesignedMap(settings.mapPath) : session.loadMap(settings.mapPath);
    // An author's viewer says what is wrong first, in the check's form; the
    // designed line after it ends the refusal as it does without arguments.
    if (settings.printsWarnings)
        printDiagnostics(settings.mapPath, report);
    if (report.accepted)
        return true;
    std::printf("loaded %zu sectors and %zu walls", report.num_sectors, report.num_walls);
    std::printf("Failed to parse map file!\n");
    return false;
}

//
// takeScreenshot
// Settle the eye and fly the ball for one second without input, draw that frame
// and write it: 0 when written, 1 (with the reason on standard error) when not.
//
int takeScreenshot(GLFWwindow* window, ViewerSession& session, const std::string& path)
{
    settleFrames(session.tables(), session.ball());
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    // No events are polled here, so a size the window manager gave since start-up
    // has reached neither the viewport nor the projection yet.
    glViewport(0, 0, width, height);
    recordFramebufferSize(width, height);
    session.draw(framebufferAspect);
    if (!writeFramebufferPng(path, width, height)) {
        std::fprintf(stderr, "sectorwalk: cannot write the picture %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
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

//
// printEditTimes
// After the --frames summary, when keys made edits: how many, and the time from
// each one's key to the end of the swap of the first frame drawn after its edit.
// Nothing when no edit was drawn.
//
void printEditTimes(std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t n = seconds.size();
    const double median = n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2.0;
    std::printf("%zu edit%s, from the key to the swap of the first frame that shows it: "
                "median %.2f ms, max %.2f ms\n",
                n, n == 1 ? "" : "s", median * 1000.0, seconds.back() * 1000.0);
    std::fflush(stdout);
}

//
// printSurfaceMemory
// After the --frames summary, for a level drawn with surfaces: its textures' memory.
//
void printSurfaceMemory(const ViewerSession& session)
{
    if (!session.drawsSurfaces())
        return;
    const SurfaceTextures& textures = session.surfaceTextures();
    std::printf("surface textures: %zu, %zu bytes with mipmaps\n", textures.layers.size(), textures.bytes);
    std::fflush(stdout);
}

//
// runLoop
// Until the window is closed (or --frames are drawn): reload what changed, the
// frame, the picture, the swap, the events.
//
void runLoop(GLFWwindow* window, ViewerSession& session, std::optional<SceneWatch>& watch,
             std::optional<MapEditor>& editor, const ViewerSettings& settings)
{
    // Start the clock here, so the first frame's step is a frame, not the start-up time.
    session.startClock(glfwGetTime());
    const double loopStart = glfwGetTime();
    int framesDrawn = 0;
    std::string shownTitle = editor ? editor->title() : "";
    bool escapeHeld = false;  // in the last frame's poll: a press is told from a hold
    ViewKeys viewKeys;
    // With --frames, the edits keys made: when each edit's key was handled (seconds
    // on GLFW's clock) while no frame has shown it yet, and from the key to the swap
    // of the frame that first did.
    std::vector<double> editKeysWaiting;
    std::vector<double> editToFrame;
    while (!glfwWindowShouldClose(window)) {
        const double now = glfwGetTime();
        if (watch)
            watch->update(session);
        // Keys typed into a field of the panel are the field's alone.
        const bool fieldHasKeyboard = editorUi && editorUi->wantsKeyboard();
        for (; settings.playtestKey && playtestToggles > 0; --playtestToggles)
            if (!fieldHasKeyboard)
                session.togglePlaytest();
        FrameKeys keys = viewKeys.take(readKeys(window), fieldHasKeyboard);
        if (editor && (glfwGetKey(window, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS ||
                       glfwGetKey(window, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS)) {
            // Ctrl+S saves, it does not walk back.
            keys.forward = keys.backward = keys.left = keys.right = false;
        }
        if (editor) {
            // With unsaved edits Escape asks before it quits.
            const bool pressed = keys.escape && !escapeHeld;
            escapeHeld = keys.escape;
            keys.escape = keys.escape && editor->quitRequested(pressed);
        }
        applyFrameOutcome(window, session.frame(now, keys));

        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        if (editorUi && editorUi->planShown()) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            session.draw(framebufferAspect);
        }
        if (editorUi)
            editorUi->frame(session, width, height);
        saveRequestedPictures(window);

        glfwSwapBuffers(window);
        if (!editKeysWaiting.empty()) {
            const double swapped = glfwGetTime();
            for (const double handled : editKeysWaiting)
                editToFrame.push_back(swapped - handled);
            editKeysWaiting.clear();
        }
        if (watch)
            watch->afterSwap();
        glfwPollEvents();
        if (editor) {
            for (const auto& [key, mods] : editKeysPressed) {
                if (editorUi && editorUi->wantsKeyboard())
                    continue;  // typed into the panel
                const double handled = glfwGetTime();
                const std::size_t editsBefore = editor->editsMade();
                editor->keyPressed(session, key, mods, editorUi && editorUi->planShown(),
                                   editorUi ? editorUi->gridStep() : kGridSizes[0]);
                if (editorUi)
                    editorUi->keyPressed(session, key, mods);
                if (settings.frames > 0 && editor->editsMade() != editsBefore)
                    editKeysWaiting.push_back(handled);
            }
            editKeysPressed.clear();
            const std::string title = editor->title();
            if (title != shownTitle) {
                glfwSetWindowTitle(window, title.c_str());
                shownTitle = title;
            }
        }

        if (settings.frames > 0 && ++framesDrawn == settings.frames) {
            printFrameRate(framesDrawn, glfwGetTime() - loopStart);
            printEditTimes(std::move(editToFrame));
            printSurfaceMemory(session);
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit a save fails with EFBIG and says so; the signal would
    // end the editor with its edits.
    std::signal(SIGXFSZ, SIG_IGN);
    int exitStatus = 0;
    const std::optional<ViewerSettings> parsed = parseViewerOptions(argc, argv, exitStatus);
    if (!parsed)
        return exitStatus;
    const ViewerSettings& settings = *parsed;

    GLFWwindow* window = openWindow(settings);
    if (!window)
        return -1;

    // Files are followed before they are first read, so that no save goes unseen.
    std::optional<SceneWatch> watch;
    if (settings.watch)
        watch.emplace(settings);
    Shader::reading = settings.shaderReading;
    ViewerSession session(settings.files, kNoStepLimit);
    session.setClockPrecision(settings.clock);
    std::optional<MapEditor> editor;
    if (settings.edit) {
        editor.emplace(settings.mapPath);
        editing = true;
        closingEditor = &*editor;
        watch->followMapWith([&] { editor->fileChanged(session); });
    }
    if (!loadFirstMap(session, settings, watch, editor))
        return -1;
    if (editor)
        glfwSetWindowTitle(window, editor->title().c_str());
    if (watch)
        watch->startSession(session);  // its textures read without waiting on a pipe
    else
        session.start();
    if (settings.placeEye)
        session.placePlayer(settings.eyeStart ? *settings.eyeStart : session.tables().start);
    if (settings.playtest)
        session.setPlaytest(true);

    if (!settings.screenshotPath.empty()) {
        const int status = takeScreenshot(window, session, settings.screenshotPath);
        glfwTerminate();
        return status;
    }
    std::optional<EditorUi> ui;
    if (editor) {
        ui.emplace(window, *editor);
        editorUi = &*ui;
    }
    runLoop(window, session, watch, editor, settings);
    closingEditor = nullptr;
    editorUi = nullptr;
    ui.reset();
    glfwTerminate();
    return 0;
}
