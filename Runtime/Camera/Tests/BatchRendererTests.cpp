/*
 * Checks when queued objects are drawn together and when a change forces the queue out first, and
 * which shader values the per-object states send. Objects go through BatchRenderer into a
 * recording device; LoggingRenderer writes a line per draw, and the tests compare those lines, the
 * device's built-in vectors or its call counts. The lightmap, light-probe and reflection-probe
 * states are tied to a batch by Init and must be given an object's values before that object is
 * added, because sending a changed value flushes what is queued.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/ForwardTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// One flag shared by the logging renderers: when set, log lines also carry the st= and sh= values
// in force at the draw. The fixture turns it on and resets it afterwards.
bool LoggingRenderer::s_LogValues = false;

namespace
{
class CameraBatchRenderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        // Just the position and normal channel sets differ here: a pass bound to normals alone has
        // no positions and so cannot batch.
        m_Positions.Bind(0, 0);
        m_Normals.Bind(1, 1);
        LoggingRenderer::s_LogValues = true;
    }
    void TearDown() override
    {
        LoggingRenderer::s_LogValues = false;
        // The device is a member of the fixture, so the global pointer must be cleared before it
        // is destroyed.
        SetGfxDevice(nullptr);
    }
    VisibleNode Node(BaseRenderer& renderer)
    {
        VisibleNode node;
        node.renderer = &renderer;
        node.transformInfo.worldMatrix.SetIdentity();
        return node;
    }
    // Passes on a reference into m_Nodes. Tests that add objects reserve room first, because
    // growing the vector would move nodes that are still queued.
    void Add(BatchRenderer& batch, BaseRenderer& renderer, const ChannelAssigns& pass)
    {
        m_Nodes.push_back(Node(renderer));
        batch.Add(renderer, m_Nodes.back(), 0, pass);
    }

    ForwardRecordingDevice m_Device;
    std::vector<std::string> m_Log;
    std::vector<VisibleNode> m_Nodes = std::vector<VisibleNode>(0);
    ChannelAssigns m_Positions;
    ChannelAssigns m_Normals;
};
}  // namespace

// Pass, renderer kind and batchability each end a batch; one queued object
// draws through its own Render, never the batch draw.
TEST_F(CameraBatchRenderer, FlushesOnPassKindAndUnbatchableObjects)
{
    m_Nodes.reserve(16);
    LoggingRenderer a(m_Log, "a"), b(m_Log, "b"), c(m_Log, "c");
    LoggingRenderer sprite(m_Log, "sprite", kRendererSprite);
    LoggingRenderer solo(m_Log, "solo", kRendererMesh, false);
    ChannelAssigns otherPass = m_Positions;
    {
        BatchRenderer batch(m_Device);
        Add(batch, a, m_Positions);
        Add(batch, b, m_Positions);
        Add(batch, sprite, m_Positions);  // kind change
        Add(batch, c, otherPass);         // pass change
        Add(batch, a, otherPass);
        Add(batch, solo, otherPass);  // cannot batch: drawn at once after the queue
        Add(batch, b, m_Normals);     // a pass without positions never batches
        Add(batch, c, m_Positions);
        // The last object, c, is still queued here and is drawn by this call.
        batch.Flush();
        EXPECT_EQ(0u, batch.GetPendingCount());
    }
    // A queue of two or more gives a batch line, a queue of one a draw line. The queued c and a
    // come out before solo, so the order of adding is kept.
    const std::vector<std::string> expected = {
        "batch a b st=0,0 sh=0",   "draw sprite 0 st=0,0 sh=0", "batch c a st=0,0 sh=0",
        "draw solo 0 st=0,0 sh=0", "draw b 0 st=0,0 sh=0",      "draw c 0 st=0,0 sh=0",
    };
    EXPECT_EQ(expected, m_Log);
}

// Every per-object value change flushes what is queued first, so each object
// draws with its own lightmap scale-offset and SH; identity and repeated SH
// are not sent again.
TEST_F(CameraBatchRenderer, PerObjectValuesFlushFirstAndAreSentOnlyOnChange)
{
    m_Nodes.reserve(16);
    LoggingRenderer plain1(m_Log, "plain1"), plain2(m_Log, "plain2");
    LoggingRenderer mapped1(m_Log, "mapped1"), mapped2(m_Log, "mapped2"), statics(m_Log, "static");
    // The log shows the first and third components, so this value appears as st=2,0.25 and the
    // identity as st=1,0.
    mapped1.SetLightmapped(Vector4f(2, 2, 0.25f, 0.5f));
    mapped2.SetLightmapped(Vector4f(3, 3, 0.75f, 0.5f));
    statics.SetLightmapped(Vector4f(4, 4, 0.5f, 0.5f));
    float sh[27] = {};
    BatchRenderer batch(m_Device);
    LightmapScaleOffsetState lightmaps;
    LightProbeState probes;
    lightmaps.Init(batch);
    probes.Init(batch);
    // Values are set before the object is added: the flush they cause then draws the earlier
    // objects with their old values.
    const auto draw = [&](LoggingRenderer& renderer, int staticKey)
    {
        lightmaps.Set(renderer, staticKey);
        probes.Send(sh);
        Add(batch, renderer, m_Positions);
    };
    draw(plain1, 0);
    draw(plain2, 0);
    draw(mapped1, 0);
    draw(mapped2, 0);
    draw(statics, 7);  // statically batched: identity
    sh[0] = 0.5f;      // the SH constant term changes
    draw(plain1, 0);
    draw(plain2, 0);
    batch.Flush();
    const std::vector<std::string> expected = {
        "batch plain1 plain2 st=1,0 sh=0", "draw mapped1 0 st=2,0.25 sh=0",     "draw mapped2 0 st=3,0.75 sh=0",
        "draw static 0 st=1,0 sh=0",       "batch plain1 plain2 st=1,0 sh=0.5",
    };
    EXPECT_EQ(expected, m_Log);
    // Set-up, two lightmapped objects, the static one and one SH change.
    EXPECT_EQ(5u, m_Device.CountCalls("SetMaterialProperties"));
}

TEST_F(CameraBatchRenderer, SphericalHarmonicsGoToTheSevenVectorsByChannel)
{
    float c[27];
    // Distinct values reveal a swapped coefficient. For the first channel, 1 to 9, vector 61 is
    // (4, 2, 3, 1 - 7 = -6) and vector 64 is (5, 6, 3 x 7 = 21, 8).
    for (int i = 0; i < 27; ++i)
        c[i] = float(i + 1);
    BatchRenderer batch(m_Device);
    LightProbeState probes;
    probes.Init(batch);
    probes.Send(c);
    const Vector4f* v = m_Device.GetBuiltinParamValues().vectors;
    for (int k = 0; k < 3; ++k)
    {
        const float* ch = c + 9 * k;
        EXPECT_EQ(Vector4f(ch[3], ch[1], ch[2], ch[0] - ch[6]), v[61 + k]) << k;
        EXPECT_EQ(Vector4f(ch[4], ch[5], 3 * ch[6], ch[7]), v[64 + k]) << k;
    }
    // The ninth coefficients of the three channels share one vector.
    EXPECT_EQ(Vector4f(9, 18, 27, 1), v[67]);
}

TEST_F(CameraBatchRenderer, ReflectionProbesAreSentOnlyWhenTheRecordChanges)
{
    m_Nodes.reserve(8);
    LoggingRenderer a(m_Log, "a"), b(m_Log, "b");
    BatchRenderer batch(m_Device);
    ReflectionProbeState probes;
    probes.Init(batch);
    ReflectionProbeData data;
    data.probes[0].boxCenter = Vector3f(1, 2, 3);
    data.probes[0].boxExtent = Vector3f(1, 1, 1);
    data.blend = 0.25f;
    probes.Send(data);
    Add(batch, a, m_Positions);
    probes.Send(data);
    Add(batch, b, m_Positions);
    // Both objects are still queued, so the second Send of the same record did not flush.
    EXPECT_EQ(2u, batch.GetPendingCount());
    const Vector4f* v = m_Device.GetBuiltinParamValues().vectors;
    // The box is sent as corners: centre (1, 2, 3) minus and plus an extent of 1. The blend
    // travels in the fourth component of the minimum.
    EXPECT_EQ(Vector4f(0, 1, 2, 0.25f), v[149]);
    EXPECT_EQ(Vector4f(2, 3, 4, 1), v[148]);
    EXPECT_EQ(Vector4f(0, 0, 0, 1), v[153]);
    data.blend = 0.5f;
    probes.Send(data);
    EXPECT_EQ(0u, batch.GetPendingCount());
}

TEST_F(CameraBatchRenderer, LODFadeSetsTheValueAndOneKeywordBySign)
{
    // The second component is the fade's size rounded down to sixteenths and held below 1: 0.3 x
    // 16 = 4.8 gives 4 / 16 = 0.25, and 1 gives 15 / 16. Positive fades select crossfade, negative
    // ones percentage, and zero neither.
    struct Case
    {
        float fade;
        Vector4f value;
        bool crossfade, percentage;
    } cases[] = {
        {1.0f, Vector4f(1, 0.9375f, 0, 0), true, false},
        {0.3f, Vector4f(0.3f, 0.25f, 0, 0), true, false},
        {-0.5f, Vector4f(0.5f, 0.5f, 0, 0), false, true},
        {0.0f, Vector4f(0, 0, 0, 0), false, false},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        // Both keywords start enabled, so the call must also switch off the one that does not
        // apply.
        keywords.Enable(GetLODFadeCrossfadeKeyword());
        keywords.Enable(GetLODFadePercentageKeyword());
        SetLODFadeKeywords(m_Device, keywords, c.fade);
        EXPECT_EQ(c.value, m_Device.GetBuiltinParamValues().vectors[kShaderVecLODFade]) << c.fade;
        EXPECT_EQ(c.crossfade, keywords.IsEnabled(GetLODFadeCrossfadeKeyword())) << c.fade;
        EXPECT_EQ(c.percentage, keywords.IsEnabled(GetLODFadePercentageKeyword())) << c.fade;
    }
}

TEST_F(CameraBatchRenderer, TheBuildSettingDecidesWhetherBatchesMerge)
{
    m_Nodes.reserve(8);
    LoggingRenderer a(m_Log, "a"), b(m_Log, "b");
    LoggingRenderer::s_LogValues = false;
    SetBuildAllowsDynamicBatching(false);
    {
        BatchRenderer batch(m_Device);
        Add(batch, a, m_Positions);
        Add(batch, b, m_Positions);
        batch.Flush();
    }
    // The setting outlives this test, so it is put back as soon as the batch is done.
    SetBuildAllowsDynamicBatching(true);
    // The objects still leave the queue together; just the merging is turned off.
    EXPECT_EQ(std::vector<std::string>{"batch unmerged a b"}, m_Log);
}
