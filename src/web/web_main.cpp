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
//
// With "--edit" (the page's ?edit) the level is also a document (MapDocument) that
// the page edits through the sectorwalk_edit_* functions: every edit goes through
// the document, and the level it gives replaces the session's in place (the eye
// stays). Texts cross to the page as files of the in-memory file system, so the
// author's bytes cross whole, whatever they are.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <emscripten/html5.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>

#include "core/camera.h"
#include "core/frame.h"
#include "core/map.h"
#include "core/map_checks.h"
#include "core/edit_command.h"
#include "core/map_document.h"
#include "core/map_pick.h"
#include "core/map_surfaces.h"
#include "core/player.h"
#include "core/render_scale.h"
#include "core/surface_mesh.h"
#include "core/texture_catalog.h"
#include "viewer/scene.h"
#include "viewer/session.h"

#include "site_palette.h"

namespace {

// Bytes of the page's memory that one line of numbers of a map (a sector or a
// wall) takes while it is loaded and drawn, beside 2.5 bytes a byte of the file
// (3.5 when editing): the page's memory grew by 628 bytes a line (its bytes
// counted) for 600,000 rooms of four walls, by 709 for 200,000 such rooms whose
// every line names fields, and by 844 for 200,000 rooms when editing (the
// document's level beside the one on show). A map near the limit may be refused
// that would just have fitted; none is let in that would not.
constexpr double kViewMemoryPerDataLine = 640.0;
constexpr double kEditMemoryPerDataLine = 900.0;
constexpr double kViewMemoryPerByte = 2.5;
constexpr double kEditMemoryPerByte = 3.5;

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
    // The editor (the page's ?edit): the level as a document, named as the page
    // shows it; the document follows every map the session takes.
    bool editing = false;
    MapDocument document;
    std::string documentName;
    // Where the document's level lies for its textures: the path of the map it was
    // opened from, so that an edited level finds them where the loaded one did.
    std::string documentPath = "/edit/level.txt";
    // The document's text and history as the page reads it or hands it back, held
    // here between the calls that pass it part by part (sectorwalk_edit_work...).
    struct Work {
        std::string text;
        MapHistory history;
    };
    Work work;
    std::string lastName = kShippedMapName;  // the level's name in reports
    // The level came from a link (#map=): it has no folder on the site, so its own
    // textures are not here, and the page says so in the author's words.
    bool linked = false;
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

// True when the site's palette (sources/textures/) holds NAME.png.
bool inSitePalette(const std::string& name)
{
    return std::find(std::begin(kSitePalette), std::end(kSitePalette), name) != std::end(kSitePalette);
}

//
// textureMissingOnSite
// For a linked level, a warning that a texture is not found, in the author's
// words: the folders it was looked in are the page's own, which the author never
// saw, so it says "NAME.png is not on this site" in their place. Sets d's text and
// returns true for such a warning; false for any other diagnostic or level.
//
bool textureMissingOnSite(MapDiagnostic& d)
{
    if (!viewer.linked)
        return false;
    const MapSurfaces& surfaces = viewer.session->surfaces();
    std::string lookedIn;
    for (const std::string& folder : surfaces.folders)
        lookedIn += (lookedIn.empty() ? "" : ", ") + folder;
    for (const std::string& name : viewer.session->surfaceNames()) {
        const std::string said = "'" + name + "' not found (looked in " + lookedIn + ")";
        if (d.text.size() >= said.size() && d.text.compare(d.text.size() - said.size(), said.size(), said) == 0) {
            d.text.replace(d.text.size() - said.size(), said.size(),
                           "'" + name + "' not found: " + name + ".png is not on this site");
            return true;
        }
    }
    return false;
}

//
// reportLoad
// The session's report of the last load to the page, naming the map name: its
// diagnostics, then for a map taken its counts, and for a linked one that lacks
// textures that a link holds the map's text only. A clean map taken with
// quietWhenClean is not reported.
//
void reportLoad(const MapLoadReport& load, const std::string& name, bool quietWhenClean = false)
{
    std::string report;
    bool lacksTextures = false;
    for (MapDiagnostic d : load.diagnostics) {
        if (load.accepted && textureMissingOnSite(d))
            lacksTextures = true;
        report += format_diagnostic(name, d) + "\n";
    }
    if (!load.accepted) {
        reportToPage(report.c_str(), 1);
        return;
    }
    if (quietWhenClean && report.empty())
        return;
    report += name + ": " + std::to_string(load.num_sectors - 1) + " sectors, " + std::to_string(load.num_walls) +
              " walls\n";
    if (lacksTextures)
        report += name + ": a link holds the map's text only, not the textures beside it\n";
    reportToPage(report.c_str(), 0);
}

//
// openDocument
// The map the session has just taken at path as the document, its undo history
// empty.
//
void openDocument(const char* path, const std::string& name)
{
    viewer.document.open_file(path);
    viewer.documentName = name;
    viewer.documentPath = path;
}

//
// showDocument
// The document's level as the session's, in place: the eye, the ball and the view
// stay. A level that does not load (never made by an edit) leaves the one on screen.
//
void showDocument()
{
    if (viewer.document.loaded())
        viewer.session->showLevel(viewer.document.level(), viewer.document.last_change(), viewer.documentPath);
}

//
// documentDiagnostics
// What `sectormap check` says of the document: while it loads, the session's
// report of its level on screen (the fields' and the textures' warnings with the
// checks, a linked level's lacking textures in the author's words); else its errors.
//
std::vector<MapDiagnostic> documentDiagnostics()
{
    if (!viewer.document.loaded())
        return viewer.document.diagnostics();
    std::vector<MapDiagnostic> diagnostics = viewer.session->lastLoad().diagnostics;
    for (MapDiagnostic& d : diagnostics)
        textureMissingOnSite(d);
    return diagnostics;
}

// A text as a JSON string, quotes included.
std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A float as JSON: the shortest text that reads back, as the map file writes it,
// so that the page shows the file's numbers (1234.6927, not 1234.69275).
std::string jsonNumber(float value)
{
    return std::isfinite(value) ? format_number(value) : "null";
}

// A point as a JSON pair.
std::string jsonPoint(glm::vec2 p) { return "[" + jsonNumber(p.x) + "," + jsonNumber(p.y) + "]"; }

// The page's JSON answers live here until the next call.
const char* answer(const std::string& json)
{
    static std::string held;
    held = json;
    return held.c_str();
}

//
// editAnswer
// What a command did, for the page's status line: made (its words, what else (the
// history's steps dropped), and the checker's diagnostics of the new map as
// `sectormap check` prints them), refused (why), or neither (its words: nothing
// changed). A made edit's level replaces the session's.
//
const char* editAnswer(const CommandResult& result)
{
    if (result.made)
        showDocument();
    std::string json = "{\"made\":" + std::string(result.made ? "true" : "false") + ",\"refused\":" +
                       (result.refused ? "true" : "false") + ",\"what\":" +
                       jsonText(result.refused ? "" : result.status) + ",\"reason\":" +
                       jsonText(result.refused ? result.status : "") + ",\"note\":" + jsonText(result.note) +
                       ",\"report\":[";
    const std::vector<MapDiagnostic> report = result.made ? documentDiagnostics() : std::vector<MapDiagnostic>{};
    for (std::size_t i = 0; i < report.size(); ++i)
        json += (i ? "," : "") + jsonText(format_diagnostic(viewer.documentName, report[i]));
    return answer(json + "]}");
}

// Run a command on the document, with the plan's grid when it has one.
const char* runEdit(const EditCommand& command, float grid = kGridSizes[0])
{
    EditTool tool;
    tool.grid = grid;
    return editAnswer(run_command(viewer.document, command, tool));
}

// The crosshair's pick: the surface at the centre of the view.
ViewPick crosshairPick() { return pick_in_view(viewer.session->tables(), camera.position, camera.front); }

const char* viewPickName(ViewPickKind kind)
{
    switch (kind) {
    case ViewPickKind::floor: return "floor";
    case ViewPickKind::ceiling: return "ceiling";
    case ViewPickKind::wall: return "wall";
    default: return "none";
    }
}

const char* planPickName(PlanPickKind kind)
{
    switch (kind) {
    case PlanPickKind::start: return "start";
    case PlanPickKind::corner: return "corner";
    case PlanPickKind::wall: return "wall";
    case PlanPickKind::sector: return "sector";
    default: return "none";
    }
}

const char* lineItemName(LineItem::Kind kind)
{
    switch (kind) {
    case LineItem::sector: return "sector";
    case LineItem::wall: return "wall";
    case LineItem::start: return "start";
    default: return "none";
    }
}

//
// loadLevel
// Load the map at path into the session, naming it name in the report; linked
// when it came from a link. A refused map leaves the level that was there; a map
// taken starts the eye at its start (and, for the still picture, settles it).
// Returns true when the map was taken.
//
bool loadLevel(const char* path, const std::string& name, bool linked)
{
    const MapLoadReport& load = viewer.session->loadMap(path);
    if (load.accepted) {
        viewer.session->placePlayer(viewer.session->tables().start);
        if (viewer.editing)
            openDocument(path, name);
        viewer.lastName = name;
        viewer.linked = linked;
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
    restartMouseLook();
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
    viewer.session->frame(glfwGetTime(), pageKeys(viewer.window));
    viewer.session->draw(static_cast<float>(viewer.canvasWidth) / static_cast<float>(viewer.canvasHeight));
    if (viewer.frames++ == 0)
        tellFirstPicture();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_height(int sector, int ceiling, float delta);
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_start(float x, float y, float yaw);

//
// sectorwalk_load_map
// A map the page wrote into the file system at path (a dropped or chosen file, the
// ?map= file, or a link's map, linked 1), shown as name. 1 when it replaced the
// level, 0 when refused.
//
EMSCRIPTEN_KEEPALIVE int sectorwalk_load_map(const char* path, const char* name, int linked)
{
    return loadLevel(path, name, linked != 0) ? 1 : 0;
}

//
// sectorwalk_map_memory
// What a map of bytes bytes, dataLines of them lines of numbers, would take of the
// page's memory while it is loaded beside the level on show, and what is free:
// {"need":N,"free":F,"all":A} in bytes, A the most the page's memory grows to.
// The page asks before it hands a map over, and refuses one that does not fit.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_map_memory(double bytes, double dataLines)
{
    // The file's bytes and the loader's line (the page's memory grew by 2.05 bytes a
    // byte for a map of one 60 MB line), the document's text too when editing.
    const double perByte = viewer.editing ? kEditMemoryPerByte : kViewMemoryPerByte;
    const double perLine = viewer.editing ? kEditMemoryPerDataLine : kViewMemoryPerDataLine;
    const double need = perByte * bytes + perLine * dataLines;
    const struct mallinfo heap = mallinfo();
    const double all = static_cast<double>(emscripten_get_heap_max());
    const double free = all - static_cast<double>(emscripten_get_heap_size()) + static_cast<double>(heap.fordblks);
    return answer("{\"need\":" + std::to_string(need) + ",\"free\":" + std::to_string(free) + ",\"all\":" +
                  std::to_string(all) + "}");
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
// The site's palette is known, so a name it holds is asked of the palette alone
// and another name never of the palette: no request goes where the site has no
// such file while a later folder has it. A linked level has no folder on the site.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_texture_files()
{
    static std::string text;
    const MapSurfaces& surfaces = viewer.session->surfaces();
    text = "[";
    for (const std::string& name : viewer.session->surfaceNames()) {
        if (!find_texture(surfaces.folders, name).empty())
            continue;
        // The palette is the last folder; those before it are the map's own.
        std::vector<std::string> folders;
        if (inSitePalette(name) && !surfaces.folders.empty())
            folders.push_back(surfaces.folders.back());
        else if (!viewer.linked && !surfaces.folders.empty())
            folders.assign(surfaces.folders.begin(), surfaces.folders.end() - 1);
        std::string files;
        for (const std::string& folder : folders) {
            const std::string file = folder + name + ".png";
            if (file[0] != '/')
                continue;
            files += (files.empty() ? "" : ",") + jsonText(file);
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
                  viewer.session->tables().num_sectors - 1, viewer.session->tables().num_walls, viewer.canvasWidth,
                  viewer.canvasHeight,
                  viewer.renderScale.scale(), viewer.session->playtesting() ? "true" : "false");
    return text;
}

//
// sectorwalk_edit_state
// The document as JSON, for the page's plan, panel and status line: its name, the
// map (sectors, walls, start), whether it loads and is modified, undo and redo,
// its counts of sectors and walls, the checker's diagnostics (each with what its line holds),
// the eye, and what the crosshair picks.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_state()
{
    const MapDocument& doc = viewer.document;
    const MapTables map = doc.map();
    std::string json = "{\"name\":" + jsonText(viewer.documentName) + ",\"linked\":" +
                       (viewer.linked ? "true" : "false") + ",\"loaded\":" +
                       (doc.loaded() ? "true" : "false") + ",\"modified\":" + (doc.modified() ? "true" : "false") +
                       ",\"canUndo\":" + (doc.can_undo() ? "true" : "false") + ",\"canRedo\":" +
                       (doc.can_redo() ? "true" : "false") + ",\"counts\":" +
                       jsonText(doc.loaded() ? level_counts(map) : "") + ",\"sectors\":[";
    const std::size_t sectors = doc.loaded() ? map.num_sectors : 0;
    for (std::size_t i = 1; i < sectors; ++i) {
        const Sector& s = map.sectors[i];
        json += (i > 1 ? "," : "") + std::string("{\"floor\":") + jsonNumber(s.floor_height) + ",\"ceiling\":" +
                jsonNumber(s.ceil_height) + ",\"wallStart\":" + std::to_string(s.wall_start) + ",\"wallCount\":" +
                std::to_string(s.wall_count) + "}";
    }
    json += "],\"walls\":[";
    const std::size_t walls = doc.loaded() ? map.num_walls : 0;
    for (std::size_t k = 0; k < walls; ++k) {
        const Wall& w = map.walls[k];
        json += (k ? "," : "") + std::string("{\"p1\":") + jsonPoint(w.p1) + ",\"p2\":" + jsonPoint(w.p2) +
                ",\"portal\":" + std::to_string(w.portal) + ",\"sector\":" + std::to_string(sector_of_wall(map, k)) +
                "}";
    }
    json += "],\"start\":{\"point\":" + jsonPoint(map.start.point) + ",\"yaw\":" + jsonNumber(map.start.yaw) +
            "},\"diagnostics\":[";
    const std::vector<MapDiagnostic> diagnostics = documentDiagnostics();
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
        const MapDiagnostic& d = diagnostics[i];
        const LineItem item = doc.item_at_line(d.line);
        json += (i ? "," : "") + std::string("{\"text\":") + jsonText(format_diagnostic(viewer.documentName, d)) +
                ",\"error\":" + (d.severity == Severity::error ? "true" : "false") + ",\"kind\":\"" +
                lineItemName(item.kind) + "\",\"index\":" + std::to_string(item.index) + "}";
    }
    const ViewPick pick = crosshairPick();
    json += "],\"eye\":{\"point\":" + jsonPoint(glm::vec2(camera.position.x, camera.position.z)) + ",\"yaw\":" +
            jsonNumber(camera.yaw) + "},\"crosshair\":{\"kind\":\"" + viewPickName(pick.kind) + "\",\"sector\":" +
            std::to_string(pick.sector) + ",\"wall\":" + std::to_string(pick.wall) + "}}";
    return answer(json);
}

//
// sectorwalk_edit_raise
// PageUp (delta > 0) or PageDown: the floor or ceiling the crosshair picks, by
// delta; on a wall, the floor of the sector whose run holds it.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_raise(float delta)
{
    return runEdit(EditCommand::raise_aimed(crosshairPick(), delta));
}

//
// sectorwalk_edit_height
// A sector's floor (ceiling 0) or ceiling (1) raised by delta, or lowered.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_height(int sector, int ceiling, float delta)
{
    const std::size_t slot = sector > 0 ? static_cast<std::size_t>(sector) : 0;
    return runEdit(EditCommand::raise(slot, ceiling ? Flat::ceiling : Flat::floor, delta));
}

//
// sectorwalk_edit_height_to
// A sector's floor (ceiling 0) or ceiling (1) set to height, as the panel types it.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_height_to(int sector, int ceiling, float height)
{
    const std::size_t slot = sector > 0 ? static_cast<std::size_t>(sector) : 0;
    return runEdit(EditCommand::height_to(slot, ceiling ? Flat::ceiling : Flat::floor, height));
}

//
// sectorwalk_edit_start_at_eye
// Home: the start at the eye's place and direction.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_start_at_eye()
{
    return sectorwalk_edit_start(camera.position.x, camera.position.z, camera.yaw);
}

//
// sectorwalk_edit_start
// The start at map point (x, y), looking along yaw (degrees).
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_start(float x, float y, float yaw)
{
    return runEdit(EditCommand::start_at(glm::vec2(x, y), yaw));
}

//
// sectorwalk_edit_move_corner
// Every wall end at (fromX, fromY) moved to the grid point (size grid) nearest
// (toX, toY).
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_move_corner(float fromX, float fromY, float toX, float toY, float grid)
{
    return runEdit(EditCommand::corner(glm::vec2(fromX, fromY), glm::vec2(toX, toY)), grid);
}

//
// sectorwalk_edit_split
// A wall split at the grid point (size grid) nearest the click at (x, y), and
// its other side with it for an opening.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_split(int wall, float x, float y, float grid)
{
    const std::size_t k = wall >= 0 ? static_cast<std::size_t>(wall) : viewer.document.map().num_walls;
    return runEdit(EditCommand::split_near(k, glm::vec2(x, y)), grid);
}

//
// sectorwalk_edit_delete
// A sector removed, openings into it made solid.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_delete(int sector)
{
    return runEdit(EditCommand::delete_slot(sector > 0 ? static_cast<std::size_t>(sector) : 0));
}

//
// sectorwalk_edit_add_sector
// A new sector with the outline through corners, the map points "x y x y ..."
// (already on the grid), then each hole's after a ";", with the heights of the
// selected sector (0 for none) or the usual ones; its sides along other sectors'
// walls become openings. A concave outline, or one with holes, is a room of
// convex sectors with one group.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_add_sector(const char* corners, int selected)
{
    std::vector<std::vector<glm::vec2>> rings(1);
    const char* at = corners;
    for (;;) {
        while (*at == ' ')
            ++at;
        if (*at == ';') {
            ++at;
            rings.emplace_back();
            continue;
        }
        char* end = nullptr;
        const float x = std::strtof(at, &end);
        if (end == at)
            break;
        at = end;
        const float y = std::strtof(at, &end);
        if (end == at)
            break;
        at = end;
        rings.back().emplace_back(x, y);
    }
    EditTool tool;
    if (selected > 0) {
        tool.selection.kind = PlanPickKind::sector;
        tool.selection.sector = static_cast<std::size_t>(selected);
    }
    std::vector<glm::vec2> outline = std::move(rings.front());
    rings.erase(rings.begin());
    return editAnswer(
        run_command(viewer.document, EditCommand::sector_outline(std::move(outline), std::move(rings)), tool));
}

//
// sectorwalk_edit_toggle_wall
// An opening made solid, or a solid wall opened, both sides at once.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_toggle_wall(int wall)
{
    const std::size_t k = wall >= 0 ? static_cast<std::size_t>(wall) : viewer.document.map().num_walls;
    const bool opening = viewer.document.loaded() && k < viewer.document.map().num_walls &&
                         viewer.document.map().walls[k].portal != 0;
    return runEdit(opening ? EditCommand::solid(k) : EditCommand::open(k));
}

//
// sectorwalk_edit_field
// A surface field of a sector (line 0, index its slot) or a wall (line 1, index
// the wall): KEY=VALUE, an empty value taking it off, as the panels set it.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_field(int line, int index, const char* key, const char* value)
{
    if (index < 0)
        index = 0;
    return runEdit(EditCommand::field(line ? FieldLine::wall : FieldLine::sector, static_cast<std::size_t>(index),
                                      key, value));
}

//
// sectorwalk_edit_surfaces
// The fields of a sector (line 0) or a wall (line 1) as the document reads them,
// for the panel: {"floor","ceiling","light"} (the ceiling "sky" for the sky) or
// {"texture","upper","lower","offset","upperOffset","lowerOffset"}, the names
// as written ("" for none) and the numbers in the file's form. {} for none such.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_surfaces(int line, int index)
{
    const MapSurfaces& surfaces = viewer.document.surfaces();
    const std::size_t at = index < 0 ? 0 : static_cast<std::size_t>(index);
    if (!line && at >= 1 && at < surfaces.sectors.size()) {
        const SectorSurfaces& s = surfaces.sectors[at];
        return answer("{\"floor\":" + jsonText(s.floor) + ",\"ceiling\":" + jsonText(s.sky ? "sky" : s.ceiling) +
                      ",\"light\":" + jsonNumber(s.light) + "}");
    }
    if (line && at < surfaces.walls.size()) {
        const WallSurfaces& w = surfaces.walls[at];
        return answer("{\"texture\":" + jsonText(w.texture) + ",\"upper\":" + jsonText(w.upper) + ",\"lower\":" +
                      jsonText(w.lower) + ",\"offset\":" + jsonPoint(w.offset) + ",\"upperOffset\":" +
                      jsonPoint(upper_offset(w)) + ",\"lowerOffset\":" + jsonPoint(lower_offset(w)) + "}");
    }
    return answer("{}");
}

//
// sectorwalk_texture_catalog
// The textures the level can name, for the panel's thumbnails: those its own
// folders hold in the in-memory files (texture_catalog), then the site's palette
// by name without those, as [{"name","file"}]: file the in-memory path of the
// image, or the palette's path on the site, from which the page shows it.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_texture_catalog()
{
    const std::vector<std::string>& folders = viewer.session->surfaces().folders;
    std::vector<std::string> own;
    if (!folders.empty())
        own.assign(folders.begin(), folders.end() - 1);  // the palette is the last folder
    std::vector<std::string> names = texture_catalog(own);
    std::vector<std::string> palette(std::begin(kSitePalette), std::end(kSitePalette));
    std::sort(palette.begin(), palette.end());
    std::string json = "[";
    for (const std::string& name : names)
        json += (json.size() > 1 ? "," : "") + std::string("{\"name\":") + jsonText(name) + ",\"file\":" +
                jsonText(find_texture(own, name)) + "}";
    for (const std::string& name : palette) {
        if (std::find(names.begin(), names.end(), name) != names.end() || folders.empty())
            continue;
        json += (json.size() > 1 ? "," : "") + std::string("{\"name\":") + jsonText(name) + ",\"file\":" +
                jsonText(folders.back() + name + ".png") + "}";
    }
    return answer(json + "]");
}

EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_undo() { return runEdit(EditCommand::undo_last()); }
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_redo() { return runEdit(EditCommand::redo_next()); }

//
// sectorwalk_edit_aim
// The outline of the face the crosshair picks, its corners projected as the
// scene projects them, in fractions of the canvas (0 to 1, x right, y down):
// {"outline":[[x,y],...]}, none when nothing is picked or a corner is behind
// the eye.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_aim()
{
    std::string json = "{\"outline\":[";
    const std::vector<glm::vec3> corners = viewer.document.loaded()
                                               ? view_pick_outline(viewer.session->tables(), crosshairPick())
                                                                    : std::vector<glm::vec3>{};
    const float aspect = static_cast<float>(viewer.canvasWidth) / static_cast<float>(std::max(viewer.canvasHeight, 1));
    // The scene's projection; its near and far planes do not move a point's place.
    const glm::mat4 clip =
        glm::perspective(glm::radians(camera.fov), aspect, 0.1f, 100.0f) * camera.GetViewMatrix();
    std::string points;
    for (const glm::vec3& corner : corners) {
        const glm::vec4 p = clip * glm::vec4(corner, 1.0f);
        if (p.w <= 0.01f) {
            points.clear();
            break;
        }
        points += (points.empty() ? "[" : ",[") + jsonNumber(p.x / p.w * 0.5f + 0.5f) + "," +
                  jsonNumber(0.5f - p.y / p.w * 0.5f) + "]";
    }
    return answer(json + points + "]}");
}

//
// sectorwalk_edit_plan_pick
// What lies at map point (x, y) of the plan, within reach map units.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_plan_pick(float x, float y, float reach)
{
    if (!viewer.document.loaded())
        return answer("{\"kind\":\"none\",\"corner\":[0,0],\"wall\":0,\"sector\":0}");
    const PlanPick pick = pick_in_plan(viewer.document.map(), glm::vec2(x, y), reach);
    return answer(std::string("{\"kind\":\"") + planPickName(pick.kind) + "\",\"corner\":" + jsonPoint(pick.corner) +
                  ",\"wall\":" + std::to_string(pick.wall) + ",\"sector\":" + std::to_string(pick.sector) + "}");
}

//
// sectorwalk_edit_save
// The document's text is now what the file holds: the page downloads it (read
// with sectorwalk_edit_work), and the document is no longer modified. The answer
// as an edit's, with why when not.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_save()
{
    const SaveResult saved = viewer.document.saved_elsewhere();
    return answer("{\"made\":" + std::string(saved.saved ? "true" : "false") + ",\"reason\":" +
                  jsonText(saved.reason) + "}");
}

//
// sectorwalk_edit_work
// The document's text and history held for the page to read, part by part, out
// of the viewer's memory (sectorwalk_edit_work_bytes, _size): the counts of the
// texts undo goes back to and redo goes forward to, and their labels, as
// {"undo":N,"redo":M,"undoLabels":[...],"redoLabels":[...]}.
//
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_work()
{
    viewer.work = WebViewer::Work{viewer.document.text(), viewer.document.history()};
    const MapHistory& history = viewer.work.history;
    const auto labels = [](const std::vector<std::string>& list) {
        std::string json = "[";
        for (std::size_t i = 0; i < list.size(); ++i)
            json += (i ? "," : "") + jsonText(list[i]);
        return json + "]";
    };
    return answer("{\"undo\":" + std::to_string(history.undo.size()) + ",\"redo\":" +
                  std::to_string(history.redo.size()) + ",\"undoLabels\":" + labels(history.undo_labels) +
                  ",\"redoLabels\":" + labels(history.redo_labels) + "}");
}

// A part of the held work: 0 the text, 1 the saved text, 2 undo's text index, 3
// redo's (oldest first); null for none.
std::string* workPart(int which, int index)
{
    MapHistory& history = viewer.work.history;
    std::vector<std::string>* list = which == 2 ? &history.undo : which == 3 ? &history.redo : nullptr;
    if (which == 0)
        return &viewer.work.text;
    if (which == 1)
        return &history.saved;
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size())
        return nullptr;
    return &(*list)[static_cast<std::size_t>(index)];
}

// Where a part's bytes are in the viewer's memory, and how many.
EMSCRIPTEN_KEEPALIVE const char* sectorwalk_edit_work_bytes(int which, int index)
{
    const std::string* part = workPart(which, index);
    return part ? part->data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE double sectorwalk_edit_work_size(int which, int index)
{
    const std::string* part = workPart(which, index);
    return part ? static_cast<double>(part->size()) : 0.0;
}

//
// sectorwalk_edit_work_clear, sectorwalk_edit_work_add
// Work kept from an earlier visit, handed over part by part: clear empties the
// held work; add makes room for a part of size bytes (which as for workPart: a
// new undo or redo step after those held, with its label) and answers where the
// page is to copy its bytes.
//
EMSCRIPTEN_KEEPALIVE void sectorwalk_edit_work_clear() { viewer.work = WebViewer::Work{}; }

EMSCRIPTEN_KEEPALIVE char* sectorwalk_edit_work_add(int which, double size, const char* label)
{
    MapHistory& history = viewer.work.history;
    std::string* part = nullptr;
    if (which == 0) {
        part = &viewer.work.text;
    } else if (which == 1) {
        part = &history.saved;
    } else if (which == 2 || which == 3) {
        std::vector<std::string>& list = which == 2 ? history.undo : history.redo;
        std::vector<std::string>& labels = which == 2 ? history.undo_labels : history.redo_labels;
        list.emplace_back();
        labels.emplace_back(label ? label : "");
        part = &list.back();
    } else {
        return nullptr;
    }
    part->assign(static_cast<std::size_t>(size), '\0');
    return part->data();
}

//
// sectorwalk_edit_restore
// The document made again from the work handed over (sectorwalk_edit_work_add)
// under name, and its text as the level, the eye at its start. 1 when the text
// loads (it is the level then), 0 when it does not (the level stays, the document
// holds it). The held work is emptied.
//
EMSCRIPTEN_KEEPALIVE int sectorwalk_edit_restore(const char* name)
{
    viewer.document.restore(std::move(viewer.work.text), std::move(viewer.work.history));
    viewer.work = WebViewer::Work{};
    viewer.documentName = name;
    if (!viewer.document.loaded())
        return 0;
    showDocument();
    viewer.session->placePlayer(viewer.session->tables().start);
    return 1;
}

}  // extern "C"

//
// main
// Start-up, as on the desktop where it can be: the window (the canvas) and its
// context, the program, the shipped level, the ball, the textures; then the map the
// page asked for (argv[1], shown as argv[2]), and the browser's loop. With "--still"
// time stands still after one simulated second; "--scale PERCENT" fixes the render
// scale (the page has checked it). Either draws at a fixed scale, else it follows
// the frame time. "--edit" (first of all) makes the level a document to edit.
//
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--edit") {
        viewer.editing = true;
        args.erase(args.begin());
    }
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
    if (viewer.editing) {
        // Emscripten's file system starts with a umask of 0777, which would leave a
        // saved document's file unreadable to the page.
        umask(022);
        mkdir("/edit", 0755);
    }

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
    session.setClockPrecision(ClockPrecision::doubleSeconds);  // a page may stay open all day

    // A refused shipped level leaves the empty level (the page shows why), the eye
    // and the ball where they were made.
    const MapLoadReport shipped = session.loadMap(kShippedMapPath);
    session.start();
    if (shipped.accepted) {
        session.placePlayer(session.tables().start);
        if (viewer.editing)
            openDocument(kShippedMapPath, kShippedMapName);
    }
    reportLoad(shipped, kShippedMapName, true);
    // "--link" before the map: the page's map came from a link.
    const bool linked = !args.empty() && args.front() == "--link";
    if (linked)
        args.erase(args.begin());
    if (args.size() >= 2)
        loadLevel(args[0].c_str(), args[1], linked);

    session.startClock(glfwGetTime());
    emscripten_set_main_loop(frame, 0, EM_TRUE);
    return 0;
}
