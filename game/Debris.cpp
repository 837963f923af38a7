// The flying voxels of the game (debris, the bird's pieces, bomb shards) and their fixed pools.
#include "game/Debris.h"

#include "foundation/Random.h"
#include "game/Contacts.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace Skimwing {

DebrisPool::~DebrisPool() {
    free(m_storage);
    free(m_nextFree);
    free(m_inUse);
}

bool DebrisPool::Create() {
    // Allocates only once. The free list starts as 0 → 1 → ... → m_slots, and a partial failure
    // frees everything so that a later call can retry.
    if (m_storage)
        return true;
    if (m_slots == 0 || m_slotSize == 0)
        return false;
    m_storage = static_cast<unsigned char *>(malloc(m_slotSize * m_slots));
    m_nextFree = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * m_slots));
    m_inUse = static_cast<bool *>(calloc(m_slots, sizeof(bool)));
    if (!m_storage || !m_nextFree || !m_inUse) {
        free(m_storage);
        free(m_nextFree);
        free(m_inUse);
        m_storage = nullptr;
        m_nextFree = nullptr;
        m_inUse = nullptr;
        return false;
    }
    for (uint32_t i = 0; i < m_slots; ++i)
        m_nextFree[i] = i + 1;
    m_firstFree = 0;
    return true;
}

void *DebrisPool::Take() {
    if (!Create() || m_firstFree >= m_slots)
        return nullptr;
    // Pops the head of the free list in constant time.
    const uint32_t slot = m_firstFree;
    m_firstFree = m_nextFree[slot];
    m_inUse[slot] = true;
    ++m_live;
    return m_storage + m_slotSize * slot;
}

void DebrisPool::Give(void *p) {
    unsigned char *at = static_cast<unsigned char *>(p);
    // The range, slot-boundary and in-use checks all run before the push, so a second Give of the
    // same pointer changes nothing. For example, with 64-byte slots an offset of 130 is ignored.
    if (!at || !m_storage || at < m_storage || at >= m_storage + m_slotSize * m_slots)
        return;
    const size_t offset = size_t(at - m_storage);
    if (offset % m_slotSize != 0)
        return;
    const uint32_t slot = uint32_t(offset / m_slotSize);
    if (!m_inUse[slot])
        return;
    m_inUse[slot] = false;
    m_nextFree[slot] = m_firstFree;
    m_firstFree = slot;
    --m_live;
}

QV::Vector3D<float> Normalise(const QV::Vector3D<float> &v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // The negated test also catches a NaN length.
    if (!(length > 0.0f))
        return QV::Vector3D<float>(0.0f, 0.0f, 0.0f);
    return QV::Vector3D<float>(v.x / length, v.y / length, v.z / length);
}

QV::Vector3D<float> RandomAxis() {
    // Uses the global generator, so making debris never advances a course's own sequence.
    const float x = 0.5f - QV::GlobalRandom.RandomFloat();
    const float y = 0.5f - QV::GlobalRandom.RandomFloat();
    const float z = 0.5f - QV::GlobalRandom.RandomFloat();
    return Normalise(QV::Vector3D<float>(x, y, z));
}

// The pools live for the whole process (never destroyed): spaces owned by other singletons may delete their pieces
// during exit.
#define SKIMWING_DEBRIS_POOL(Class)                                                                                    \
    DebrisPool &Class::Pool() {                                                                                        \
        static DebrisPool *pool = new DebrisPool(sizeof(Class), Class::Slots);                                         \
        return *pool;                                                                                                  \
    }                                                                                                                  \
    void *Class::operator new(size_t size) noexcept {                                                                  \
        return size == sizeof(Class) ? Pool().Take() : nullptr;                                                        \
    }                                                                                                                  \
    void Class::operator delete(void *p) noexcept {                                                                    \
        Pool().Give(p);                                                                                                \
    }

// A size other than the class's own makes new return null.
SKIMWING_DEBRIS_POOL(MyDynamicVoxel)
SKIMWING_DEBRIS_POOL(BirdDieVoxel)
SKIMWING_DEBRIS_POOL(BombVoxel)

#undef SKIMWING_DEBRIS_POOL

void CreateDebrisPools() {
    // Taking and giving back one piece of each makes the storage.
    delete new MyDynamicVoxel;
    delete new BirdDieVoxel;
    delete new BombVoxel;
}

void MyDynamicVoxel::Update() {
    const float d = QV::DynamicVoxelFrameDelta;
    // The vertical speed falls by 0.2 times the angle step, so faster spinners drop sooner.
    const float s = d * spinSpeed;
    angle += s;
    position.y += verticalSpeed * d;
    position.z += depthSpeed * d;
    verticalSpeed -= 0.2f * s;
}

namespace {

template <class Piece> void Fly(Piece &piece) {
    const float d = QV::DynamicVoxelFrameDelta;
    // The step scales with age, so a new piece neither moves nor turns on its first step, and age
    // grows only after the move.
    const float s = d * piece.age;
    piece.angle += 2000.0f * s;
    piece.position.AddAssign(piece.velocity.Mul(s));
    piece.age += d;
}

Contacts *BombTarget = nullptr;

} // namespace

void BirdDieVoxel::Update() {
    Fly(*this);
}

void BombVoxel::SetTarget(Contacts *contacts) {
    BombTarget = contacts;
}

Contacts *BombVoxel::GetTarget() {
    return BombTarget;
}

void BombVoxel::Update() {
    Fly(*this);
    // The blast happens at the position after the move; with no target set, the shard only flies.
    if (BombTarget)
        BombTarget->Blast(position);
}

} // namespace Skimwing
