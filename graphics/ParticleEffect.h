// `QV::ParticleEffect`: one emitter of a particle effect. It keeps a fixed store of particles, emits them at its
// rate, ages and moves them over their lives and draws them as textured, coloured squares in the XY plane through
// `QV::ParticleBatch`, the one vertex batch that every effect of the program shares. Owned by
// `QV::ParticleEffect_Combi`, which reads its configuration from the effect file.
#pragma once

#include "foundation/MathUtil.h"
#include "foundation/Refcounting.h"
#include "graphics/Matrix4x4.h"
#include "graphics/ParticleConfiguration.h"
#include "graphics/Texture.h"

#include <cstdint>

namespace QV {

class ParticleEffect_Combi;

struct Particle {
    Vector3D<float> position;
    Color4f color;
    Vector3D<float> velocity;
    // Velocity gained from acceleration so far.
    Vector3D<float> gainedVelocity;
    // Half edge length of the square.
    float size;
    float angle;
    float remainingLife;
    float life;
    float inverseLife;
    Color4f startColor;
    Color4f endColor;
    Vector3D<float> startVelocity;
    Vector3D<float> endVelocity;
    Vector3D<float> startAcceleration;
    Vector3D<float> endAcceleration;
    float startSize;
    float endSize;
    float startRotationSpeed;
    float endRotationSpeed;
    // The emitter's serial counter at the particle's birth.
    uint32_t serial;
};

// The shared batch: vertices of 24 bytes (position, RGBA bytes, texture coordinate) and a prebuilt index list of
// two triangles per quad. Created on first use and never freed; nothing in it is allocated on the heap.
class ParticleBatch {
public:
    static constexpr uint32_t kMaxVertices = 32768;
    static constexpr uint32_t kMaxQuads = kMaxVertices / 4;
    static constexpr uint32_t kMaxIndices = kMaxQuads * 6;
    static constexpr uint32_t kVertexSize = 24;
    static constexpr uint32_t kColorOffset = 12;
    static constexpr uint32_t kTexCoordOffset = 16;

    static ParticleBatch &Instance();

    void Empty() { vertexCount = indexCount = 0; }
    // Four corners around the centre, turned by the angle (degrees) in the XY plane. Nothing once the batch is full.
    void AddQuad(const Vector3D<float> &centre, float size, const Color4f &color, float angle);
    // Draws what the batch holds, with the alpha multiplier applied to every vertex, and empties it.
    void Flush();

    const unsigned char *GetVertices() const { return m_vertices; }
    const uint16_t *GetIndices() const { return m_indices; }

    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // Below 0 nothing is drawn; from 0 to 1 it scales every vertex's alpha byte; 1 and above leaves them.
    float alphaMultiplier = 1.0f;

private:
    ParticleBatch();

    alignas(4) unsigned char m_vertices[kMaxVertices * kVertexSize];
    uint16_t m_indices[kMaxIndices];
};

class ParticleEffect {
public:
    // owner may be null: the emitter then places its particles with the identity matrix at the origin.
    explicit ParticleEffect(ParticleEffect_Combi *owner);
    ~ParticleEffect();
    ParticleEffect(const ParticleEffect &) = delete;
    ParticleEffect &operator=(const ParticleEffect &) = delete;

    // Prepares the configuration, allocates the store and finds the texture. Without a texture (or memory) the
    // emitter keeps no store and stays inactive for good; false then.
    bool Start();
    // Frees the store and releases the texture.
    void Clear();
    // Empties the emitter and waits for the delay before emitting again.
    void Restart();
    // Emits at least one particle in the next update, without delay; live particles stay.
    void Trigger();
    // Off lets the live particles die out; the emitter becomes inactive afterwards.
    void SetEmitting(bool on);
    // Ages, emits and moves the particles; returns the live count.
    uint32_t Update(float dt);
    // Draws the live particles through the shared batch and reports the emitter's blend mode.
    void Draw(int32_t &blendMode);

    ParticleConfiguration &GetConfiguration() { return m_config; }
    const ParticleConfiguration &GetConfiguration() const { return m_config; }
    uint32_t GetCount() const { return m_count; }
    const Particle *GetParticles() const { return m_particles; }
    float GetElapsed() const { return m_elapsed; }
    float GetAccumulator() const { return m_accumulator; }
    bool IsActive() const { return (m_config.flags & ParticleFlag_Active) != 0; }
    bool IsEmitting() const { return (m_config.flags & ParticleFlag_Emitting) != 0; }
    Texture2D *GetTexture() const { return m_texture.Get(); }

private:
    void Spawn(Particle &p, const Matrix4x4 &matrix, const Vector3D<float> &position);
    void UpdateParticle(Particle &p, float t) const;
    void SetRunning();

    Particle *m_particles = nullptr;
    uint32_t m_count = 0;
    float m_accumulator = 0.0f;
    // Negative while the start delay runs.
    float m_elapsed = 0.0f;
    uint32_t m_serial = 0;
    uint32_t m_drawCounter = 0;
    SmartPointer<Texture2D> m_texture;
    ParticleEffect_Combi *m_owner;
    ParticleConfiguration m_config;
};

} // namespace QV
