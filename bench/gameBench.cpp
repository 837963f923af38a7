// Game benchmarks: the course generator's first build of a run (eight records, segments 0..4) and one scroll step's
// new segment (NextSegments after the shift), per segment, with heap allocations per call (the rule for a
// per-scroll step is none); and a frame of the flight model with its carves and debris ageing.
#include "foundation/Color4b.h"
#include "foundation/Settings.h"
#include "game/Contacts.h"
#include "game/CourseGenerator.h"
#include "game/Debris.h"
#include "game/Flight.h"
#include "game/Statistics.h"
#include "voxel/VoxelModel.h"
#include "voxel/VoxelSpace.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace QV;
using namespace Skimwing;

namespace {

VoxelModel *Box(uint32_t w, uint32_t h, uint32_t d, uint8_t tag) {
    VoxelModel *model = new VoxelModel(0);
    model->Resize(Vector3Dui(w, h, d));
    for (uint32_t i = 0; i < w * h * d; ++i)
        model->SetVoxel(Vector3Dui(i % w, (i / w) % h, i / (w * h)), (uint32_t(tag) << 24) | 0x3366AAu);
    return model;
}

// The in-game world at the screen's sizes, models of about the game's sizes.
struct World {
    VoxelSpace2 terrain, objects;
    Color4b hill[256], tunnel[256];
    CourseModels models;
    CourseGenerator course;

    World() {
        terrain.Init(Vector3Dui(80, 48, 8), Vector3Dui(16, 16, 8), 512);
        terrain.SetFlags(16);
        objects.Init(Vector3Dui(320, 112, 16), Vector3Dui(16, 16, 16), 512);
        for (int i = 0; i < 256; ++i) {
            hill[i] = Color4b{uint8_t(i), 180, 60, 255};
            tunnel[i] = Color4b{80, uint8_t(i), 60, 255};
        }
        models.decorationEven = Box(5, 8, 3, 0x90);
        models.decorationOdd = Box(5, 10, 3, 0x90);
        models.flower = Box(5, 8, 3, 0x40);
        models.coin = Box(3, 11, 1, 0x20);
        models.flag = Box(12, 8, 1, 0x50);
        models.flagpole = Box(3, 8, 3, 0x60);
        models.mushroom = Box(6, 6, 4, 0x70);
        models.bomb = Box(8, 8, 8, 0x80);
        models.block1 = Box(4, 8, 8, 0xFF);
        models.block2 = Box(4, 8, 8, 0xFF);
        course.SetModels(models);
        course.SetSpaces(&terrain, &objects);
        course.SetColourStrips(hill, tunnel);
        course.SetQuality(7, true);
    }
    void NewRun(uint32_t difficulty) {
        terrain.Clear();
        objects.Clear();
        course.NewRun(difficulty);
        course.NextSegments();
    }
};

World &TheWorld() {
    static World *world = new World();
    return *world;
}

void BM_FirstBuild(benchmark::State &state) {
    World &w = TheWorld();
    long allocations = 0;
    for (auto _ : state) {
        const long before = Bench::AllocationCount();
        w.NewRun(uint32_t(state.range(0)));
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["time_per_segment"] =
        benchmark::Counter(double(state.iterations()) * 5, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_build"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_FirstBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One new segment: the shift of both spaces and NextSegments (one record, segment 4), as after each scroll.
void BM_NextSegment(benchmark::State &state) {
    World &w = TheWorld();
    w.NewRun(uint32_t(state.range(0)));
    long allocations = 0;
    for (auto _ : state) {
        const long before = Bench::AllocationCount();
        w.terrain.ShiftChunksLeft(true);
        for (int i = 0; i < 4; ++i)
            w.objects.ShiftChunksLeft(true);
        w.course.NextSegments();
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["allocs_per_segment"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_NextSegment)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// GenerateSegment alone: the draws and float work of one record.
void BM_GenerateSegment(benchmark::State &state) {
    World &w = TheWorld();
    w.NewRun(1);
    for (auto _ : state) {
        w.course.GenerateSegment();
        benchmark::DoNotOptimize(w.course.GetRecord(7).passage);
    }
}
BENCHMARK(BM_GenerateSegment);

// A flying frame without drawing: physics, camera, the two carves through the course with their contact rules, and
// the debris ageing. Allocations per frame (the rule is none).
void BM_FlightFrame(benchmark::State &state) {
    World &w = TheWorld();
    w.NewRun(1);
    static Settings *settings = new Settings();
    static Statistics *stats = new Statistics(settings);
    static Contacts *contacts = new Contacts();
    CreateDebrisPools();
    contacts->SetSpaces(&w.terrain, &w.objects, nullptr, nullptr);
    contacts->SetStatistics(stats);
    contacts->InstallCallbacks();
    w.terrain.SetCallbacksEnabled(true);
    w.objects.SetCallbacksEnabled(true);
    stats->Reset(); // energy is not checked: the bird flies on whatever it hits
    Flight flight;
    long allocations = 0;
    uint32_t frame = 0;
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        const long before = Bench::AllocationCount();
        flight.Physics(dt, (++frame % 20) < 3, true);
        contacts->UpdateCooldowns(dt);
        const float speed = flight.Advance(dt, stats->GetSize());
        flight.UpdateCameraHeight(dt);
        if (flight.Scroll()) {
            state.PauseTiming();
            w.terrain.ShiftChunksLeft(true);
            for (int i = 0; i < 4; ++i)
                w.objects.ShiftChunksLeft(true);
            w.course.NextSegments();
            state.ResumeTiming();
        }
        w.terrain.Carve(flight.TerrainCarvePosition(), Flight::TerrainCarveRadius(stats->GetSize()), true);
        w.objects.Carve(flight.ObjectCarvePosition(), Flight::ObjectCarveRadius(stats->GetSize()), true);
        contacts->UpdateDebris(dt);
        benchmark::DoNotOptimize(speed);
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    w.terrain.SetCallbacksEnabled(false);
    w.objects.SetCallbacksEnabled(false);
    w.terrain.SetRemoveCallback(VoxelSpace2::RemoveCallback());
    w.objects.SetRemoveCallback(VoxelSpace2::RemoveCallback());
}
BENCHMARK(BM_FlightFrame)->Unit(benchmark::kMicrosecond);

} // namespace
