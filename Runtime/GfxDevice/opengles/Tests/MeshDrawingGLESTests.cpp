#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlesEntryTable.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Renderers/MeshDrawQueries.h"
#include "Runtime/Startup/ModuleInterfaceRegistry.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/HeadlessGlesContext.h"

namespace
{
const int kSize = VantuTesting::kHeadlessGlesSize;

// Sub-mesh 0: a quad over the left half; sub-mesh 1: a four-index strip over
// the right half. Both wind clockwise, the engine's front face, and back
// faces are culled: a triangle turned round by the conversion leaves its
// pixels dark.
const Vector3f kCorners[8] = {
    {-1, -1, 0}, {-1, 1, 0}, {0, 1, 0},  {0, -1, 0},  // quad: BL, TL, TR, BR
    {0, -1, 0},  {0, 1, 0},  {1, -1, 0}, {1, 1, 0},   // strip: BL, TL, BR, TR
};
const uint16_t kQuad[4] = {0, 1, 2, 3};
const uint16_t kStrip[4] = {4, 5, 6, 7};

class openglesMeshDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!VantuTesting::MakeHeadlessGlesContextCurrent())
            GTEST_SKIP() << "no surfaceless EGL context";
        // Device creation prints the context's strings: not what these tests read.
        ConsoleCapture quiet;
        m_Device = CreateGfxDeviceGLES30();
        ASSERT_NE(m_Device, nullptr);
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(m_Device);
        m_SavedQueries = GetModuleInterface<IMeshDrawQueries>();
        SetModuleInterface<IMeshDrawQueries>(&GetMeshDrawQueries());
        m_Device->BeginFrame();
        GfxRasterState cullBack;
        cullBack.cullMode = kCullBack;
        m_Device->SetRasterState(m_Device->CreateRasterState(cullBack));
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m_Device->SetWorldMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
        const float white[4] = {1, 1, 1, 1};
        m_Device->SetColor(white);
        m_Pass.Bind(kShaderChannelVertex, 0);

        m_Mesh.reset(new ScopedMesh());
        Mesh& mesh = *m_Mesh->mesh;
        mesh.SetVertices(kCorners, 8);
        mesh.SetSubMeshCount(2, false);
        ASSERT_TRUE(mesh.SetTrianglesUInt16(kQuad, 4, 0, kPrimitiveQuads));
        ASSERT_TRUE(mesh.SetTrianglesUInt16(kStrip, 4, 1, kPrimitiveTriangleStrip));
    }
    void TearDown() override
    {
        m_Mesh.reset();
        if (m_Device == nullptr)
            return;
        SetModuleInterface<IMeshDrawQueries>(m_SavedQueries);
        SetGfxDevice(m_SavedDevice);
        VANTU_DELETE(m_Device, kMemGfxDevice);
    }
    void ClearBlack()
    {
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(7, black, 1.0f, 0);
    }
    // How many pixels of each half the draws lit.
    void CountLit(int& left, int& right)
    {
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        ImageRef image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        ASSERT_TRUE(m_Device->ReadbackImage(0, 0, kSize, kSize, image));
        left = right = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (pixels[size_t(y * kSize + x) * 4] > 200)
                    ++(x < kSize / 2 ? left : right);
    }

    GfxDeviceGLES30* m_Device = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    IMeshDrawQueries* m_SavedQueries = nullptr;
    ChannelAssigns m_Pass;
    std::unique_ptr<ScopedMesh> m_Mesh;
};
}  // namespace

TEST_F(openglesMeshDrawing, QuadAndStripSubMeshesCoverTheirHalves)
{
    const int half = kSize * kSize / 2;
    struct Case
    {
        int subMesh;
        // Drawn through the mesh draw helper (the strip as a strip), or from
        // the converted range of the uploaded triangle lists.
        bool converted;
        int left, right;
    };
    const Case cases[] = {
        {0, false, half, 0},
        {1, false, 0, half},
        {0, true, half, 0},
        {1, true, 0, half},
    };
    for (const Case& c : cases)
    {
        ClearBlack();
        if (!c.converted)
            DrawMeshSubMesh(m_Pass, m_Mesh->mesh, c.subMesh);
        else
        {
            MeshBuffers buffers;
            ASSERT_TRUE(m_Mesh->mesh->GetMeshBuffers(buffers, m_Pass.channelMask));
            const DrawBuffersRange range = m_Mesh->mesh->GetSubMeshDrawRange(c.subMesh, true);
            EXPECT_EQ(range.topology, uint32_t(kPrimitiveTriangles));
            EXPECT_EQ(range.indexCount, 6u);
            m_Device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1,
                                  buffers.vertexDecl, m_Pass);
        }
        int left = 0, right = 0;
        CountLit(left, right);
        EXPECT_EQ(left, c.left) << "sub-mesh " << c.subMesh << (c.converted ? " converted" : " drawn");
        EXPECT_EQ(right, c.right) << "sub-mesh " << c.subMesh << (c.converted ? " converted" : " drawn");
    }
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
}

// A range's indices count from its base vertex, as a dynamic chunk's do
// from the chunk's start: the left quad's converted range drawn again from
// vertex 4 lands on the right half. The strip's corners lie in another
// order, so its two triangles (both windings drawn) overlap and leave a
// quarter of that half dark.
TEST_F(openglesMeshDrawing, ARangeReadsItsVerticesFromItsBaseVertex)
{
    GfxRasterState both;
    both.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(both));
    MeshBuffers buffers;
    ASSERT_TRUE(m_Mesh->mesh->GetMeshBuffers(buffers, m_Pass.channelMask));
    DrawBuffersRange ranges[2] = {m_Mesh->mesh->GetSubMeshDrawRange(0, true),
                                  m_Mesh->mesh->GetSubMeshDrawRange(0, true)};
    ranges[1].baseVertex = 4;
    const int half = kSize * kSize / 2;
    struct Case
    {
        int firstRange, rangeCount, left, right;
    };
    // The right half alone, then after a range of base 0 in the same draw.
    const Case cases[] = {{1, 1, 0, half * 3 / 4}, {0, 2, half, half * 3 / 4}};
    for (const Case& c : cases)
    {
        ClearBlack();
        m_Device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges + c.firstRange,
                              c.rangeCount, buffers.vertexDecl, m_Pass);
        int left = 0, right = 0;
        CountLit(left, right);
        EXPECT_EQ(left, c.left) << c.rangeCount << " range(s)";
        EXPECT_EQ(right, c.right) << c.rangeCount << " range(s)";
    }
    EXPECT_EQ(gGles.glGetError(), (GLenum)GL_NO_ERROR);
}
