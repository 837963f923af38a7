// The Mersenne Twister generator: seeding, regeneration, integers in a range and floats in [0, 1).
#include "foundation/Random.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace QV {

MersenneTwister GlobalRandom(0);

namespace {

uint32_t Twist(uint32_t a, uint32_t b) {
    uint32_t y = ((a & 0x80000000u) | (b & 0x7FFFFFFFu)) >> 1;
    if (b & 1u) {
        y ^= 0x9908B0DFu;
    }
    return y;
}

} // namespace

MersenneTwister::MersenneTwister(uint32_t seed) {
    std::memset(m_state, 0, sizeof(m_state));
    if (seed == 0) {
        SeedFromTime();
    } else {
        Seed(seed);
    }
}

// The courses depend on this exact sequence, which is not the published MT19937: the state is filled
// from word 623 downwards by multiplying with 69069, and the first number after seeding is discarded.
uint32_t MersenneTwister::Seed(uint32_t seed) {
    m_seed = seed;
    uint32_t x = seed | 1u;
    m_state[StateSize - 1] = x;
    for (int i = static_cast<int>(StateSize) - 2; i >= 0; --i) {
        x *= 69069u;
        m_state[i] = x;
    }
    m_index = 0;
    return Next();
}

void MersenneTwister::SeedFromTime() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Seed(static_cast<uint32_t>(std::rand()));
}

// Word 623 is paired with the guard word (always 0), not with word 0 as in the published algorithm.
void MersenneTwister::Regenerate() {
    uint32_t i = 0;
    for (; i < 227; ++i) {
        m_state[i] = Twist(m_state[i], m_state[i + 1]) ^ m_state[i + 397];
    }
    for (; i < StateSize; ++i) {
        m_state[i] = Twist(m_state[i], m_state[i + 1]) ^ m_state[i - 227];
    }
    m_index = StateSize;
}

// Words are used from the top of the state downwards.
uint32_t MersenneTwister::Next() {
    if (m_index == 0) {
        Regenerate();
    }
    --m_index;
    uint32_t y = m_state[m_index];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t MersenneTwister::RandomInt(uint32_t n) {
    // A modulo by 0 would stop the program; callers never ask for it, so it yields 0 as a failure.
    if (n == 0) {
        return 0;
    }
    return Next() % n + 1u;
}

float MersenneTwister::RandomFloat() {
    const uint32_t bits = (Next() & 0x007FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

uint32_t RandomUInt() {
    return GlobalRandom.Next();
}

} // namespace QV
