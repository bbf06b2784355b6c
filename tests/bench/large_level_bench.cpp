// The index, the checks that compare sectors, check --player, one lookup and the
// culling walk on generated levels of rooms in a grid (tools/gridlevel), built in
// memory: 10^2 to 10^5 rooms, and 6,034 rooms, the size of a large imported level.
// Then what the viewer and the editor do with the level's file: its bytes made a
// level (the load and every check) and its mesh with the surfaces' buffers, an edit
// (of heights, and of a texture and light) through the document and the session to the next frame drawn (in a hidden window:
// needs an X server), that frame alone, and a save.
//
//   large_level_bench [Google Benchmark options]
//
// scripts/bench (section "large") runs it with repetitions and reports the medians
// against the goals: each figure growing at most 14 times from one size to the next
// ten times larger, and checks and check --player of 6,034 rooms under 1 s.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "core/level.h"
#include "core/map_cull.h"
#include "core/map_document.h"
#include "core/map_index.h"
#include "core/reachability.h"
#include "core/sector_pairs.h"
#include "core/surface_mesh.h"
#include "gridlevel/grid_level.h"
#include "viewer/session.h"

namespace {

// The viewer's window, pixels.
constexpr int kFrameWidth = 1000;
constexpr int kFrameHeight = 600;

// One level of each size, made once.
const GridLevel& level(std::size_t rooms)
{
    static std::map<std::size_t, GridLevel> levels;
    auto found = levels.find(rooms);
    if (found == levels.end())
        found = levels.emplace(rooms, make_grid_level(rooms)).first;
    return found->second;
}

// The same level as a map file, with its surfaces, made once.
const std::string& level_text(std::size_t rooms)
{
    static std::map<std::size_t, std::string> texts;
    auto found = texts.find(rooms);
    if (found == texts.end())
        found = texts.emplace(rooms, grid_level_text(level(rooms))).first;
    return found->second;
}

std::size_t rooms_of(const benchmark::State& st) { return static_cast<std::size_t>(st.range(0)); }

void BM_Index(benchmark::State& st)
{
    const MapTables map = level(rooms_of(st)).tables();
    for (auto _ : st)
        benchmark::DoNotOptimize(MapIndex(map));
}

// What the checks add to a per-sector pass: the sectors that share an area (the
// index built first) and those that share walls.
void BM_SectorPairs(benchmark::State& st)
{
    const MapTables map = level(rooms_of(st)).tables();
    for (auto _ : st) {
        const MapIndex index(map);
        benchmark::DoNotOptimize(sectors_sharing_area(map, index));
        benchmark::DoNotOptimize(shared_runs(map));
    }
}

void BM_CheckPlayer(benchmark::State& st)
{
    const MapTables map = level(rooms_of(st)).tables();
    std::vector<std::size_t> lines(map.num_sectors, 1);
    for (auto _ : st) {
        const MapIndex index(map);
        benchmark::DoNotOptimize(check_player(map, index, lines.data()));
    }
}

void BM_Lookup(benchmark::State& st)
{
    const GridLevel& l = level(rooms_of(st));
    const MapTables map = l.tables();
    const MapIndex index(map);
    std::mt19937 random(1);
    std::uniform_real_distribution<float> x(0, kGridRoomSize * static_cast<float>(l.columns));
    std::uniform_real_distribution<float> z(0, kGridRoomSize * static_cast<float>(l.rows));
    for (auto _ : st)
        benchmark::DoNotOptimize(index.sector_at(map, x(random), z(random)));
}

// The walk from the middle of the level, looking along a row at 1000 x 600.
void BM_Cull(benchmark::State& st)
{
    const GridLevel& l = level(rooms_of(st));
    const MapTables map = l.tables();
    const MapIndex index(map);
    const float middle = kGridRoomSize * static_cast<float>(l.columns / 2) + kGridRoomSize / 2;
    const glm::vec3 eye(middle, 1.5f, middle);
    const glm::mat4 mvp = glm::perspective(glm::radians(45.0f), 1000.0f / 600.0f, 0.1f, 100.0f) *
                          glm::lookAt(eye, eye + glm::vec3(1, 0, 0.3f), glm::vec3(0, 1, 0));
    std::size_t seen = 0;
    for (auto _ : st)
        seen = visible_sectors(map, index, eye, mvp).size();
    st.SetLabel(std::to_string(seen) + " sectors seen");
}

// What the viewer builds of a level before it draws: the mesh, and the surfaces'
// vertices and their order by texture.
struct FrameMesh {
    MapMesh mesh;
    std::vector<SurfaceVertex> surfaces;
    std::vector<std::uint32_t> order;
    std::vector<MapMeshRange> runs;
};

void build_frame_mesh(const Level& level, FrameMesh& out)
{
    build_map_mesh(level.tables(), out.mesh);
    const std::vector<std::string> names = surface_layer_names(out.mesh.faces, level.surfaces);
    build_surface_vertices(level.tables(), out.mesh.faces, level.surfaces, names, out.surfaces);
    surface_draw_order(out.surfaces, names.size() + 1, out.runs, out.order);
}

// The file's bytes to a level (the load and the checks) and the mesh of its first frame.
void BM_LoadMeshChecks(benchmark::State& st)
{
    const std::string& text = level_text(rooms_of(st));
    FrameMesh frame;
    for (auto _ : st) {
        const Level made = make_level(text, "grid.txt");
        if (!made.loaded()) {
            st.SkipWithError("the generated level does not load");
            break;
        }
        build_frame_mesh(made, frame);
        benchmark::DoNotOptimize(frame.order.data());
    }
    st.SetLabel(std::to_string(frame.mesh.vertices.size() / 3) + " triangles");
}

// A hidden window of the viewer's size with its GL context, made once; null
// without an X server.
GLFWwindow* bench_window()
{
    static GLFWwindow* window = [] {
        if (!std::getenv("DISPLAY") || !glfwInit())
            return static_cast<GLFWwindow*>(nullptr);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* made = glfwCreateWindow(kFrameWidth, kFrameHeight, "large level bench", nullptr, nullptr);
        if (made) {
            glfwMakeContextCurrent(made);
            if (gladLoadGL(glfwGetProcAddress) == 0)
                made = nullptr;
        }
        return made;
    }();
    return window;
}

// The viewer's session on screen with the document's level of rooms, started, the
// eye in the middle of the level looking along a row; its first frame drawn.
struct EditScene {
    MapDocument doc;
    std::optional<ViewerSession> session;
    float aspect = static_cast<float>(kFrameWidth) / static_cast<float>(kFrameHeight);
    const std::string path = "grid.txt";

    // False, with the reason in st, when there is no GL context or level.
    bool open(benchmark::State& st, std::size_t rooms)
    {
        if (!bench_window()) {
            st.SkipWithError("no GL context: the frame needs an X server (DISPLAY)");
            return false;
        }
        if (doc.open_text(level_text(rooms)) != MAP_LOADED) {
            st.SkipWithError("the generated level does not load");
            return false;
        }
        const std::string source = SECTORWALK_SOURCE_DIR;
        ViewerFiles files;
        files.vertexShaderPath = source + "/vertexshader.glsl";
        files.fragmentShaderPath = source + "/fragmentshader.glsl";
        files.ballTexturePath = source + "/sources/textures/w65b_2.png";
        files.mapTexturePath = source + "/sources/textures/brks_y.png";
        files.surfaces = true;
        files.surfaceVertexShaderPath = source + "/surfacevertex.glsl";
        files.surfaceFragmentShaderPath = source + "/surfacefragment.glsl";
        files.dataDirectory = source;
        session.emplace(files, 0.1f);
        session->showLevel(doc.level(), path);
        session->start();
        const GridLevel& l = level(rooms);
        const float middle = kGridRoomSize * static_cast<float>(l.columns / 2) + kGridRoomSize / 2;
        session->placePlayer(MapStart{glm::vec2(middle, middle), 0.0f});
        frame();
        return true;
    }

    // The next frame, drawn and finished.
    void frame()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        session->draw(aspect);
        glFinish();
    }
};

// A floor in the middle of the level raised and lowered in turn, the way the
// editor makes an edit and shows it: through the document (the text rewritten,
// the level brought up to date), then the session given the document's level and
// change (its mesh, its buffer, its report), then the next frame drawn.
void BM_EditToFrame(benchmark::State& st)
{
    const std::size_t rooms = rooms_of(st);
    EditScene scene;
    if (!scene.open(st, rooms))
        return;
    const std::size_t sector = rooms / 2 + 1;
    long n = 0;
    for (auto _ : st) {
        const EditResult result =
            scene.doc.change_height(sector, Flat::floor, n % 2 == 0 ? kHeightStep : -kHeightStep);
        if (!result.made) {
            st.SkipWithError(result.reason.c_str());
            break;
        }
        scene.session->showLevel(scene.doc.level(), scene.doc.last_change(), scene.path);
        scene.frame();
        if (++n % 64 == 0) {
            st.PauseTiming();
            scene.doc.clear_history();
            st.ResumeTiming();
        }
    }
    st.SetLabel(scene.doc.last_change().whole ? "each edit shown whole" : "each edit shown in place");
}

// A floor texture in the middle of the level changed between two names the level
// shows, and its light with it, in turn, through the document and the session to
// the next frame, as EditToFrame does.
void BM_EditFieldToFrame(benchmark::State& st)
{
    const std::size_t rooms = rooms_of(st);
    EditScene scene;
    if (!scene.open(st, rooms))
        return;
    const std::size_t sector = rooms / 2 + 1;
    const std::string names[2] = {scene.doc.surfaces().sectors[sector].floor,
                                  scene.doc.surfaces().sectors[sector + 1].floor};
    const char* const lights[2] = {"0.25", "0.75"};
    long n = 0;
    bool in_place = true;
    for (auto _ : st) {
        const EditResult result = scene.doc.set_fields(
            {{FieldLine::sector, sector, "floor", names[(n + 1) % 2]}, {FieldLine::sector, sector, "light", lights[n % 2]}});
        if (!result.made) {
            st.SkipWithError(result.reason.c_str());
            break;
        }
        scene.session->showLevel(scene.doc.level(), scene.doc.last_change(), scene.path);
        in_place = in_place && scene.session->shownInPlace();
        scene.frame();
        if (++n % 64 == 0) {
            st.PauseTiming();
            scene.doc.clear_history();
            st.ResumeTiming();
        }
    }
    st.SetLabel(in_place ? "each edit shown in place" : "some edit shown whole");
}

// The same frame without an edit before it: what of EditToFrame the frame costs.
void BM_Frame(benchmark::State& st)
{
    EditScene scene;
    if (!scene.open(st, rooms_of(st)))
        return;
    for (auto _ : st)
        scene.frame();
}

// The document's save: a temporary file beside the map, written, synced, renamed.
void BM_Save(benchmark::State& st)
{
    namespace fs = std::filesystem;
    MapDocument doc;
    if (doc.open_text(level_text(rooms_of(st))) != MAP_LOADED) {
        st.SkipWithError("the generated level does not load");
        return;
    }
    const char* dir_env = std::getenv("SECTORWALK_BENCH_SAVE_DIR");
    std::string dir = dir_env ? dir_env : (fs::temp_directory_path() / "sectorwalk-bench.XXXXXX").string();
    if (!dir_env && !mkdtemp(dir.data())) {
        st.SkipWithError("cannot make a temporary directory");
        return;
    }
    const std::string path = dir + "/grid.txt";
    for (auto _ : st) {
        const SaveResult saved = doc.save(path);
        if (!saved.saved) {
            st.SkipWithError(saved.reason.c_str());
            break;
        }
    }
    std::error_code ignored;
    fs::remove(path, ignored);
    if (!dir_env)
        fs::remove(dir, ignored);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (const long rooms : {100L, 1000L, 10000L, 100000L, 6034L})
        b->Arg(rooms);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Index)->Apply(sizes);
BENCHMARK(BM_SectorPairs)->Apply(sizes);
BENCHMARK(BM_CheckPlayer)->Apply(sizes);
BENCHMARK(BM_Lookup)->Apply(sizes);
BENCHMARK(BM_Cull)->Apply(sizes);
BENCHMARK(BM_LoadMeshChecks)->Apply(sizes);
BENCHMARK(BM_EditToFrame)->Apply(sizes);
BENCHMARK(BM_EditFieldToFrame)->Apply(sizes);
BENCHMARK(BM_Frame)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
