#pragma once

// Walks over the transform hierarchy that end on stored data whatever it
// holds. Links read from files may form cycles until they are repaired after
// loading; no chain of fathers and no path down the children can be longer
// than the number of live transforms, so a walk that goes further is on a
// cycle: it stops and reports it.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Threads/AtomicOps.h"

namespace TransformHierarchy
{
// Transforms are made on the loading thread too.
extern int32_t g_LiveTransformCount;
// Counts every father link set (Transform::NoteFatherLinked) and every
// cycle check's walk.
extern uint64_t g_FatherLinkGeneration;
extern uint64_t g_CycleWalk;

inline void CountLiveTransform(int32_t delta)
{
    AtomicAdd(&g_LiveTransformCount, delta);
}

inline int32_t GetLiveTransformCount()
{
    return AtomicLoad<kAtomicRelaxed>(&g_LiveTransformCount);
}

// Logs that a walk from the transform met a cycle.
void ReportCycle(const Transform& start);

// Allows one step per ancestor of an acyclic chain.
class AncestorBudget
{
public:
    explicit AncestorBudget(const Transform& start) : m_Start(start), m_Remaining(GetLiveTransformCount()) {}
    bool Step()
    {
        if (--m_Remaining >= 0)
            return true;
        ReportCycle(m_Start);
        return false;
    }

private:
    const Transform& m_Start;
    int32_t m_Remaining;
};

// A transform and its ancestors, the transform at index 0.
class AncestorChain
{
public:
    explicit AncestorChain(const Transform& start);
    size_t Size() const { return m_Count; }
    const Transform& operator[](size_t index) const { return *m_Entries[index]; }

private:
    enum
    {
        kInlineCount = 32
    };
    const Transform* m_Inline[kInlineCount];
    dynamic_array<const Transform*> m_Overflow;
    const Transform** m_Entries;
    size_t m_Count;
};

// The fathers above the transform whose children are being visited.
class WalkStack
{
public:
    struct Frame
    {
        Transform* transform;
        int value;
        int next;
    };

    WalkStack() : m_Frames(m_Inline), m_Depth(0), m_Capacity(kInlineDepth), m_Overflow(kMemTempAlloc) {}
    bool Empty() const { return m_Depth == 0; }
    void Push(Transform* transform, int value, size_t next)
    {
        if (__builtin_expect(m_Depth == m_Capacity, 0))
            Grow();
        m_Frames[m_Depth++] = Frame{transform, value, (int)next};
    }
    const Frame& Pop() { return m_Frames[--m_Depth]; }

private:
    enum
    {
        kInlineDepth = 64
    };
    void Grow();

    Frame* m_Frames;
    size_t m_Depth;
    size_t m_Capacity;
    dynamic_array<Frame> m_Overflow;
    Frame m_Inline[kInlineDepth];
};

// Flags a visit returns with the value for the children.
enum
{
    // The children are not visited.
    kWalkSkipChildren = 1 << 29,
    // The visit ran code that may have edited the hierarchy (message handlers).
    kWalkCalledOut = 1 << 30,
    kWalkValueMask = kWalkSkipChildren - 1,
};

// Pre-order over a subtree, children in sibling order. visit(t, value) gets
// the value its father's visit returned (rootValue for the root) and returns
// the value for t's children, possibly with the flags above. After a visit
// that called out, the child list in progress is read afresh, since the code
// called may have edited it.
template <class Visit>
void WalkSubtree(Transform& root, int rootValue, Visit&& visit)
{
    int value = visit(root, rootValue);
    if ((value & kWalkSkipChildren) != 0)
        return;
    value &= kWalkValueMask;
    // The transform whose children are being visited, its value and its
    // next child stay in registers; the fathers above it wait on the stack.
    // Each child list is paid from the budget when the walk enters it.
    WalkStack stack;
    Transform* current = &root;
    size_t next = 0;
    int64_t remaining = (int64_t)GetLiveTransformCount() - (int64_t)root.GetChildren().size();
    if (remaining < 0)
    {
        ReportCycle(root);
        return;
    }
    for (;;)
    {
        Transform* const* children = current->GetChildren().data();
        size_t count = current->GetChildren().size();
        bool descended = false;
        while (next < count)
        {
            Transform* child = children[next++];
            if (__builtin_expect(child == nullptr, 0))
                continue;
            int childValue = visit(*child, value);
            if (__builtin_expect((childValue & kWalkCalledOut) != 0, 0))
            {
                children = current->GetChildren().data();
                count = current->GetChildren().size();
            }
            // Most transforms are leaves: they need no frame.
            if ((childValue & kWalkSkipChildren) != 0 || child->GetChildren().empty())
                continue;
            remaining -= (int64_t)child->GetChildren().size();
            if (__builtin_expect(remaining < 0, 0))
            {
                ReportCycle(root);
                return;
            }
            stack.Push(current, value, next);
            current = child;
            value = childValue & kWalkValueMask;
            next = 0;
            descended = true;
            break;
        }
        if (descended)
            continue;
        if (stack.Empty())
            return;
        const WalkStack::Frame& frame = stack.Pop();
        current = frame.transform;
        value = frame.value;
        next = (size_t)frame.next;
    }
}

}  // namespace TransformHierarchy
