// Reading a particle effect file into its emitters, refused over the limits on emitters and particles.
#include "graphics/ParticleEffectCombi.h"

#include "foundation/Preprocessor.h"
#include "foundation/StringHash.h"
#include "graphics/Ral.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace QV {

namespace {

// Elements of the effect file, matched by their string hash.
constexpr uint32_t kEmitter = StringHash("emitter");
// Every name in each switch below must hash to a distinct value, because two equal case labels in
// one switch would not compile. Outside an emitter only emitter, anim_speed, effect_offset,
// scale_all, swap_axis and scale_axis are acted on.
constexpr uint32_t kEffectOffset = StringHash("effect_offset");
constexpr uint32_t kScaleAll = StringHash("scale_all");
constexpr uint32_t kSwapAxis = StringHash("swap_axis");
constexpr uint32_t kScaleAxis = StringHash("scale_axis");
constexpr uint32_t kMaxParticles = StringHash("max_particles");
constexpr uint32_t kAnimSpeed = StringHash("anim_speed");
constexpr uint32_t kRate = StringHash("emitter_particles_per_second");
constexpr uint32_t kDelay = StringHash("emitter_delay");
constexpr uint32_t kEmissionTime = StringHash("emitter_life_time");
constexpr uint32_t kShape = StringHash("emitter_type");
constexpr uint32_t kEmitterPosition = StringHash("emitter_position");
constexpr uint32_t kEmitterSize = StringHash("emitter_size");
constexpr uint32_t kLife = StringHash("life_time");
constexpr uint32_t kFadeIn = StringHash("fade_in_duration");
constexpr uint32_t kFadeOut = StringHash("fade_out_duration");
constexpr uint32_t kStartSize = StringHash("start_size");
constexpr uint32_t kEndSize = StringHash("end_size");
constexpr uint32_t kAngle = StringHash("initial_angle");
constexpr uint32_t kStartDirection = StringHash("start_direction");
constexpr uint32_t kEndDirection = StringHash("end_direction");
constexpr uint32_t kStartAcceleration = StringHash("start_acceleration");
constexpr uint32_t kEndAcceleration = StringHash("end_acceleration");
constexpr uint32_t kStartSpeed = StringHash("start_speed");
constexpr uint32_t kEndSpeed = StringHash("end_speed");
constexpr uint32_t kStartRotation = StringHash("start_rotation");
constexpr uint32_t kEndRotation = StringHash("end_rotation");
constexpr uint32_t kBlendMode = StringHash("blend_mode");
constexpr uint32_t kTexture = StringHash("texture");
constexpr uint32_t kStartColor = StringHash("start_color");
constexpr uint32_t kEndColor = StringHash("end_color");
constexpr uint32_t kDrawMask = StringHash("draw_mask");
constexpr uint32_t kKeepOrder = StringHash("keep_order");
constexpr uint32_t kReplaceWhenFull = StringHash("replace_when_full");
constexpr uint32_t kFollowEffect = StringHash("follow_effect");

// Conversions: empty or non-numeric text gives 0 (255 per colour byte); nothing fails.
int ReadInt(const StringDyn &text) {
    // strtol gives 0 when no digits lead the text and saturates at the long limits on overflow;
    // the checks then clamp to the int range.
    const long value = strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

float ReadFloat(const StringDyn &text) {
    // Text that doesn't start with a number gives 0; an out-of-range value comes back as plus or
    // minus HUGE_VALF.
    return strtof(text.c_str(), nullptr);
}

Vector3D<float> ReadVector(const StringDyn &text) {
    Vector3D<float> v(0.0f, 0.0f, 0.0f);
    // sscanf stops at the first mismatch, so unread components keep 0: "1.5,2" gives (1.5, 2, 0).
    // A space before a comma ends the read there.
    sscanf(text.c_str(), "%f,%f,%f", &v.x, &v.y, &v.z);
    return v;
}

Color4b ReadColor(const StringDyn &text) {
    unsigned r = 255, g = 255, b = 255, a = 255;
    // Each channel takes up to two hex digits, and any channel not read stays 255: "#ff0000" gives
    // red with alpha 255. Text without the leading '#' reads nothing and gives opaque white.
    sscanf(text.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a);
    return Color4b(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
}

const StringDyn &Value(const StringPairs &attributes) {
    return attributes.GetValue("value");
}
// A range's second end is its own value: missing, it reads as 0 (or opaque white), not as a copy of the first.
const StringDyn &Value2(const StringPairs &attributes) {
    return attributes.GetValue("value2");
}

ParticleFloatRange ReadFloatRange(const StringPairs &attributes) {
    return ParticleFloatRange{ReadFloat(Value(attributes)), ReadFloat(Value2(attributes))};
}

ParticleVectorRange ReadVectorRange(const StringPairs &attributes) {
    return ParticleVectorRange{ReadVector(Value(attributes)), ReadVector(Value2(attributes))};
}

ParticleColorRange ReadColorRange(const StringPairs &attributes) {
    return ParticleColorRange{ReadColor(Value(attributes)), ReadColor(Value2(attributes))};
}

Vector3D<float> Scaled(const Vector3D<float> &v, float s) {
    return Vector3D<float>(v.x * s, v.y * s, v.z * s);
}

// Any axis other than 0 or 1 maps to z; both callers accept only 0 to 2 first.
float &Component(Vector3D<float> &v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The vectors that "swap_axis" and "scale_axis" act on.
template <class F> void ForEachAxisVector(ParticleConfiguration &c, F f) {
    // The velocity vectors are included here, while scale_all leaves them alone and scales the
    // speed ranges instead.
    f(c.emitterPosition);
    f(c.emitterSize);
    f(c.startVelocity.first);
    f(c.startVelocity.second);
    f(c.endVelocity.first);
    f(c.endVelocity.second);
    f(c.startAcceleration.first);
    f(c.startAcceleration.second);
    f(c.endAcceleration.first);
    f(c.endAcceleration.second);
}

} // namespace

ParticleEffect_Combi::ParticleEffect_Combi(uint32_t id) : m_id(id) {
    // Creates the shared batch on first use, so this happens when an effect is built rather than
    // during its first draw.
    ParticleBatch::Instance();
}

ParticleEffect_Combi::~ParticleEffect_Combi() {
    m_emitters.Clear();
}

bool ParticleEffect_Combi::Load(const FileData &file) {
    // The size is passed explicitly, so the file data need not end in a zero byte.
    return LoadText(reinterpret_cast<const char *>(file.GetData()), file.GetSize());
}

bool ParticleEffect_Combi::LoadText(const char *bytes, size_t size) {
    StringDyn text;
    // Null or empty input leaves the text empty.
    if (bytes && size != 0)
        text.AssignBuffer(bytes, size);
    Preprocess(text);
    // Cleared before parsing, because only the emitter handler sets it and a previous load may
    // have left it set.
    m_overLimit = false;
    const bool parsed = Parse(text.c_str());
    Reset();
    // A 64-bit sum, so adding many per-emitter maxima cannot wrap before the comparison.
    uint64_t total = 0;
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
        total += m_emitters.At(i)->GetConfiguration().maxParticles;
    if (m_overLimit || total > kMaxParticlesPerEffect) {
        // Refused before any particle store is allocated.
        m_reading = nullptr;
        // A file that ends inside an emitter leaves m_reading set, so it is cleared with the
        // emitters. Start then runs on an empty list and leaves the blend summary at -1 and both
        // totals at 0.
        m_emitters.Clear();
        Start();
        return false;
    }
    Start();
    SetEmitting(false);
    // A parse failure still keeps and starts the emitters read up to that point.
    return parsed;
}

bool ParticleEffect_Combi::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    // While an emitter is open, anim_speed sets that emitter's speed; outside one it sets the
    // effect's time scale. Returning true on every element lets parsing go on.
    const uint32_t hash = StringHash(name.c_str());
    if (m_reading)
        ReadEmitterElement(hash, attributes);
    else
        ReadEffectElement(hash, attributes);
    return true;
}

bool ParticleEffect_Combi::OnEndElement(const StringDyn &name) {
    // The end of any emitter element, a nested one included, ends the emitter being read.
    if (!m_reading || StringHash(name.c_str()) != kEmitter)
        return true;
    ParticleConfiguration &c = m_reading->GetConfiguration();
    // The offset in force when the emitter closes is added. With offset (10,0,0), emitter_position
    // "1,2,3" becomes (11,2,3); an effect_offset read after this emitter does not move it.
    c.emitterPosition = Vector3D<float>(c.emitterPosition.x + m_offset.x, c.emitterPosition.y + m_offset.y,
                                        c.emitterPosition.z + m_offset.z);
    m_reading = nullptr;
    return true;
}

void ParticleEffect_Combi::ReadEffectElement(uint32_t hash, const StringPairs &attributes) {
    switch (hash) {
    case kEmitter: {
        // Over the limit, m_reading stays null, so this emitter's children are read as effect
        // elements. The flag makes LoadText refuse the whole file.
        if (m_emitters.GetCount() >= kMaxEmittersPerEffect) {
            m_overLimit = true;
            return;
        }
        ParticleEffect *emitter = new ParticleEffect(this);
        // If Add returns 0 the emitter is deleted here, and its children are likewise read at
        // effect level.
        if (m_emitters.Add(emitter) == 0) {
            delete emitter;
            return;
        }
        m_reading = emitter;
        break;
    }
    case kAnimSpeed:
        // The value is a percentage: 100 gives 1.0 and 50 gives half-speed time in Update.
        m_timeScale = ReadFloat(Value(attributes)) * 0.01f;
        break;
    case kEffectOffset:
        // This only affects emitters that close after this element.
        m_offset = ReadVector(Value(attributes));
        break;
    case kScaleAll: {
        // Only emitters already read are scaled, so the element's place in the file matters. Life,
        // rotation and direction vectors are not scaled; with s = 2, a start_size of 1..3 becomes
        // 2..6.
        const float s = ReadFloat(Value(attributes));
        for (unsigned i = 0; i < m_emitters.GetCount(); ++i) {
            ParticleConfiguration &c = m_emitters.At(i)->GetConfiguration();
            c.emitterPosition = Scaled(c.emitterPosition, s);
            c.emitterSize = Scaled(c.emitterSize, s);
            for (ParticleFloatRange *r : {&c.startSize, &c.endSize, &c.startSpeed, &c.endSpeed}) {
                r->first *= s;
                r->second *= s;
            }
            for (ParticleVectorRange *r : {&c.startAcceleration, &c.endAcceleration}) {
                r->first = Scaled(r->first, s);
                r->second = Scaled(r->second, s);
            }
        }
        break;
    }
    case kSwapAxis: {
        // With a = 0 and b = 1, (1,2,3) becomes (2,1,3). Equal axes leave the vectors as they are.
        const int a = ReadInt(Value(attributes));
        const int b = ReadInt(Value2(attributes));
        // Only the axes 0 (x), 1 (y) and 2 (z) exist; any other number rejects the element.
        if (a < 0 || a > 2 || b < 0 || b > 2)
            break;
        for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
            ForEachAxisVector(m_emitters.At(i)->GetConfiguration(), [a, b](Vector3D<float> &v) {
                const float t = Component(v, a);
                Component(v, a) = Component(v, b);
                Component(v, b) = t;
            });
        break;
    }
    case kScaleAxis: {
        const int axis = ReadInt(Value(attributes));
        // A missing value2 reads as 0 and flattens that axis; s = -1 mirrors it.
        const float s = ReadFloat(Value2(attributes));
        if (axis < 0 || axis > 2)
            break;
        for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
            ForEachAxisVector(m_emitters.At(i)->GetConfiguration(),
                              [axis, s](Vector3D<float> &v) { Component(v, axis) *= s; });
        break;
    }
    default:
        break;
    }
}

void ParticleEffect_Combi::ReadEmitterElement(uint32_t hash, const StringPairs &attributes) {
    ParticleConfiguration &c = m_reading->GetConfiguration();
    // Only the "value" attribute; the range elements read value2 as well.
    const StringDyn &value = Value(attributes);
    switch (hash) {
    case kEmitter: // a nested emitter opens nothing; its end closes the one being read
        break;
    case kMaxParticles: {
        // A negative or huge count would wrap the store's size (count + 1).
        const int n = ReadInt(value);
        // For example, -5 gives 0, and anything above kMaxParticlesPerEmitter gives that maximum.
        c.maxParticles = n < 0 ? 0u : (uint32_t(n) > kMaxParticlesPerEmitter ? kMaxParticlesPerEmitter : uint32_t(n));
        break;
    }
    case kAnimSpeed:
        c.speed = ReadFloat(value) * 0.01f;
        break;
    case kRate:
        // strtol stops at the decimal point, so "2.5" gives a rate of 2.
        c.rate = float(ReadInt(value));
        break;
    case kDelay:
        c.delay = ReadFloat(value);
        break;
    case kEmissionTime:
        c.emissionTime = ReadFloat(value);
        break;
    case kShape:
        // Stored without any range check.
        c.shape = ReadInt(value);
        break;
    case kEmitterPosition:
        c.emitterPosition = ReadVector(value);
        break;
    case kEmitterSize:
        c.emitterSize = ReadVector(value);
        break;
    case kLife:
        c.life = ReadFloatRange(attributes);
        break;
    case kFadeIn:
        c.fadeIn = ReadFloat(value);
        break;
    case kFadeOut:
        c.fadeOut = ReadFloat(value);
        break;
    case kStartSize:
        c.startSize = ReadFloatRange(attributes);
        break;
    case kEndSize:
        c.endSize = ReadFloatRange(attributes);
        break;
    case kAngle:
        c.angle = ReadFloatRange(attributes);
        break;
    case kStartDirection:
        c.startVelocity = ReadVectorRange(attributes);
        break;
    case kEndDirection:
        c.endVelocity = ReadVectorRange(attributes);
        break;
    case kStartAcceleration:
        c.startAcceleration = ReadVectorRange(attributes);
        break;
    case kEndAcceleration:
        c.endAcceleration = ReadVectorRange(attributes);
        break;
    case kStartSpeed:
        c.startSpeed = ReadFloatRange(attributes);
        break;
    case kEndSpeed:
        c.endSpeed = ReadFloatRange(attributes);
        break;
    case kStartRotation:
        c.startRotation = ReadFloatRange(attributes);
        break;
    case kEndRotation:
        c.endRotation = ReadFloatRange(attributes);
        break;
    case kBlendMode:
        c.blendMode = ReadInt(value);
        break;
    case kTexture:
        // Only the name is kept; the emitter's Start looks up the texture.
        c.textureName = value;
        break;
    case kStartColor:
        c.startColor = ReadColorRange(attributes);
        break;
    case kEndColor:
        c.endColor = ReadColorRange(attributes);
        break;
    case kDrawMask:
        // A negative number converts modulo 2^32, so -1 sets every bit.
        c.drawMask = uint32_t(ReadInt(value));
        break;
    case kKeepOrder:
        // This flag and the next two are set by the element's presence alone; its value attribute
        // is ignored, so value="0" still sets the flag.
        c.flags |= ParticleFlag_KeepOrder;
        break;
    case kReplaceWhenFull:
        c.flags |= ParticleFlag_ReplaceWhenFull;
        break;
    case kFollowEffect:
        c.flags |= ParticleFlag_FollowEffect;
        break;
    default:
        break;
    }
}

// Resets the placement and totals, then works out the blend summary. It stays -1 with no emitters,
// takes the common mode when all agree, and becomes 3 when they differ: modes 1,1 give 1, while
// 1,2 give 3.
bool ParticleEffect_Combi::Start() {
    m_position = Vector3D<float>(0.0f, 0.0f, 0.0f);
    m_matrix.SetIdentity();
    m_blendSummary = -1;
    m_totalMaximum = 0;
    m_liveTotal = 0;
    bool all = true;
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i) {
        ParticleEffect *emitter = m_emitters.At(i);
        const int32_t blend = emitter->GetConfiguration().blendMode;
        if (m_blendSummary == -1)
            m_blendSummary = blend;
        else if (m_blendSummary != blend)
            m_blendSummary = 3;
        // A failing emitter marks the result false, but the loop goes on, and its maximum still
        // counts in the total.
        if (!emitter->Start())
            all = false;
        m_totalMaximum += emitter->GetConfiguration().maxParticles;
    }
    return all;
}

void ParticleEffect_Combi::Update(float dt) {
    // Cleared on every update and set again by Draw.
    m_drawn = false;
    uint32_t live = 0;
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
        live += m_emitters.At(i)->Update(dt * m_timeScale);
    m_liveTotal = live;
}

void ParticleEffect_Combi::Draw() {
    using namespace RAL;
    ParticleBatch &batch = ParticleBatch::Instance();
    // The effect's alpha multiplier applies to every emitter it draws, because all of them share
    // this one batch.
    batch.alphaMultiplier = m_alphaMultiplier;
    // Render state is set once for all emitters. Depth writes are off, so the quads do not hide
    // one another in the depth buffer.
    Disable(Capability::CullFace);
    Enable(Capability::Texture2D);
    Disable(Capability::Lighting);
    SetDepthMask(false);
    SetShadeModel(ShadeModel::Flat);
    m_drawn = true;
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i) {
        // The batch is emptied before each emitter, so leftover vertices are never drawn with
        // another emitter's texture or blend mode.
        batch.Empty();
        int32_t blendMode = -1;
        m_emitters.At(i)->Draw(blendMode);
    }
}

void ParticleEffect_Combi::Restart() {
    // Restart, Trigger and SetEmitting each forward to every emitter in list order.
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
        m_emitters.At(i)->Restart();
}

void ParticleEffect_Combi::Trigger() {
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
        m_emitters.At(i)->Trigger();
}

void ParticleEffect_Combi::SetEmitting(bool on) {
    for (unsigned i = 0; i < m_emitters.GetCount(); ++i)
        m_emitters.At(i)->SetEmitting(on);
}

} // namespace QV
