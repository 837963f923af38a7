// Preparing an emitter's parameter block: which of its ranges vary, so the simulation can skip the rest.
#include "graphics/ParticleConfiguration.h"

#include <cmath>

namespace QV {

namespace {

// Float ranges whose ends differ by 0.01 or less count as fixed: a size range of 1.0 to 1.005 does
// not vary.
constexpr float kRangeTolerance = 0.01f;
constexpr float kFadeTolerance = 0.001f;

bool Varies(const ParticleFloatRange &r) {
    return std::fabs(r.first - r.second) > kRangeTolerance;
}

// Sum of absolute components. A vector range varies when this length of its difference exceeds
// 0.01: a difference of (0.004, 0.004, 0.004) gives 0.012, so it varies.
float L1Length(const Vector3D<float> &v) {
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

bool Varies(const ParticleVectorRange &r) {
    const Vector3D<float> d(r.first.x - r.second.x, r.first.y - r.second.y, r.first.z - r.second.z);
    return L1Length(d) > kRangeTolerance;
}

// Colours compare byte by byte with no tolerance.
bool Differ(const Color4b &a, const Color4b &b) {
    return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
}

bool Varies(const ParticleColorRange &r) {
    return Differ(r.first, r.second);
}

Vector3D<float> Scaled(const Vector3D<float> &v, float s) {
    return Vector3D<float>(v.x * s, v.y * s, v.z * s);
}

// Adding 64 n times with saturation at 255, without looping over a mask that may be huge.
uint8_t RaiseAlpha(uint8_t alpha, uint32_t times) {
    // In 64 bits the product cannot overflow for any mask. Alpha 200 with mask 1 gives 264,
    // clamped to 255; alpha 0 with mask 3 gives 192.
    const uint64_t raised = uint64_t(alpha) + uint64_t(times) * 64u;
    return raised > 255u ? 255 : uint8_t(raised);
}

} // namespace

void ParticleConfiguration::Prepare() {
    // The guard matters: velocities are scaled in place and alphas raised, so a second run would
    // apply both again.
    if (m_prepared)
        return;
    m_prepared = true;

    // Speeds are folded in before the variation tests, so a direction of (0, 1, 0) with speeds 1
    // and 3 becomes (0, 1, 0) to (0, 3, 0) and varies.
    startVelocity.first = Scaled(startVelocity.first, startSpeed.first);
    startVelocity.second = Scaled(startVelocity.second, startSpeed.second);
    endVelocity.first = Scaled(endVelocity.first, endSpeed.first);
    endVelocity.second = Scaled(endVelocity.second, endSpeed.second);

    // Bits are gathered in a separate word so the later tests can read the per-range bits already
    // set. Colour also counts as changing when the first ends of the start and end colours differ,
    // even if neither range varies.
    uint32_t derived = 0;
    auto set = [&derived](bool condition, uint32_t bit) {
        if (condition)
            derived |= bit;
    };
    set(Varies(startColor), ParticleFlag_StartColorVaries);
    set(Varies(endColor), ParticleFlag_EndColorVaries);
    set(Varies(startAcceleration), ParticleFlag_StartAccelerationVaries);
    set(Varies(endAcceleration), ParticleFlag_EndAccelerationVaries);
    set(Varies(startVelocity), ParticleFlag_StartVelocityVaries);
    set(Varies(endVelocity), ParticleFlag_EndVelocityVaries);
    set(Varies(startSize), ParticleFlag_StartSizeVaries);
    set(Varies(endSize), ParticleFlag_EndSizeVaries);
    set(Varies(startRotation), ParticleFlag_StartRotationVaries);
    set(Varies(endRotation), ParticleFlag_EndRotationVaries);
    set(Varies(angle), ParticleFlag_AngleVaries);
    set(Varies(life), ParticleFlag_LifeVaries);
    set((derived & (ParticleFlag_StartColorVaries | ParticleFlag_EndColorVaries)) != 0 ||
            Differ(startColor.first, endColor.first),
        ParticleFlag_ColorChanges);
    set((derived & (ParticleFlag_StartAccelerationVaries | ParticleFlag_EndAccelerationVaries)) != 0,
        ParticleFlag_AccelerationChanges);
    set((derived & (ParticleFlag_StartVelocityVaries | ParticleFlag_EndVelocityVaries)) != 0,
        ParticleFlag_VelocityChanges);
    set((derived & (ParticleFlag_StartSizeVaries | ParticleFlag_EndSizeVaries)) != 0, ParticleFlag_SizeChanges);
    set((derived & (ParticleFlag_StartRotationVaries | ParticleFlag_EndRotationVaries)) != 0,
        ParticleFlag_RotationChanges);
    set(L1Length(startAcceleration.first) > kRangeTolerance || L1Length(startAcceleration.second) > kRangeTolerance ||
            L1Length(endAcceleration.first) > kRangeTolerance || L1Length(endAcceleration.second) > kRangeTolerance,
        ParticleFlag_HasAcceleration);
    set(std::fabs(startRotation.first) > kRangeTolerance || std::fabs(startRotation.second) > kRangeTolerance ||
            std::fabs(endRotation.first) > kRangeTolerance || std::fabs(endRotation.second) > kRangeTolerance,
        ParticleFlag_HasRotation);
    set(std::fabs(fadeIn) > kFadeTolerance, ParticleFlag_FadeIn);
    set(std::fabs(fadeOut) > kFadeTolerance, ParticleFlag_FadeOut);
    set((derived & (ParticleFlag_FadeIn | ParticleFlag_FadeOut)) != 0, ParticleFlag_Fades);
    // Only bits inside DerivedMask are replaced; the file's option bits and the emitter's run-time
    // bits are kept.
    flags = (flags & ~uint32_t(ParticleFlag_DerivedMask)) | derived;

    // The inverse is taken only when the fade exceeds 0.001, so there is no division by zero; a
    // fade-in of 0.05 gives 20.
    inverseFadeIn = (flags & ParticleFlag_FadeIn) ? 1.0f / fadeIn : 0.0f;
    inverseFadeOut = (flags & ParticleFlag_FadeOut) ? 1.0f / fadeOut : 0.0f;

    // An emitter whose sizes sum to under 0.01 becomes a point, whatever shape the file asked for.
    if (L1Length(emitterSize) < kRangeTolerance)
        shape = ParticleShape_Point;

    // Drawn every (mask + 1)-th frame only, the particles get brighter to make up for it.
    if (drawMask != 0) {
        // Only alpha is raised, on all four colour ends.
        startColor.first.a = RaiseAlpha(startColor.first.a, drawMask);
        startColor.second.a = RaiseAlpha(startColor.second.a, drawMask);
        endColor.first.a = RaiseAlpha(endColor.first.a, drawMask);
        endColor.second.a = RaiseAlpha(endColor.second.a, drawMask);
    }
}

} // namespace QV
