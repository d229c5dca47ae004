/*
 * Feeds short runs of mesh renderers through a BatchRenderer on a recording device and compares
 * the resulting draws with a table. Each table row gives one letter per renderer, and the test
 * body turns each letter into a renderer setup, adds them in order and flushes. Results come from
 * two places: the list of recorded draws, and the device's frame statistics, read as differences
 * around the flush.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
// What a run of three mesh renderers over one small mesh becomes on the
// recording device: which of them merge into one draw and which are drawn
// alone.
struct BatchCase
{
    // Also becomes the test's name suffix once everything but letters and digits is dropped.
    const char* name;
    // Per renderer: 'w' tree wind, 's' additional vertex streams, 'b'
    // statically batched, '.' plain.
    const char* kinds;
    size_t draws;
    // A run of one does not count: ".w." gives three draws and 0 here.
    int dynamicBatches;
    // Counts the renderers merged, not the draws issued: "..w" merges two and draws the third
    // alone, giving 2.
    int dynamicBatchedDraws;
    int staticBatches;
    // The draw that binds the additional streams beside the mesh's, or -1.
    int streamsDraw;
};

const BatchCase kBatchCases[] = {
    {"plain renderers merge", "...", 1, 1, 3, 0, -1},
    {"a tree with wind last is drawn alone", "..w", 2, 1, 2, 0, -1},
    {"a tree with wind between splits the run", ".w.", 3, 0, 0, 0, -1},
    {"additional streams are drawn alone", ".s.", 3, 0, 0, 0, 1},
    {"additional streams first, the rest merge", "s..", 2, 1, 2, 0, 0},
    {"a static batch is one draw", "bb", 1, 0, 0, 1, -1},
};

class RenderersMeshBatching : public ::testing::TestWithParam<BatchCase>
{
};
}  // namespace

TEST_P(RenderersMeshBatching, WhatMustBatchBatches)
{
    const BatchCase& c = GetParam();
    RecordingGfxDevice device;
    ScopedMeshTestDevice scopedDevice(device);
    // Lives outside the mesh block, but is filled and emptied inside it, so the renderers are gone
    // before the meshes they refer to.
    std::vector<Vantu::GameObject*> objects;
    {
        ScopedMesh mesh, streams;
        const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
        mesh->SetVertices(corners, 4);
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetSubMeshCount(1, false);
        // The fatal assertions all come before the first object is created, so an early return
        // leaves no object behind.
        ASSERT_TRUE(mesh->SetTrianglesUInt16(triangles, 6, 0, kPrimitiveTriangles));
        const ColorRGBA32 colors[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255),
                                       ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255)};
        ASSERT_TRUE(streams->ResizeVertices(4, kColor));
        ASSERT_TRUE(streams->SetColors(colors, 4));

        ChannelAssigns pass;
        // The pass binds positions only, yet the colour mesh must still show up as one more bound
        // stream in the check below.
        pass.Bind(kShaderChannelVertex, 0);
        BatchRenderer batch(device);
        std::vector<VisibleNode> nodes;
        std::vector<MeshRenderer*> renderers;
        for (const char* kind = c.kinds; *kind != '\0'; ++kind)
        {
            Vantu::GameObject* object = CreateGameObject("Batched", "Transform", "MeshRenderer", nullptr);
            objects.push_back(object);
            // The size is read before this renderer is pushed, so the positions run x = 0, 3, 6
            // and the squares of side 2 never overlap.
            object->GetTransform()->SetPosition(Vector3f(float(renderers.size()) * 3.0f, 0, 0));
            MeshRenderer* renderer =
                static_cast<MeshRenderer*>(object->GetComponentExactClassID(ClassID(MeshRenderer)));
            renderer->SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
            renderer->SetMaterialCount(1);
            renderer->SetTreeWind(*kind == 'w');
            if (*kind == 's')
                renderer->SetAdditionalVertexStreams(PPtr<Mesh>(streams->GetInstanceID()));
            if (*kind == 'b')
            {
                const uint32_t subset = 0;
                renderer->SetSubsetIndices(&subset, 1);
            }
            // Must follow SetPosition and precede GetTransformInfo, so that the node carries the
            // new position.
            renderer->UpdateTransformInfo();
            VisibleNode node{};
            node.transformInfo = renderer->GetTransformInfo();
            nodes.push_back(node);
            renderers.push_back(renderer);
        }
        // A copy, so the later draws cannot change it.
        const GfxDeviceStats before = device.GetFrameStats();
        // Starts once both vectors are full, so no node moves in memory between Add and Flush.
        for (size_t i = 0; i < renderers.size(); ++i)
            batch.Add(*renderers[i], nodes[i], 0, pass);
        batch.Flush();
        const GfxDeviceStats& after = device.GetFrameStats();
        EXPECT_EQ(device.draws.size(), c.draws);
        EXPECT_EQ(after.dynamicBatches - before.dynamicBatches, c.dynamicBatches);
        EXPECT_EQ(after.dynamicBatchedDrawCalls - before.dynamicBatchedDrawCalls, c.dynamicBatchedDraws);
        EXPECT_EQ(after.staticBatches - before.staticBatches, c.staticBatches);
        // The count check above is not fatal, so this guard keeps the indexing in range when the
        // number of draws is wrong.
        if (c.streamsDraw >= 0 && device.draws.size() == c.draws)
        {
            // Picks a draw without additional streams: draw 1 for "s..", draw 0 for ".s.".
            const size_t other = c.streamsDraw == 0 ? 1 : 0;
            EXPECT_EQ(device.draws[size_t(c.streamsDraw)].streams.size(), device.draws[other].streams.size() + 1);
        }
        for (Vantu::GameObject* object : objects)
            DestroyObjectHighLevel(object);
        Renderer::ProcessPendingRenderers();
    }
}

INSTANTIATE_TEST_SUITE_P(RenderersMeshBatching, RenderersMeshBatching, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase>& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "plain renderers merge" becomes "plainrenderersmerge".
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });
