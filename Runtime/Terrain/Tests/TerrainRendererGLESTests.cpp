// A terrain drawn through a camera on the headless OpenGL ES device and
// read back.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Tests/TerrainDataTestWriter.h"

namespace
{
const int kSide = 160;

// Tilted toward +X and +Z, with a rough bump on every sample (of the
// 129 x 129 grid), so that a vertex left out of a stitched edge would open
// a gap of a few pixels onto the background.
float RoughSlope(float u, float v)
{
    const uint32_t x = uint32_t(u * 128.0f + 0.5f), z = uint32_t(v * 128.0f + 0.5f);
    const uint32_t hash = (x * 73856093u) ^ (z * 19349663u);
    return 0.1f + 0.35f * u + 0.25f * v + 0.04f * float(hash % 1000u) / 1000.0f;
}

class TerrainRendererGLES : public CameraGLESTest
{
protected:
    TerrainRendererGLES()
    {
        m_Width = kSide;
        m_Height = kSide;
    }
    void TearDown() override
    {
        m_Renderer.reset();
        if (m_Data != nullptr)
            DestroySingleObject(m_Data);
        CameraGLESTest::TearDown();
    }
    std::vector<uint8_t> Read() const
    {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    TerrainData* m_Data = nullptr;
    std::unique_ptr<TerrainRenderer> m_Renderer;
};
}  // namespace

// Seen from above at a slant, the terrain's patches span several levels
// and the image shows no background through the surface.
TEST_F(TerrainRendererGLES, SlopedTerrainHasNoCracks)
{
    m_Data = MakeLiveObject<TerrainData>();
    FillTerrainTestHeights(m_Data->GetHeightmap(), 3, RoughSlope);
    Heightmap& heightmap = m_Data->GetHeightmap();
    heightmap.SetScale(Vector3f(2, 60, 2));
    // Errors that double per level, large enough for the camera's distances.
    for (int level = 0; level <= 3; ++level)
        for (int z = 0; z < (8 >> level); ++z)
            for (int x = 0; x < (8 >> level); ++x)
                heightmap.SetPrecomputedError(heightmap.GetPatchIndex(x, z, level), 3.0f * float(1 << level));
    m_Renderer = std::make_unique<TerrainRenderer>(PPtr<TerrainData>(m_Data), Vector3f(-128, -40, -128));

    Camera* camera = MakeCamera();
    Transform* eye = static_cast<Transform*>(camera->GetGameObject()->GetComponentExactClassID(ClassID(Transform)));
    eye->SetPosition(Vector3f(-40, 70, -190));
    eye->SetRotation(EulerToQuaternion(Vector3f(38.0f, 15.0f, 0.0f) * (3.14159265f / 180.0f)));
    camera->SetFieldOfView(60.0f);
    camera->SetFar(2000.0f);

    Shader* shader = m_Made->Make<Shader>();
    ASSERT_TRUE(shader->SetScriptTextAndApply(TestUnlitShader().c_str()));
    Vantu::Material* white = m_Made->Make<Vantu::Material>();
    white->SetShader(shader);
    white->SetColor(FastPropertyName::Intern("_Color"), ColorRGBAf(1, 1, 1, 1));

    m_Renderer->SelectLOD(*camera, 0, 4.0f, 0.0f);
    m_Renderer->EnforceNeighbourLevels();
    std::set<int> levels, masks;
    for (const QuadTreeNode& node : m_Renderer->GetNodes())
        if (node.state == QuadTreeNode::kDrawn)
        {
            levels.insert(node.level);
            masks.insert(m_Renderer->CalculateEdgeMask(node));
        }
    ASSERT_GE(levels.size(), 2u);
    ASSERT_GE(masks.size(), 2u);
    m_Renderer->Render(camera, 0, false, 0, nullptr, nullptr, 0, white);
    CullResults results;
    camera->Cull(results);
    camera->Render(results, Camera::kRenderFlagSetupTarget);

    // A crack is a background pixel with terrain close by on all four
    // sides; the notches of the jagged far edge are open toward the sky.
    const std::vector<uint8_t> pixels = Read();
    auto lit = [&](int x, int y)
    { return x >= 0 && y >= 0 && x < kSide && y < kSide && pixels[(size_t(y) * kSide + size_t(x)) * 4] > 128; };
    auto near = [&](int x, int y, int dx, int dy)
    {
        for (int step = 1; step <= 3; ++step)
            if (lit(x + dx * step, y + dy * step))
                return true;
        return false;
    };
    size_t covered = 0, holes = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            if (lit(x, y))
                ++covered;
            else if (near(x, y, -1, 0) && near(x, y, 1, 0) && near(x, y, 0, -1) && near(x, y, 0, 1))
                ++holes;
        }
    EXPECT_GT(covered, size_t(kSide) * kSide / 3);
    EXPECT_EQ(holes, 0u);
}
