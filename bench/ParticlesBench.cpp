// The cost of one particle frame (update and draw of an effect through a GL table that does nothing) per live
// particle, and the allocations made while frames run (the rule is none: emitters keep a fixed store and every
// effect draws through the one preallocated batch).
#include "foundation/StringHash.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Ral.h"
#include "graphics/Texture.h"
#include "graphics/TextureLookup.h"
#include "platform/Gl.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

using namespace QV;

const GlTable &kNullTable = Bench::NullGlTable();

Texture2D *g_texture = nullptr;
Texture2D *Lookup(uint32_t) {
    return g_texture;
}

// An effect of one emitter whose live count settles at the rate times the life.
ParticleEffect_Combi *MakeEffect(int rate, bool varying) {
    std::string xml = "<particles><emitter><texture value=\"spark.png\"/><max_particles value=\"20000\"/>"
                      "<emitter_particles_per_second value=\"" +
                      std::to_string(rate) +
                      "\"/><life_time value=\"1\" value2=\"1\"/>"
                      "<emitter_type value=\"0\"/><emitter_size value=\"10,10,0\"/>";
    if (varying)
        xml += "<start_size value=\"1\" value2=\"3\"/><start_rotation value=\"-90\" value2=\"90\"/>"
               "<start_acceleration value=\"0,-9,0\" value2=\"0,-12,0\"/><fade_out_duration value=\"0.3\"/>";
    xml += "</emitter></particles>";
    ParticleEffect_Combi *effect = new ParticleEffect_Combi(1);
    effect->LoadText(xml.data(), xml.size());
    effect->SetEmitting(true);
    effect->Restart();
    return effect;
}

// range(0): particles emitted per second (live count about the same); range(1): 1 with random ranges, rotation,
// acceleration and fades, 0 with fixed values (only position and colour are worked on).
void BM_ParticleFrame(benchmark::State &state) {
    SetGlTable(&kNullTable);
    RAL::SetDefaultState();
    g_texture = new Texture2D;
    SetTextureLookup(Lookup);
    ParticleEffect_Combi *effect = MakeEffect(int(state.range(0)), state.range(1) != 0);
    // Settle at the steady live count before measuring.
    for (int i = 0; i < 120; ++i)
        effect->Update(1.0f / 60.0f);

    long allocations = 0; // counted inside each iteration only, not the harness around it
    uint64_t particles = 0;
    for (auto _ : state) {
        const long before = Bench::AllocationCount();
        effect->Update(1.0f / 60.0f);
        effect->Draw();
        particles += effect->GetLiveCount();
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["live"] = double(effect->GetLiveCount());
    state.counters["allocs_per_frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(particles));

    effect->Release();
    SetTextureLookup(nullptr);
    g_texture->Release();
    SetGlTable(nullptr);
}
BENCHMARK(BM_ParticleFrame)->Args({1000, 0})->Args({1000, 1})->Args({8000, 1});

} // namespace
