// Tests of the flight model: physics steps, one flap per press, the ceiling, death, the camera and the carve.
#include "game/Flight.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Skimwing;

namespace {
const float kFrame = 1.0f / 60.0f;
}

TEST(Flight, NewGame_State) {
    Flight f;
    f.bird.y = 30.0f;
    f.camera.x = 7.0f;
    f.tapLatch = true;
    f.NewGame();
    EXPECT_EQ(f.bird.x, 80.0f);
    EXPECT_EQ(f.bird.y, 60.0f);
    EXPECT_EQ(f.bird.z, 52.25f);
    EXPECT_EQ(f.camera.x, 0.0f);
    EXPECT_EQ(f.camera.y, -4.5f);
    EXPECT_EQ(f.swing, 10.0f);
    EXPECT_EQ(f.zoom, 30.0f);
    EXPECT_FALSE(f.tapLatch);
}

TEST(Flight, Steps_FromRestAndFlap) {
    Flight f;
    f.gravity = Flight::Gravity;
    EXPECT_FALSE(f.PhysicsStep(false));
    EXPECT_EQ(f.verticalSpeed, -9.8f / 60.0f);
    EXPECT_EQ(f.bird.y, 60.0f + (-9.8f / 60.0f) / 60.0f);

    // A flap from rest adds the flap's strength to the speed, then gravity acts. The 16 is written out on purpose
    // rather than taken from Flight::FlapSpeed: this test guards the strength the game is tuned for, so that a change
    // of the constant fails here and is made in both places, knowingly.
    Flight g;
    g.gravity = Flight::Gravity;
    EXPECT_TRUE(g.PhysicsStep(true));
    EXPECT_EQ(g.verticalSpeed, 16.0f + -9.8f / 60.0f);
    EXPECT_TRUE(g.tapLatch);
}

TEST(Flight, OneFlapPerPress) {
    // Per frame: held or not; expected flap.
    struct Frame {
        bool held, flaps;
    } const frames[] = {
        {true, true},   {true, false},  {true, false}, // holding flaps once
        {false, false}, {true, true},                  // a release for one step frees the latch
        {false, false}, {false, false}, {true, true},
    };
    Flight f;
    for (const Frame &frame : frames) {
        f.bird.y = 60.0f; // stay clear of the floor and the ceiling
        EXPECT_EQ(f.Physics(kFrame, frame.held, true), frame.flaps);
    }
}

TEST(Flight, GameTimeRunsThreeStepsPerFrame) {
    Flight f;
    for (int i = 0; i < 600; ++i) {
        f.bird.y = 60.0f;
        f.Physics(kFrame, false, true);
    }
    EXPECT_EQ(f.steps, 1800u);
    // A frame shorter than a step carries its time over.
    Flight g;
    g.Physics(0.004f, false, true);
    EXPECT_EQ(g.steps, 0u);
    g.Physics(0.002f, false, true);
    EXPECT_EQ(g.steps, 1u);
}

TEST(Flight, CeilingLatchesAndFloorStops) {
    Flight f;
    f.bird.y = 101.9f;
    f.verticalSpeed = 50.0f;
    f.Physics(kFrame, false, true);
    EXPECT_EQ(f.bird.y, 102.0f);
    EXPECT_TRUE(f.tapLatch);
    EXPECT_FALSE(f.Physics(kFrame, true, true)); // held at the ceiling: no flap
    f.verticalSpeed = -5.0f;                     // falling away from the ceiling
    EXPECT_FALSE(f.Physics(kFrame, false, true));
    EXPECT_FALSE(f.tapLatch);
    EXPECT_TRUE(f.Physics(kFrame, true, true));

    Flight g;
    g.bird.y = 20.01f;
    g.verticalSpeed = -30.0f;
    g.Physics(kFrame, false, true);
    EXPECT_EQ(g.bird.y, 20.0f);
    EXPECT_EQ(g.verticalSpeed, 0.0f);

    Flight dead;
    EXPECT_FALSE(dead.Physics(kFrame, true, false));
    EXPECT_EQ(dead.bird.y, 60.0f);
    EXPECT_EQ(dead.steps, 0u);
}

TEST(Flight, DeathTimer) {
    Flight f;
    EXPECT_EQ(f.UpdateDeath(kFrame, false), uint32_t(Flight::Death_None));
    EXPECT_EQ(f.UpdateDeath(kFrame, true), uint32_t(Flight::Death_Explode));
    int frames = 1;
    uint32_t events;
    while ((events = f.UpdateDeath(kFrame, true)) == Flight::Death_None)
        ++frames;
    EXPECT_EQ(events, uint32_t(Flight::Death_GameOver));
    EXPECT_GT(f.dieTimer, 3.0f);
    EXPECT_EQ(frames, 181); // the timer must exceed 3 s, then one more frame reports it
    f.UpdateDeath(kFrame, false);
    EXPECT_EQ(f.dieTimer, 0.0f);
}

TEST(Flight, CameraFollowsTheBirdAboveItsFloor) {
    struct Case {
        float birdY, cameraY, dt, expected;
    } const cases[] = {
        {60.0f, -4.5f, 0.1f, -4.5f + (2.0f - -4.5f) * 0.5f}, // towards 0.2 * 60 - 10
        {20.0f, -4.5f, 0.1f, -4.5f},                         // the target -6 is below the floor
        {102.0f, 10.0f, 0.2f, 10.4f},                        // t = 1 reaches the target
    };
    for (const Case &c : cases) {
        Flight f;
        f.bird.y = c.birdY;
        f.camera.y = c.cameraY;
        f.UpdateCameraHeight(c.dt);
        EXPECT_FLOAT_EQ(f.camera.y, c.expected) << c.birdY;
    }
}

TEST(Flight, SwingAndZoomSettle_AndOpenUpWhenDead) {
    Flight f;
    for (int i = 0; i < 600; ++i)
        f.UpdateCameraSwing(kFrame, 1.0f);
    EXPECT_NEAR(f.swing, 0.0f, 1e-3f);
    EXPECT_NEAR(f.zoom, 0.0f, 1e-3f);
    f.dieTimer = 20.0f;
    for (int i = 0; i < 600; ++i)
        f.UpdateCameraSwing(kFrame, 1.0f);
    EXPECT_NEAR(f.swing, 10.0f, 1e-3f);
    EXPECT_NEAR(f.zoom, 30.0f, 1e-3f);
}

TEST(Flight, ForwardSpeedAndScroll) {
    Flight f;
    EXPECT_EQ(f.Advance(0.5f, 1.0f), 1.0f);
    EXPECT_EQ(f.camera.x, 4.0f);
    EXPECT_FLOAT_EQ(f.Advance(0.5f, 2.0f), 1.7f);
    EXPECT_FLOAT_EQ(f.camera.x, 10.8f);
    EXPECT_FALSE(f.Scroll());
    f.camera.x = 16.25f;
    EXPECT_TRUE(f.Scroll());
    EXPECT_EQ(f.camera.x, 0.25f);
}

TEST(Flight, CarveCentreAndRadii) {
    struct Case {
        float size;
        int terrain, objects;
    } const radii[] = {{1.0f, 2, 8}, {1.2f, 2, 10}, {1.25f, 3, 10}, {1.5f, 3, 12}, {2.0f, 4, 16}};
    for (const Case &c : radii) {
        EXPECT_EQ(Flight::TerrainCarveRadius(c.size), c.terrain) << c.size;
        EXPECT_EQ(Flight::ObjectCarveRadius(c.size), c.objects) << c.size;
    }
    Flight f; // camera (0, -4.5), bird (80, 60)
    const QV::Vector3D<float> c = f.CarveCentre();
    EXPECT_EQ(c.x, 25.75f);
    EXPECT_EQ(c.y, 11.875f);
    EXPECT_EQ(c.z, 8.0f);
    const QV::Vector3Dui t = f.TerrainCarvePosition(), o = f.ObjectCarvePosition();
    EXPECT_EQ(t.x, 25u);
    EXPECT_EQ(t.y, 11u);
    EXPECT_EQ(t.z, 8u);
    EXPECT_EQ(o.x, 103u);
    EXPECT_EQ(o.y, 47u);
    EXPECT_EQ(o.z, 15u);
}

TEST(Flight, ShakeFollowsTheExplodeCooldown) {
    Flight f;
    for (int i = 0; i < 50; ++i) {
        f.UpdateShake(2.0f);
        EXPECT_LE(std::fabs(f.shake.x), 1.0f);
        EXPECT_LE(std::fabs(f.shake.y), 1.0f);
        EXPECT_LE(std::fabs(f.shake.z), 1.0f);
    }
    f.UpdateShake(0.0f);
    EXPECT_EQ(f.shake.x, 0.0f);
    EXPECT_EQ(f.shake.y, 0.0f);
    EXPECT_EQ(f.shake.z, 0.0f);
}

TEST(Flight, GrowthMusic_FadesInAndStops) {
    GrowthMusic music;
    EXPECT_FALSE(music.Update(false, 1.0f).changed);
    const GrowthMusic::Step start = music.Update(true, 1.0f);
    EXPECT_TRUE(start.changed && start.startInvincible);
    EXPECT_EQ(start.invincibleVolume, 0.0f);
    const GrowthMusic::Step grown = music.Update(true, 1.5f);
    EXPECT_FALSE(grown.startInvincible);
    EXPECT_EQ(grown.invincibleVolume, 0.75f);
    EXPECT_EQ(grown.ingameVolume, 0.25f);
    const GrowthMusic::Step end = music.Update(false, 1.0f);
    EXPECT_TRUE(end.changed && end.stopInvincible);
    EXPECT_EQ(end.ingameVolume, 1.0f);
    EXPECT_FALSE(music.IsPlaying());
    // A new run ends a growth half way as the growth's own end would, and an idle one not at all.
    music.Update(true, 1.0f);
    music.Update(true, 1.5f);
    const GrowthMusic::Step cut = music.End();
    EXPECT_TRUE(cut.changed && cut.stopInvincible && !cut.startInvincible);
    EXPECT_EQ(cut.ingameVolume, 1.0f);
    EXPECT_EQ(cut.invincibleVolume, 0.0f);
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_FALSE(music.End().changed);
}

TEST(Flight, DrawNumbers) {
    Flight f; // swing 10, zoom 30 at a new game
    const QV::Vector3D<float> t = f.ViewTranslation();
    EXPECT_FLOAT_EQ(t.x, -21.0f);
    EXPECT_FLOAT_EQ(t.y, -14.6f);
    EXPECT_FLOAT_EQ(t.z, 3.5f);
    EXPECT_EQ(f.BackgroundOffset(), 0.0f);
    f.camera = QV::Vector3D<float>(3.0f, 5.5f, 0.0f);
    EXPECT_FLOAT_EQ(f.BackgroundOffset(), 3.7f);
    EXPECT_EQ(f.TextOrigin().x, -7.0f);
    EXPECT_EQ(f.TextOrigin().y, -5.5f);
    EXPECT_EQ(f.TextOrigin().z, 52.25f);
    EXPECT_EQ(f.DrawCamera().x, 7.0f);
    struct Case {
        float playTime, dieTimer;
        bool frameA;
    } const frames[] = {
        {0.0f, 0.0f, false}, {0.1f, 0.0f, true}, {0.25f, 0.0f, false}, {0.35f, 0.0f, true}, {0.25f, 0.5f, true}};
    for (const Case &c : frames) {
        f.playTime = c.playTime;
        f.dieTimer = c.dieTimer;
        EXPECT_EQ(f.ShowsFrameA(), c.frameA) << c.playTime;
    }
}
