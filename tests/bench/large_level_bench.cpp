// The index, the checks that compare sectors, check --player, one lookup and the
// culling walk on generated levels of rooms in a grid (tools/gridlevel), built in
// memory: 10^2 to 10^5 rooms, and 6,034 rooms, the size of a large imported level.
//
//   large_level_bench [Google Benchmark options]
//
// scripts/bench (section "large") runs it with repetitions and reports the medians
// against the goals: each figure growing at most 14 times from one size to the next
// ten times larger, and checks and check --player of 6,034 rooms under 1 s.
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "core/map_cull.h"
#include "core/map_index.h"
#include "core/reachability.h"
#include "core/sector_pairs.h"
#include "gridlevel/grid_level.h"

namespace {

// One level of each size, made once.
const GridLevel& level(std::size_t rooms)
{
    static std::map<std::size_t, GridLevel> levels;
    auto found = levels.find(rooms);
    if (found == levels.end())
        found = levels.emplace(rooms, make_grid_level(rooms)).first;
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

}  // namespace

BENCHMARK_MAIN();
