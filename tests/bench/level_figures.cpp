// The figures of imported levels for scripts/bench's port section: for each map
// file, the time to make its level from the file's bytes and mesh its first frame
// (load + mesh), the time of the player's reach that check --player reports, and
// the share of sectors a player reaches, as pieces and as rooms (the pieces of one
// group=N, a Doom sector of an imported level, reached when any piece is).
//
//   level_figures [--runs N] FILE...
//
// One line a file:
//   FILE: load+mesh 41.2 ms (runs ...); reach 12.3 ms (runs ...); pieces 540 of 592 (91.2 %); rooms 170 of 198 (85.9 %)
// Times are medians of N runs (default 5) in this process, the file already read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/level.h"
#include "core/map_mesh.h"
#include "core/reachability.h"
#include "core/surface_mesh.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// "41.2 ms (40.1 41.2 45.0)": the median and every run.
std::string figure(std::vector<double> runs)
{
    std::string all;
    char text[32];
    for (const double r : runs) {
        std::snprintf(text, sizeof text, "%s%.1f", all.empty() ? "" : " ", r);
        all += text;
    }
    std::sort(runs.begin(), runs.end());
    std::snprintf(text, sizeof text, "%.1f ms", runs[runs.size() / 2]);
    return std::string(text) + " (" + all + ")";
}

// The level's mesh for its first frame: the designed mesh, then the surfaces'
// vertices and their draw order, as the viewer builds them.
std::size_t mesh_level(const Level& level)
{
    MapMesh mesh;
    build_map_mesh(level.tables(), mesh);
    const std::vector<std::string> names = surface_layer_names(mesh.faces, level.surfaces);
    const std::vector<SurfaceVertex> surfaces = build_surface_vertices(level.tables(), mesh.faces, level.surfaces, names);
    std::vector<MapMeshRange> runs;
    const std::vector<std::uint32_t> order = surface_draw_order(surfaces, names.size() + 1, runs);
    return order.size() + surfaces.size();
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: level_figures [--runs N] FILE...\n");
        return 2;
    }
    int status = 0;
    for (int a = first; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "level_figures: cannot read %s\n", argv[a]);
            status = 1;
            continue;
        }
        const std::string text = bytes.str();
        LevelTextures textures{argv[a], ""};
        std::vector<double> load, reach;
        Level level;
        std::vector<bool> reached;
        for (int r = 0; r < runs; ++r) {
            const Clock::time_point start = Clock::now();
            level = make_level(text, argv[a], &textures);
            if (!level.loaded())
                break;
            volatile std::size_t made = mesh_level(level);
            (void)made;
            load.push_back(milliseconds(Clock::now() - start));
            const Clock::time_point reach_start = Clock::now();
            reached = reachable_sectors(level.tables(), *level.index);
            reach.push_back(milliseconds(Clock::now() - reach_start));
        }
        if (!level.loaded() || !level.index) {
            std::fprintf(stderr, "level_figures: %s is refused or too small for its index\n", argv[a]);
            status = 1;
            continue;
        }
        std::size_t pieces = 0, reached_pieces = 0;
        std::map<long, bool> rooms;  // group: reached
        for (std::size_t slot = 1; slot < level.num_sectors(); ++slot) {
            ++pieces;
            reached_pieces += reached[slot];
            bool& room = rooms[level.surfaces.sectors[slot].group];
            room = room || reached[slot];
        }
        std::size_t reached_rooms = 0;
        for (const auto& [group, reached_room] : rooms)
            reached_rooms += reached_room;
        std::printf("%s: load+mesh %s; reach %s; pieces %zu of %zu (%.1f %%); rooms %zu of %zu (%.1f %%)\n", argv[a],
                    figure(load).c_str(), figure(reach).c_str(), reached_pieces, pieces, 100.0 * reached_pieces / pieces,
                    reached_rooms, rooms.size(), 100.0 * reached_rooms / rooms.size());
    }
    return status;
}
