// The game's flying voxels: terrain and pickup debris, the bird's pieces when it dies, and bomb shards that blast
// holes while they fly. Each class comes from a fixed pool of its own, taken on first use and kept for the process,
// so throwing debris never reaches the heap. A deleted piece frees its slot; when every slot is live, new pieces are
// not made (new gives null) and the caller drops them.
#pragma once

#include "foundation/MathUtil.h"
#include "voxel/DynamicVoxel.h"

#include <cstddef>
#include <cstdint>

namespace Skimwing {

class Contacts;

// Fixed slots with a free list. Storage is taken on first use and never given back: spaces may delete their
// pieces at any time up to the process's end.
class DebrisPool {
public:
    DebrisPool(size_t slotSize, uint32_t slots) : m_slotSize(slotSize), m_slots(slots) {}
    // The game's own pools are never destroyed; a pool that is must not have live pieces.
    ~DebrisPool();
    DebrisPool(const DebrisPool &) = delete;
    DebrisPool &operator=(const DebrisPool &) = delete;

    // A free slot, or null when all are live (or the storage could not be had).
    void *Take();
    // Frees a slot that Take gave; anything else (null, a foreign or an already free pointer) is ignored.
    void Give(void *slot);

    uint32_t GetCapacity() const { return m_slots; }
    uint32_t GetLive() const { return m_live; }

private:
    bool Create();

    size_t m_slotSize;
    uint32_t m_slots;
    unsigned char *m_storage = nullptr;
    uint32_t *m_nextFree = nullptr; // per slot: the next free slot; m_slots ends the list
    bool *m_inUse = nullptr;
    uint32_t m_firstFree = 0;
    uint32_t m_live = 0;
};

// A random axis for a new piece: components 0.5 minus a random float, normalised.
QV::Vector3D<float> RandomAxis();
// The vector scaled to length 1; a zero vector stays zero.
QV::Vector3D<float> Normalise(const QV::Vector3D<float> &v);

// Terrain and pickup debris: spins, rises and drifts towards the viewer.
class MyDynamicVoxel final : public QV::DynamicVoxel {
public:
    static constexpr uint32_t Slots = 8192;
    static DebrisPool &Pool();
    static void *operator new(size_t size) noexcept;
    static void operator delete(void *p) noexcept;

    void Update() override;

    float spinSpeed = 0.0f; // degrees per second
    float verticalSpeed = 0.0f;
    float depthSpeed = 0.0f;
};

// A piece of the bird, flying off when it dies.
class BirdDieVoxel final : public QV::DynamicVoxel {
public:
    static constexpr uint32_t Slots = 256;
    static DebrisPool &Pool();
    static void *operator new(size_t size) noexcept;
    static void operator delete(void *p) noexcept;

    void Update() override;

    QV::Vector3D<float> velocity{0.0f, 0.0f, 0.0f};
    float age = 0.0f;
};

// A bomb shard: flies like a bird piece and blasts a hole where it is after every step.
class BombVoxel final : public QV::DynamicVoxel {
public:
    static constexpr uint32_t Slots = 512;
    static DebrisPool &Pool();
    static void *operator new(size_t size) noexcept;
    static void operator delete(void *p) noexcept;

    // The rules whose spaces the shards blast; set when a bomb is hit, cleared when those rules go.
    static void SetTarget(Contacts *contacts);
    static Contacts *GetTarget();

    void Update() override;

    QV::Vector3D<float> velocity{0.0f, 0.0f, 0.0f};
    float age = 0.0f;
};

// Makes the three pools' storage now, so the first contact of a run does not.
void CreateDebrisPools();

} // namespace Skimwing
