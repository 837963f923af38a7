// Runs the particle effect reader over arbitrary bytes, then drives the emitters through triggers, restarts and
// updates of several lengths. Drawing needs a GL context and is left to the tests.
#include "foundation/StringHash.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Texture.h"
#include "graphics/TextureLookup.h"

#include <cstddef>
#include <cstdint>

namespace {

// A texture object without GL data; only its presence matters to the emitters. The first few emitters of an input
// get it, so a file of many large emitters cannot exhaust the fuzzer's memory.
QV::Texture2D *g_texture = nullptr;
unsigned g_lookupsLeft = 0;

QV::Texture2D *Lookup(uint32_t) {
    if (g_lookupsLeft == 0)
        return nullptr;
    --g_lookupsLeft;
    return g_texture;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!g_texture) {
        g_texture = new QV::Texture2D;
        QV::SetTextureLookup(Lookup);
    }
    g_lookupsLeft = 4;
    QV::ParticleEffect_Combi *effect = new QV::ParticleEffect_Combi(1);
    effect->LoadText(reinterpret_cast<const char *>(data), size);
    // The memory cap: whatever the input, an effect never holds more emitters or particle slots than the effect
    // limits allow (a file over them is refused before its stores are allocated).
    if (effect->GetEmitterCount() > QV::kMaxEmittersPerEffect || effect->GetTotalMaximum() > QV::kMaxParticlesPerEffect)
        __builtin_trap();
    const float steps[] = {0.0f, 0.016f, 0.5f, 3.0f, 0.016f};
    effect->Trigger();
    for (float dt : steps)
        effect->Update(dt);
    effect->SetEmitting(true);
    effect->Update(0.25f);
    effect->Restart();
    for (float dt : steps)
        effect->Update(dt);
    effect->SetEmitting(false);
    effect->Update(10.0f);
    effect->Release();
    return 0;
}
