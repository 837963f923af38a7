// `QV::ParticleConfiguration`: the parameter block of one particle emitter as a particle effect file sets it, with
// the defaults of a missing element, and Prepare, which derives the flags that let the simulation skip whatever
// neither varies nor changes. Filled by `QV::ParticleEffect_Combi`, used by `QV::ParticleEffect`.
#pragma once

#include "foundation/Color4b.h"
#include "foundation/MathUtil.h"
#include "foundation/String.h"

#include <cstdint>

namespace QV {

enum ParticleBlendMode : int32_t {
    ParticleBlendMode_Additive = 0,
    ParticleBlendMode_Alpha = 1,
    ParticleBlendMode_Opaque = 2,
};

// Bits of the configuration's flags word: the options a file sets, the flags Prepare derives, and the emitter's two
// run-time state bits.
enum ParticleFlag : uint32_t {
    ParticleFlag_KeepOrder = 1u << 0,
    ParticleFlag_ReplaceWhenFull = 1u << 1,
    ParticleFlag_FollowEffect = 1u << 2,

    ParticleFlag_StartColorVaries = 1u << 3,
    ParticleFlag_EndColorVaries = 1u << 4,
    ParticleFlag_StartAccelerationVaries = 1u << 5,
    ParticleFlag_EndAccelerationVaries = 1u << 6,
    ParticleFlag_StartVelocityVaries = 1u << 7,
    ParticleFlag_EndVelocityVaries = 1u << 8,
    ParticleFlag_StartSizeVaries = 1u << 9,
    ParticleFlag_EndSizeVaries = 1u << 10,
    ParticleFlag_StartRotationVaries = 1u << 11,
    ParticleFlag_EndRotationVaries = 1u << 12,
    ParticleFlag_AngleVaries = 1u << 13,
    ParticleFlag_LifeVaries = 1u << 14,
    ParticleFlag_ColorChanges = 1u << 15,
    ParticleFlag_AccelerationChanges = 1u << 16,
    ParticleFlag_VelocityChanges = 1u << 17,
    ParticleFlag_SizeChanges = 1u << 18,
    ParticleFlag_RotationChanges = 1u << 19,
    ParticleFlag_HasAcceleration = 1u << 20,
    ParticleFlag_HasRotation = 1u << 21,
    ParticleFlag_FadeIn = 1u << 22,
    ParticleFlag_FadeOut = 1u << 23,
    ParticleFlag_Fades = 1u << 24,
    ParticleFlag_DerivedMask = ((1u << 25) - 1) & ~7u,

    // New particles are born.
    ParticleFlag_Emitting = 1u << 30,
    // The emitter is updated and drawn.
    ParticleFlag_Active = 1u << 31,
};

// Particle shapes by "emitter_type".
enum ParticleShape : int32_t {
    ParticleShape_Box = 0,
    ParticleShape_Sphere = 1,
    ParticleShape_Point = 2,
};

// The store holds one record more than this; a file that asks for more (or for a negative count) gets this many.
constexpr uint32_t kMaxParticlesPerEmitter = 65536;
// An effect file with more emitters, or with more particles over all its emitters, is refused when it loads: the
// per-emitter limit alone would let many emitters take gigabytes.
constexpr uint32_t kMaxEmittersPerEffect = 64;
constexpr uint32_t kMaxParticlesPerEffect = 65536;

// A value drawn uniformly between two ends for every particle.
struct ParticleFloatRange {
    float first, second;
};
struct ParticleVectorRange {
    Vector3D<float> first, second;
};
struct ParticleColorRange {
    Color4b first, second;
};

struct ParticleConfiguration {
    uint32_t maxParticles = 100;
    // The emitter's time scale ("anim_speed" gives percent).
    float speed = 1.0f;
    uint32_t flags = 0;
    float rate = 100.0f;
    float delay = 0.0f;
    // 0.01 or less means no limit.
    float emissionTime = 0.0f;
    int32_t shape = ParticleShape_Sphere;
    Vector3D<float> emitterPosition{0.0f, 0.0f, 0.0f};
    // Box edge lengths, or sphere radii.
    Vector3D<float> emitterSize{0.0f, 0.0f, 0.0f};
    ParticleFloatRange life{1.0f, 1.0f};
    float fadeIn = 0.05f;
    float fadeOut = 0.0f;
    // Half the edge length of the particle's square.
    ParticleFloatRange startSize{1.0f, 1.0f};
    ParticleFloatRange endSize{1.0f, 1.0f};
    ParticleFloatRange angle{0.0f, 360.0f};
    ParticleVectorRange startVelocity{{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    ParticleVectorRange endVelocity{{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    ParticleVectorRange startAcceleration{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    ParticleVectorRange endAcceleration{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    ParticleFloatRange startSpeed{1.0f, 1.0f};
    ParticleFloatRange endSpeed{1.0f, 1.0f};
    // Degrees per second.
    ParticleFloatRange startRotation{0.0f, 0.0f};
    ParticleFloatRange endRotation{0.0f, 0.0f};
    int32_t blendMode = ParticleBlendMode_Additive;
    // Only the part before the first '.' names the texture resource.
    StringDyn textureName;
    ParticleColorRange startColor{{255, 255, 255, 255}, {255, 255, 255, 255}};
    ParticleColorRange endColor{{255, 255, 255, 0}, {255, 255, 255, 0}};
    uint32_t drawMask = 0;
    float inverseFadeIn = 0.0f;
    float inverseFadeOut = 0.0f;

    // Multiplies the speeds into the velocity ranges, derives the flags and inverse fades, turns an emitter of
    // (nearly) no size into a point and raises the colours' alpha for a draw mask. Runs once; later calls do nothing.
    void Prepare();
    bool IsPrepared() const { return m_prepared; }

private:
    bool m_prepared = false;
};

} // namespace QV
