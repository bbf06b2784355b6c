// The playtest body's cost per frame on the shipped level: one frame's walk at
// 60 frames a second (moveBody, with its sub-steps and push-outs) and its fall
// step (stepBody), walking freely, pressed into a wall and into a corner.
//
//   collision_bench [MAP] [Google Benchmark options]
//
// MAP defaults to the shipped map.txt. scripts/bench runs it with repetitions and
// reports the medians in microseconds.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/body.h"
#include "core/camera.h"
#include "core/map.h"
#include "core/player.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;               // seconds
constexpr float kFrameWalk = kCameraSpeed * kFrame;  // world units walked in one frame

std::string mapPath = SECTORWALK_SOURCE_DIR "/map.txt";

// The eye standing on the floor under map point (x, y).
void standAt(float x, float y)
{
    camera = Camera(glm::vec3(x, 0.0f, y), glm::vec3(0.0f, 1.0f, 0.0f), -90.0f, 0.0f);
    for (int n = 0; n < 120; ++n)
        stepBody(tables_of(state), kFrame);
}

// Frames walking along direction from (x, y); with back, every other frame walks
// back, so that the body stays where it is measured.
void walkFrames(benchmark::State& st, float x, float y, glm::vec2 direction, bool back)
{
    if (load_sectors(mapPath.c_str()) != MAP_LOADED) {
        st.SkipWithError("cannot load the map");
        return;
    }
    standAt(x, y);
    const glm::vec2 step = glm::normalize(direction) * kFrameWalk;
    bool forth = true;
    for (auto _ : st) {
        const BodyMove move = moveBody(tables_of(state), forth ? step : -step);
        stepBody(tables_of(state), kFrame);
        benchmark::DoNotOptimize(move);
        benchmark::DoNotOptimize(camera.position);
        if (back)
            forth = !forth;
    }
}

// In the middle of the hall, touching nothing.
void BM_WalkFreely(benchmark::State& st) { walkFrames(st, 1.0f, 1.0f, {1.0f, 0.0f}, true); }
// Pressed into the hall's east wall (x = 5), sliding north along it.
void BM_SlideAlongAWall(benchmark::State& st) { walkFrames(st, 4.75f, 3.0f, {1.0f, -0.2f}, true); }
// Pressed into the hall's south-east corner (5, 4).
void BM_PressIntoACorner(benchmark::State& st) { walkFrames(st, 4.75f, 3.75f, {1.0f, 1.0f}, false); }

BENCHMARK(BM_WalkFreely)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlideAlongAWall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressIntoACorner)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // What Google Benchmark left: the program's name and at most the map.
    if (argc > 1) {
        mapPath = argv[1];
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
