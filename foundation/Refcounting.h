// Intrusive reference counting for assets and other shared objects (`QV::RefCounting`), the owning handle
// `QV::SmartPointer`, and `QV::KeepValue`, which restores a variable at the end of a scope.
#pragma once

namespace QV {

class RefCounting {
public:
    RefCounting() = default;
    RefCounting(const RefCounting &) = delete;
    RefCounting &operator=(const RefCounting &) = delete;
    virtual ~RefCounting() = default;

    void AddRef() { ++m_refCount; }
    // Deletes the object when the count drops below 1.
    void Release() {
        if (--m_refCount < 1)
            delete this;
    }
    int GetRefCount() const { return m_refCount; }

private:
    int m_refCount = 1;
};

// Holds one reference: Set adds a reference to the new object and releases the old one.
template <class T> class SmartPointer {
public:
    SmartPointer() = default;
    SmartPointer(const SmartPointer &other) { Set(other.m_ptr); }
    SmartPointer &operator=(const SmartPointer &other) {
        Set(other.m_ptr);
        return *this;
    }
    ~SmartPointer() { Set(nullptr); }

    void Set(T *p) {
        if (p == m_ptr)
            return;
        // Take the new reference first, so releasing the old object cannot free the new one.
        if (p)
            p->AddRef();
        T *old = m_ptr;
        m_ptr = p;
        if (old)
            old->Release();
    }
    T *Get() const { return m_ptr; }
    T *operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T *m_ptr = nullptr;
};

// Saves a variable's value on construction and writes it back on destruction.
template <class T> class KeepValue {
public:
    explicit KeepValue(T &variable) : m_variable(&variable), m_saved(variable) {}
    KeepValue(const KeepValue &) = delete;
    KeepValue &operator=(const KeepValue &) = delete;
    ~KeepValue() { *m_variable = m_saved; }

private:
    T *m_variable;
    T m_saved;
};

} // namespace QV
