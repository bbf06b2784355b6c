// The viewer in a web page: start-up, the frame the browser calls, and the maps
// the page hands over.
//
// The same scene, shader, map and frame code as the desktop viewer, on a WebGL 2
// context through emscripten's GLFW. The data lies in emscripten's in-memory file
// system in the desktop layout (the working directory /build, its parent holding
// map.txt, the two shader files and sources/textures), so the shared code finds it
// by the same relative paths. The browser owns the loop: it calls the frame once
// per displayed frame, and Escape releases the mouse instead of quitting.
//
// The page (index.html) talks to this file through a few exported functions
// (sectorwalk_load_map, sectorwalk_state) and is told about maps and the first
// picture through Module.sectorwalkReport and Module.sectorwalkFirstPicture, and
// about playtest through Module.sectorwalkPlaytest.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "core/camera.h"
#include "core/frame.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/player.h"
#include "core/render_scale.h"
#include "core/surface_mesh.h"
#include "viewer/scene.h"
#include "viewer/session.h"

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kWorkingDirectory = "/build";  // its parent holds the data, as on the desktop
constexpr const char* kShippedMapPath = "../map.txt";
constexpr const char* kShippedMapName = "map.txt";
constexpr const char* kVertexShaderPath = "../vertexshader.glsl";
constexpr const char* kFragmentShaderPath = "../fragmentshader.glsl";
constexpr const char* kSurfaceVertexShaderPath = "../surfacevertex.glsl";
constexpr const char* kSurfaceFragmentShaderPath = "../surfacefragment.glsl";
// The data directory: the root of the in-memory files, laid out as the site is,
// whose sources/textures/ the page fills from the site as a map asks for them.
constexpr const char* kDataDirectory = "/";

// Browsers report wheel turns in pixels, lines or pages; one notch of a wheel is
// about this many of each.
constexpr double kPixelsPerNotch = 100.0;
constexpr double kLinesPerNotch = 3.0;

// What the page's frame needs besides the session, alive for the page's life.
struct WebViewer {
    GLFWwindow* window = nullptr;
    ViewerSession* session = nullptr;  // made once the context is
    // The still picture (the page's ?still): the settled second of the desktop's
    // --screenshot at each map's start, then time stands still: the keys, the wheel
    // and the mouse still act, but nothing moves by itself, so the same map, canvas
    // size and input always give the same picture.
    bool still = false;
    int canvasWidth = 0;         // drawing-buffer pixels
    int canvasHeight = 0;
    std::uint64_t frames = 0;    // frames drawn
    FrameKeys tapped;            // keys pressed since the last frame, held or not
    RenderScale renderScale;     // the drawing buffer's share of the canvas's device pixels
    std::string lastName = kShippedMapName;  // the level's name in reports
};

WebViewer viewer;

// The page's hooks; a page without them (a bare test harness) is told nothing.
EM_JS(void, reportToPage, (const char* text, int refused), {
    if (Module.sectorwalkReport)
        Module.sectorwalkReport(UTF8ToString(text), refused != 0);
});
EM_JS(void, tellScale, (double scale), {
    if (Module.sectorwalkScaleChanged)
        Module.sectorwalkScaleChanged(scale);
});
EM_JS(void, tellPlaytest, (int on), {
    if (Module.sectorwalkPlaytest)
        Module.sectorwalkPlaytest(on != 0);
});
EM_JS(void, tellFirstPicture, (), {
    if (Module.sectorwalkFirstPicture)
        Module.sectorwalkFirstPicture();
});

//
// reportLoad
// The session's report of the last load to the page, naming the map name: its
// diagnostics, then for a map taken its counts. A clean map taken with
// quietWhenClean is not reported.
//
void reportLoad(const MapLoadReport& load, const std::string& name, bool quietWhenClean = false)
{
    std::string report;
    for (const MapDiagnostic& d : load.diagnostics)
        report += format_diagnostic(name, d) + "\n";
    if (!load.accepted) {
        reportToPage(report.c_str(), 1);
        return;
    }
    if (quietWhenClean && report.empty())
        return;
    report += name + ": " + std::to_string(load.num_sectors - 1) + " sectors, " + std::to_string(load.num_walls) +
              " walls\n";
    reportToPage(report.c_str(), 0);
}

//
// loadLevel
// Load the map at path into the session, naming it name in the report. A refused
// map leaves the level that was there; a map taken starts the eye at its start
// (and, for the still picture, settles it). Returns true when the map was taken.
//
bool loadLevel(const char* path, const std::string& name)
{
    const MapLoadReport& load = viewer.session->loadMap(path);
    if (load.accepted) {
        viewer.session->placePlayer(state.start);
        viewer.lastName = name;
    }
    reportLoad(load, name);
    return load.accepted;
}

// The key map's entry for a GLFW key, or null for a key outside it. Escape is
// the browser's (it releases the mouse), so it is never the map's.
bool* keyOf(FrameKeys& keys, int key)
{
    switch (key) {
    case GLFW_KEY_F: return &keys.fill;
    case GLFW_KEY_H: return &keys.wireframe;
    case GLFW_KEY_W: return &keys.forward;
    case GLFW_KEY_S: return &keys.backward;
    case GLFW_KEY_A: return &keys.left;
    case GLFW_KEY_D: return &keys.right;
    case GLFW_KEY_SPACE: return &keys.jump;
    default: return nullptr;
    }
}

//
// keyChanged
// A press between two frames counts in the next one even when it is over by then:
// a browser may draw far fewer frames a second than a desktop, and a quick tap of
// H or space must not fall between them. P turns playtest on or off at once.
//
void keyChanged(GLFWwindow*, int key, int, int action, int)
{
    if (action != GLFW_PRESS)
        return;
    // P turns playtest on or off from the next frame on; the hint bar says which.
    if (key == GLFW_KEY_P && viewer.session) {
        viewer.session->togglePlaytest();
        tellPlaytest(viewer.session->playtesting() ? 1 : 0);
        return;
    }
    if (bool* entry = keyOf(viewer.tapped, key))
        *entry = true;
}

//
// pageKeys
// The key map for this frame: every key held now or pressed since the last frame.
//
FrameKeys pageKeys(GLFWwindow* window)
{
    FrameKeys keys = viewer.tapped;
    viewer.tapped = FrameKeys{};
    for (int key : {GLFW_KEY_F, GLFW_KEY_H, GLFW_KEY_W, GLFW_KEY_S, GLFW_KEY_A, GLFW_KEY_D, GLFW_KEY_SPACE})
        if (glfwGetKey(window, key) == GLFW_PRESS)
            *keyOf(keys, key) = true;
    return keys;
}

bool pointerLocked()
{
    EmscriptenPointerlockChangeEvent status;
    return emscripten_get_pointerlock_status(&status) == EMSCRIPTEN_RESULT_SUCCESS && status.isActive;
}

//
// cursorMoved
// Mouse look while the page holds the mouse (after a click); otherwise the
// pointer is the visitor's own.
//
void cursorMoved(GLFWwindow*, double x, double y)
{
    if (pointerLocked())
        handleCursorPosition(x, y);
}

//
// pointerLockChanged
// A new capture starts a new run of cursor positions: no jump from the last one.
//
EM_BOOL pointerLockChanged(int, const EmscriptenPointerlockChangeEvent*, void*)
{
    firstMouse = true;
    return EM_FALSE;
}

//
// wheelTurned
// The wheel in notches, forward positive, as the desktop's scroll offset.
//
EM_BOOL wheelTurned(int, const EmscriptenWheelEvent* event, void*)
{
    double notches = -event->deltaY;
    if (event->deltaMode == DOM_DELTA_PIXEL)
        notches /= kPixelsPerNotch;
    else if (event->deltaMode == DOM_DELTA_LINE)
        notches /= kLinesPerNotch;
    handleScroll(0.0, notches);
    return EM_TRUE;  // the page itself does not scroll
}

//
// followCanvas
// Keep the drawing buffer at the canvas's displayed size in device pixels times
// the render scale, and the viewport with it; the browser stretches the picture
// over the canvas.
//
void followCanvas()
{
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio() * viewer.renderScale.scale();
    const int width = static_cast<int>(cssWidth * ratio + 0.5);
    const int height = static_cast<int>(cssHeight * ratio + 0.5);
    if (width <= 0 || height <= 0 || (width == viewer.canvasWidth && height == viewer.canvasHeight))
        return;
    emscripten_set_canvas_element_size(kCanvas, width, height);
    viewer.canvasWidth = width;
    viewer.canvasHeight = height;
    glViewport(0, 0, width, height);
}

//
// frame
// One pass of the loop, called by the browser before each displayed frame: the
// session's frame and its picture, which the browser presents. Escape is the
// browser's, so the outcome asks nothing of the page.
//
void frame()
{
    if (viewer.renderScale.frameStarted(emscripten_get_now()))
        tellScale(viewer.renderScale.scale());
    followCanvas();
    viewer.session->frame(static_cast<float>(glfwGetTime()), pageKeys(viewer.window));
    viewer.session->draw(static_cast<float>(viewer.canvasWidth) / static_cast<float>(viewer.canvasHeight));
    if (viewer.frames++ == 0)
        tellFirstPicture();
}

}  // namespace

extern "C" {

//
// sectorwalk_load_map
// A map the page wrote into the file system at path (a dropped or chosen file, or
// the ?map= file), shown as name. 1 when it replaced the level, 0 when refused.
//
EMSCRIPTEN_KEEPALIVE int sectorwalk_load_map(const char* path, const char* name)
{
    return loadLevel(path, name) ? 1 : 0;
}

//
// sectorwalk_state
// The eye and the drawing as JSON, for the page's tests and the benchmark.
//
//
// sectorwalk_texture_files
// For each texture of the level that no in-memory file holds, the files it could
// come from in the order they are looked in, as a JSON array of arrays of absolute
// paths: the page fetches each from the same path on its site (a path of the
// in-memory files is one of the site's, from the page) until one is there.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_texture_files()
{
    static std::string text;
    const MapSurfaces& surfaces = viewer.session->surfaces();
    text = "[";
    for (const std::string& name : surface_layer_names(surfaces)) {
        if (!find_texture(surfaces.folders, name).empty())
            continue;
        std::string files;
        for (const std::string& folder : surfaces.folders) {
            const std::string file = folder + name + ".png";
            if (file[0] != '/' || file.find_first_of("\"\\") != std::string::npos)
                continue;
            files += (files.empty() ? "\"" : ",\"") + file + "\"";
        }
        text += (text.size() > 1 ? ",[" : "[") + files + "]";
    }
    text += "]";
    return text.c_str();
}

//
// sectorwalk_reload_textures
// The level's textures again from the in-memory files, once the page has fetched them.
//
EMSCRIPTEN_KEEPALIVE void sectorwalk_reload_textures()
{
    viewer.session->reloadSurfaceTextures();
    reportLoad(viewer.session->lastLoad(), viewer.lastName);
}

EMSCRIPTEN_KEEPALIVE const char* sectorwalk_state()
{
    static char text[512];
    std::snprintf(text, sizeof text,
                  "{\"x\":%.6g,\"y\":%.6g,\"z\":%.6g,\"yaw\":%.6g,\"pitch\":%.6g,\"fov\":%.6g,"
                  "\"frames\":%llu,\"wireframe\":%s,\"sectors\":%zu,\"walls\":%zu,\"width\":%d,\"height\":%d,"
                  "\"scale\":%.2f,\"playtest\":%s}",
                  camera.position.x, camera.position.y, camera.position.z, camera.yaw, camera.pitch, camera.fov,
                  static_cast<unsigned long long>(viewer.frames), viewer.session->drawsLines() ? "true" : "false",
                  state.num_sectors - 1, state.num_walls, viewer.canvasWidth, viewer.canvasHeight,
                  viewer.renderScale.scale(), viewer.session->playtesting() ? "true" : "false");
    return text;
}

}  // extern "C"

//
// main
// Start-up, as on the desktop where it can be: the window (the canvas) and its
// context, the program, the shipped level, the ball, the textures; then the map the
// page asked for (argv[1], shown as argv[2]), and the browser's loop. With "--still"
// time stands still after one simulated second; "--scale PERCENT" fixes the render
// scale (the page has checked it). Either draws at a fixed scale, else it follows
// the frame time.
//
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--still") {
        viewer.still = true;
        viewer.renderScale = RenderScale::fixedAt(100);
        args.erase(args.begin());
    }
    if (args.size() >= 2 && args.front() == "--scale") {
        viewer.renderScale = RenderScale::fixedAt(std::atoi(args[1].c_str()));
        args.erase(args.begin(), args.begin() + 2);
    }

    mkdir(kWorkingDirectory, 0755);
    chdir(kWorkingDirectory);

    glfwInit();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);  // an opaque canvas, as a window is
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
    viewer.window = glfwCreateWindow(cssWidth > 0 ? static_cast<int>(cssWidth) : 1,
                                     cssHeight > 0 ? static_cast<int>(cssHeight) : 1, "sectorwalk", nullptr, nullptr);
    if (!viewer.window) {
        reportToPage("This browser gave the page no WebGL 2 context.\n", 1);
        return 1;
    }
    glfwMakeContextCurrent(viewer.window);
    glfwSetCursorPosCallback(viewer.window, cursorMoved);
    glfwSetKeyCallback(viewer.window, keyChanged);
    emscripten_set_pointerlockchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, pointerLockChanged);
    emscripten_set_wheel_callback(kCanvas, nullptr, EM_FALSE, wheelTurned);
    followCanvas();

    // Alive for the page's life: main does not return while the browser runs the loop.
    ViewerFiles files;
    files.vertexShaderPath = kVertexShaderPath;
    files.fragmentShaderPath = kFragmentShaderPath;
    files.ballTexturePath = kBallTexturePath;
    files.mapTexturePath = kMapTexturePath;
    files.surfaces = true;
    files.surfaceVertexShaderPath = kSurfaceVertexShaderPath;
    files.surfaceFragmentShaderPath = kSurfaceFragmentShaderPath;
    files.dataDirectory = kDataDirectory;
    static ViewerSession session(files, kPageLongestStep);
    viewer.session = &session;
    session.setStill(viewer.still);

    // A refused shipped level leaves the empty level (the page shows why), the eye
    // and the ball where they were made.
    const MapLoadReport shipped = session.loadMap(kShippedMapPath);
    session.start();
    if (shipped.accepted)
        session.placePlayer(state.start);
    reportLoad(shipped, kShippedMapName, true);
    if (args.size() >= 2)
        loadLevel(args[0].c_str(), args[1]);

    session.startClock(static_cast<float>(glfwGetTime()));
    emscripten_set_main_loop(frame, 0, EM_TRUE);
    return 0;
}
