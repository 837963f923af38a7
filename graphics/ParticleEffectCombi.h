// `QV::ParticleEffect_Combi`: a loaded particle effect. It reads the effect file (XML, after the preprocessor), owns
// one `QV::ParticleEffect` per emitter element and updates and draws them together. Particle effects are the
// registry's assets of kind "particles"; layout items own them, place them and pass them their commands.
#pragma once

#include "foundation/Array.h"
#include "foundation/Files.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"
#include "foundation/Treexml.h"
#include "graphics/Matrix4x4.h"
#include "graphics/ParticleEffect.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// The reference count comes first among the bases, so the object and its count share an address.
class ParticleEffect_Combi : public RefCounting, public SimpleXML {
public:
    // Creates the shared particle batch when it does not exist yet.
    explicit ParticleEffect_Combi(uint32_t id = 0);
    ~ParticleEffect_Combi() override;

    // Asset protocol. Particle effects take no parameters and keep no device data of their own.
    void SetParameters(const ResourceParameter *parameters, unsigned count) {}
    // Reads the file, starts every emitter and switches emission off: a loaded effect is silent until it is
    // triggered or restarted. The result is the XML reader's, or false for a file with more emitters than
    // kMaxEmittersPerEffect or more particles over all of them than kMaxParticlesPerEffect (the effect is then
    // left without emitters).
    bool Load(const FileData &file);
    // The same over bytes in memory (every byte counts; the text ends at the first NUL).
    bool LoadText(const char *bytes, size_t size);
    bool LoadFromFile() { return false; }
    bool IsValid() const { return true; }
    void Invalidate() {}

    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;
    bool OnEndElement(const StringDyn &name) override;

    // Prepares and starts every emitter and works out the blend summary; true when every emitter started.
    bool Start();
    void Update(float dt);
    // Sets the render state particles draw with, then draws every emitter through the shared batch.
    void Draw();
    void Restart();
    void Trigger();
    void SetEmitting(bool on);
    void SetPosition(const Vector3D<float> &position) { m_position = position; }
    // Set by the owner before each Draw: scales the alpha of every drawn vertex (below 0 nothing is drawn).
    void SetAlphaMultiplier(float alpha) { m_alphaMultiplier = alpha; }

    uint32_t GetId() const { return m_id; }
    unsigned GetEmitterCount() const { return m_emitters.GetCount(); }
    ParticleEffect *GetEmitter(unsigned i) const { return m_emitters.Get(i); }
    float GetTimeScale() const { return m_timeScale; }
    const Vector3D<float> &GetOffset() const { return m_offset; }
    // -1 without emitters, the blend mode all emitters share, or 3 when they differ.
    int32_t GetBlendSummary() const { return m_blendSummary; }
    const Vector3D<float> &GetPosition() const { return m_position; }
    const Matrix4x4 &GetMatrix() const { return m_matrix; }
    uint32_t GetTotalMaximum() const { return m_totalMaximum; }
    bool WasDrawn() const { return m_drawn; }
    uint32_t GetLiveCount() const { return m_liveTotal; }
    float GetAlphaMultiplier() const { return m_alphaMultiplier; }

private:
    void ReadEmitterElement(uint32_t nameHash, const StringPairs &attributes);
    void ReadEffectElement(uint32_t nameHash, const StringPairs &attributes);

    Array<ParticleEffect *, DeletePolicy_Delete> m_emitters;
    float m_timeScale = 1.0f;
    Vector3D<float> m_offset{0.0f, 0.0f, 0.0f};
    ParticleEffect *m_reading = nullptr;
    bool m_overLimit = false; // more emitters than kMaxEmittersPerEffect: the load fails

    int32_t m_blendSummary = -1;
    Vector3D<float> m_position{0.0f, 0.0f, 0.0f};
    Matrix4x4 m_matrix;
    uint32_t m_totalMaximum = 0;
    uint32_t m_id;
    bool m_drawn = false;
    uint32_t m_liveTotal = 0;
    float m_alphaMultiplier = 1.0f;
};

} // namespace QV
