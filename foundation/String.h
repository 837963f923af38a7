// The framework's 8-bit string: `QV::StringDyn` on the heap and `QV::String32` in a fixed buffer.
// Every subsystem uses these in place of std::string; both always keep a NUL after the last character.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace QV {

// Heap storage growing in steps of `Step` elements. A block is owned only while the capacity is not 0.
template <class T, unsigned Step> class AllocPolicy_Malloc {
public:
    AllocPolicy_Malloc() = default;
    AllocPolicy_Malloc(const AllocPolicy_Malloc &) = delete;
    AllocPolicy_Malloc &operator=(const AllocPolicy_Malloc &) = delete;
    virtual ~AllocPolicy_Malloc() {
        if (m_capacity != 0)
            free(m_data);
    }

protected:
    // Makes room for `n` elements; the new capacity is the smallest multiple of Step strictly greater than n - 1.
    // Returns false and leaves the storage as it was when the block cannot grow.
    bool AllocAtLeast(unsigned n) {
        if (n <= m_capacity)
            return true;
        uint64_t rounded = ((uint64_t(n) + Step - 1) / Step) * Step;
        // Past 64 KB a block grows by half its size at least: text built a character at a time (a large expanded
        // layout, say) would otherwise be copied once per step, quadratic on allocators that cannot grow in place.
        if (uint64_t(m_capacity) * sizeof(T) >= kGeometricGrowthBytes) {
            uint64_t geometric = ((uint64_t(m_capacity) * 3 / 2 + Step - 1) / Step) * Step;
            if (geometric > rounded && geometric <= 0xFFFFFFFFu / sizeof(T))
                rounded = geometric;
        }
        if (rounded > 0xFFFFFFFFu / sizeof(T))
            return false;
        // Never hand a block we do not own (such as a shared static) to realloc.
        void *block = realloc(m_capacity != 0 ? m_data : nullptr, size_t(rounded) * sizeof(T));
        if (!block)
            return false;
        m_data = static_cast<T *>(block);
        m_capacity = unsigned(rounded);
        return true;
    }
    bool Grow() { return AllocAtLeast(m_capacity + Step); }
    static constexpr bool kFixedStorage = false;
    static constexpr uint64_t kGeometricGrowthBytes = 64 * 1024;
    void FreeBlock() {
        if (m_capacity != 0)
            free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

    T *m_data = nullptr;
    unsigned m_capacity = 0;
};

// Inline storage of exactly N elements; it can never grow.
template <class T, unsigned N> class AllocPolicy_Fix {
protected:
    bool AllocAtLeast(unsigned n) { return n <= N; }
    bool Grow() { return false; }
    static constexpr bool kFixedStorage = true;
    void FreeBlock() {}

    T m_data[N] = {};
    static constexpr unsigned m_capacity = N;
};

namespace detail {
// The one NUL byte that strings without storage point at. Nothing ever writes to it.
extern const char g_SharedNul;
} // namespace detail

template <class Char, class AllocPolicy> class TString : public AllocPolicy {
    using AllocPolicy::m_capacity;
    using AllocPolicy::m_data;

public:
    TString() = default;
    TString(const char *s) { Assign(s); }
    TString(const TString &other) { AssignString(other); }
    TString &operator=(const TString &other) {
        if (this != &other)
            AssignString(other);
        return *this;
    }
    TString &operator=(const char *s) {
        Assign(s);
        return *this;
    }

    const Char *c_str() const { return m_capacity != 0 ? m_data : &detail::g_SharedNul; }
    unsigned GetLength() const { return m_length; }
    unsigned GetCapacity() const { return m_capacity; }

    void Assign(const char *s) {
        if (!s || !*s) {
            Clear();
            return;
        }
        AssignBuffer(s, strlen(s));
    }
    void AssignString(const TString &other) {
        if (this != &other)
            AssignBuffer(other.c_str(), other.m_length);
    }
    void AssignBuffer(const char *bytes, size_t n) {
        if (n == 0 || !bytes) {
            Clear();
            return;
        }
        unsigned len = Fit(n);
        if (len == kNoRoom)
            return;
        memmove(m_data, bytes, len);
        Terminate(len);
    }

    void Append(const char *s) {
        if (s)
            AppendBuffer(s, strlen(s));
    }
    void AppendString(const TString &other) { AppendBuffer(other.c_str(), other.m_length); }
    void AppendChar(char c) {
        // The common case, room for one more character, skips the general path (overlap and growth checks).
        if (m_length + 1 < m_capacity) {
            m_data[m_length] = c;
            m_data[++m_length] = 0;
            return;
        }
        AppendBuffer(&c, 1);
    }
    void AppendBuffer(const char *bytes, size_t n) {
        if (n == 0 || !bytes)
            return;
        // The source may be this string's own text: remember its offset in case the block moves.
        const char *base = c_str();
        bool inside = bytes >= base && bytes < base + m_length;
        size_t offset = size_t(bytes - base);
        unsigned len = Fit(uint64_t(m_length) + n);
        if (len == kNoRoom || len <= m_length)
            return;
        if (inside)
            bytes = m_data + offset;
        memmove(m_data + m_length, bytes, len - m_length);
        Terminate(len);
    }
    // Appends c unless the text already ends in c or, when a set is given, in any character of the set.
    void AppendCharIfMissing(char c, const char *set = nullptr) {
        if (m_length != 0) {
            char last = c_str()[m_length - 1];
            if (last == c || (set && last != 0 && strchr(set, last) != nullptr))
                return;
        }
        AppendChar(c);
    }

    void Insert(unsigned pos, const char *s) {
        if (!s || !*s)
            return;
        if (pos >= m_length) {
            Append(s);
            return;
        }
        size_t n = strlen(s);
        const char *base = c_str();
        bool inside = s >= base && s < base + m_length + 1;
        if (inside) {
            // Inserting a piece of itself: work from a copy.
            TString copy(s);
            Insert(pos, copy.c_str());
            return;
        }
        unsigned oldLen = m_length;
        unsigned len = Fit(uint64_t(oldLen) + n);
        if (len == kNoRoom || len <= oldLen)
            return;
        // Fixed storage cuts the end of the combined text, never the inserted part before the tail.
        unsigned insN = unsigned(n < len - pos ? n : len - pos);
        unsigned tailN = len - pos - insN;
        memmove(m_data + pos + insN, m_data + pos, tailN);
        memcpy(m_data + pos, s, insN);
        Terminate(len);
    }

    unsigned EraseRange(unsigned a, unsigned b) {
        if (a > b) {
            unsigned t = a;
            a = b;
            b = t;
        }
        if (b > m_length)
            b = m_length;
        if (a >= m_length)
            return 0;
        unsigned gone = b - a;
        memmove(m_data + a, m_data + b, m_length - b);
        Terminate(m_length - gone);
        return gone;
    }
    void RemoveLast(unsigned n) {
        if (m_length == 0)
            return;
        Terminate(n >= m_length ? 0 : m_length - n);
    }
    bool TruncateAtFirst(char c) {
        const char *p = m_length ? static_cast<const char *>(memchr(c_str(), c, m_length)) : nullptr;
        if (!p)
            return false;
        Terminate(unsigned(p - c_str()));
        return true;
    }
    bool TruncateAtLast(char c) {
        int i = FindLast(c);
        if (i < 0)
            return false;
        Terminate(unsigned(i));
        return true;
    }
    bool TruncateAfterLast(char c) {
        int i = FindLast(c);
        if (i < 0)
            return false;
        Terminate(unsigned(i) + 1);
        return true;
    }

    void Clear() {
        m_length = 0;
        if (m_capacity != 0)
            m_data[0] = 0;
    }
    void FreeStorage() {
        AllocPolicy::FreeBlock();
        m_length = 0;
        if (m_capacity != 0)
            m_data[0] = 0;
    }

    // Writable text; the caller writes at most capacity - 1 characters, then calls SetLength or UpdateLength.
    Char *GetBuffer() { return m_capacity != 0 ? m_data : const_cast<Char *>(&detail::g_SharedNul); }
    void SetLength(unsigned n) {
        if (n >= m_capacity)
            return;
        Terminate(n);
    }
    void UpdateLength() {
        if (m_capacity != 0)
            m_length = unsigned(strnlen(m_data, m_capacity - 1)), m_data[m_length] = 0;
    }
    // Makes room for n characters and the NUL, writes a NUL at index n and returns n (0 when no room).
    unsigned Reserve(unsigned n) {
        unsigned len = Fit(n);
        if (len == kNoRoom || len < n)
            return 0;
        m_data[n] = 0;
        return n;
    }

    int Printf(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!fmt) {
            Clear();
            return 0;
        }
        va_list ap;
        va_start(ap, fmt);
        VPrintfAt(0, fmt, ap);
        va_end(ap);
        return int(m_length);
    }
    int AppendPrintf(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!fmt) {
            Clear();
            return 0;
        }
        va_list ap;
        va_start(ap, fmt);
        VPrintfAt(m_length, fmt, ap);
        va_end(ap);
        return int(m_length);
    }
    int VPrintf(const char *fmt, va_list ap) {
        if (!fmt) {
            Clear();
            return 0;
        }
        VPrintfAt(0, fmt, ap);
        return int(m_length);
    }

    int ToInt() const { return atoi(c_str()); }
    unsigned long ToUInt() const { return strtoul(c_str(), nullptr, 10); }
    unsigned long long ToUInt64() const { return strtoull(c_str(), nullptr, 10); }
    bool ToBool() const {
        const char *s = c_str();
        switch (s[0]) {
        case 'J':
        case 'j':
        case 'Y':
        case 'y':
        case '1':
            return true;
        case 0:
        case '0':
            return false;
        default:
            return m_length == 4 && strcasecmp(s, "true") == 0;
        }
    }

    template <class P> bool Equals(const TString<Char, P> &other) const {
        return m_length == other.GetLength() && memcmp(c_str(), other.c_str(), m_length) == 0;
    }
    template <class P> bool EqualsNoCase(const TString<Char, P> &other) const {
        return m_length == other.GetLength() && strcasecmp(c_str(), other.c_str()) == 0;
    }
    template <class P> bool operator==(const TString<Char, P> &other) const { return Equals(other); }
    int CompareCString(const char *s) const { return s ? strcmp(c_str(), s) : 1; }
    bool operator==(const char *s) const { return CompareCString(s) == 0; }
    int CompareNoCase(const char *s) const { return s ? strcasecmp(c_str(), s) : 1; }
    bool EndsWith(const char *suffix) const {
        if (!suffix)
            return false;
        size_t n = strlen(suffix);
        return n <= m_length && memcmp(c_str() + m_length - n, suffix, n) == 0;
    }

private:
    static constexpr unsigned kNoRoom = 0xFFFFFFFFu;

    // Makes room for `want` characters plus the NUL. Returns how many characters fit (fewer only for fixed
    // storage, which cuts the text), or kNoRoom when heap storage could not grow (the string stays as it was).
    unsigned Fit(uint64_t want) {
        if (want >= 0xFFFFFFFFull)
            return kNoRoom;
        if (AllocPolicy::AllocAtLeast(unsigned(want) + 1))
            return unsigned(want);
        if (AllocPolicy::kFixedStorage)
            return m_capacity - 1;
        return kNoRoom;
    }
    // Sets the length and writes the NUL; a length is never allowed to pass the storage.
    void Terminate(unsigned len) {
        if (m_capacity == 0) {
            m_length = 0;
            return;
        }
        if (len >= m_capacity)
            len = m_capacity - 1;
        m_length = len;
        m_data[len] = 0;
    }
    int FindLast(char c) const {
        const char *s = c_str();
        for (int i = int(m_length) - 1; i >= 0; --i)
            if (s[i] == c)
                return i;
        return -1;
    }

    // Formats behind the first `offset` characters. glibc's vsnprintf reports the needed length, so normally one
    // retry suffices; -1 means an encoding error, for which growing is retried a bounded number of times only.
    void VPrintfAt(unsigned offset, const char *fmt, va_list ap) {
        for (int attempt = 0;; ++attempt) {
            va_list copy;
            va_copy(copy, ap);
            unsigned room = m_capacity > offset ? m_capacity - offset : 0;
            int r = room ? vsnprintf(m_data + offset, room, fmt, copy) : vsnprintf(nullptr, 0, fmt, copy);
            va_end(copy);
            if (r < 0) {
                if (attempt < 4 && AllocPolicy::Grow())
                    continue;
                Terminate(offset);
                return;
            }
            if (uint64_t(offset) + unsigned(r) < m_capacity || (r == 0 && room == 0)) {
                Terminate(offset + unsigned(r));
                return;
            }
            if (attempt > 0 || Fit(uint64_t(offset) + unsigned(r)) == kNoRoom ||
                uint64_t(offset) + unsigned(r) >= m_capacity) {
                // Storage cannot take the whole text: keep what fits.
                if (m_capacity > offset) {
                    va_copy(copy, ap);
                    vsnprintf(m_data + offset, m_capacity - offset, fmt, copy);
                    va_end(copy);
                    Terminate(m_capacity - 1);
                } else {
                    Terminate(offset);
                }
                return;
            }
        }
    }

    unsigned m_length = 0;
};

using StringDyn = TString<char, AllocPolicy_Malloc<char, 32>>;
using String32 = TString<char, AllocPolicy_Fix<char, 33>>;

// The one shared empty string that lookups return when they find nothing.
const StringDyn &EmptyString();

} // namespace QV
