// The transform hierarchy's hot paths against the plain computation over the
// same transforms: the leaf's world matrix from the warm cache against a
// multiply walk up the chain, and a change dispatch over a subtree against a
// plain depth-first visit of it.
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

void LeafWorldMatrix32_Ours(benchmark::State& state)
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
BENCHMARK(LeafWorldMatrix32_Ours);

void LeafWorldMatrix32_Peer(benchmark::State& state)
{
    const Transform* leaf = Chain32().back();
    for (auto _ : state)
    {
        Matrix4x4f matrix;
        matrix.SetTRS(leaf->GetLocalPosition(), leaf->GetLocalRotation(), leaf->GetLocalScale());
        for (const Transform* a = leaf->GetParent(); a != nullptr; a = a->GetParent())
        {
            Matrix4x4f local;
            local.SetTRS(a->GetLocalPosition(), a->GetLocalRotation(), a->GetLocalScale());
            MultiplyMatrices4x4(local, matrix, matrix);
        }
        benchmark::DoNotOptimize(matrix);
    }
}
BENCHMARK(LeafWorldMatrix32_Peer);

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

int VisitDepthFirst(const Transform& t)
{
    int visited = 1;
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        visited += VisitDepthFirst(t.GetChild(i));
    return visited;
}

void Dispatch10k_Peer(benchmark::State& state)
{
    Transform& root = Tree10k();
    for (auto _ : state)
    {
        int visited = VisitDepthFirst(root);
        benchmark::DoNotOptimize(visited);
    }
}
BENCHMARK(Dispatch10k_Peer);
}  // namespace
