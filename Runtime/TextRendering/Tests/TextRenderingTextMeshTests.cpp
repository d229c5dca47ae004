/*
 * Checks how a text component turns two short lines into a mesh and hands it to the renderer
 * beside it. The fixture's font has fixed metrics, so the expected coordinates can be worked out
 * by hand. One test reads vertex count and bounds after ApplyToMesh for several anchors and sizes;
 * the other calls SetupMeshRenderer and follows the material slot and the lifetime of the hidden
 * mesh.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace
{
// Size 10, line spacing 12, pixel scale 0.5: every glyph 6 wide, 12 high.
void FillTextMeshFont(Font& font)
{
    StaticTestFontMetrics metrics;
    metrics.pixelScale = 0.5f;
    metrics.spaceWidth = 6.0f;
    metrics.boxHeight = 12.0f;
    FillStaticTestFont(font, metrics);
}

class TextRenderingTextMesh : public TextRenderingFontFixture
{
protected:
    void SetUp() override
    {
        TextRenderingFontFixture::SetUp();
        m_Font = Keep(MakeTestFont());
        FillTextMeshFont(*m_Font);
        m_GameObject = CreateGameObject("Sign", "Transform", nullptr);
        ASSERT_NE(nullptr, m_GameObject);
        m_Text = Add<TextMesh>(ClassID(TextMesh));
        // The setters just store their values; nothing is laid out until a test calls ApplyToMesh.
        m_Text->SetFont(m_Font);
        m_Text->SetText("ABCD\nEF");
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_GameObject);
        // The layout cache is static and outlives a test, so it is emptied here to keep entries
        // from reaching the next one.
        TextMeshGenerator::Flush();
        TextRenderingFontFixture::TearDown();
    }
    template <class T>
    T* Add(int classID)
    {
        std::string error;
        Vantu::Component* added = AddComponent(*m_GameObject, classID, nullptr, &error);
        // EXPECT rather than ASSERT, which needs a function that returns void.
        EXPECT_NE(nullptr, added) << error;
        return static_cast<T*>(added);
    }
    Font* m_Font = nullptr;
    Vantu::GameObject* m_GameObject = nullptr;
    TextMesh* m_Text = nullptr;
};
}  // namespace

TEST_F(TextRenderingTextMesh, MeshIsScaledIntoLocalSpaceAroundTheAnchor)
{
    // For anchor 8 the scale is 2 * 0.5 = 1, so the 24 x 24 block keeps its size and its lower
    // right corner lands on the origin: x from -24 to 0, y from 0 to 24.
    const struct
    {
        int16_t anchor;
        float characterSize, offsetZ;
        Vector3f min, max;
    } cases[] = {
        // Block 24 x 24 font pixels, half a unit each: y up from the top left.
        {0, 1.0f, 0.0f, {0, -12, 0}, {12, 0, 0}},
        {4, 1.0f, 2.5f, {-6, -6, 2.5f}, {6, 6, 2.5f}},
        {8, 2.0f, 0.0f, {-24, 0, 0}, {0, 24, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        m_Text->SetAnchor(c.anchor);
        m_Text->SetCharacterSize(c.characterSize);
        m_Text->SetOffsetZ(c.offsetZ);
        m_Text->ApplyToMesh();
        Mesh* mesh = m_Text->GetMesh();
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(61, mesh->GetHideFlags());
        // Seven code units, the newline included, and one more group of four: 4 * 7 + 4 = 32.
        EXPECT_EQ(32u, mesh->GetVertexCount());
        const AABB& bounds = mesh->GetBounds();
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(c.min[k], bounds.GetMin()[k], 1e-4f) << k;
            EXPECT_NEAR(c.max[k], bounds.GetMax()[k], 1e-4f) << k;
        }
    }
}

TEST_F(TextRenderingTextMesh, TheRendererGetsTheMeshAndTheFontsMaterialInAnEmptySlot)
{
    m_Text->ApplyToMesh();
    Vantu::Material* material = MakeLiveObject<Vantu::Material>();
    m_Font->SetMaterial(material);
    // A text mesh brings its renderer along.
    MeshRenderer* renderer = static_cast<MeshRenderer*>(m_GameObject->GetComponentExactClassID(ClassID(MeshRenderer)));
    ASSERT_NE(nullptr, renderer);
    // SetupMeshRenderer fills slot 0 but does not add a slot, so there must be one.
    if (renderer->GetMaterialCount() == 0)
        renderer->SetMaterialCount(1);
    m_Text->SetupMeshRenderer();
    EXPECT_EQ(m_Text->GetMesh()->GetInstanceID(), renderer->GetSharedMesh().GetInstanceID());
    EXPECT_EQ(material, static_cast<Vantu::Material*>(renderer->GetMaterial(0)));

    // A material already there stays.
    Vantu::Material* own = MakeLiveObject<Vantu::Material>();
    renderer->SetMaterial(PPtr<Vantu::Material>(own), 0);
    m_Text->SetupMeshRenderer();
    EXPECT_EQ(own, static_cast<Vantu::Material*>(renderer->GetMaterial(0)));

    // The ID is taken first: the mesh dies with its component, and after that its pointer may no
    // longer be used.
    const int meshID = m_Text->GetMesh()->GetInstanceID();
    DestroyObjectHighLevel(m_Text);
    EXPECT_EQ(nullptr, Object::IDToPointer(meshID));
    m_Font->SetMaterial(nullptr);
    DestroySingleObject(material);
    DestroySingleObject(own);
}
