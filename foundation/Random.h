// The framework's random generator: a Mersenne Twister used through the global `QV::GlobalRandom`
// (debris, colour noise, picture choices) and through instances with fixed seeds that generate the
// same course on every run. The sequence is fixed to the bit; see the notes in Random.cpp.
#pragma once

#include <cstdint>

namespace QV {

class MersenneTwister {
public:
    static const uint32_t StateSize = 624;

    // Seed 0 takes the seed from the clock.
    explicit MersenneTwister(uint32_t seed = 0);

    // Restarts the sequence from `seed`; returns the number drawn (and thrown away) while seeding.
    uint32_t Seed(uint32_t seed);
    // Seeds through the C library's generator, itself seeded with the current time.
    void SeedFromTime();

    uint32_t Next();
    // A number from 1 to n. n = 0 has no such number: it returns 0 and draws nothing.
    uint32_t RandomInt(uint32_t n);
    // A float in [0, 1), from the low 23 bits of one number.
    float RandomFloat();

    uint32_t GetSeed() const { return m_seed; }

private:
    void Regenerate();

    uint32_t m_index = 0; // state words left to use; 0 means regenerate before the next number
    uint32_t m_seed = 0;
    // The state plus one guard word that stays 0: the regeneration of the last word reads it.
    uint32_t m_state[StateSize + 1];
};

// The global generator, seeded from the clock at start-up (and again by the game manager).
extern MersenneTwister GlobalRandom;

// `Next` of the global generator.
uint32_t RandomUInt();

} // namespace QV
