// Voxel engine benchmarks: meshing one chunk per pattern (time per cell), carving at the game's radii, a bomb
// crater with its remesh, one scroll step, the first full remesh of the in-game world (155 chunks, 46 of them
// holding voxels) and the heap allocations of a steady-state frame. Targets: a 16^3 hills chunk in <= 7 us, an
// empty chunk in <= 0.2 us, the checkerboard chunk no slower than the straightforward per-voxel scan (38 us on the
// reference machine), a hills chunk meshed cold (right after a fill) in <= 1.3x its warm time, the world's first
// remesh in <= 0.3 ms, 0 allocations per frame.
#include "voxel/VoxelModel.h"
#include "voxel/VoxelSpace.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using namespace QV;

namespace {

enum Pattern { Empty, Full, Hills, Checkerboard, Worst };

uint32_t HillColour(uint32_t y) {
    return 0xFF000000u | (40 + 8 * y) | ((120 + 4 * y) << 8) | (30u << 16);
}

void FillChunk(VoxelChunk &chunk, Pattern pattern) {
    const Vector3Dui s = chunk.GetSize();
    for (uint32_t z = 0; z < s.z; ++z)
        for (uint32_t y = 0; y < s.y; ++y)
            for (uint32_t x = 0; x < s.x; ++x) {
                bool solid = false;
                switch (pattern) {
                case Empty:
                    break;
                case Full:
                    solid = true;
                    break;
                case Hills:
                    solid = y < uint32_t(7.0 + 4.0 * std::sin(x * 0.45) + 2.5 * std::cos(z * 0.6));
                    break;
                case Checkerboard:
                    solid = ((x + y + z) & 1) == 0;
                    break;
                case Worst: // nearly every voxel touches an empty cell: more visible voxels than the capacity
                    solid = (x + 2 * y + 3 * z + 5) % 6 != 0;
                    break;
                }
                if (solid)
                    chunk.SetVoxel(HillColour(y), Vector3Dui(x, y, z));
            }
}

void BM_BuildMesh(benchmark::State &state) {
    VoxelSpace2 space;
    space.Init(Vector3Dui(16, 16, 16), Vector3Dui(16, 16, 16), 0);
    VoxelChunk &chunk = *space.GetChunk(0);
    FillChunk(chunk, Pattern(state.range(0)));
    for (auto _ : state) {
        chunk.BuildMesh();
        benchmark::DoNotOptimize(chunk.GetIndexCount());
    }
    state.counters["visible_voxels"] = chunk.GetVertexCount() / 8;
    // Seconds per cell of the chunk (shown with an SI prefix: 1.5n = 1.5 ns).
    state.counters["time_per_cell"] = benchmark::Counter(double(state.iterations()) * 4096,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildMesh)->Arg(Empty)->Arg(Full)->Arg(Hills)->Arg(Checkerboard)->Arg(Worst);

// Cold meshing: the first rebuild right after a fill, when every row holding voxels has stale visibility bits. 16
// hills chunks are cleared and filled again outside the timing, then meshed; afterwards the same chunks are meshed
// warm as often, and the counter cold_to_warm gives the ratio of the two. Target: cold <= 1.3x warm.
void BM_BuildMeshColdHills(benchmark::State &state) {
    constexpr uint32_t kChunks = 16;
    VoxelSpace2 space;
    space.Init(Vector3Dui(16 * kChunks, 16, 16), Vector3Dui(16, 16, 16), 0);
    // The fill replays the voxels of one hills chunk, so that it is cheap next to the meshing.
    struct Placed {
        uint32_t colour;
        Vector3Dui position;
    };
    std::vector<Placed> hills;
    {
        VoxelChunk &chunk = *space.GetChunk(0);
        FillChunk(chunk, Hills);
        const Vector3Dui s = chunk.GetSize();
        for (uint32_t z = 0; z < s.z; ++z)
            for (uint32_t y = 0; y < s.y; ++y)
                for (uint32_t x = 0; x < s.x; ++x)
                    if (const uint32_t colour = chunk.GetVoxel(Vector3Dui(x, y, z)))
                        hills.push_back(Placed{colour, Vector3Dui(x, y, z)});
    }
    uint32_t staleRows = 0, rowsWithVoxels = 0;
    double cold = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        staleRows = 0;
        for (uint32_t n = 0; n < kChunks; ++n) {
            VoxelChunk &chunk = *space.GetChunk(n);
            chunk.Clear();
            for (const Placed &p : hills)
                chunk.SetVoxel(p.colour, p.position);
            staleRows += chunk.CountStaleRows();
        }
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        for (uint32_t n = 0; n < kChunks; ++n) {
            space.GetChunk(n)->BuildMesh();
            benchmark::DoNotOptimize(space.GetChunk(n)->GetIndexCount());
        }
        cold += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    // The state measured: every row holding a voxel was stale when meshing began.
    const Vector3Dui s = space.GetChunk(0)->GetSize();
    for (uint32_t z = 0; z < s.z; ++z)
        for (uint32_t y = 0; y < s.y; ++y) {
            bool any = false;
            for (uint32_t x = 0; x < s.x; ++x)
                any = any || space.GetChunk(0)->GetVoxel(Vector3Dui(x, y, z)) != 0;
            rowsWithVoxels += any;
        }
    if (staleRows < rowsWithVoxels * kChunks) {
        state.SkipWithError("the chunks were not cold: rows holding voxels had fresh visibility bits");
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
        for (uint32_t n = 0; n < kChunks; ++n) {
            space.GetChunk(n)->BuildMesh();
            benchmark::DoNotOptimize(space.GetChunk(n)->GetIndexCount());
        }
    const double warm = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.counters["time_per_chunk"] = benchmark::Counter(double(state.iterations()) * kChunks,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["warm_per_chunk"] = warm / (double(state.iterations()) * kChunks);
    state.counters["stale_rows_per_chunk"] = double(staleRows) / kChunks;
    state.counters["visible_voxels"] = space.GetChunk(0)->GetVertexCount() / 8;
    state.counters["cold_to_warm"] = cold / warm;
}
BENCHMARK(BM_BuildMeshColdHills);

// The in-game world: terrain (80 x 48 x 8 in 16 x 16 x 8 chunks, flag 16) and objects (320 x 112 x 16 in 16^3
// chunks) with hills, a tunnel-like passage and decorations standing on the ground.
struct World {
    VoxelSpace2 terrain, objects;
    VoxelModel flower{1};

    World() {
        terrain.SetFlags(VoxelSpaceFlag_NoBottomRow);
        terrain.Init(Vector3Dui(80, 48, 8), Vector3Dui(16, 16, 8), 512);
        objects.Init(Vector3Dui(320, 112, 16), Vector3Dui(16, 16, 16), 512);
        flower.Resize(Vector3Dui(5, 8, 3));
        for (uint32_t i = 0; i < flower.GetCount(); ++i)
            flower.SetVoxel(Vector3Dui(i % 5, (i / 5) % 8, i / 40), (i % 3) ? 0xFF20C0E0u : 0);
        Build();
    }
    // Empties both spaces and fills them again: every chunk is then as new.
    void Build() {
        terrain.Clear();
        objects.Clear();
        for (uint32_t x = 0; x < 80; ++x)
            FillTerrainColumn(x);
        for (uint32_t x = 0; x < 320; x += 8)
            objects.PlaceModel(flower, Vector3Dui(x, 4 * Ground(x / 4), 6), Vector3Dui(0, 0, 0));
    }
    static uint32_t ChunksWithVoxels(const VoxelSpace2 &space) {
        uint32_t count = 0;
        for (uint32_t n = 0; n < space.GetChunkCount(); ++n) {
            const VoxelChunk &chunk = *space.GetChunk(n);
            const Vector3Dui s = chunk.GetSize();
            bool any = false;
            for (uint32_t z = 0; z < s.z && !any; ++z)
                for (uint32_t y = 0; y < s.y && !any; ++y)
                    for (uint32_t x = 0; x < s.x && !any; ++x)
                        any = chunk.GetVoxel(Vector3Dui(x, y, z)) != 0;
            count += any;
        }
        return count;
    }
    static uint32_t Ground(uint32_t x) { return uint32_t(9.0 + 5.0 * std::sin(x * 0.21)); }
    void FillTerrainColumn(uint32_t x) {
        const uint32_t ground = Ground(x), roof = 30 + uint32_t(4.0 * std::cos(x * 0.17));
        for (uint32_t z = 0; z < 8; ++z)
            for (uint32_t y = 0; y < 48; ++y)
                if (y < ground || y >= roof)
                    terrain.SetVoxel(HillColour(y % 16), Vector3Dui(x, y, z));
    }
    static void Remesh(VoxelSpace2 &space, bool all) {
        for (uint32_t n = 0; n < space.GetChunkCount(); ++n) {
            VoxelChunk &chunk = *space.GetChunk(n);
            if (!all && !chunk.IsDirty())
                continue;
            space.SyncChunkBorders(n);
            chunk.BuildMesh();
        }
    }
};

World &TheWorld() {
    static World world;
    return world;
}

// The first remesh after the world is built (as when a run starts): the world is built again, untimed, before each
// remesh, so that every border sync and every mesh is done from scratch.
void BM_WorldFirstRemesh(benchmark::State &state) {
    World &w = TheWorld();
    for (auto _ : state) {
        state.PauseTiming();
        w.Build();
        state.ResumeTiming();
        World::Remesh(w.terrain, true);
        World::Remesh(w.objects, true);
    }
    state.counters["chunks"] = w.terrain.GetChunkCount() + w.objects.GetChunkCount();
    state.counters["chunks_with_voxels"] = World::ChunksWithVoxels(w.terrain) + World::ChunksWithVoxels(w.objects);
}
BENCHMARK(BM_WorldFirstRemesh)->Unit(benchmark::kMicrosecond);

// Remeshing the whole world again with nothing changed: the border syncs find nothing to do.
void BM_WorldRemeshUnchanged(benchmark::State &state) {
    World &w = TheWorld();
    for (auto _ : state) {
        World::Remesh(w.terrain, true);
        World::Remesh(w.objects, true);
    }
}
BENCHMARK(BM_WorldRemeshUnchanged)->Unit(benchmark::kMicrosecond);

// Carve at the game's radii: the bird in the terrain (sphere 2) and the objects (sphere 8), a bomb in the terrain
// (box 1) and the objects (box 5). The carved voxels are put back outside the timing.
void BM_Carve(benchmark::State &state) {
    const int radius = int(state.range(0));
    const bool sphere = state.range(1) != 0;
    VoxelSpace2 space;
    space.Init(Vector3Dui(48, 48, 16), Vector3Dui(16, 16, 16), 0);
    space.SetCallbacksEnabled(true);
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 48; ++x)
                space.SetVoxel(0xFF808080u, Vector3Dui(x, y, z));
    const Vector3Dui centre(24, 24, 8);
    for (auto _ : state) {
        space.Carve(centre, radius, sphere);
        state.PauseTiming();
        for (int z = -radius; z <= radius; ++z)
            for (int y = -radius; y <= radius; ++y)
                for (int x = -radius; x <= radius; ++x)
                    space.SetVoxel(0xFF808080u, Vector3Dui(24 + x, 24 + y, uint32_t(8 + z)));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Carve)->Args({2, 1})->Args({8, 1})->Args({1, 0})->Args({5, 0});

void BM_BombCraterWithRemesh(benchmark::State &state) {
    World &w = TheWorld();
    w.terrain.SetCallbacksEnabled(true);
    w.objects.SetCallbacksEnabled(true);
    uint32_t x = 0;
    for (auto _ : state) {
        x = (x + 7) % 70;
        w.terrain.Carve(Vector3Dui(x + 5, World::Ground(x + 5) - 1, 3), 1, false);
        w.objects.Carve(Vector3Dui(4 * (x + 5), 4 * World::Ground(x + 5), 6), 5, false);
        World::Remesh(w.terrain, false);
        World::Remesh(w.objects, false);
        state.PauseTiming();
        for (uint32_t c = x + 4; c <= x + 6; ++c)
            w.FillTerrainColumn(c);
        World::Remesh(w.terrain, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BombCraterWithRemesh)->Unit(benchmark::kMicrosecond);

// One scroll step: the terrain and four object steps move one chunk column left, the freed columns get new
// content, and the dirty chunks are rebuilt.
void BM_ScrollStep(benchmark::State &state) {
    World &w = TheWorld();
    w.terrain.SetCallbacksEnabled(false);
    w.objects.SetCallbacksEnabled(false);
    for (auto _ : state) {
        w.terrain.ShiftChunksLeft(true);
        for (uint32_t x = 64; x < 80; ++x)
            w.FillTerrainColumn(x);
        for (int s = 0; s < 4; ++s) {
            w.objects.ShiftChunksLeft(true);
            w.objects.PlaceModel(w.flower, Vector3Dui(304, 4 * World::Ground(76), 6), Vector3Dui(0, 0, 0));
        }
        World::Remesh(w.terrain, false);
        World::Remesh(w.objects, false);
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

// A steady-state frame without the GL calls: the bird carves, the callback-free spaces update and fill their
// moving voxels, dirty chunks are rebuilt. Reports heap allocations per frame (the rule is none).
struct Debris : DynamicVoxel {
    static void operator delete(void *) {} // lives in the ring below, as the game's debris does
    void Update() override {
        position.y -= 3.0f * DynamicVoxelFrameDelta;
        angle += 90.0f * DynamicVoxelFrameDelta;
    }
};

void BM_SteadyFrameAllocations(benchmark::State &state) {
    World &w = TheWorld();
    w.terrain.SetCallbacksEnabled(true);
    // Raw storage: each piece is constructed in place when it is thrown, as the game's rings do.
    alignas(Debris) static unsigned char ring[1024][sizeof(Debris)];
    uint32_t next = 0, frame = 0;
    long allocations = 0;
    for (auto _ : state) {
        ++frame;
        const long before = Bench::AllocationCount();
        for (int i = 0; i < 4; ++i) {
            Debris *d = new (ring[next++ % 1024]) Debris();
            d->position = Vector3D<float>(float(frame % 80), 20.0f, 4.0f);
            d->lifetime = 1.0f;
            w.terrain.AddDynamicVoxel(d);
        }
        w.terrain.UpdateDynamicVoxels(1.0f / 60.0f);
        w.terrain.Carve(Vector3Dui(frame % 80, 20, 8), 2, true);
        World::Remesh(w.terrain, false);
        w.terrain.FillDynamicVertices();
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_SteadyFrameAllocations)->Unit(benchmark::kMicrosecond);

} // namespace
