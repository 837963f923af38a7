// The bird's physics steps, the ceiling latch, death, and the camera's height, swing, zoom and shake.
#include "game/Flight.h"

#include "foundation/MathUtil.h"
#include "foundation/Random.h"

namespace Skimwing {

namespace {} // namespace

// Resets every field to the same values as the header's initialisers, so a reused Flight starts a
// run exactly like a newly built one; steps goes back to 0 so that it counts only this run's
// physics steps.
void Flight::NewGame() {
    bird = QV::Vector3D<float>(80.0f, 60.0f, 52.25f);
    verticalSpeed = 0.0f;
    gravity = 0.0f;
    accumulator = 0.0f;
    smoothedVerticalSpeed = 0.0f;
    tapLatch = false;
    camera = QV::Vector3D<float>(0.0f, -4.5f, 0.0f);
    swing = 10.0f;
    zoom = 30.0f;
    dieTimer = 0.0f;
    playTime = 0.0f;
    shake = QV::Vector3D<float>(0.0f, 0.0f, 0.0f);
    steps = 0;
}

// A cooldown of zero or less gives an exact zero vector, so no leftover offset reaches
// ViewTranslation.
void Flight::UpdateShake(float explodeCooldown) {
    if (explodeCooldown <= 0.0f) {
        shake = QV::Vector3D<float>(0.0f, 0.0f, 0.0f);
        return;
    }
    const float x = 0.5f - QV::GlobalRandom.RandomFloat();
    const float y = 0.5f - QV::GlobalRandom.RandomFloat();
    const float z = 0.5f - QV::GlobalRandom.RandomFloat();
    // The scale is half the remaining cooldown, so the shake shrinks as the cooldown runs out: at
    // a cooldown of 0.4 each component is multiplied by 0.2.
    shake = QV::Vector3D<float>(x, y, z).Mul(0.5f * explodeCooldown);
}

bool Flight::PhysicsStep(bool held) {
    bool flapped = false;
    // The latch is released only by a step without the pointer, so one press flaps once.
    if (!held) {
        tapLatch = false;
    } else if (!tapLatch) {
        tapLatch = true;
        // The flap is added before this step's gravity, and speed is updated before position.
        verticalSpeed += FlapSpeed;
        flapped = true;
    }
    // Dividing by 60 is the same as multiplying by Step. From rest, a flapping step gives a speed
    // of 16 - 9.8/60 ≈ 15.84, and y rises by about 0.264.
    verticalSpeed += gravity / 60.0f;
    bird.y += verticalSpeed / 60.0f;
    ++steps;
    return flapped;
}

// Gravity is set here rather than in NewGame, which leaves it 0. The accumulator gains three times
// dt: at dt = 1/60 it gains 0.05, giving 3 steps; at dt = 0.01 it gains 0.03, giving 1 step and
// carrying about 0.0133.
bool Flight::Physics(float dt, bool held, bool alive) {
    gravity = Gravity;
    accumulator += 3.0f * dt;
    bool flapped = false;
    while (accumulator >= Step) {
        accumulator -= Step;
        // Steps are used up even while dead, so time does not pile up in the accumulator during a
        // death.
        if (alive && PhysicsStep(held))
            flapped = true;
    }
    // The clamps apply once per frame, after all its steps. The floor also zeroes the speed; the
    // ceiling keeps the speed but sets the latch.
    if (bird.y < Floor) {
        bird.y = Floor;
        verticalSpeed = 0.0f;
    }
    if (bird.y > Ceiling) {
        bird.y = Ceiling;
        tapLatch = true;
    }
    return flapped;
}

// dieTimer is 0 on the first dead call, so Explode is reported; once dt has been added, it is not
// reported again. Past 3 s the timer stops advancing and GameOver is returned on every later call.
// Any call while alive resets the timer.
uint32_t Flight::UpdateDeath(float dt, bool dead) {
    if (!dead) {
        dieTimer = 0.0f;
        return Death_None;
    }
    uint32_t events = Death_None;
    if (dieTimer <= 0.0f)
        events |= Death_Explode;
    if (dieTimer > 3.0f)
        return events | Death_GameOver;
    dieTimer += dt;
    return events;
}

void Flight::UpdateCameraSwing(float dt, float size) {
    float zoomTarget = 0.0f;
    float swingBase = 0.0f;
    if (dieTimer > 0.0f) {
        // While dying, the zoom target grows by 3 per second of the die timer, up to 30. While
        // alive the target is 0, so the starting zoom of 30 eases in.
        zoomTarget = 3.0f * dieTimer;
        if (zoomTarget > 30.0f)
            zoomTarget = 30.0f;
        swingBase = 0.3f * dieTimer;
    }
    // The swing target is 10 * min(1, size - 1 + 0.3 * dieTimer). At size 1.5 while alive it is 5.
    float s = size - 1.0f + swingBase;
    if (s > 1.0f)
        s = 1.0f;
    const float swingTarget = 10.0f * s;
    // Each frame closes a fraction 2*dt of the gap, which is 1/30 at 60 fps.
    swing = Lerp(swing, swingTarget, 2.0f * dt);
    zoom = Lerp(zoom, zoomTarget, 2.0f * dt);
}

float Flight::Advance(float dt, float size) {
    smoothedVerticalSpeed = Lerp(smoothedVerticalSpeed, verticalSpeed, 10.0f * dt);
    // The speed factor is 1 at size 1 and 1.7 at size 2, and the camera moves 8 units per second
    // times this factor.
    const float speedFactor = (size - 1.0f) * 0.7f + 1.0f;
    camera.x += 8.0f * speedFactor * dt;
    return speedFactor;
}

void Flight::UpdateCameraHeight(float dt) {
    // The camera follows the bird with a target of 0.2 * y - 10, which is 2 at the starting y of
    // 60. Below a bird y of 27.5 the clamp at -4.5 holds the camera there.
    camera.y = Lerp(camera.y, 0.2f * bird.y - 10.0f, 5.0f * dt);
    if (camera.y < -4.5f)
        camera.y = -4.5f;
}

bool Flight::Scroll() {
    if (camera.x < SegmentWidth)
        return false;
    // One segment is subtracted rather than zeroing x, so the overshoot carries over. A call
    // scrolls at most one segment.
    camera.x -= SegmentWidth;
    return true;
}

QV::Vector3D<float> Flight::CarveCentre() const {
    // The bird's object units are scaled by 0.25 into terrain units. At a new game this gives
    // (25.75, 11.875, 8).
    return QV::Vector3D<float>(4.0f + camera.x + 0.25f * bird.x + 1.5f + 0.25f,
                               camera.y + 0.25f * bird.y + 1.0f + 0.375f, 8.0f);
}

int Flight::TerrainCarveRadius(float size) {
    // Adding 0.5 before truncating rounds the radius: size 1 gives 2, and size 1.5 gives 3.
    return QV::TruncToIntSaturated(2.0f * size + 0.5f);
}

int Flight::ObjectCarveRadius(float size) {
    // Size 1 gives 8, and size 1.5 gives 12.
    return QV::TruncToIntSaturated(8.0f * size + 0.5f);
}

// Negative coordinates (a camera below the world) pass as wrapped values that the space reads back as signed.
QV::Vector3Dui Flight::TerrainCarvePosition() const {
    const QV::Vector3D<float> c = CarveCentre();
    // The new-game centre (25.75, 11.875, 8) gives (25, 11, 8).
    return QV::Vector3Dui(uint32_t(QV::TruncToIntSaturated(c.x)), uint32_t(QV::TruncToIntSaturated(c.y)),
                          uint32_t(QV::TruncToIntSaturated(c.z)));
}

QV::Vector3Dui Flight::ObjectCarvePosition() const {
    const QV::Vector3D<float> c = CarveCentre();
    // This is in object units, four times the centre, with z fixed at 15. The new-game centre
    // gives (103, 47, 15).
    return QV::Vector3Dui(uint32_t(QV::TruncToIntSaturated(4.0f * c.x)), uint32_t(QV::TruncToIntSaturated(4.0f * c.y)),
                          15u);
}

QV::Vector3D<float> Flight::ViewTranslation() const {
    // At a new game (swing 10, zoom 30, no shake) this is (-21, -14.6, 3.5). The shake is added
    // last to each axis.
    return QV::Vector3D<float>(0.3f * swing - 24.0f + shake.x, -14.6f + shake.y,
                               0.6f * swing + zoom + 11.0f - 43.5f + shake.z);
}

bool Flight::ShowsFrameA() const {
    // The tenths of play time pick the frame: at 0.15 the count is 1 (odd), so frame A shows; at
    // 0.25 it is 2, so frame B shows.
    return dieTimer > 0.0f || (QV::TruncToIntSaturated(10.0f * playTime) & 1) != 0;
}

GrowthMusic::Step GrowthMusic::Update(bool growing, float size) {
    Step step;
    // While not growing, only the first call after playing reports a change; later calls return a
    // default Step with changed false.
    if (!growing) {
        if (m_playing) {
            m_playing = false;
            step.changed = true;
            step.stopInvincible = true;
            step.ingameVolume = 1.0f;
        }
        return step;
    }
    step.changed = true;
    // The first growing call starts the song at volume 0. Later calls follow size without
    // clamping: at size 1.5 the invincible volume is 0.75 and the ingame volume 0.25.
    if (!m_playing) {
        m_playing = true;
        step.startInvincible = true;
        step.invincibleVolume = 0.0f;
        step.ingameVolume = 1.0f;
    } else {
        step.invincibleVolume = size * 0.5f;
        step.ingameVolume = 1.0f - size * 0.5f;
    }
    return step;
}

} // namespace Skimwing
