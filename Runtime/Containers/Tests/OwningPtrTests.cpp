#include <gtest/gtest.h>

#include "Runtime/Containers/OwningPtr.h"

namespace
{
struct Counted
{
    explicit Counted(int* destroyed) : m_Destroyed(destroyed) {}
    ~Counted() { ++*m_Destroyed; }
    int* m_Destroyed;
};
}  // namespace

TEST(ContainersOwningPtr, DestroysItsObjectExactlyOnce)
{
    int destroyed = 0;
    {
        OwningPtr<Counted> holder(VANTU_NEW(Counted, kMemUtility, &destroyed));
        OwningPtr<Counted> moved(std::move(holder));
        EXPECT_FALSE(holder);
        EXPECT_EQ(0, destroyed);

        // Resetting frees the old object at once and keeps the new one.
        moved.Reset(VANTU_NEW(Counted, kMemUtility, &destroyed));
        EXPECT_EQ(1, destroyed);

        // A released object is the caller's again.
        Counted* released = moved.Release();
        EXPECT_FALSE(moved);
        OwningPtr<Counted> again(released);
    }
    EXPECT_EQ(2, destroyed);
}
