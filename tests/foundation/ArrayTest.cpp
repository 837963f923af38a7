// Tests of the containers and handles: arrays, reference counting, smart pointers, KeepValue and closures.
#include "foundation/Array.h"
#include "foundation/Closure.h"
#include "foundation/Refcounting.h"
#include "foundation/Vector.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances so that tests see every delete and every leak.
struct Counted : QV::RefCounting {
    // Constructions minus destructions; the fixture zeroes it before each test and requires zero
    // afterwards, so a leak or a missing delete fails the test.
    static int live;
    int id;
    explicit Counted(int i = 0) : id(i) { ++live; }
    ~Counted() override { --live; }
};
int Counted::live = 0;

// Wraps each counted test so that every object it made must be gone by its end.
class ArrayCounted : public ::testing::Test {
protected:
    void SetUp() override { Counted::live = 0; }
    void TearDown() override { EXPECT_EQ(Counted::live, 0); }
};

} // namespace

using ArrayOwned = QV::Array<Counted *, QV::DeletePolicy_Delete>;
using ArrayShared = QV::Array<Counted *, QV::DeletePolicy_Release>;
using ArrayValues = QV::Array<int, QV::DeletePolicy_NoDelete>;

TEST_F(ArrayCounted, ArrayInsertRemoveAndPolicies) {
    ArrayValues v;
    // Add and the insert calls return the new count; the four calls build the sequence 0, 1, 2, 3.
    EXPECT_EQ(v.Add(1), 1u);
    EXPECT_EQ(v.InsertAt(1, 3), 2u) << "index equal to the count appends";
    EXPECT_EQ(v.InsertAt(1, 2), 3u);
    EXPECT_EQ(v.InsertFirst(0), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.At(i), i);
    v.RemoveAt(4); // index equal to the count: nothing
    EXPECT_EQ(v.GetCount(), 4u);
    v.RemoveAt(0);
    EXPECT_EQ(v.Get(0), 1);
    // Get returns 0 for an index past the end, where At is used only for valid indices.
    EXPECT_EQ(v.Get(99), 0);
    EXPECT_TRUE(v.Contains(3));
    EXPECT_FALSE(v.Contains(0));

    {
        ArrayOwned owned;
        for (int i = 0; i < 70; ++i) // crosses two growth steps
            owned.Add(new Counted(i));
        owned.Add(nullptr); // null elements are skipped by the policy
        EXPECT_EQ(Counted::live, 70);
        // Under the delete policy RemoveAt deletes the element and shifts the later ones down, so
        // index 10 now holds id 11.
        owned.RemoveAt(10);
        EXPECT_EQ(Counted::live, 69);
        EXPECT_EQ(owned.At(10)->id, 11);
        Counted *detached = owned.At(0);
        // DetachAt removes the entry without deleting it, leaving the object to the caller.
        owned.DetachAt(0);
        EXPECT_EQ(Counted::live, 69);
        delete detached;
    }
    EXPECT_EQ(Counted::live, 0) << "the destructor applies the delete policy";

    auto *shared = new Counted;
    // Two references now: the one from new and this one; the array's release then leaves exactly
    // one.
    shared->AddRef();
    {
        ArrayShared refs;
        refs.Add(shared);
    }
    EXPECT_EQ(Counted::live, 1) << "release drops one reference only";
    shared->Release();
}

TEST_F(ArrayCounted, ReferenceCountingAndSmartPointer) {
    (new Counted)->Release(); // never given an extra reference: deleted
    EXPECT_EQ(Counted::live, 0);

    auto *obj = new Counted;
    {
        QV::SmartPointer<Counted> p;
        p.Set(obj);
        // Set adds a reference to the one the object had from new.
        EXPECT_EQ(obj->GetRefCount(), 2);
        p.Set(obj); // same pointer: no change
        EXPECT_EQ(obj->GetRefCount(), 2);
        QV::SmartPointer<Counted> copy(p);
        EXPECT_EQ(obj->GetRefCount(), 3);
        copy.Set(nullptr);
        EXPECT_EQ(obj->GetRefCount(), 2);
    }
    // The pointer's destructor gave back its reference when the scope ended.
    EXPECT_EQ(obj->GetRefCount(), 1);
    obj->Release();
}

// KeepValue records the value on construction and writes it back on destruction, undoing changes
// made inside the scope.
TEST(ArrayKeepValue, RestoresAtScopeEnd) {
    int state = 5;
    {
        QV::KeepValue<int> keep(state);
        state = 9;
    }
    EXPECT_EQ(state, 5);
}

TEST(ArrayStdVector, GrowthCopyAndAttach) {
    std_vector<unsigned char> v;
    v.Resize(10, 7);
    EXPECT_EQ(v.Size(), 10u);
    // The first growth reserves far more than the ten elements asked for.
    EXPECT_EQ(v.Capacity(), 16394u);
    EXPECT_EQ(v.At(9), 7);
    v.Resize(3);
    EXPECT_EQ(v.Capacity(), 16394u) << "shrinking keeps the storage";
    v.Append(reinterpret_cast<const unsigned char *>("abc"), 3);
    EXPECT_EQ(v.Size(), 6u);
    EXPECT_EQ(v.At(5), 'c');

    std_vector<unsigned char> copy(v);
    EXPECT_EQ(copy.Size(), 6u);
    EXPECT_EQ(copy.Capacity(), v.Capacity());
    // The copy gets its own storage of the same capacity, so later writes to one do not show in
    // the other.
    EXPECT_NE(copy.Data(), v.Data());
    EXPECT_EQ(copy.At(3), 'a');

    std_vector<unsigned long> filled(4, 0xFFu);
    EXPECT_EQ(filled.At(3), 0xFFu);

    auto *block = static_cast<unsigned char *>(malloc(5));
    v.FreeData();
    // FreeData drops the old storage first; after Attach the vector uses the given block, with
    // size and capacity both its length.
    v.Attach(block, 5);
    EXPECT_EQ(v.Data(), block);
    EXPECT_EQ(v.Size(), 5u);
    EXPECT_EQ(v.Capacity(), 5u);
}

namespace {
struct Receiver {
    int calls = 0;
    int last = 0;
    void Take(int v) {
        ++calls;
        last = v;
    }
    bool Check(int a, const int &b, int c) { return a + b + c == 6; }
};
} // namespace

// Copies bind the same object and method independently, so resetting or reassigning one closure
// leaves the others callable.
TEST(ArrayClosure, BindCopyResetAndInvoke) {
    Receiver r;
    QV::Closure_1<int> c;
    EXPECT_FALSE(c.IsSet());
    c = QV::Closure_1<int>(&r, &Receiver::Take);
    ASSERT_TRUE(c.IsSet());
    {
        QV::Closure_1<int> copy(c);
        c.Reset();
        copy.Invoke(4); // the copy survives its source's reset
    }
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.last, 4);

    QV::Closure_1<int> bound(&r, &Receiver::Take);
    QV::Closure_1<int> &self = bound;
    bound = self; // self-assignment keeps the dispatcher
    bound.Invoke(8);
    EXPECT_EQ(r.last, 8);
    bound = QV::Closure_1<int>(); // unbound source leaves the target unbound
    EXPECT_FALSE(bound.IsSet());

    // Three parameters, one passed by const reference, and a bool result passed back from the
    // bound method.
    QV::Closure_3R<int, const int &, int, bool> pred(&r, &Receiver::Check);
    EXPECT_TRUE(pred.Invoke(1, 2, 3));
    EXPECT_FALSE(pred.Invoke(1, 2, 4));
}
