// Closures: owning, clonable callbacks that bind an object to one of its member functions. Subsystems call
// each other back through them (first asset loads, achievements, voxel removal). Callers test IsSet first.
#pragma once

namespace QV {

// Closures are built from three templates. ClosureDispatcher is the abstract call target, with
// Invoke and Clone. ClosureDispMethod is the concrete target: it keeps an object pointer and a
// member-function pointer and calls that member on that object. Closure owns at most one
// dispatcher on the heap, copies by cloning it and deletes it in Reset and in its destructor. The
// aliases at the end map the framework's digit-and-R names onto these templates.
template <class R, class... A> class ClosureDispatcher {
public:
    virtual ~ClosureDispatcher() = default;
    virtual R Invoke(A... args) = 0;
    virtual ClosureDispatcher *Clone() const = 0;
};

template <class C, class R, class... A> class ClosureDispMethod : public ClosureDispatcher<R, A...> {
public:
    using Method = R (C::*)(A...);
    ClosureDispMethod(C *object, Method method) : m_object(object), m_method(method) {}
    R Invoke(A... args) override { return (m_object->*m_method)(args...); }
    ClosureDispatcher<R, A...> *Clone() const override { return new ClosureDispMethod(m_object, m_method); }

private:
    // Not owned: deleting the dispatcher leaves the object alive, so the object must outlive every
    // closure bound to it.
    C *m_object;
    Method m_method;
};

template <class R, class... A> class Closure {
public:
    Closure() = default;
    template <class C>
    Closure(C *object, R (C::*method)(A...)) : m_dispatcher(new ClosureDispMethod<C, R, A...>(object, method)) {}
    // Copying clones the dispatcher, so two closures never share one, and each deletes only its
    // own.
    Closure(const Closure &other) : m_dispatcher(other.m_dispatcher ? other.m_dispatcher->Clone() : nullptr) {}
    Closure &operator=(const Closure &other) {
        // Without this check, Reset would delete other's dispatcher before it could be cloned.
        if (this == &other)
            return *this;
        // The old dispatcher goes first; if other is unset, this closure ends unset too.
        Reset();
        if (other.m_dispatcher)
            m_dispatcher = other.m_dispatcher->Clone();
        return *this;
    }
    ~Closure() { Reset(); }

    void Reset() {
        delete m_dispatcher;
        m_dispatcher = nullptr;
    }
    bool IsSet() const { return m_dispatcher != nullptr; }
    R Invoke(A... args) const { return m_dispatcher->Invoke(args...); }

private:
    ClosureDispatcher<R, A...> *m_dispatcher = nullptr;
};

// The framework's closure kinds: the digit is the number of arguments, R marks a result (the last parameter).
template <class A1> using Closure_1 = Closure<void, A1>;
// R comes last here but first in Closure, e.g. Closure_1R<int, bool> is Closure<bool, int>.
template <class A1, class R> using Closure_1R = Closure<R, A1>;
template <class A1, class A2> using Closure_2 = Closure<void, A1, A2>;
template <class A1, class A2, class A3> using Closure_3 = Closure<void, A1, A2, A3>;
template <class A1, class A2, class A3, class R> using Closure_3R = Closure<R, A1, A2, A3>;

template <class A1> using ClosureDispatcher_1 = ClosureDispatcher<void, A1>;
template <class A1, class R> using ClosureDispatcher_1R = ClosureDispatcher<R, A1>;
template <class A1, class A2> using ClosureDispatcher_2 = ClosureDispatcher<void, A1, A2>;
template <class A1, class A2, class A3> using ClosureDispatcher_3 = ClosureDispatcher<void, A1, A2, A3>;
template <class A1, class A2, class A3, class R> using ClosureDispatcher_3R = ClosureDispatcher<R, A1, A2, A3>;

template <class C, class A1> using ClosureDispMethod_1 = ClosureDispMethod<C, void, A1>;
template <class C, class A1, class R> using ClosureDispMethod_1R = ClosureDispMethod<C, R, A1>;
template <class C, class A1, class A2, class A3, class R>
using ClosureDispMethod_3R = ClosureDispMethod<C, R, A1, A2, A3>;

} // namespace QV
