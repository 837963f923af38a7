// `Skimwing::Flight`: the bird's flight and the camera of a run as a pure model: the physics steps from the held
// input, the ceiling latch, the camera's height, swing and zoom, the forward scroll, the carve centre and radii of
// contact, and the die timer. The in-game screen steps it every frame and acts on what it reports (the flap sound,
// a scroll, the bird's explosion, game over); tests step it directly.
#pragma once

#include "foundation/MathUtil.h"

#include <cstdint>

namespace Skimwing {

// a + (b - a) * t.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

class Flight {
public:
    static constexpr float Step = 1.0f / 60.0f; // one physics step of game time
    static constexpr float Gravity = -9.8f;
    static constexpr float FlapSpeed = 16.0f;
    static constexpr float Floor = 20.0f;    // lowest bird y
    static constexpr float Ceiling = 102.0f; // highest bird y; reaching it blocks flapping until a release
    static constexpr float SegmentWidth = 16.0f;

    // What a death check asks the screen to do.
    enum DeathEvent : uint32_t {
        Death_None = 0,
        Death_Explode = 1,  // the first dead frame: play "die" and explode the bird
        Death_GameOver = 2, // the die timer has passed 3 seconds: open the game-over screen
    };

    Flight() { NewGame(); }

    // The state of a new run (the bird at (80, 60, 52.25), the camera at (0, -4.5, 0), swung in from 10 degrees
    // and 30 units back).
    void NewGame();

    // Physics of one frame: game time runs at three times dt in steps of 1/60 s, the remainder carrying over.
    // Steps only move the bird while alive. True when the bird flapped (at most once a frame, as held does not
    // change within it). held: the pointer was down during the frame, or Enter or wheel up was its key.
    bool Physics(float dt, bool held, bool alive);
    // One physics step.
    bool PhysicsStep(bool held);

    // The death check before the physics; returns Death_* bits.
    uint32_t UpdateDeath(float dt, bool dead);
    // Swing and zoom towards their targets (every frame of the screen, also while waiting).
    void UpdateCameraSwing(float dt, float size);
    // Tilt smoothing and forward speed while alive; returns the speed factor.
    float Advance(float dt, float size);
    // Camera height (every unpaused frame, dead or alive).
    void UpdateCameraHeight(float dt);
    // True (and the camera moved back by one segment) when the world must scroll by one segment.
    bool Scroll();

    // The carve centre in terrain units, and the two carves it makes.
    QV::Vector3D<float> CarveCentre() const;
    static int TerrainCarveRadius(float size);
    static int ObjectCarveRadius(float size);
    QV::Vector3Dui TerrainCarvePosition() const;
    QV::Vector3Dui ObjectCarvePosition() const;

    // The screen shake: zero once the "explode" cooldown has run out, else a random vector with components in
    // (-0.5, 0.5] times half the remaining cooldown.
    void UpdateShake(float explodeCooldown);

    // Where the camera looks from, for drawing the terrain (the object space uses 4 times it).
    QV::Vector3D<float> DrawCamera() const { return QV::Vector3D<float>(4.0f + camera.x, camera.y, camera.z); }
    // The scene's translation after the projection (before the swing's rotation about y when swing > 0.001).
    QV::Vector3D<float> ViewTranslation() const;
    // Frame A (the first bird space) shows while dying and on odd tenths of play time: the wings flap every 0.1 s.
    bool ShowsFrameA() const;
    // The background's vertical offset and the floating texts' origin for this camera.
    float BackgroundOffset() const { return (camera.y + 4.5f) * 0.37f; }
    QV::Vector3D<float> TextOrigin() const { return QV::Vector3D<float>(-(4.0f + camera.x), -camera.y, bird.z); }

    QV::Vector3D<float> bird{80.0f, 60.0f, 52.25f}; // object units; only y changes
    float verticalSpeed = 0.0f;
    float gravity = 0.0f;
    float accumulator = 0.0f;
    float smoothedVerticalSpeed = 0.0f; // the bird's tilt
    bool tapLatch = false;
    QV::Vector3D<float> camera{0.0f, -4.5f, 0.0f}; // terrain units: x the scroll within the segment, y the height
    float swing = 10.0f;
    float zoom = 30.0f;
    float dieTimer = 0.0f;
    float playTime = 0.0f;
    QV::Vector3D<float> shake{0.0f, 0.0f, 0.0f};
    uint32_t steps = 0; // physics steps taken since the new game
};

// Which song plays while the bird is grown: the "invincible" song fades in over "ingame" with the bird's size and
// stops (rewound) when the growth ends. Update says what to do with the two songs this frame.
class GrowthMusic {
public:
    struct Step {
        bool changed = false;         // the volumes below are to be set and applied
        bool startInvincible = false; // play "invincible" (after setting its volume)
        bool stopInvincible = false;  // stop "invincible", rewinding it
        float ingameVolume = 1.0f;
        float invincibleVolume = 0.0f;
    };

    Step Update(bool growing, float size);
    // What ends the growth's music at once (a new run): the step of a growth's end when it was playing, else none.
    Step End() { return Update(false, 1.0f); }
    bool IsPlaying() const { return m_playing; }

private:
    bool m_playing = false;
};

} // namespace Skimwing
