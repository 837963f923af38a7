// `std_vector`: the framework's flat vector of plain elements, used for file contents, decoded images and
// pixel words. It over-allocates generously on growth so repeated appends of decoded data rarely reallocate.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class T> class std_vector {
    static_assert(std::is_trivially_copyable<T>::value, "elements are copied with memcpy");

public:
    static constexpr unsigned kGrowthSlack = 16384;

    std_vector() = default;
    explicit std_vector(unsigned n) {
        if (Allocate(n))
            m_size = n;
    }
    std_vector(unsigned n, const T &value) : std_vector(n) {
        for (unsigned i = 0; i < m_size; ++i)
            m_data[i] = value;
    }
    std_vector(const std_vector &other) { CopyFrom(other); }
    std_vector &operator=(const std_vector &other) {
        if (this != &other) {
            FreeData();
            m_size = m_capacity = 0;
            CopyFrom(other);
        }
        return *this;
    }
    ~std_vector() { free(m_data); }

    // Growing past the capacity reserves n + 16384 elements; new elements get `fill`. Shrinking keeps the storage.
    // Returns false (and changes nothing) when the storage could not grow.
    bool Resize(unsigned n, const T &fill = T()) {
        if (n > m_capacity && !Reallocate(uint64_t(n) + kGrowthSlack))
            return false;
        for (unsigned i = m_size; i < n; ++i)
            m_data[i] = fill;
        m_size = n;
        return true;
    }
    bool Append(const T *items, unsigned n) {
        if (n == 0)
            return true;
        uint64_t need = uint64_t(m_size) + n;
        if (need > m_capacity && !Reallocate(need + kGrowthSlack))
            return false;
        memcpy(m_data + m_size, items, sizeof(T) * n);
        m_size += n;
        return true;
    }

    T *Data() { return m_data; }
    const T *Data() const { return m_data; }
    T &At(unsigned i) { return m_data[i]; }
    const T &At(unsigned i) const { return m_data[i]; }
    T &operator[](unsigned i) { return m_data[i]; }
    const T &operator[](unsigned i) const { return m_data[i]; }
    unsigned Size() const { return m_size; }
    unsigned Capacity() const { return m_capacity; }
    bool Empty() const { return m_size == 0; }
    void Clear() { m_size = 0; }

    // Frees the storage. The size is kept for callers that read it before attaching a new block; the capacity
    // drops to 0 so that no later growth writes through the freed pointer.
    void FreeData() {
        free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }
    // Takes a malloc'd block of n elements as the storage, without freeing the old one (callers FreeData first).
    void Attach(T *block, unsigned n) {
        m_data = block;
        m_size = m_capacity = n;
    }

private:
    bool Allocate(unsigned n) {
        if (n == 0)
            return true;
        m_data = static_cast<T *>(malloc(sizeof(T) * size_t(n)));
        if (!m_data)
            return false;
        m_capacity = n;
        return true;
    }
    bool Reallocate(uint64_t capacity) {
        if (capacity > 0xFFFFFFFFull || capacity * sizeof(T) > SIZE_MAX)
            return false;
        void *block = realloc(m_data, size_t(capacity) * sizeof(T));
        if (!block)
            return false;
        m_data = static_cast<T *>(block);
        m_capacity = unsigned(capacity);
        return true;
    }
    void CopyFrom(const std_vector &other) {
        if (other.m_capacity == 0 || !Allocate(other.m_capacity))
            return;
        if (other.m_size)
            memcpy(m_data, other.m_data, sizeof(T) * other.m_size);
        m_size = other.m_size;
    }

    T *m_data = nullptr;
    unsigned m_size = 0;
    unsigned m_capacity = 0;
};
