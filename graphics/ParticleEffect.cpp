// One particle emitter: emitting, ageing and moving its particles and drawing them as textured squares.
#include "graphics/ParticleEffect.h"

#include "foundation/Random.h"
#include "foundation/StringHash.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Ral.h"
#include "graphics/TextureLookup.h"

#include <cmath>
#include <cstring>
#include <new>

namespace QV {

namespace {

// Texture coordinates of the four corners of a quad.
constexpr float kCornerTexCoords[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};

constexpr float kDegreesToRadians = 0.017453292f;

// The accumulator is kept within a range whose whole part converts to an integer safely.
constexpr float kMaxAccumulator = 1073741824.0f;

// Random picks made when an emission overflows the store with replace-when-full. More picks than this would
// only stall a frame after a huge time step; they could not free more slots than there are.
constexpr int64_t kMaxReplacePicks = 65536;

float Random() {
    return GlobalRandom.RandomFloat();
}

float Uniform(const ParticleFloatRange &r) {
    return r.first + Random() * (r.second - r.first);
}

// Each component draws its own number, in the order x, y, z.
Vector3D<float> Uniform(const ParticleVectorRange &r) {
    const float x = r.first.x + Random() * (r.second.x - r.first.x);
    const float y = r.first.y + Random() * (r.second.y - r.first.y);
    const float z = r.first.z + Random() * (r.second.z - r.first.z);
    return Vector3D<float>(x, y, z);
}

float ColorByte(uint8_t b) {
    return float(b) * (1.0f / 255.0f);
}

Color4f ToColor(const Color4b &c) {
    return Color4f(ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a));
}

float UniformComponent(uint8_t a, uint8_t b) {
    const float fa = ColorByte(a);
    return fa + Random() * (ColorByte(b) - fa);
}

// Each component draws its own number, in the order red, green, blue, alpha.
Color4f Uniform(const ParticleColorRange &range) {
    const float r = UniformComponent(range.first.r, range.second.r);
    const float g = UniformComponent(range.first.g, range.second.g);
    const float b = UniformComponent(range.first.b, range.second.b);
    const float a = UniformComponent(range.first.a, range.second.a);
    return Color4f(r, g, b, a);
}

Vector3D<float> Lerp(const Vector3D<float> &end, const Vector3D<float> &start, float b, float a) {
    return Vector3D<float>(end.x * b + start.x * a, end.y * b + start.y * a, end.z * b + start.z * a);
}

// A colour component as a byte: truncated towards zero and clamped; NaN gives 0.
uint8_t ToByte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(scaled);
}

Vector3D<float> Add(const Vector3D<float> &a, const Vector3D<float> &b) {
    return Vector3D<float>(a.x + b.x, a.y + b.y, a.z + b.z);
}

const Matrix4x4 &IdentityMatrix() {
    static const Matrix4x4 identity;
    return identity;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// The shared batch

ParticleBatch::ParticleBatch() {
    for (uint32_t q = 0; q < kMaxQuads; ++q) {
        uint16_t *i = m_indices + q * 6;
        const uint16_t base = uint16_t(q * 4);
        i[0] = base;
        i[1] = uint16_t(base + 1);
        i[2] = uint16_t(base + 2);
        i[3] = uint16_t(base + 2);
        i[4] = uint16_t(base + 1);
        i[5] = uint16_t(base + 3);
    }
    std::memset(m_vertices, 0, sizeof m_vertices);
}

ParticleBatch &ParticleBatch::Instance() {
    // Static storage: the batch lives for the whole program and never touches the heap.
    static ParticleBatch batch;
    return batch;
}

void ParticleBatch::AddQuad(const Vector3D<float> &centre, float size, const Color4f &color, float angle) {
    if (vertexCount + 4 > kMaxVertices)
        return;
    const float radians = angle * kDegreesToRadians;
    const float c = size * std::cos(radians);
    const float s = size * std::sin(radians);
    const float offsets[4][2] = {{s - c, c + s}, {-c - s, s - c}, {c + s, c - s}, {c - s, -s - c}};
    const uint8_t rgba[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    for (int k = 0; k < 4; ++k) {
        unsigned char *v = m_vertices + size_t(vertexCount + k) * kVertexSize;
        const float position[3] = {centre.x + offsets[k][0], centre.y + offsets[k][1], centre.z};
        std::memcpy(v, position, sizeof position);
        std::memcpy(v + kColorOffset, rgba, sizeof rgba);
        std::memcpy(v + kTexCoordOffset, kCornerTexCoords[k], sizeof kCornerTexCoords[k]);
    }
    vertexCount += 4;
    indexCount += 6;
}

void ParticleBatch::Flush() {
    using namespace RAL;
    const float m = alphaMultiplier;
    if (indexCount != 0 && !(m < 0.0f)) {
        if (m < 1.0f) {
            for (uint32_t i = 0; i < vertexCount; ++i) {
                unsigned char &alpha = m_vertices[size_t(i) * kVertexSize + kColorOffset + 3];
                alpha = uint8_t(float(alpha) * m);
            }
        }
        EnableClientState(ClientArray::Vertex);
        EnableClientState(ClientArray::Color);
        EnableClientState(ClientArray::TexCoord);
        DisableClientState(ClientArray::Normal);
        VertexPointerFloat(3, kVertexSize, m_vertices);
        ColorPointerUByte4(kVertexSize, m_vertices + kColorOffset);
        TexCoordPointerFloat(2, kVertexSize, m_vertices + kTexCoordOffset);
        DrawElements(Primitive::Triangles, int(indexCount), DataType::UnsignedShort, m_indices);
    }
    vertexCount = 0;
    indexCount = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// The emitter

ParticleEffect::ParticleEffect(ParticleEffect_Combi *owner) : m_owner(owner) {}

ParticleEffect::~ParticleEffect() {
    Clear();
}

bool ParticleEffect::Start() {
    Clear();
    m_config.Prepare();
    m_config.flags &= ~uint32_t(ParticleFlag_Emitting | ParticleFlag_Active);

    // The registry names textures without their extension.
    Texture2D *texture = LookupTexture(StringHashUntil(m_config.textureName.c_str(), '.'));
    if (!texture)
        return false;
    m_particles = new (std::nothrow) Particle[size_t(m_config.maxParticles) + 1];
    if (!m_particles)
        return false;
    m_texture.Set(texture);

    const ParticleConfiguration &c = m_config;
    for (uint32_t i = 0; i <= c.maxParticles; ++i) {
        Particle &p = m_particles[i];
        std::memset(static_cast<void *>(&p), 0, sizeof p);
        p.startColor = ToColor(c.startColor.first);
        p.endColor = ToColor(c.endColor.first);
        p.color = p.startColor;
        p.startVelocity = c.startVelocity.first;
        p.endVelocity = c.endVelocity.first;
        p.startAcceleration = c.startAcceleration.first;
        p.endAcceleration = c.endAcceleration.first;
        p.startSize = c.startSize.first;
        p.endSize = c.endSize.first;
        p.angle = c.angle.first;
        p.startRotationSpeed = c.startRotation.first;
        p.endRotationSpeed = c.endRotation.first;
        p.life = c.life.first;
        p.inverseLife = 1.0f / p.life;
    }
    Restart();
    return true;
}

void ParticleEffect::Clear() {
    delete[] m_particles;
    m_particles = nullptr;
    m_count = 0;
    m_texture.Set(nullptr);
}

void ParticleEffect::SetRunning() {
    m_config.flags |= ParticleFlag_Emitting | ParticleFlag_Active;
}

void ParticleEffect::Restart() {
    if (!m_particles)
        return;
    m_count = 0;
    m_serial = 0;
    m_drawCounter = 0;
    m_accumulator = 0.0f;
    m_elapsed = -m_config.delay;
    SetRunning();
}

void ParticleEffect::Trigger() {
    if (!m_particles)
        return;
    m_accumulator = 1.0f;
    m_serial = 0;
    m_drawCounter = 0;
    m_elapsed = 1.0f / m_config.rate;
    SetRunning();
}

void ParticleEffect::SetEmitting(bool on) {
    if (!m_particles)
        return;
    if (on)
        SetRunning();
    else
        m_config.flags &= ~uint32_t(ParticleFlag_Emitting);
}

uint32_t ParticleEffect::Update(float dt) {
    ParticleConfiguration &c = m_config;
    if (!(c.flags & ParticleFlag_Active) || !m_particles)
        return m_count;
    const float t = c.speed * dt;

    // The frame in which the delay ends runs in full.
    const bool delayRunning = m_elapsed < 0.0f;
    m_elapsed += t;
    if (delayRunning && m_elapsed <= 0.0f)
        return m_count;

    if (m_count > c.maxParticles)
        m_count = c.maxParticles;

    if (c.flags & ParticleFlag_KeepOrder) {
        // The survivors close up in their order in one pass, however many die in this update.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < m_count; ++i) {
            Particle &p = m_particles[i];
            p.remainingLife -= t;
            if (p.remainingLife <= 0.0f)
                continue;
            if (kept != i)
                m_particles[kept] = p;
            ++kept;
        }
        m_count = kept;
    } else {
        // Ageing, from the last live particle down, so the particle moved into a freed slot has been aged already.
        for (uint32_t i = m_count; i-- > 0;) {
            Particle &p = m_particles[i];
            p.remainingLife -= t;
            if (p.remainingLife <= 0.0f) {
                --m_count;
                if (i != m_count)
                    m_particles[i] = m_particles[m_count];
            }
        }
    }

    if (!(c.flags & ParticleFlag_Emitting)) {
        if (m_count == 0)
            c.flags &= ~uint32_t(ParticleFlag_Active);
    } else {
        // The update that reaches the emission time still emits.
        if (c.emissionTime > 0.01f && m_elapsed >= c.emissionTime)
            c.flags &= ~uint32_t(ParticleFlag_Emitting);

        m_accumulator += t * c.rate;
        if (!(m_accumulator > -kMaxAccumulator))
            m_accumulator = m_accumulator != m_accumulator ? 0.0f : -kMaxAccumulator;
        else if (m_accumulator > kMaxAccumulator)
            m_accumulator = kMaxAccumulator;
        int64_t n = int64_t(m_accumulator);
        if (n > 0) {
            m_accumulator -= float(n);
            const int64_t excess = int64_t(m_count) + n - int64_t(c.maxParticles);
            if (excess > 0) {
                // Randomly chosen live particles die in the next update to make room. With nothing alive there is
                // nothing to replace (and no slot to pick from).
                if ((c.flags & ParticleFlag_ReplaceWhenFull) && m_count > 0) {
                    const int64_t picks = excess < kMaxReplacePicks ? excess : kMaxReplacePicks;
                    for (int64_t k = 0; k < picks; ++k)
                        m_particles[GlobalRandom.Next() % m_count].remainingLife = 0.0f;
                }
                n -= excess;
            }
            const Matrix4x4 &matrix = m_owner ? m_owner->GetMatrix() : IdentityMatrix();
            const Vector3D<float> origin = m_owner ? m_owner->GetPosition() : Vector3D<float>(0.0f, 0.0f, 0.0f);
            for (int64_t k = 0; k < n; ++k) {
                Particle &p = m_particles[m_count];
                Spawn(p, matrix, origin);
                ++m_count;
                ++m_serial;
                p.serial = m_serial;
            }
        }
    }

    for (uint32_t i = m_count; i-- > 0;)
        UpdateParticle(m_particles[i], t);
    return m_count;
}

void ParticleEffect::Spawn(Particle &p, const Matrix4x4 &matrix, const Vector3D<float> &origin) {
    const ParticleConfiguration &c = m_config;
    const uint32_t f = c.flags;

    Vector3D<float> position = c.emitterPosition;
    if (c.shape == ParticleShape_Box || c.shape == ParticleShape_Sphere) {
        const float x = 0.5f - Random();
        const float y = 0.5f - Random();
        const float z = 0.5f - Random();
        Vector3D<float> offset(x, y, z);
        if (c.shape == ParticleShape_Sphere) {
            const float length = std::sqrt(x * x + y * y + z * z);
            // All three numbers exactly 0.5 give no direction; such a particle starts at the top of the sphere.
            offset =
                length > 0.0f ? Vector3D<float>(x / length, y / length, z / length) : Vector3D<float>(0.0f, 1.0f, 0.0f);
        }
        position = Vector3D<float>(offset.x * c.emitterSize.x + c.emitterPosition.x,
                                   offset.y * c.emitterSize.y + c.emitterPosition.y,
                                   offset.z * c.emitterSize.z + c.emitterPosition.z);
    }

    // Ranges that vary are drawn in this order; the others take their first end. The fixed values are set here too
    // rather than kept from Start, because a slot's velocities and accelerations are turned by the matrix below.
    p.startColor = (f & ParticleFlag_StartColorVaries) ? Uniform(c.startColor) : ToColor(c.startColor.first);
    p.endColor = (f & ParticleFlag_EndColorVaries) ? Uniform(c.endColor) : ToColor(c.endColor.first);
    p.startAcceleration =
        (f & ParticleFlag_StartAccelerationVaries) ? Uniform(c.startAcceleration) : c.startAcceleration.first;
    p.endAcceleration = (f & ParticleFlag_EndAccelerationVaries) ? Uniform(c.endAcceleration) : c.endAcceleration.first;
    p.startVelocity = (f & ParticleFlag_StartVelocityVaries) ? Uniform(c.startVelocity) : c.startVelocity.first;
    p.endVelocity = (f & ParticleFlag_EndVelocityVaries) ? Uniform(c.endVelocity) : c.endVelocity.first;
    p.startSize = (f & ParticleFlag_StartSizeVaries) ? Uniform(c.startSize) : c.startSize.first;
    p.endSize = (f & ParticleFlag_EndSizeVaries) ? Uniform(c.endSize) : c.endSize.first;
    p.angle = (f & ParticleFlag_AngleVaries) ? Uniform(c.angle) : c.angle.first;
    p.startRotationSpeed = (f & ParticleFlag_StartRotationVaries) ? Uniform(c.startRotation) : c.startRotation.first;
    p.endRotationSpeed = (f & ParticleFlag_EndRotationVaries) ? Uniform(c.endRotation) : c.endRotation.first;
    p.life = (f & ParticleFlag_LifeVaries) ? Uniform(c.life) : c.life.first;
    p.inverseLife = 1.0f / p.life;
    p.remainingLife = p.life;

    // Particles that do not follow the effect are placed in its space once, at birth.
    if (!(f & ParticleFlag_FollowEffect)) {
        position = Add(matrix.Rotate(position), origin);
        p.startVelocity = matrix.Rotate(p.startVelocity);
        p.endVelocity = matrix.Rotate(p.endVelocity);
        p.startAcceleration = matrix.Rotate(p.startAcceleration);
        p.endAcceleration = matrix.Rotate(p.endAcceleration);
    }
    p.position = position;
    p.gainedVelocity = p.startAcceleration;
    p.velocity = p.startVelocity;
    p.size = p.startSize;
    p.color = p.startColor;
}

void ParticleEffect::UpdateParticle(Particle &p, float t) const {
    const ParticleConfiguration &c = m_config;
    const uint32_t f = c.flags;
    // a runs from 1 at birth to 0 at death.
    const float a = p.remainingLife * p.inverseLife;
    const float b = 1.0f - a;

    if (f & ParticleFlag_SizeChanges)
        p.size = p.endSize * b + p.startSize * a;
    // Recomputed from the start colour every time, so the fades below never accumulate.
    p.color = (f & ParticleFlag_ColorChanges) ? p.endColor * b + p.startColor * a : p.startColor;
    if (f & ParticleFlag_VelocityChanges)
        p.velocity = Lerp(p.endVelocity, p.startVelocity, b, a);
    if (f & ParticleFlag_HasAcceleration) {
        const Vector3D<float> acceleration = (f & ParticleFlag_AccelerationChanges)
                                                 ? Lerp(p.endAcceleration, p.startAcceleration, b, a)
                                                 : p.startAcceleration;
        p.gainedVelocity.x += acceleration.x * t;
        p.gainedVelocity.y += acceleration.y * t;
        p.gainedVelocity.z += acceleration.z * t;
        p.position.x += (p.velocity.x + p.gainedVelocity.x) * t;
        p.position.y += (p.velocity.y + p.gainedVelocity.y) * t;
        p.position.z += (p.velocity.z + p.gainedVelocity.z) * t;
    } else {
        p.position.x += p.velocity.x * t;
        p.position.y += p.velocity.y * t;
        p.position.z += p.velocity.z * t;
    }
    if (f & ParticleFlag_HasRotation) {
        const float speed = (f & ParticleFlag_RotationChanges) ? p.endRotationSpeed * b + p.startRotationSpeed * a
                                                               : p.startRotationSpeed;
        p.angle += speed * t;
    }
    if (f & ParticleFlag_Fades) {
        const float elapsed = p.life - p.remainingLife;
        if ((f & ParticleFlag_FadeIn) && elapsed < c.fadeIn)
            p.color.a = p.color.a * elapsed * c.inverseFadeIn;
        else if ((f & ParticleFlag_FadeOut) && p.remainingLife < c.fadeOut)
            p.color.a = p.color.a * p.remainingLife * c.inverseFadeOut;
    }
}

void ParticleEffect::Draw(int32_t &blendMode) {
    using namespace RAL;
    if (!(m_config.flags & ParticleFlag_Active) || m_count == 0 || !m_particles)
        return;
    blendMode = m_config.blendMode;
    switch (m_config.blendMode) {
    case ParticleBlendMode_Additive:
        SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::One);
        Enable(Capability::Blend);
        break;
    case ParticleBlendMode_Alpha:
        SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
        Enable(Capability::Blend);
        break;
    case ParticleBlendMode_Opaque:
        Disable(Capability::Blend);
        break;
    default:
        break;
    }
    m_texture->Bind();

    // With a draw mask, each frame draws only the particles whose serial matches the frame's phase.
    ++m_drawCounter;
    const uint32_t mask = m_config.drawMask;
    const uint32_t phase = m_drawCounter & mask;
    const uint32_t n = m_count < ParticleBatch::kMaxQuads ? m_count : ParticleBatch::kMaxQuads;
    const bool follow = (m_config.flags & ParticleFlag_FollowEffect) != 0;
    const Matrix4x4 &matrix = m_owner ? m_owner->GetMatrix() : IdentityMatrix();
    const Vector3D<float> origin = m_owner ? m_owner->GetPosition() : Vector3D<float>(0.0f, 0.0f, 0.0f);
    ParticleBatch &batch = ParticleBatch::Instance();
    for (uint32_t i = n; i-- > 0;) {
        const Particle &p = m_particles[i];
        if (mask != 0 && (p.serial & mask) != phase)
            continue;
        const Vector3D<float> centre = follow ? Add(matrix.Rotate(p.position), origin) : p.position;
        batch.AddQuad(centre, p.size, p.color, p.angle);
    }
    batch.Flush();
}

} // namespace QV
