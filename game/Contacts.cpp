// What the bird's touches do: the removal callbacks for terrain and objects by tag, bumps, pickups and bombs.
#include "game/Contacts.h"

#include "foundation/MathUtil.h"
#include "foundation/Random.h"
#include "foundation/SafeFormat.h"
#include "game/Debris.h"
#include "game/Statistics.h"

#include <cstdio>

namespace Skimwing {

using QV::Vector3D;

namespace {

float RandomFloat() {
    // Every call draws from the shared generator, so the number of draws changes every later
    // value; callers keep that count fixed even for values they discard.
    return QV::GlobalRandom.RandomFloat();
}

QV::Color4b ColourOf(uint32_t value) {
    // The lowest byte becomes the first channel and the top byte the last; the top byte is the one
    // the object callback reads as kind and sequence.
    return QV::Color4b{uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

Vector3D<float> WorldOf(const QV::VoxelChunk *chunk, const QV::Vector3Dui &position) {
    // Chunk positions are local, and adding the chunk's origin makes them world voxel coordinates;
    // without a chunk the position is taken as already in the world.
    const QV::Vector3Dui origin = chunk ? chunk->GetOrigin() : QV::Vector3Dui(0, 0, 0);
    return Vector3D<float>(float(origin.x + position.x), float(origin.y + position.y), float(origin.z + position.z));
}

// Signed coordinates travel through the space's unsigned vector; Carve reads them back as signed.
QV::Vector3Dui Signed(int x, int y, int z) {
    // For example, -4 travels as 0xFFFFFFFC.
    return QV::Vector3Dui(uint32_t(x), uint32_t(y), uint32_t(z));
}

} // namespace

Contacts::~Contacts() {
    // The bomb's target is static and shared. It is cleared only when it still names this object,
    // so a newer Contacts that registered later keeps its target.
    if (BombVoxel::GetTarget() == this)
        BombVoxel::SetTarget(nullptr);
}

void Contacts::SetSpaces(QV::VoxelSpace2 *terrain, QV::VoxelSpace2 *objects, QV::VoxelSpace2 *bird,
                         QV::VoxelSpace2 *birdFrameB) {
    m_terrain = terrain;
    m_objects = objects;
    m_bird = bird;
    m_birdFrameB = birdFrameB;
}

void Contacts::InstallCallbacks() {
    // Each space gets its own handler. A handler's result decides whether the voxel is removed:
    // false keeps it, as for the floor row and, during a blast, pickups.
    if (m_terrain)
        m_terrain->SetRemoveCallback(QV::VoxelSpace2::RemoveCallback(this, &Contacts::OnTerrainVoxelRemoved));
    if (m_objects)
        m_objects->SetRemoveCallback(QV::VoxelSpace2::RemoveCallback(this, &Contacts::OnObjectVoxelRemoved));
    if (m_bird)
        m_bird->SetRemoveCallback(QV::VoxelSpace2::RemoveCallback(this, &Contacts::OnBirdVoxelRemoved));
}

void Contacts::ResetCooldowns() {
    // -1 marks a sound as ready: a slot plays while its value is at most zero.
    for (float &c : m_cooldowns)
        c = -1.0f;
}

void Contacts::UpdateCooldowns(float dt) {
    // There is no clamp: an idle slot keeps falling below zero, which still reads as ready.
    for (float &c : m_cooldowns)
        c -= dt;
}

bool Contacts::PlaySoundCooled(uint32_t index, float cooldown) {
    // Callers also use the result to throttle effects: two coins 0.05 s apart give one coin sound,
    // and a contact that removes many terrain voxels counts at most one bump per 0.1 s.
    if (index >= Sound_Count || m_cooldowns[index] > 0.0f)
        return false;
    // The cooldown starts even without an effects object, so the throttle on statistics still
    // holds when no sound can play.
    m_cooldowns[index] = cooldown;
    if (m_effects)
        m_effects->PlaySound(index);
    return true;
}

bool Contacts::IsBlasting() const {
    return m_statistics && m_statistics->IsBlasting();
}

void Contacts::Text(const char *text, const Vector3D<float> &at, float sizeFactor, const QV::Color4f *colour) {
    if (m_effects)
        m_effects->ShowText(text, at, sizeFactor, colour);
}

bool Contacts::OnTerrainVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3Dui &position) {
    const Vector3D<float> world = WorldOf(chunk, position);
    // Counted on every removal, the floor row included; its parity thins out blast debris below.
    ++m_terrainRemovals;
    const bool blast = IsBlasting();
    if (!blast && PlaySoundCooled(Sound_Bump, 0.1f) && m_statistics)
        m_statistics->Bump();
    // The floor row stays.
    if (world.y == 0.0f)
        return false;
    float lifetime;
    if (!blast) {
        lifetime = 0.2f + 0.3f * RandomFloat();
    } else {
        // During a blast only even-numbered removals make debris, which halves the pieces; each
        // lives a fixed 0.3 s.
        if (m_terrainRemovals & 1u)
            return true;
        lifetime = 0.3f;
    }
    MyDynamicVoxel *piece = new MyDynamicVoxel;
    // Without a terrain space the voxel is still removed, just with no piece.
    if (!piece || !m_terrain) {
        delete piece;
        return true;
    }
    // The low four bits run from 0 to 15. Values 9 to 15, seven of sixteen, give a full-size piece
    // centred in the voxel; 0 to 8 give a half-size one centred in its upper corner cube.
    if ((QV::RandomUInt() & 15u) > 8) {
        piece->halfSize = 0.5f;
        piece->position = Vector3D<float>(world.x + 0.5f, world.y + 0.5f, world.z + 0.5f);
    } else {
        piece->halfSize = 0.25f;
        piece->position = Vector3D<float>(world.x + 0.75f, world.y + 0.75f, world.z + 0.75f);
    }
    piece->colour = ColourOf(voxel.colour);
    piece->lifetime = lifetime;
    piece->spinSpeed = 900.0f + 800.0f * RandomFloat();
    piece->verticalSpeed = 40.0f + 0.8f * RandomFloat();
    piece->depthSpeed = 20.0f;
    piece->axis = RandomAxis();
    piece->angle = 0.0f;
    m_terrain->AddDynamicVoxel(piece);
    return true;
}

bool Contacts::OnObjectVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3Dui &position) {
    // The alpha byte carries the object's tag: high nibble kind, low nibble sequence. Alpha 0x13
    // is a coin (0x10) with sequence 3.
    const uint32_t alpha = voxel.colour >> 24;
    const uint32_t kind = alpha & 0xF0u;
    const uint32_t sequence = alpha & 0x0Fu;
    // A blast only clears decorations and grass; pickups stay for the bird.
    if (IsBlasting())
        return kind >= 0x90u;
    const Vector3D<float> world = WorldOf(chunk, position);
    ++m_objectRemovals;
    Statistics *stats = m_statistics;
    char text[40];
    switch (kind) {
    case 0x10:
        if (stats) {
            stats->CoinCentre(sequence);
            // The coin total is shown 4 units above the pickup. The streak bonus appears only from
            // a streak of 2, at half size at the pickup.
            snprintf(text, sizeof(text), "%u", stats->GetCoins());
            Text(text, Vector3D<float>(world.x, world.y + 4.0f, world.z), 1.0f, nullptr);
            if (stats->GetStreak() > 1) {
                snprintf(text, sizeof(text), "+ %u", stats->GetStreak());
                Text(text, world, 0.5f, nullptr);
            }
        }
        PlaySoundCooled(Sound_Coin, 0.1f);
        if (stats)
            stats->AddPoints(1, true);
        break;
    case 0x20:
        if (stats)
            stats->AddPoints(1, false);
        break;
    case 0x30:
    case 0x40: {
        // Flower statistics learn whether the sound played, and the count text shows only then, so
        // a burst of flower voxels within 0.25 s shows one number.
        const bool played = PlaySoundCooled(Sound_EnergyUp, 0.25f);
        if (stats) {
            stats->Flower(played);
            if (played) {
                static const QV::Color4f pink(1.0f, 0.5f, 0.5f, 1.0f);
                snprintf(text, sizeof(text), "%u", stats->GetFlowers());
                Text(text, world, 0.5f, &pink);
            }
        }
        break;
    }
    case 0x50:
    case 0x60:
        // Both kinds mark a checkpoint, but only 0x50 scores a point. The 2 s cooldown makes the
        // many voxels of one checkpoint count once.
        if (kind == 0x50 && stats)
            stats->AddPoints(1, false);
        if (PlaySoundCooled(Sound_Checkpoint, 2.0f) && stats) {
            stats->Checkpoint();
            // The locale text is data: its conversions are checked against the count.
            const char *format = m_effects ? m_effects->GetCheckpointText() : nullptr;
            QV::SafeFormat(text, sizeof(text), format ? format : "", stats->GetCheckpoints());
            Text(text, world, 0.5f, nullptr);
        }
        break;
    case 0x70:
        // Grow's result gates both sound and text: a Grow that returns false shows nothing.
        if (stats && stats->Grow()) {
            static const QV::Color4f green(0.5f, 1.0f, 0.5f, 1.0f);
            PlaySoundCooled(Sound_EnergyUp, 0.3f);
            snprintf(text, sizeof(text), "%u", stats->GetGrowCount());
            Text(text, world, 0.5f, &green);
        }
        break;
    case 0x80: {
        // Each bomb voxel becomes a shard, and the 2 s cooldown keeps it to one explosion sound
        // per bomb.
        PlaySoundCooled(Sound_Explode, 2.0f);
        BombVoxel *shard = new BombVoxel;
        if (!shard || !m_objects) {
            delete shard;
            return true;
        }
        // The static target is set to this object before any shard flies; the destructor clears it
        // again.
        BombVoxel::SetTarget(this);
        shard->position = Vector3D<float>(world.x + 0.5f, world.y + 0.5f, world.z + 0.5f);
        shard->colour = ColourOf(voxel.colour);
        shard->lifetime = 0.8f + 0.3f * RandomFloat();
        shard->age = 0.5f;
        shard->halfSize = 0.5f;
        shard->axis = RandomAxis();
        const float vx = 0.5f - RandomFloat();
        const float vy = 0.5f - RandomFloat();
        RandomFloat(); // the third component of the random vector, dropped for the x-y plane
        // Normalising and scaling by 150 gives every shard the same speed, 150 in the x-y plane,
        // in a random direction.
        shard->velocity = Normalise(Vector3D<float>(vx, vy, 0.0f)).Mul(150.0f);
        // Shards flying left (against the scroll) live half as long, those flying right a quarter longer.
        shard->lifetime *= shard->velocity.x >= 0.0f ? 1.25f : 0.5f;
        m_objects->AddDynamicVoxel(shard);
        // Shards return right away, so a bomb voxel gets no extra debris piece.
        return true;
    }
    case 0xA0:
        // Kind 0xA0 is removed with no sound, score or debris.
        return true;
    default:
        break;
    }
    // Every other removal that reaches here makes one piece, the ones with an even count after the
    // increment above. It drifts in depth at 200, ten times the speed of terrain pieces.
    if ((m_objectRemovals & 1u) == 0 && m_objects) {
        MyDynamicVoxel *piece = new MyDynamicVoxel;
        if (piece) {
            piece->position = Vector3D<float>(world.x + 0.5f, world.y + 0.5f, world.z + 0.5f);
            piece->halfSize = 0.5f;
            piece->colour = ColourOf(voxel.colour);
            piece->lifetime = 0.2f + 0.3f * RandomFloat();
            piece->spinSpeed = 900.0f + 800.0f * RandomFloat();
            piece->verticalSpeed = 2.0f + 0.8f * RandomFloat();
            piece->depthSpeed = 200.0f;
            piece->axis = RandomAxis();
            m_objects->AddDynamicVoxel(piece);
        }
    }
    return true;
}

bool Contacts::OnBirdVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3Dui &position) {
    BirdDieVoxel *piece = new BirdDieVoxel;
    // Without a bird space the voxel still goes, with no piece.
    if (!piece || !m_bird) {
        delete piece;
        return true;
    }
    const Vector3D<float> world = WorldOf(chunk, position);
    piece->position = Vector3D<float>(world.x + 0.5f, world.y + 0.5f, world.z + 0.5f);
    piece->colour = ColourOf(voxel.colour);
    piece->lifetime = 2.2f + 0.3f * RandomFloat();
    piece->age = 0.0f;
    piece->halfSize = 0.5f;
    piece->axis = RandomAxis();
    // Outwards from the bird's middle (7, 5); the voxel right there has no direction and flies by the random part.
    Vector3D<float> v =
        Normalise(Vector3D<float>(float(position.x) - 7.0f, float(position.y) - 5.0f, float(position.z)));
    // z is overwritten. For position (10, 5, 0) the direction is (1, 0, 0) and z becomes 2, so the
    // velocity is (150, 0, 300) before the random part, 50 times each draw, is added.
    v.z = (1.0f - v.x * v.y) * 2.0f;
    const float rx = 0.5f - RandomFloat();
    const float ry = 0.5f - RandomFloat();
    const float rz = 0.5f - RandomFloat();
    piece->velocity = v.Mul(150.0f);
    piece->velocity.AddAssign(Vector3D<float>(rx, ry, rz).Mul(50.0f));
    m_bird->AddDynamicVoxel(piece);
    return true;
}

void Contacts::Blast(const Vector3D<float> &position) {
    if (!m_terrain || !m_objects || !m_statistics)
        return;
    // The terrain grid is four times coarser than the object grid: position (40, 20) carves
    // terrain around (10, 5) with size 1 and objects around (40, 21) with size 5.
    const Vector3D<float> p = position.Mul(0.25f);
    // The flag is raised around both carves so that their remove callbacks take the blast paths.
    // It must drop again afterwards, or bumps would stay silent and pickups would stay.
    m_statistics->SetBlasting(true);
    // One random value from 0 to 7 sets the depth of both carves: terrain at r, objects at 4(r -
    // 4), from -16 to 12.
    const int r = int(QV::RandomUInt() & 7u);
    m_terrain->Carve(Signed(QV::TruncToIntSaturated(p.x), QV::TruncToIntSaturated(p.y), r), 1, false);
    // r - 4 runs from -4 to 3: the box may start in front of the space, so the depth stays signed.
    m_objects->Carve(Signed(QV::TruncToIntSaturated(4.0f * p.x), QV::TruncToIntSaturated(4.0f * p.y + 1.0f),
                            QV::TruncToIntSaturated(4.0f * float(r - 4))),
                     5, false);
    m_statistics->SetBlasting(false);
}

void Contacts::UpdateDebris(float dt) {
    // Debris in all four spaces advances at half the frame time; null spaces are skipped.
    const float step = 0.5f * dt;
    QV::VoxelSpace2 *spaces[4] = {m_terrain, m_objects, m_bird, m_birdFrameB};
    for (QV::VoxelSpace2 *space : spaces)
        if (space)
            space->UpdateDynamicVoxels(step);
}

} // namespace Skimwing
