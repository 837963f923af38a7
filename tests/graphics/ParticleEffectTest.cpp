// Tests of particle effects: an emitter's defaults, the file's conversions, modifiers and nested emitters.
#include "graphics/ParticleEffectCombi.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/Random.h"
#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/TextureLookup.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include "ImageFixtures.h"
#include "RalRecordingGl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace QV;
using RalTesting::GlCall;
using RalTesting::GlRecorder;

namespace {

// A unique_ptr deleter that frees effects through Release rather than delete.
struct EffectRelease {
    void operator()(ParticleEffect_Combi *e) const { e->Release(); }
};
using EffectPtr = std::unique_ptr<ParticleEffect_Combi, EffectRelease>;

// The texture every test emitter names ("spark.png" is the resource "spark").
Texture2D *g_spark = nullptr;
// Every emitter built by Emitter names spark.png, so this lookup gives each of them g_spark.
Texture2D *LookupSpark(uint32_t id) {
    return id == StringHash("spark") ? g_spark : nullptr;
}

// EXPECT rather than ASSERT, so a failed load still returns the effect for the test's own checks.
EffectPtr LoadEffect(const std::string &xml) {
    EffectPtr effect(new ParticleEffect_Combi(StringHash("effect")));
    EXPECT_TRUE(effect->LoadText(xml.data(), xml.size()));
    return effect;
}

// One emitter with the texture and the given elements, in a root element.
std::string Emitter(const std::string &body) {
    return "<emitter><texture value=\"spark.png\"/>" + body + "</emitter>";
}
std::string Effect(const std::string &inside) {
    return "<particles>" + inside + "</particles>";
}

class ParticleEffectFile : public ::testing::Test {
protected:
    // Each test gets a fresh texture. The batch's alpha multiplier is reset because
    // ParticleBatch::Instance is shared by every test, and some tests change it.
    void SetUp() override {
        g_spark = new Texture2D;
        SetTextureLookup(LookupSpark);
        RAL::SetDefaultState();
        ParticleBatch::Instance().alphaMultiplier = 1.0f;
    }
    // The lookup is cleared before the texture it hands out is released.
    void TearDown() override {
        SetTextureLookup(nullptr);
        g_spark->Release();
        g_spark = nullptr;
    }

    static const ParticleConfiguration &Config(const EffectPtr &e, unsigned i = 0) {
        return e->GetEmitter(i)->GetConfiguration();
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The file and Prepare

TEST_F(ParticleEffectFile, EmptyEmitter_HasTheDefaultsAndBecomesAPoint) {
    EffectPtr e = LoadEffect(Effect(Emitter("")));
    ASSERT_EQ(e->GetEmitterCount(), 1u);
    const ParticleConfiguration &c = Config(e);
    EXPECT_EQ(c.maxParticles, 100u);
    EXPECT_EQ(c.speed, 1.0f);
    EXPECT_EQ(c.rate, 100.0f);
    EXPECT_EQ(c.life.first, 1.0f);
    EXPECT_EQ(c.life.second, 1.0f);
    EXPECT_EQ(c.fadeIn, 0.05f);
    // The inverse fade-in is 1 / 0.05 = 20; with no fade_out_duration, the inverse fade-out is 0.
    EXPECT_EQ(c.inverseFadeIn, 1.0f / 0.05f);
    EXPECT_EQ(c.inverseFadeOut, 0.0f);
    EXPECT_EQ(c.angle.second, 360.0f);
    EXPECT_EQ(c.endColor.first.a, 0);
    EXPECT_EQ(c.endColor.first.r, 255);
    // Without "emitter_size" the default sphere has no size and emits from a point.
    EXPECT_EQ(c.shape, ParticleShape_Point);
    const uint32_t f = c.flags;
    EXPECT_TRUE(f & ParticleFlag_AngleVaries);
    EXPECT_TRUE(f & ParticleFlag_ColorChanges) << "start alpha 255, end alpha 0";
    EXPECT_FALSE(f & (ParticleFlag_SizeChanges | ParticleFlag_VelocityChanges | ParticleFlag_HasAcceleration |
                      ParticleFlag_HasRotation | ParticleFlag_LifeVaries));
    EXPECT_TRUE(f & ParticleFlag_FadeIn);
    EXPECT_TRUE(f & ParticleFlag_Fades);
    EXPECT_EQ(e->GetBlendSummary(), 0);
    // With one emitter, the effect's total maximum is that emitter's 100, and the blend summary of
    // a single default emitter is 0.
    EXPECT_EQ(e->GetTotalMaximum(), 100u);
}

TEST_F(ParticleEffectFile, RangeWithoutValue2_HasZeroOrWhiteAsItsSecondEnd) {
    EffectPtr e = LoadEffect(Effect(Emitter("<life_time value=\"2\"/>"
                                            "<start_color value=\"#ff000080\"/>"
                                            "<start_acceleration value=\"1,2,3\"/>"
                                            "<end_color value=\"#10203040\" value2=\"#102030\"/>")));
    const ParticleConfiguration &c = Config(e);
    // Life runs 2..0 because value2 is missing, so life varies. The start colour also varies, from
    // red at alpha 0x80 to white.
    EXPECT_EQ(c.life.first, 2.0f);
    EXPECT_EQ(c.life.second, 0.0f);
    EXPECT_EQ(c.startColor.first.r, 255);
    EXPECT_EQ(c.startColor.first.g, 0);
    EXPECT_EQ(c.startColor.first.a, 0x80);
    const Color4b white(255, 255, 255, 255);
    EXPECT_EQ(c.startColor.second.ToUInt(), white.ToUInt());
    EXPECT_EQ(c.startAcceleration.second.x, 0.0f);
    EXPECT_EQ(c.startAcceleration.first.z, 3.0f);
    EXPECT_EQ(c.endColor.second.a, 255) << "a missing colour component is 255";
    EXPECT_TRUE(c.flags & ParticleFlag_LifeVaries);
    EXPECT_TRUE(c.flags & ParticleFlag_StartColorVaries);
    EXPECT_TRUE(c.flags & ParticleFlag_HasAcceleration);
}

TEST_F(ParticleEffectFile, Conversions_FollowTheFileRules) {
    EffectPtr e = LoadEffect(Effect("<anim_speed value=\"50\"/>" +
                                    Emitter("<anim_speed value=\"50\"/>"
                                            "<emitter_particles_per_second value=\"2.5\"/>"
                                            "<emitter_size value=\"0,0,0.005\"/>"
                                            "<start_size value=\"1\" value2=\"1\"/><end_size value=\"2\" value2=\"2\"/>"
                                            "<draw_mask value=\"3\"/>"
                                            "<blend_mode value=\"1\"/>") +
                                    Emitter("<emitter_size value=\"0.01,0,0\"/>"
                                            "<start_size value=\"1\" value2=\"1.5\"/>"
                                            "<draw_mask value=\"5\"/>"
                                            "<keep_order/><replace_when_full/><follow_effect/>")));
    ASSERT_EQ(e->GetEmitterCount(), 2u);
    // The top-level anim_speed of 50 halves the effect's time scale; the one inside the first
    // emitter halves only that emitter's speed.
    EXPECT_EQ(e->GetTimeScale(), 0.5f);
    const ParticleConfiguration &a = Config(e, 0);
    const ParticleConfiguration &b = Config(e, 1);
    EXPECT_EQ(a.speed, 0.5f);
    EXPECT_EQ(b.speed, 1.0f) << "the top-level anim_speed is the effect's";
    EXPECT_EQ(a.rate, 2.0f) << "the rate is read as an integer";
    // An emitter size of (0, 0, 0.005) gives a point, while (0.01, 0, 0) gives a sphere.
    EXPECT_EQ(a.shape, ParticleShape_Point);
    EXPECT_EQ(b.shape, ParticleShape_Sphere) << "0.01 is not below 0.01";
    EXPECT_FALSE(a.flags & ParticleFlag_SizeChanges) << "fixed sizes never interpolate";
    EXPECT_TRUE(b.flags & ParticleFlag_SizeChanges);
    // Mask 3 raises every alpha by 192: 255 stays 255 and the end colour's 0 becomes 192; mask 5 saturates.
    EXPECT_EQ(a.startColor.first.a, 255);
    EXPECT_EQ(a.endColor.first.a, 192);
    EXPECT_EQ(a.endColor.second.a, 192);
    EXPECT_EQ(b.endColor.first.a, 255);
    EXPECT_EQ(b.flags & 7u,
              uint32_t(ParticleFlag_KeepOrder | ParticleFlag_ReplaceWhenFull | ParticleFlag_FollowEffect));
    // Summary 3 comes from one emitter with blend mode 1 and one with the default; a lone default
    // emitter gave 0.
    EXPECT_EQ(e->GetBlendSummary(), 3) << "the emitters blend differently";
}

TEST_F(ParticleEffectFile, EffectModifiers_ActOnTheEmittersReadBeforeThem) {
    EffectPtr e = LoadEffect(Effect("<swap_axis value=\"1\" value2=\"2\"/>"
                                    "<effect_offset value=\"10,0,0\"/>" +
                                    Emitter("<emitter_position value=\"1,2,3\"/>"
                                            "<emitter_size value=\"4,5,6\"/>"
                                            "<start_direction value=\"0,1,0\" value2=\"0,0,1\"/>"
                                            "<start_size value=\"1\" value2=\"2\"/>"
                                            "<start_speed value=\"3\" value2=\"3\"/>") +
                                    "<swap_axis value=\"0\" value2=\"1\"/>"
                                    "<swap_axis value=\"0\" value2=\"7\"/>"
                                    "<scale_axis value=\"2\" value2=\"10\"/>"
                                    "<scale_all value=\"2\"/>" +
                                    Emitter("")));
    ASSERT_EQ(e->GetEmitterCount(), 2u);
    const ParticleConfiguration &c = Config(e, 0);
    // Position (1, 2, 3) + offset (10, 0, 0) = (11, 2, 3); x and y swapped, z times 10, all times 2.
    EXPECT_EQ(c.emitterPosition.x, 4.0f);
    EXPECT_EQ(c.emitterPosition.y, 22.0f);
    EXPECT_EQ(c.emitterPosition.z, 60.0f);
    // The size gets no offset. (4, 5, 6) swapped to (5, 4, 6), z times 10 and all times 2 gives
    // (10, 8, 120). The swap naming axis 7 changes nothing, and the leading swap of y and z comes
    // before any emitter, so it reaches none.
    EXPECT_EQ(c.emitterSize.x, 10.0f);
    EXPECT_EQ(c.emitterSize.y, 8.0f);
    EXPECT_EQ(c.emitterSize.z, 120.0f);
    // The start size's second end, 2, doubled by scale_all.
    EXPECT_EQ(c.startSize.second, 4.0f);
    // Directions are swapped but not scaled; the speed (3, doubled to 6) is multiplied in by Prepare.
    EXPECT_EQ(c.startVelocity.first.x, 6.0f);
    EXPECT_EQ(c.startVelocity.first.y, 0.0f);
    EXPECT_EQ(c.startVelocity.second.z, 60.0f);
    // The second emitter came after the modifiers; only the offset reached it.
    const ParticleConfiguration &d = Config(e, 1);
    EXPECT_EQ(d.emitterPosition.x, 10.0f);
    EXPECT_EQ(d.startSize.first, 1.0f);
}

TEST_F(ParticleEffectFile, NestedEmitterElement_EndsTheOuterEmitter) {
    // The nested element's end closes the emitter: what follows it is read at the top level, where "max_particles"
    // is unknown and "anim_speed" sets the effect's time scale; the outer end tag then does nothing.
    // Inside the nested element the outer emitter is still the one being read.
    const struct {
        const char *nested;
        uint32_t maxParticles;
    } cases[] = {{"<emitter/>", 100u}, {"<emitter><max_particles value=\"9\"/></emitter>", 9u}};
    for (const auto &c : cases) {
        const char *nested = c.nested;
        EffectPtr e = LoadEffect(Effect("<effect_offset value=\"10,0,0\"/>"
                                        "<emitter><texture value=\"spark.png\"/><emitter_position value=\"1,0,0\"/>" +
                                        std::string(nested) +
                                        "<max_particles value=\"7\"/><anim_speed value=\"50\"/></emitter>"));
        // Position 11 is the emitter's 1 plus the offset of 10. Speed 1 together with time scale
        // 0.5 shows that the anim_speed after the nested element went to the effect.
        ASSERT_EQ(e->GetEmitterCount(), 1u) << nested;
        EXPECT_EQ(Config(e).maxParticles, c.maxParticles) << nested;
        EXPECT_EQ(Config(e).speed, 1.0f) << nested;
        EXPECT_EQ(Config(e).emitterPosition.x, 11.0f) << nested;
        EXPECT_EQ(e->GetTimeScale(), 0.5f) << nested;
    }
}

TEST_F(ParticleEffectFile, MaxParticles_NegativeOrHugeCannotWrapTheStore) {
    EffectPtr e = LoadEffect(Effect(Emitter("<max_particles value=\"-1\"/><replace_when_full/>") +
                                    Emitter("<max_particles value=\"4294967295\"/>")));
    // −1 becomes 0 rather than wrapping to a huge count, and 4294967295 is capped at
    // kMaxParticlesPerEmitter.
    EXPECT_EQ(Config(e, 0).maxParticles, 0u);
    EXPECT_EQ(Config(e, 1).maxParticles, kMaxParticlesPerEmitter);
    // An emitter with no room and replace-when-full: every emission is excess, and nothing may be written.
    e->Restart();
    for (int i = 0; i < 3; ++i)
        e->Update(1.0f);
    EXPECT_EQ(e->GetEmitter(0)->GetCount(), 0u);
}

TEST_F(ParticleEffectFile, Load_ReadsEveryByteOfTheFile) {
    // The file ends with the '>' that completes its only element.
    const std::string path = testing::TempDir() + "last_byte.xml";
    const std::string text = "<emitter/>";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    FileData *file = new FileData(path.c_str(), PathKind_AsIs);
    EffectPtr e(new ParticleEffect_Combi(1));
    EXPECT_TRUE(e->Load(*file));
    file->Release();
    EXPECT_EQ(e->GetEmitterCount(), 1u);
}

TEST_F(ParticleEffectFile, ShippedSparkle_LoadsSilentAndBurstsWhenTriggered) {
    // QV_SOURCE_DIR must name the source tree that holds res/sparkle.xml.
    const char *source = getenv("QV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    FileData *file = new FileData((std::string(source) + "/res/sparkle.xml").c_str(), PathKind_AsIs);
    ASSERT_NE(file->GetSize(), 0u);
    // This lookup answers the hash of light with g_spark; TearDown clears it again.
    SetTextureLookup([](uint32_t id) -> Texture2D * { return id == StringHash("light") ? g_spark : nullptr; });
    EffectPtr e(new ParticleEffect_Combi(StringHash("sparkle")));
    EXPECT_TRUE(e->Load(*file));
    file->Release();
    ASSERT_EQ(e->GetEmitterCount(), 2u);
    EXPECT_EQ(e->GetBlendSummary(), 0);
    // An update before Trigger emits nothing. After 0.5 s of triggered updates more than ten
    // particles live, and after a further 3 s none do.
    e->Update(0.1f);
    EXPECT_EQ(e->GetLiveCount(), 0u);
    e->Trigger();
    for (int i = 0; i < 10; ++i)
        e->Update(0.05f);
    EXPECT_GT(e->GetLiveCount(), 10u);
    for (int i = 0; i < 60; ++i)
        e->Update(0.05f);
    EXPECT_EQ(e->GetLiveCount(), 0u) << "the burst ends by itself";
}

// ---------------------------------------------------------------------------------------------------------------
// Simulation

TEST_F(ParticleEffectFile, LoadedEffect_IsSilentUntilTriggered) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_particles_per_second value=\"4\"/>"
                                            "<emitter_delay value=\"0.5\"/>")));
    ParticleEffect *emitter = e->GetEmitter(0);
    EXPECT_TRUE(emitter->IsActive());
    EXPECT_FALSE(emitter->IsEmitting());
    e->Update(1.0f);
    EXPECT_EQ(e->GetLiveCount(), 0u);
    EXPECT_FALSE(emitter->IsActive()) << "nothing alive and nothing to emit";

    // "!spawn": at once, without the delay.
    e->Trigger();
    // Trigger skips the 0.5 s delay and sets elapsed 0.25 and accumulator 1, so even a 0.01 s
    // update emits one particle.
    EXPECT_EQ(emitter->GetElapsed(), 0.25f);
    EXPECT_EQ(emitter->GetAccumulator(), 1.0f);
    e->Update(0.01f);
    EXPECT_EQ(e->GetLiveCount(), 1u);

    // "!reset": empties and waits for the delay; the update in which it ends runs in full.
    e->Restart();
    // Restart sets the elapsed time to minus the delay. After 0.3 s it is −0.2 and still waiting;
    // the next 0.3 s crosses zero.
    EXPECT_EQ(emitter->GetElapsed(), -0.5f);
    e->Update(0.3f);
    EXPECT_EQ(e->GetLiveCount(), 0u);
    e->Update(0.3f);
    EXPECT_EQ(e->GetLiveCount(), 1u) << "0.3 s at 4 per second";
}

TEST_F(ParticleEffectFile, Emission_FollowsRateTimesStep) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_particles_per_second value=\"10\"/>"
                                            "<life_time value=\"100\" value2=\"100\"/>")));
    e->Restart();
    // Ten per second at 0.05 s adds 0.5 per step: 0.5, 1, 1.5, 2, 2.5 and 3 are owed, and only
    // whole particles are born.
    const uint32_t expected[] = {0, 1, 1, 2, 2, 3};
    for (uint32_t want : expected) {
        e->Update(0.05f);
        EXPECT_EQ(e->GetLiveCount(), want);
    }
    // The effect's time scale and the emitter's speed both slow the emitter.
    EffectPtr slow = LoadEffect(Effect("<anim_speed value=\"50\"/>" +
                                       Emitter("<anim_speed value=\"50\"/><emitter_particles_per_second value=\"10\"/>"
                                               "<life_time value=\"100\" value2=\"100\"/>")));
    // 0.5 from the effect times 0.5 from the emitter leaves 0.1 s of the 0.4 s, which is one
    // particle at ten per second.
    slow->Restart();
    slow->Update(0.4f);
    EXPECT_EQ(slow->GetLiveCount(), 1u);
}

TEST_F(ParticleEffectFile, EmissionTime_StopsEmittingAfterTheUpdateThatReachesIt) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_particles_per_second value=\"10\"/>"
                                            "<emitter_life_time value=\"0.5\"/>"
                                            "<life_time value=\"0.5\" value2=\"0.5\"/>")));
    e->Restart();
    // Each particle lives 0.5 s. The three born first have 0.2 s left after the second update and
    // die in the third; the three born second die in the fourth.
    e->Update(0.3f);
    EXPECT_EQ(e->GetLiveCount(), 3u);
    e->Update(0.3f);
    EXPECT_EQ(e->GetLiveCount(), 6u) << "the update that reaches the emission time still emits";
    EXPECT_FALSE(e->GetEmitter(0)->IsEmitting());
    e->Update(0.3f);
    EXPECT_EQ(e->GetLiveCount(), 3u) << "the first three died, nobody was born";
    e->Update(0.3f);
    EXPECT_EQ(e->GetLiveCount(), 0u);
    e->Update(0.1f);
    EXPECT_FALSE(e->GetEmitter(0)->IsActive());
}

TEST_F(ParticleEffectFile, FullStore_EmitsNothingOrReplacesRandomlyChosenParticles) {
    const std::string body = "<max_particles value=\"10\"/><emitter_particles_per_second value=\"10\"/>"
                             "<initial_angle value=\"0\" value2=\"0\"/><life_time value=\"100\" value2=\"100\"/>";
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        EffectPtr e = LoadEffect(Effect(Emitter(body + (replace ? "<replace_when_full/>" : ""))));
        ParticleEffect *emitter = e->GetEmitter(0);
        e->Restart();
        e->Update(1.0f);
        // One second at ten per second fills the store to its maximum of ten.
        ASSERT_EQ(emitter->GetCount(), 10u);

        // Nothing in this emitter draws random numbers but the replacement picks.
        GlobalRandom.Seed(1234);
        MersenneTwister expected(1234);
        e->Update(0.3f);
        EXPECT_EQ(emitter->GetCount(), 10u) << "three births would exceed the maximum";
        // Three picks may land on the same slot, so the number of dying particles is counted from
        // the zero lives rather than taken as three. Without replace_when_full, no slot is zeroed.
        std::vector<bool> picked(10, false);
        if (replace)
            for (int k = 0; k < 3; ++k)
                picked[expected.Next() % 10] = true;
        unsigned dying = 0;
        for (uint32_t i = 0; i < 10; ++i) {
            const bool zero = emitter->GetParticles()[i].remainingLife == 0.0f;
            EXPECT_EQ(zero, bool(picked[i])) << "slot " << i;
            dying += zero ? 1 : 0;
        }
        // The picked ones die in the next update, which emits nothing yet (0.5 particles owed).
        e->Update(0.05f);
        EXPECT_EQ(emitter->GetCount(), 10u - dying);
    }
}

TEST_F(ParticleEffectFile, DeadParticle_IsReplacedByTheLastOrTheTailMovesDown) {
    for (bool keepOrder : {false, true}) {
        SCOPED_TRACE(keepOrder);
        EffectPtr e = LoadEffect(Effect(Emitter(std::string("<emitter_particles_per_second value=\"1\"/>"
                                                            "<life_time value=\"2.5\" value2=\"2.5\"/>") +
                                                (keepOrder ? "<keep_order/>" : ""))));
        e->Restart();
        for (int i = 0; i < 4; ++i)
            e->Update(1.0f);
        // Born at updates 1 to 4; the first died in update 4, before the fourth was born.
        ParticleEffect *emitter = e->GetEmitter(0);
        ASSERT_EQ(emitter->GetCount(), 3u);
        std::vector<uint32_t> serials;
        for (uint32_t i = 0; i < 3; ++i)
            serials.push_back(emitter->GetParticles()[i].serial);
        // Particle 1, born with 2.5 s, dies in update 4. Without keep_order the last particle,
        // serial 3, moves into its slot before 4 is appended; with keep_order, 2 and 3 each move
        // down one place.
        EXPECT_EQ(serials, keepOrder ? (std::vector<uint32_t>{2, 3, 4}) : (std::vector<uint32_t>{3, 2, 4}));
    }
}

TEST_F(ParticleEffectFile, FadeIn_StartsTransparentAndReachesFullAlpha) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_particles_per_second value=\"1\"/>"
                                            "<life_time value=\"1\" value2=\"1\"/>"
                                            "<fade_in_duration value=\"0.05\"/>"
                                            "<fade_out_duration value=\"0.2\"/>"
                                            "<start_color value=\"#ffffffff\" value2=\"#ffffffff\"/>"
                                            "<end_color value=\"#ffffffff\" value2=\"#ffffffff\"/>")));
    e->Trigger();
    e->Update(0.0f);
    const Particle &p = e->GetEmitter(0)->GetParticles()[0];
    ASSERT_EQ(e->GetLiveCount(), 1u);
    // The fade-in rate is 1 / 0.05 = 20, so 0.025 s gives alpha 0.5 and 0.05 s gives 1.
    EXPECT_EQ(p.color.a, 0.0f);
    e->Update(0.025f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-5f);
    e->Update(0.025f);
    EXPECT_NEAR(p.color.a, 1.0f, 1e-5f);
    e->Update(0.1f);
    EXPECT_EQ(p.color.a, 1.0f) << "the fade never accumulates";
    // 0.1 s of life left: halfway through the fade out.
    e->Update(0.75f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-4f);
}

// Values from particle_golden.py.
TEST_F(ParticleEffectFile, Trajectory_MatchesTheRulesInSinglePrecision) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_position value=\"1,1,0\"/>"
                                            "<emitter_particles_per_second value=\"1\"/>"
                                            "<start_direction value=\"1,2,0\" value2=\"1,2,0\"/>"
                                            "<end_direction value=\"1,2,0\" value2=\"1,2,0\"/>"
                                            "<start_speed value=\"3\" value2=\"3\"/>"
                                            "<end_speed value=\"3\" value2=\"3\"/>"
                                            "<start_acceleration value=\"0,-4,0\" value2=\"0,-4,0\"/>"
                                            "<end_acceleration value=\"0,-4,0\" value2=\"0,-4,0\"/>"
                                            "<life_time value=\"2\" value2=\"2\"/>"
                                            "<fade_in_duration value=\"0.5\"/><fade_out_duration value=\"0.5\"/>"
                                            "<initial_angle value=\"0\" value2=\"0\"/>"
                                            "<start_color value=\"#ff804020\" value2=\"#ff804020\"/>"
                                            "<end_color value=\"#ff804020\" value2=\"#ff804020\"/>")));
    e->Trigger();
    const float positions[3][2] = {{1.2999999523162842f, 1.159999966621399f},
                                   {1.5999999046325684f, 1.2799999713897705f},
                                   {1.8999998569488525f, 1.3599998950958252f}};
    // These alphas are 0, 0.2 and 0.4 of the colour's alpha byte 0x20 (32/255); for example, 0.2 ×
    // 32/255 ≈ 0.0251. x grows by 3 × 0.1 each step.
    const float alphas[3] = {0.0f, 0.02509804628789425f, 0.0501960925757885f};
    const Particle &p = e->GetEmitter(0)->GetParticles()[0];
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        e->Update(0.1f);
        ASSERT_EQ(e->GetLiveCount(), 1u);
        EXPECT_EQ(p.position.x, positions[step][0]);
        EXPECT_EQ(p.position.y, positions[step][1]);
        EXPECT_EQ(p.position.z, 0.0f);
        EXPECT_EQ(p.color.a, alphas[step]);
    }

    // The quad in the shared batch: corners around the centre, colour bytes truncated.
    GlRecorder gl;
    e->Draw();
    ASSERT_EQ(gl.Count("DrawElements"), 1u);
    // Six indices, one quad.
    EXPECT_EQ(gl.Named("DrawElements")[0].args[1], 6.0);
    const unsigned char *v = ParticleBatch::Instance().GetVertices();
    const float corners[4][2] = {{0.8999998569488525f, 2.359999895095825f},
                                 {0.8999998569488525f, 0.3599998950958252f},
                                 {2.8999998569488525f, 2.359999895095825f},
                                 {2.8999998569488525f, 0.3599998950958252f}};
    const float texCoords[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        float xyz[3], uv[2];
        // Each vertex is 24 bytes: position floats at 0, colour bytes at 12 and texture
        // coordinates at 16. The corners lie 1 away from the last position (1.9, 1.36) on each
        // axis.
        std::memcpy(xyz, v + k * 24, sizeof xyz);
        std::memcpy(uv, v + k * 24 + 16, sizeof uv);
        EXPECT_NEAR(xyz[0], corners[k][0], 1e-6f);
        EXPECT_NEAR(xyz[1], corners[k][1], 1e-6f);
        EXPECT_EQ(uv[0], texCoords[k][0]);
        EXPECT_EQ(uv[1], texCoords[k][1]);
        // 255, 128 and 64 come from the colour; the alpha 0.0502 × 255 = 12.8 is truncated to 12.
        EXPECT_EQ(v[k * 24 + 12], 255);
        EXPECT_EQ(v[k * 24 + 13], 128);
        EXPECT_EQ(v[k * 24 + 14], 64);
        EXPECT_EQ(v[k * 24 + 15], 12);
    }
}

TEST_F(ParticleEffectFile, Draw_BlendModeAndBatchAlphaMultiplier) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_particles_per_second value=\"1\"/>"
                                            "<fade_in_duration value=\"0\"/>"
                                            "<life_time value=\"10\" value2=\"10\"/>"
                                            "<start_color value=\"#ffffffff\" value2=\"#ffffffff\"/>"
                                            "<end_color value=\"#ffffffff\" value2=\"#ffffffff\"/>")));
    e->Trigger();
    e->Update(0.01f);
    struct Case {
        float multiplier;
        int draws;
        int alpha;
    };
    // Vertex alpha is 255 × the multiplier, truncated and capped: 0.5 gives 127 and 1.5 gives 255.
    // A negative multiplier draws nothing, yet WasDrawn still reports the Draw call.
    const Case cases[] = {{1.0f, 1, 255}, {0.5f, 1, 127}, {1.5f, 1, 255}, {0.0f, 1, 0}, {-0.1f, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.multiplier);
        GlRecorder gl;
        e->SetAlphaMultiplier(c.multiplier);
        e->Draw();
        EXPECT_TRUE(e->WasDrawn());
        EXPECT_EQ(int(gl.Count("DrawElements")), c.draws);
        if (c.draws) {
            // Additive blending: source alpha and one.
            bool additive = false;
            // Only the last BlendFunc call decides the result; a draw with no BlendFunc call at
            // all also passes.
            for (const GlCall &call : gl.Named("BlendFunc"))
                additive = call.args[0] == GL_SRC_ALPHA && call.args[1] == GL_ONE;
            EXPECT_TRUE(additive || gl.Count("BlendFunc") == 0);
            EXPECT_EQ(int(ParticleBatch::Instance().GetVertices()[15]), c.alpha);
        }
    }
    e->Update(0.01f);
    EXPECT_FALSE(e->WasDrawn()) << "cleared by Update";
}

TEST_F(ParticleEffectFile, DrawMask_AlternatesHalfTheParticlesBySerial) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_particles_per_second value=\"100\"/>"
                                            "<life_time value=\"10\" value2=\"10\"/>"
                                            "<draw_mask value=\"1\"/>")));
    e->Restart();
    e->Update(0.05f); // five particles, serials 1 to 5
    ASSERT_EQ(e->GetLiveCount(), 5u);
    const int expected[] = {3, 2, 3}; // odd serials first (draw counter 1), then even
    for (int quads : expected) {
        GlRecorder gl;
        e->Draw();
        ASSERT_EQ(gl.Count("DrawElements"), 1u);
        EXPECT_EQ(gl.Named("DrawElements")[0].args[1], double(quads * 6));
    }
}

TEST_F(ParticleEffectFile, Draw_AtMost8192QuadsPerEmitter) {
    EffectPtr e = LoadEffect(Effect(Emitter("<max_particles value=\"9000\"/>"
                                            "<emitter_particles_per_second value=\"9000\"/>"
                                            "<life_time value=\"10\" value2=\"10\"/>")));
    e->Restart();
    e->Update(1.0f);
    ASSERT_EQ(e->GetLiveCount(), 9000u);
    GlRecorder gl;
    e->Draw();
    ASSERT_EQ(gl.Count("DrawElements"), 1u);
    // 9000 particles are alive, but one draw takes 8192 quads: 8192 × 6 = 49152 indices.
    EXPECT_EQ(gl.Named("DrawElements")[0].args[1], 49152.0);
    // The prebuilt index list: two triangles per quad.
    const uint16_t *indices = ParticleBatch::Instance().GetIndices();
    // The second quad's vertices are 4 to 7, so its triangles are 4, 5, 6 and 6, 5, 7.
    EXPECT_EQ(std::vector<uint16_t>(indices + 6, indices + 12), (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
}

TEST_F(ParticleEffectFile, EmitterWithoutTexture_NeverRuns) {
    EffectPtr e = LoadEffect(Effect("<emitter><texture value=\"missing.png\"/></emitter>" + Emitter("")));
    ParticleEffect *dark = e->GetEmitter(0);
    // The lookup finds nothing for missing, so this emitter gets no particle store and stays
    // inactive, even after Trigger and SetEmitting.
    EXPECT_EQ(dark->GetParticles(), nullptr);
    e->Trigger();
    e->SetEmitting(true);
    e->Update(1.0f);
    EXPECT_FALSE(dark->IsActive());
    EXPECT_EQ(dark->GetCount(), 0u);
    EXPECT_GT(e->GetEmitter(1)->GetCount(), 0u) << "the other emitter runs";
}

TEST_F(ParticleEffectFile, BoxEmitter_PlacesParticlesInsideItsSizeFromTheGlobalGenerator) {
    EffectPtr e = LoadEffect(Effect(Emitter("<emitter_type value=\"0\"/>"
                                            "<emitter_position value=\"5,0,0\"/>"
                                            "<emitter_size value=\"2,4,0\"/>"
                                            "<start_direction value=\"0,0,0\" value2=\"0,0,0\"/>"
                                            "<emitter_particles_per_second value=\"1\"/>")));
    // Seeding the global generator and a twin with the same seed lets the test replay the draws.
    GlobalRandom.Seed(99);
    MersenneTwister expected(99);
    e->Trigger();
    e->Update(0.0f);
    ASSERT_EQ(e->GetLiveCount(), 1u);
    // Each box coordinate is (0.5 − r) × size plus the position, drawn for x, y and z in order.
    // The z draw is used up even though the size there is 0.
    const float x = 0.5f - expected.RandomFloat();
    const float y = 0.5f - expected.RandomFloat();
    expected.RandomFloat();
    const Particle &p = e->GetEmitter(0)->GetParticles()[0];
    EXPECT_EQ(p.position.x, x * 2.0f + 5.0f);
    EXPECT_EQ(p.position.y, y * 4.0f);
    EXPECT_EQ(p.position.z, 0.0f);
    // The angle range (0 to 360) varies and is drawn next.
    EXPECT_EQ(p.angle, 0.0f + expected.RandomFloat() * 360.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// A real OpenGL context on SDL's offscreen driver: a triggered effect drawn and read back by pixel.

Platform::MessageBoxAnswer AnswerYes(const char *, const char *, Platform::MessageBoxButtons) {
    // Answers every warning box with Yes, so context creation goes ahead without user input.
    return Platform::MessageBoxAnswer::Yes;
}

TEST(ParticleEffectContext, DrawsATriggeredEffect) {
    constexpr int kSize = 64;
    Platform::GameWindow *window = Platform::CreateGameWindow("particle test", kSize, kSize);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    RAL::SetWarningBoxFunction(AnswerYes);
    ASSERT_NE(RAL::CreateContext(window), nullptr);
    RAL::SetViewport(0, 0, kSize, kSize);
    {
        g_spark = new Texture2D;
        const ImageFixtures::Bytes png =
            ImageFixtures::MakePng(4, 4, ImageFixtures::SolidRgba(4, 4, 255, 255, 255, 255));
        ASSERT_TRUE(g_spark->Load(png.data(), png.size(), FileType_Png));
        SetTextureLookup(LookupSpark);

        // One yellow square of half edge 8 at (-10, 0), alpha blended, not moving.
        EffectPtr e = LoadEffect(Effect(Emitter("<emitter_position value=\"-10,0,0\"/>"
                                                "<start_direction value=\"0,0,0\" value2=\"0,0,0\"/>"
                                                "<end_direction value=\"0,0,0\" value2=\"0,0,0\"/>"
                                                "<start_size value=\"8\" value2=\"8\"/>"
                                                "<end_size value=\"8\" value2=\"8\"/>"
                                                "<initial_angle value=\"0\" value2=\"0\"/>"
                                                "<fade_in_duration value=\"0\"/>"
                                                "<life_time value=\"5\" value2=\"5\"/>"
                                                "<blend_mode value=\"1\"/>"
                                                "<emitter_particles_per_second value=\"1\"/>"
                                                "<start_color value=\"#ffd000ff\" value2=\"#ffd000ff\"/>"
                                                "<end_color value=\"#ffd000ff\" value2=\"#ffd000ff\"/>")));
        e->Trigger();
        e->Update(0.016f);
        ASSERT_EQ(e->GetLiveCount(), 1u);

        RAL::SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        RAL::Clear(RAL::ClearFlags::Color | RAL::ClearFlags::Depth);
        RAL::SetMatrixMode(RAL::MatrixMode::Projection);
        RAL::LoadIdentity();
        // x from −32 to 32 over 64 pixels makes one unit one pixel and puts unit u at pixel u +
        // 32.
        RAL::Ortho(-32.0f, 32.0f, -32.0f, 32.0f, -1.0f, 1.0f);
        RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
        RAL::LoadIdentity();
        e->Draw();
        EXPECT_EQ(Gl().GetError(), GLenum(GL_NO_ERROR));

        struct Probe {
            int x, y;
            bool lit;
        };
        // The square covers pixels 14 to 30 in x and 24 to 40 in y.
        const Probe probes[] = {{22, 32, true}, {16, 26, true}, {28, 38, true}, {40, 32, false}, {22, 50, false}};
        for (const Probe &p : probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            unsigned char rgba[4] = {};
            Gl().ReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            if (p.lit) {
                EXPECT_EQ(rgba[0], 255);
                // A tolerance of 1 on green allows for rounding in the blend.
                EXPECT_NEAR(rgba[1], 0xd0, 1);
                EXPECT_EQ(rgba[2], 0);
            } else {
                EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0);
            }
        }

        // A negative alpha multiplier draws nothing.
        RAL::Clear(RAL::ClearFlags::Color);
        e->SetAlphaMultiplier(-1.0f);
        e->Draw();
        unsigned char rgba[4] = {1, 1, 1, 1};
        Gl().ReadPixels(22, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(rgba[0], 0);
        ParticleBatch::Instance().alphaMultiplier = 1.0f;

        // The effect is released before its texture, and both before the context.
        e.reset();
        SetTextureLookup(nullptr);
        g_spark->Release();
        g_spark = nullptr;
    }
    RAL::DestroyContext();
    RAL::SetWarningBoxFunction(nullptr);
    Platform::DestroyGameWindow(window);
}

} // namespace

// Two emitters of half the limit plus one exceed kMaxParticlesPerEffect by 2. The last case puts
// 6000 scale elements after 3000 emitters.
TEST_F(ParticleEffectFile, EffectLimits_FilesOverThemAreRefusedBeforeAllocating) {
    auto emitters = [](unsigned count, unsigned maxParticles, const std::string &after = "") {
        std::string inside;
        for (unsigned i = 0; i < count; ++i)
            inside += Emitter("<max_particles value=\"" + std::to_string(maxParticles) + "\"/>");
        return Effect(inside + after);
    };
    std::string scales;
    for (int i = 0; i < 2000; ++i)
        scales += "<scale_all value=\"1\"/><swap_axis value=\"0\" value2=\"1\"/><scale_axis value=\"2\" value2=\"1\"/>";
    struct Case {
        const char *what;
        std::string xml;
        bool loads;
        unsigned emitterCount;
    } cases[] = {
        {"as many emitters as allowed", emitters(kMaxEmittersPerEffect, 100), true, kMaxEmittersPerEffect},
        {"one emitter too many", emitters(kMaxEmittersPerEffect + 1, 1), false, 0},
        {"one emitter with the most particles", emitters(1, kMaxParticlesPerEffect), true, 1},
        {"particles over the effect's limit", emitters(2, kMaxParticlesPerEffect / 2 + 1), false, 0},
        {"200 emitters of 65 536 particles", emitters(200, 65536), false, 0},
        {"thousands of emitters and scale elements", emitters(3000, 10, scales), false, 0},
    };
    for (const Case &c : cases) {
        ParticleEffect_Combi *e = new ParticleEffect_Combi(1);
        EXPECT_EQ(e->LoadText(c.xml.data(), c.xml.size()), c.loads) << c.what;
        EXPECT_EQ(e->GetEmitterCount(), c.emitterCount) << c.what;
        // A refused file keeps no emitters and no total above the limit; Trigger and Update then
        // run on it anyway.
        EXPECT_LE(e->GetTotalMaximum(), kMaxParticlesPerEffect) << c.what;
        e->Trigger();
        e->Update(0.5f);
        e->Release();
    }
}

TEST_F(ParticleEffectFile, KeepOrder_ManyDeathsInOneUpdateKeepTheSurvivorsInOrder) {
    EffectPtr e = LoadEffect(Effect(Emitter("<max_particles value=\"4000\"/>"
                                            "<emitter_particles_per_second value=\"4000\"/>"
                                            "<life_time value=\"0.1\" value2=\"2\"/><keep_order/>")));
    e->Restart();
    // Lives run from 0.1 to 2 s, so over 3000 particles are alive after one second. With emission
    // off, 14 steps of 0.15 s make 2.1 s, which outlives every particle, so the list ends empty.
    e->Update(1.0f);
    e->SetEmitting(false);
    ParticleEffect *emitter = e->GetEmitter(0);
    ASSERT_GT(emitter->GetCount(), 3000u);
    const float dt = 0.15f;
    for (int step = 0; step < 14; ++step) {
        // What a removal of each dying particle from the list in its place leaves.
        std::vector<std::pair<uint32_t, float>> expected;
        // The expected list uses the same float subtraction, so exact comparison holds; a particle
        // survives only while its remaining life stays above 0.
        for (uint32_t i = 0; i < emitter->GetCount(); ++i) {
            const Particle &p = emitter->GetParticles()[i];
            const float left = p.remainingLife - dt;
            if (!(left <= 0.0f))
                expected.emplace_back(p.serial, left);
        }
        e->Update(dt);
        ASSERT_EQ(emitter->GetCount(), expected.size()) << step;
        for (uint32_t i = 0; i < emitter->GetCount(); ++i) {
            ASSERT_EQ(emitter->GetParticles()[i].serial, expected[i].first) << step;
            ASSERT_EQ(emitter->GetParticles()[i].remainingLife, expected[i].second) << step;
        }
    }
    EXPECT_EQ(emitter->GetCount(), 0u);
}
