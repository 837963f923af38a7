// `QV::HashIndex`: the index beside a list that is searched by a 32-bit name hash. It maps each hash to the
// position of the first entry added under it, so that finding an entry stays constant-time however long the list
// grows, and the entry a linear search from the front would find is the one found.
#pragma once

#include <cstdint>

namespace QV {

class HashIndex {
public:
    static constexpr unsigned kNone = 0xFFFFFFFFu;

    HashIndex() = default;
    ~HashIndex() { delete[] m_slots; }
    HashIndex(const HashIndex &) = delete;
    HashIndex &operator=(const HashIndex &) = delete;

    void Clear() {
        delete[] m_slots;
        m_slots = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    // Records `value` for `key` unless the key already has one: the first entry added under a hash stays the one
    // found. `value` must not be kNone.
    void AddFirst(uint32_t key, unsigned value) {
        if ((m_count + 1) * 2 > m_capacity)
            Grow();
        Slot *s = Probe(key);
        if (s->value != kNone)
            return;
        s->key = key;
        s->value = value;
        ++m_count;
    }

    // Records `value` for `key`, replacing what the key had.
    void Set(uint32_t key, unsigned value) {
        if ((m_count + 1) * 2 > m_capacity)
            Grow();
        Slot *s = Probe(key);
        if (s->value == kNone)
            ++m_count;
        s->key = key;
        s->value = value;
    }

    // The value recorded for `key`, or kNone.
    unsigned Find(uint32_t key) const {
        if (m_count == 0)
            return kNone;
        return Probe(key)->value;
    }

    unsigned GetCount() const { return m_count; }

private:
    struct Slot {
        uint32_t key = 0;
        unsigned value = kNone;
    };

    // The slot holding `key`, or the empty slot where it would go (linear probing; the table is never full).
    Slot *Probe(uint32_t key) const {
        const unsigned mask = m_capacity - 1;
        // Mixed so that hashes differing only in their high bits still land apart.
        uint32_t h = key * 0x9E3779B1u;
        h ^= h >> 16;
        unsigned i = h & mask;
        while (m_slots[i].value != kNone && m_slots[i].key != key)
            i = (i + 1) & mask;
        return &m_slots[i];
    }

    void Grow() {
        const unsigned capacity = m_capacity != 0 ? m_capacity * 2 : 16;
        Slot *old = m_slots;
        const unsigned oldCapacity = m_capacity;
        m_slots = new Slot[capacity];
        m_capacity = capacity;
        m_count = 0;
        for (unsigned i = 0; i < oldCapacity; ++i)
            if (old[i].value != kNone)
                AddFirst(old[i].key, old[i].value);
        delete[] old;
    }

    Slot *m_slots = nullptr;
    unsigned m_capacity = 0;
    unsigned m_count = 0;
};

} // namespace QV
