// How long an edit of the shipped level takes, from the edit to the mesh the next
// frame draws (the edit, its read-back load, the checker, the mesh rebuilt), how
// long a drawn room of 100 corners and 10 pillars takes to cut and to add, how
// long a paste of 100 sectors takes, and how long a save takes.
//
//   map_edit_bench [--benchmark_...]      the level is SECTORWALK_SOURCE_DIR/map.txt;
//                                         saves go to a temporary directory, or to
//                                         SECTORWALK_BENCH_SAVE_DIR when it is set
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/common.hpp>

#include "core/map_document.h"
#include "core/map_mesh.h"
#include "core/room_edits.h"
#include "core/room_outline.h"
#include "core/selection_edits.h"

namespace {

constexpr const char* kLevel = SECTORWALK_SOURCE_DIR "/map.txt";
constexpr int kHistoryBatch = 512;  // edits between two clearings of the undo history

MapDocument open_level(benchmark::State& bench)
{
    MapDocument doc;
    if (doc.open_file(kLevel) != MAP_LOADED)
        bench.SkipWithError("the shipped level does not load");
    return doc;
}

// Keep the history from growing without end: the figures are of the edits.
void clear_history_now_and_then(benchmark::State& bench, MapDocument& doc, long n)
{
    if (n % kHistoryBatch != 0)
        return;
    bench.PauseTiming();
    doc.clear_history();
    bench.ResumeTiming();
}

// A PageUp and a PageDown on the hall's floor, turn about: one edit an iteration.
void BM_RaiseFloor(benchmark::State& bench)
{
    MapDocument doc = open_level(bench);
    long n = 0;
    for (auto _ : bench) {
        const float step = n % 2 == 0 ? kHeightStep : -kHeightStep;
        const EditResult result = doc.change_height(1, Flat::floor, step);
        if (!result.made) {
            bench.SkipWithError(result.reason.c_str());
            break;
        }
        build_map_mesh();
        benchmark::DoNotOptimize(map_mesh.data());
        clear_history_now_and_then(bench, doc, ++n);
    }
    bench.SetLabel(std::to_string(doc.map().num_sectors - 1) + " sectors, " +
                   std::to_string(doc.map().num_walls) + " walls");
}

// A corner of the hall that the stairs share, dragged half a unit and back.
void BM_MoveCorner(benchmark::State& bench)
{
    MapDocument doc = open_level(bench);
    const glm::vec2 home = doc.map().walls[doc.map().sectors[1].wall_start].p1;
    const glm::vec2 away = home + glm::vec2(0.5f, 0.5f);
    long n = 0;
    for (auto _ : bench) {
        const bool out = n % 2 == 0;
        const EditResult result = doc.move_corner(out ? home : away, out ? away : home, 0.5f);
        if (!result.made) {
            bench.SkipWithError(result.reason.c_str());
            break;
        }
        build_map_mesh();
        benchmark::DoNotOptimize(map_mesh.data());
        clear_history_now_and_then(bench, doc, ++n);
    }
}

// A drawn room of 100 corners, a cog of 50 teeth 20 units across, with 10 square
// pillars in a ring inside it, east of the shipped level.
struct DrawnRoom {
    std::vector<glm::vec2> outline;
    std::vector<std::vector<glm::vec2>> holes;
};

DrawnRoom drawn_room()
{
    constexpr int kCorners = 100;
    constexpr int kPillars = 10;
    constexpr float kOuter = 20.0f, kInner = 14.0f;  // radii of the teeth and the gaps, units
    constexpr float kRing = 8.0f, kPillarHalf = 0.75f;
    const glm::vec2 centre(40.0f, 0.0f);
    DrawnRoom room;
    for (int k = 0; k < kCorners; ++k) {
        const double angle = 2 * M_PI * k / kCorners;
        const float r = k % 2 == 0 ? kOuter : kInner;
        room.outline.push_back(snap_to_grid(centre + r * glm::vec2(std::cos(angle), std::sin(angle)), 0.125f));
    }
    for (int h = 0; h < kPillars; ++h) {
        const double angle = 2 * M_PI * h / kPillars;
        const glm::vec2 at = snap_to_grid(centre + kRing * glm::vec2(std::cos(angle), std::sin(angle)), 0.125f);
        room.holes.push_back({at + glm::vec2(-kPillarHalf, -kPillarHalf), at + glm::vec2(kPillarHalf, -kPillarHalf),
                              at + glm::vec2(kPillarHalf, kPillarHalf), at + glm::vec2(-kPillarHalf, kPillarHalf)});
    }
    return room;
}

// The cut of that room into convex pieces alone.
void BM_CutRoom(benchmark::State& bench)
{
    const DrawnRoom room = drawn_room();
    std::size_t pieces = 0;
    for (auto _ : bench) {
        const RoomPieces cut = cut_room(room.outline, room.holes);
        if (!cut.refusal.empty()) {
            bench.SkipWithError(cut.refusal.c_str());
            break;
        }
        pieces = cut.pieces.size();
        benchmark::DoNotOptimize(cut.pieces.data());
    }
    bench.SetLabel(std::to_string(pieces) + " pieces");
}

// The room drawn into the shipped level to its next frame's mesh: the cut, the
// pieces added as one edit (its read-back load and the checker), the mesh built.
// The undo after each is not timed.
void BM_AddRoom(benchmark::State& bench)
{
    MapDocument doc = open_level(bench);
    const DrawnRoom room = drawn_room();
    MapMesh mesh;
    for (auto _ : bench) {
        const RoomAdded added = add_room(doc, room.outline, room.holes, 0.0f, 3.0f);
        if (!added.edit.made) {
            bench.SkipWithError(added.edit.reason.c_str());
            break;
        }
        build_map_mesh(doc.map(), mesh);
        benchmark::DoNotOptimize(mesh.vertices.data());
        bench.PauseTiming();
        doc.undo();
        doc.clear_history();
        bench.ResumeTiming();
    }
    bench.SetLabel(std::to_string(doc.map().num_sectors - 1) + " sectors before the room");
}

// A copy of 100 sectors: a 10 x 10 floor of unit cells, each open onto the cells
// beside it (180 openings among them), with a light field on every line.
SectorCopy hundred_cells()
{
    MapDocument scratch;
    scratch.open_text("start 0.5 0.5 0\n[SECTOR]\n[WALL]\n");
    std::vector<NewSector> cells;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const glm::vec2 o(x, y);
            cells.push_back(NewSector{{o, o + glm::vec2(1, 0), o + glm::vec2(1, 1), o + glm::vec2(0, 1)},
                                      0.0f,
                                      3.0f,
                                      {{"light", "0.75"}}});
        }
    scratch.add_sectors(cells);
    std::vector<std::size_t> all;
    for (std::size_t s = 1; s < scratch.map().num_sectors; ++s)
        all.push_back(s);
    return copy_sectors(scratch, all, 1.0f);
}

// That copy pasted into the shipped level, apart from its walls, to its next
// frame's mesh: the paste as one edit (the pieces added, their openings and fields,
// the read-back load and the checker), the mesh built. The undo is not timed.
void BM_PasteSectors(benchmark::State& bench)
{
    MapDocument doc = open_level(bench);
    const SectorCopy copy = hundred_cells();
    glm::vec2 far(0.0f);
    for (std::size_t k = 0; k < doc.map().num_walls; ++k)
        far = glm::max(far, glm::max(doc.map().walls[k].p1, doc.map().walls[k].p2));
    far += glm::vec2(20.0f);
    MapMesh mesh;
    for (auto _ : bench) {
        const EditResult pasted = paste_sectors(doc, copy, far, 1.0f);
        if (!pasted.made) {
            bench.SkipWithError(pasted.reason.c_str());
            break;
        }
        build_map_mesh(doc.map(), mesh);
        benchmark::DoNotOptimize(mesh.vertices.data());
        bench.PauseTiming();
        doc.undo();
        doc.clear_history();
        bench.ResumeTiming();
    }
    bench.SetLabel(std::to_string(copy.pieces.size()) + " sectors onto " + std::to_string(doc.map().num_sectors - 1));
}

// The whole save: a temporary file beside the map, written, synced and renamed.
void BM_Save(benchmark::State& bench)
{
    namespace fs = std::filesystem;
    MapDocument doc = open_level(bench);
    const char* dir_env = std::getenv("SECTORWALK_BENCH_SAVE_DIR");
    std::string dir = dir_env ? dir_env : (fs::temp_directory_path() / "sectorwalk-bench.XXXXXX").string();
    if (!dir_env && !mkdtemp(dir.data())) {
        bench.SkipWithError("cannot make a temporary directory");
        return;
    }
    const std::string path = dir + "/map.txt";
    for (auto _ : bench) {
        const SaveResult saved = doc.save(path);
        if (!saved.saved) {
            bench.SkipWithError(saved.reason.c_str());
            break;
        }
    }
    bench.SetLabel("to " + dir);
    std::error_code ignored;
    fs::remove(path, ignored);
    if (!dir_env)
        fs::remove(dir, ignored);
}

BENCHMARK(BM_RaiseFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveCorner)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CutRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddRoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteSectors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
