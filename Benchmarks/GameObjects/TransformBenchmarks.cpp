// The transform hierarchy's hot paths against what a user would write
// instead: the leaf's world matrix from the warm cache against a node that
// keeps its own world matrix and a dirty flag, and a change dispatch over a
// subtree against a hand-written recursive dispatch over it (and, as a lower
// bound, a plain depth-first visit).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
Transform* MakeTransform(Transform* father, std::mt19937& random)
{
    static bool classesReady = false;
    if (!classesReady)
    {
        RegisterAllClasses();
        InitializeAllClasses();
        classesReady = true;
    }
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Transform* t =
        static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    t->SetParent(father, false);
    t->SetLocalTRS(Vector3f(unit(random), unit(random), unit(random)),
                   Normalize(Quaternionf(unit(random), unit(random), unit(random), 1.0f)),
                   Vector3f(1.0f + 0.1f * unit(random), 1.0f, 1.0f));
    return t;
}

// A chain of 32 transforms; the leaf last.
const std::vector<Transform*>& Chain32()
{
    static std::vector<Transform*> chain;
    if (chain.empty())
    {
        std::mt19937 random(11);
        Transform* father = nullptr;
        for (int i = 0; i < 32; ++i)
            chain.push_back(father = MakeTransform(father, random));
    }
    return chain;
}

void LeafWorldMatrixCached32_Ours(benchmark::State& state)
{
    const Transform* leaf = Chain32().back();
    Matrix4x4f matrix;
    leaf->GetLocalToWorldMatrixAndKind(matrix);
    for (auto _ : state)
    {
        int kind = leaf->GetLocalToWorldMatrixAndKind(matrix);
        benchmark::DoNotOptimize(kind);
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(LeafWorldMatrixCached32_Ours);

// The peer: each node caches its world matrix beside a dirty flag, and a
// clean node answers from its cache.
struct CachedNode
{
    const CachedNode* parent = nullptr;
    Matrix4x4f local;
    mutable Matrix4x4f world;
    mutable bool dirty = true;

    const Matrix4x4f& World() const
    {
        if (dirty)
        {
            if (parent != nullptr)
                MultiplyMatrices4x4(parent->World(), local, world);
            else
                world = local;
            dirty = false;
        }
        return world;
    }
};

void LeafWorldMatrixCached32_Peer(benchmark::State& state)
{
    const std::vector<Transform*>& chain = Chain32();
    std::vector<CachedNode> nodes(chain.size());
    for (size_t i = 0; i < chain.size(); ++i)
    {
        nodes[i].local.SetTRS(chain[i]->GetLocalPosition(), chain[i]->GetLocalRotation(), chain[i]->GetLocalScale());
        nodes[i].parent = i > 0 ? &nodes[i - 1] : nullptr;
    }
    const CachedNode& leaf = nodes.back();
    Matrix4x4f matrix = leaf.World();
    for (auto _ : state)
    {
        matrix = leaf.World();
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(LeafWorldMatrixCached32_Peer);

// 10,000 transforms: a root with 10 children, each heading a subtree of
// branching 4 and a few levels, as scenes are built. No game objects: no
// transform is interested in the message.
Transform& Tree10k()
{
    static Transform* root = nullptr;
    if (root == nullptr)
    {
        std::mt19937 random(13);
        root = MakeTransform(nullptr, random);
        std::vector<Transform*> level = {root};
        int count = 1;
        while (count < 10000)
        {
            std::vector<Transform*> next;
            for (Transform* father : level)
            {
                int branching = father == root ? 10 : 4;
                for (int i = 0; i < branching && count < 10000; ++i, ++count)
                    next.push_back(MakeTransform(father, random));
            }
            level.swap(next);
        }
    }
    return *root;
}

void Dispatch10k_Ours(benchmark::State& state)
{
    Transform& root = Tree10k();
    for (auto _ : state)
        root.SendTransformChanged(kPositionChanged);
}
BENCHMARK(Dispatch10k_Ours);

// A lower bound: the same depth-first order over the same transforms, but
// nothing read of a transform beyond its child list. The dispatch has to
// look at each transform's change state, cached matrix and interest in the
// message; the plain visit skips that.
int VisitDepthFirst(const Transform& t)
{
    int visited = 1;
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        visited += VisitDepthFirst(t.GetChild(i));
    return visited;
}

void Dispatch10k_Bound(benchmark::State& state)
{
    Transform& root = Tree10k();
    for (auto _ : state)
    {
        int visited = VisitDepthFirst(root);
        benchmark::DoNotOptimize(visited);
    }
}
BENCHMARK(Dispatch10k_Bound);

// The peer: the dispatch a user would write by hand, a recursive visit that
// at each transform reads what the engine's dispatch decides on (the pending
// changes, whether a world matrix is cached and so goes stale, whether
// anything listens) and counts what it would have to clear and tell. The
// tree stays clean and unheard, as in ours: nothing is ever to be cleared
// or sent, so neither side writes.
struct DispatchCount
{
    int visited = 0;
    int stale = 0;
    int told = 0;
};

void DispatchDepthFirst(const Transform& t, int incoming, DispatchCount& count)
{
    ++count.visited;
    const int changes = t.GetPendingChanges() | incoming;
    if (t.GetPendingChanges() != 0 || t.GetCachedLocalToWorldMatrix() != nullptr)
        ++count.stale;
    if (t.GetChangeInterest() != 0)
        ++count.told;
    const int forChildren = changes | kPositionChanged;
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        DispatchDepthFirst(t.GetChild(i), forChildren, count);
}

void Dispatch10k_Peer(benchmark::State& state)
{
    Transform& root = Tree10k();
    DispatchCount check;
    DispatchDepthFirst(root, kPositionChanged, check);
    if (check.visited != 10000)
    {
        state.SkipWithError("the dispatch missed transforms");
        return;
    }
    for (auto _ : state)
    {
        DispatchCount count;
        DispatchDepthFirst(root, kPositionChanged, count);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(Dispatch10k_Peer);
}  // namespace
