/*
 * Stores maps for two lights in the cache, looks one up and releases them all, using the pool's
 * count of taken textures to show who has to give each map back.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Image/TextureFormat.h"

// One camera render: the first pass of a light stores its map, the second
// finds it; the end of the render gives every map back to the pool.
TEST(CameraShadowMapCache, MapsLiveForOneRenderAndGoBackToThePool)
{
    EnsureEngineClassesInitialized();
    // The pool is global: one made by this test is destroyed at the end, while one that was
    // already there is kept and only collected.
    const bool ownPool = GetRenderTexturePool() == nullptr;
    if (ownPool)
        CreateRenderTexturePool();
    RenderTexturePool& pool = *GetRenderTexturePool();
    const size_t takenBefore = pool.GetTakenCount();
    Light* sun = MakeLiveObject<Light>();
    Light* lamp = MakeLiveObject<Light>();

    ShadowMapCache cache;
    RenderTexture* sunMap = pool.GetTemporaryTexture(64, 64, 2, kRTFormatShadowMap, 0, 1, 1);
    RenderTexture* otherMap = pool.GetTemporaryTexture(32, 32, 2, kRTFormatShadowMap, 0, 1, 1);
    ASSERT_NE(sunMap, nullptr);
    Matrix4x4f matrices[kMaxShadowCascades];
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        matrices[i].SetIdentity();
        // Gives each cascade its own translation, 1 to 4, so a mixed-up matrix would show.
        matrices[i][12] = float(i + 1);
    }
    ShadowSplitValues splits = {};
    splits.splitDistances[1] = 20.0f;
    EXPECT_EQ(cache.Find(sun), nullptr);
    cache.Insert(splits, sun, sunMap, matrices);
    // A second insert for the same light keeps the first entry.
    matrices[0][12] = 99.0f;
    cache.Insert(splits, sun, otherMap, matrices);
    // An entry without a map is allowed and counts, so the cache holds two.
    cache.Insert(splits, lamp, nullptr, matrices);

    const CachedShadowMap* found = cache.Find(sun);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->shadowMap, sunMap);
    // Still 1 and not 99: the cache keeps its own copy of the matrices.
    EXPECT_EQ(found->shadowMatrices[0][12], 1.0f);
    EXPECT_EQ(found->shadowMatrices[3][12], 4.0f);
    EXPECT_EQ(found->splits.splitDistances[1], 20.0f);
    EXPECT_EQ(cache.GetCount(), 2u);

    cache.ReleaseAll();
    EXPECT_EQ(cache.Find(sun), nullptr);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_FALSE(pool.IsTaken(sunMap));
    // The refused insert did not take over this map, so the caller still has to release it.
    EXPECT_TRUE(pool.IsTaken(otherMap));
    pool.ReleaseTemporaryTexture(otherMap);
    EXPECT_EQ(pool.GetTakenCount(), takenBefore);

    DestroySingleObject(sun);
    DestroySingleObject(lamp);
    if (ownPool)
    {
        pool.DestroyAllBuffers();
        DestroyRenderTexturePool();
    }
    else
        pool.GarbageCollect(0);
}
