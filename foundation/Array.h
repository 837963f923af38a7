// `QV::Array`: the framework's pointer (or small value) array with delete and uniqueness policies.
// Registries, layouts, the XML reader's state stack and every manager keep their elements in one.
#pragma once

#include "foundation/String.h"

#include <cstring>
#include <type_traits>

namespace QV {

class RefCounting;

// What Clear, RemoveAt and the destructor do with each element. Null elements are skipped.
struct DeletePolicy_Delete {
    template <class T> static void DeleteElement(T *e) { delete e; }
};
struct DeletePolicy_Release {
    template <class T> static void DeleteElement(T *e) {
        if (e)
            e->Release();
    }
};
struct DeletePolicy_NoDelete {
    template <class T> static void DeleteElement(const T &) {}
};

// The only uniqueness policy: every element is accepted, duplicates included.
struct UniquePolicy_UniqueDontCare {
    template <class T> static bool IsAcceptable(const T &) { return true; }
};

template <class T, class DeletePolicy = DeletePolicy_NoDelete, class UniquePolicy = UniquePolicy_UniqueDontCare,
          class AllocPolicy = AllocPolicy_Malloc<T, 32>>
class Array : public DeletePolicy, public UniquePolicy, public AllocPolicy {
    static_assert(std::is_trivially_copyable<T>::value, "elements are moved with memmove");
    using AllocPolicy::m_capacity;
    using AllocPolicy::m_data;

public:
    Array() = default;
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;
    virtual ~Array() { Clear(); }

    // Returns the new count, or 0 when the array could not grow (nothing is added then).
    unsigned Add(const T &e) {
        if (!UniquePolicy::IsAcceptable(e))
            return 0;
        if (m_count >= m_capacity && !AllocPolicy::Grow())
            return 0;
        m_data[m_count++] = e;
        return m_count;
    }
    unsigned InsertAt(unsigned i, const T &e) {
        if (i >= m_count && i != 0)
            return Add(e);
        if (!UniquePolicy::IsAcceptable(e))
            return 0;
        if (m_count >= m_capacity && !AllocPolicy::Grow())
            return 0;
        memmove(static_cast<void *>(m_data + i + 1), m_data + i, sizeof(T) * (m_count - i));
        m_data[i] = e;
        return ++m_count;
    }
    unsigned InsertFirst(const T &e) { return InsertAt(0, e); }

    void RemoveAt(unsigned i) {
        if (i >= m_count)
            return;
        DeletePolicy::DeleteElement(m_data[i]);
        DetachAt(i);
    }
    void DetachAt(unsigned i) {
        if (i >= m_count)
            return;
        memmove(static_cast<void *>(m_data + i), m_data + i + 1, sizeof(T) * (m_count - i - 1));
        --m_count;
    }

    T &At(unsigned i) { return m_data[i]; }
    const T &At(unsigned i) const { return m_data[i]; }
    T Get(unsigned i) const { return i < m_count ? m_data[i] : T(); }
    bool Contains(const T &e) const {
        for (unsigned i = 0; i < m_count; ++i)
            if (m_data[i] == e)
                return true;
        return false;
    }
    unsigned GetCount() const { return m_count; }

    void Clear() {
        // Last to first, so elements that refer to earlier ones go first.
        for (unsigned i = m_count; i-- > 0;)
            DeletePolicy::DeleteElement(m_data[i]);
        m_count = 0;
        AllocPolicy::FreeBlock();
    }

private:
    unsigned m_count = 0;
};

} // namespace QV
