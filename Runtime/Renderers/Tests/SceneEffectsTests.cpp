#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/Flare.h"
#include "Runtime/Renderers/FlareLayer.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Renderers/Halo.h"
#include "Runtime/Renderers/HaloManager.h"
#include "Runtime/Renderers/LensFlare.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Each layout's cells: the large ones, the grids, the first three cells of
// layout 1 inset on their upper edges only, and an index past the texture.
TEST(RenderersFlareCells, CellRectanglesFollowTheLayout)
{
    const float hu = 0.01f, hv = 0.02f;
    struct Case
    {
        int layout;
        int32_t image;
        FlareCellRect rect;
    } cases[] = {
        {0, 0, {hu, 1 - hu, hv, 0.5f - hv}},
        {0, 1, {hu, 0.5f - hu, 0.5f + hv, 0.75f - hv}},
        {0, 4, {0.5f + hu, 1 - hu, 0.75f + hv, 1 - hv}},
        // Not clamped: the grid continues past the texture.
        {0, 5, {hu, 0.5f - hu, 1 + hv, 1.25f - hv}},
        {1, 0, {0, 1 - hu, 0, 0.5f - hv}},
        {1, 1, {0, 0.5f - hu, 0.5f, 0.75f - hv}},
        {1, 2, {0, 0.5f - hu, 0.75f, 1 - hv}},
        {1, 3, {0.5f + hu, 0.75f - hu, 0.5f + hv, 0.625f - hv}},
        {1, 6, {0.75f + hu, 1 - hu, 0.625f + hv, 0.75f - hv}},
        {2, 0, {hu, 1 - hu, hv, 1 - hv}},
        {3, 3, {0.5f + hu, 1 - hu, 0.5f + hv, 1 - hv}},
        {4, 5, {2 / 3.0f + hu, 1 - hu, 1 / 3.0f + hv, 2 / 3.0f - hv}},
        {5, 6, {0.5f + hu, 0.75f - hu, 0.25f + hv, 0.5f - hv}},
    };
    for (const Case& c : cases)
    {
        const FlareCellRect r = GetFlareCellRect(c.layout, c.image, hu, hv);
        EXPECT_FLOAT_EQ(r.uMin, c.rect.uMin) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.uMax, c.rect.uMax) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.vMin, c.rect.vMin) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.vMax, c.rect.vMax) << c.layout << "/" << c.image;
    }
}

class RenderersFlareAsset : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }
    template <class T>
    T* Make()
    {
        T* object = MakeLiveObject<T>();
        m_Made.push_back(object);
        return object;
    }
    std::vector<Object*> m_Made;
};

ColorRGBA32 Packed(float r, float g, float b, float a)
{
    auto byte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(r), byte(g), byte(b), byte(a));
}

// Positions, sizes and colours of the quads against the element rules: the
// zoom and fade by the brightness, the light colour, the rotation along the
// flare's screen direction, and the place along the line to the centre.
TEST_F(RenderersFlareAsset, QuadsFollowTheElementRules)
{
    Flare* flare = Make<Flare>();
    flare->Reset();
    flare->SetTextureLayout(2);
    const float b = 0.5f, g = FlareBrightnessToGamma(b);
    EXPECT_NEAR(g, 1.055f * std::pow(0.5f, 0.41666f) - 0.055f, 1e-6f);
    const ColorRGBAf source(0.5f, 1.0f, 0.25f, 1.0f), tint(1.0f, 0.5f, 0.5f, 1.0f);
    struct Case
    {
        const char* name;
        bool light, rotate, zoom, fade;
        float position;
        float ex, ey;  // for x, y = 3, 4, z = -10, size 2
        ColorRGBA32 color;
    } cases[] = {
        {"plain", false, false, false, false, 0.0f, -0.2f, -0.2f, Packed(g, 0.5f * g, 0.5f * g, g)},
        {"zoomed", false, false, true, true, 0.0f, -0.1f, -0.1f, Packed(g, 0.5f * g, 0.5f * g, g)},
        {"rotated", true, true, false, false, 1.0f, 1.4f * -0.2f * 0.6f, 1.4f * -0.2f * 0.8f,
         Packed(0.5f, 0.5f, 0.125f, 1.0f)},
        {"faded light", true, false, false, true, 2.0f, -0.2f, -0.2f, Packed(0.5f * g, 0.5f * g, 0.125f * g, g)},
    };
    std::vector<FlareElement>& elements = flare->GetElements();
    elements.clear();
    for (const Case& c : cases)
    {
        FlareElement element;
        element.m_Size = 2.0f;
        element.m_Color = tint;
        element.m_UseLightColor = c.light;
        element.m_Rotate = c.rotate;
        element.m_Zoom = c.zoom;
        element.m_Fade = c.fade;
        element.m_Position = c.position;
        elements.push_back(element);
    }
    std::vector<FlareVertex> vertices(elements.size() * 4);
    flare->WriteVertices(Vector3f(3, 4, -10), source, b, false, vertices.data());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const FlareVertex* quad = &vertices[i * 4];
        const float cx = (1 - c.position) * 3, cy = (1 - c.position) * 4;
        const float expected[4][2] = {
            {cx - c.ex, cy - c.ey}, {cx + c.ey, cy - c.ex}, {cx + c.ex, cy + c.ey}, {cx - c.ey, cy + c.ex}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(quad[k].x, expected[k][0], 1e-5f) << c.name << " " << k;
            EXPECT_NEAR(quad[k].y, expected[k][1], 1e-5f) << c.name << " " << k;
            EXPECT_EQ(quad[k].z, -10.0f) << c.name;
            EXPECT_EQ(quad[k].color.GetUInt32(), c.color.GetUInt32()) << c.name;
        }
        // Without a texture there is no inset: the whole texture, flipped in v.
        EXPECT_EQ(quad[0].u, 1.0f);
        EXPECT_EQ(quad[0].v, 1.0f);
        EXPECT_EQ(quad[2].u, 0.0f);
        EXPECT_EQ(quad[2].v, 0.0f);
    }

    // Straight ahead the direction is (1, 0); brightness 0 shrinks a zoomed
    // element to nothing; linear space converts the colour bytes but not alpha.
    elements.resize(1);
    elements[0] = FlareElement();
    elements[0].m_Rotate = true;
    elements[0].m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    flare->WriteVertices(Vector3f(0, 0, -10), ColorRGBAf(1, 1, 1, 1), 1.0f, true, vertices.data());
    EXPECT_NEAR(vertices[0].x, 1.4f * 0.5f * 0.1f, 1e-6f);
    EXPECT_NEAR(vertices[0].y, 0.0f, 1e-6f);
    EXPECT_EQ(vertices[0].color.r, uint8_t(std::pow((128 / 255.0f + 0.055f) / 1.055f, 2.4f) * 255.0f + 0.5f));
    EXPECT_EQ(vertices[0].color.a, 128);
    flare->WriteVertices(Vector3f(0, 0, -10), ColorRGBAf(1, 1, 1, 1), 0.0f, false, vertices.data());
    EXPECT_EQ(vertices[0].x, vertices[2].x);
    EXPECT_EQ(vertices[0].color.GetUInt32(), 0u);
    // A stored NaN colour packs as 0, and no stored index overflows.
    elements[0].m_Color = ColorRGBAf(std::nanf(""), 1, 1, 1);
    elements[0].m_ImageIndex = 0x80000000u;
    flare->WriteVertices(Vector3f(0, 0, -10), ColorRGBAf(1, 1, 1, 1), 1.0f, false, vertices.data());
    EXPECT_EQ(vertices[0].color.r, 0);
    EXPECT_EQ(vertices[0].color.g, 255);
    EXPECT_FLOAT_EQ(GetFlareCellRect(0, int32_t(0x80000000u), 0, 0).vMin, 0.5f + 0.25f * float(-(1ll << 30) - 1));
    // Brightness 2 is still clamped per byte.
    EXPECT_NEAR(FlareBrightnessToGamma(2.0f), std::pow(2.0f, 0.45454547f), 1e-6f);
}

// The stored form: name, texture reference, layout, the 32-byte elements
// and the fog byte with no alignment; it reads back in both byte orders.
TEST_F(RenderersFlareAsset, StoredFormAndReset)
{
    Flare* flare = Make<Flare>();
    flare->Reset();
    flare->GetElements().resize(3);
    flare->GetElements()[2].m_ImageIndex = 7;
    flare->GetElements()[2].m_Rotate = true;
    flare->SetTextureLayout(4);
    flare->SetUseFog(false);
    const std::vector<uint8_t> bytes = WriteStoredObject(*flare);
    ASSERT_EQ(bytes.size(), 4u + 12 + 4 + 4 + 3 * 32 + 1);
    EXPECT_EQ(bytes.back(), 0);
    int32_t count = 0;
    std::memcpy(&count, &bytes[20], 4);
    EXPECT_EQ(count, 3);

    Flare* read = Make<Flare>();
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    ASSERT_EQ(read->GetElements().size(), 3u);
    EXPECT_EQ(read->GetElements()[2].m_ImageIndex, 7u);
    EXPECT_TRUE(read->GetElements()[2].m_Rotate);
    EXPECT_EQ(read->GetTextureLayout(), 4);
    EXPECT_FALSE(read->GetUseFog());

    // Every 4-byte value is swapped, the bools are single bytes.
    std::vector<size_t> words = {0, 4, 16, 20};
    for (size_t e = 0; e < 3; ++e)
        for (size_t w = 0; w < 7; ++w)
            words.push_back(24 + e * 32 + w * 4);
    std::vector<uint8_t> swapped = bytes;
    for (size_t at : words)
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4);
    // The reference's 8-byte path id swaps as a whole.
    std::reverse(swapped.begin() + 8, swapped.begin() + 16);
    Flare* other = Make<Flare>();
    ReadStoredObject<SwappedReadTransfer>(*other, swapped);
    ASSERT_EQ(other->GetElements().size(), 3u);
    EXPECT_EQ(other->GetElements()[2].m_ImageIndex, 7u);
    EXPECT_EQ(other->GetElements()[0].m_Size, 0.5f);
    EXPECT_EQ(other->GetTextureLayout(), 4);

    // A count the remaining bytes cannot hold reads no elements.
    std::vector<uint8_t> hostile = bytes;
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(&hostile[20], &huge, 4);
    Flare* refused = Make<Flare>();
    ReadStoredObject<StreamReadTransfer>(*refused, hostile);
    EXPECT_LE(refused->GetElements().size(), 3u);

    TypeTree tree;
    GenerateTypeTree(*flare, tree, 0);
    const char* order[] = {"m_Name",     "m_FlareTexture", "m_TextureLayout", "m_Elements",      "m_ImageIndex",
                           "m_Position", "m_Size",         "m_Color",         "m_UseLightColor", "m_Rotate",
                           "m_Zoom",     "m_Fade",         "m_UseFog"};
    size_t next = 0;
    for (const char* name : order)
    {
        bool found = false;
        for (; next < tree.GetNodeCount() && !found; ++next)
            found = std::strcmp(TypeTreeIterator(&tree, uint32_t(next)).GetFieldName(), name) == 0;
        EXPECT_TRUE(found) << name;
    }

    flare->Reset();
    ASSERT_EQ(flare->GetElements().size(), 1u);
    const FlareElement& element = flare->GetElements()[0];
    EXPECT_EQ(element.m_ImageIndex, 0u);
    EXPECT_EQ(element.m_Size, 0.5f);
    EXPECT_EQ(element.m_Color.a, 0.0f);
    EXPECT_TRUE(element.m_UseLightColor && element.m_Zoom && element.m_Fade && !element.m_Rotate);
    EXPECT_TRUE(flare->GetUseFog());
    EXPECT_EQ(flare->GetTextureLayout(), 0);
}

// Game objects with the components of one test, destroyed after it.
class RenderersSceneEffectComponents : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        m_OldHalos = GetManagerFromTable(kHaloManagerSlot);
        halos = MakeLiveObject<HaloManager>();
        SetManagerSlot(kHaloManagerSlot, halos);
    }
    void TearDown() override
    {
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        SetManagerSlot(kHaloManagerSlot, m_OldHalos);
        DestroySingleObject(halos);
    }
    template <class T>
    T* Place(const char* component, const Vector3f& position, int layer = 0)
    {
        Vantu::GameObject* object = CreateGameObjectWithHideFlags("effect", false, 0, "Transform", component, nullptr);
        m_Objects.push_back(object->GetInstanceID());
        object->SetLayer(layer);
        object->GetTransform()->SetPosition(position);
        object->Activate();
        return static_cast<T*>(object->GetComponentPtrAtIndex(1));
    }
    void Track(Object* object) { m_Objects.push_back(object->GetInstanceID()); }

    HaloManager* halos = nullptr;

private:
    Object* m_OldHalos = nullptr;
    std::vector<int> m_Objects;
};

// A halo joins the manager while enabled with its place, colour, size and
// layer, follows its transform, and leaves when disabled; its colour is
// stored as one word in the file's byte order.
TEST_F(RenderersSceneEffectComponents, HalosRegisterFollowAndStoreTheirColour)
{
    Halo* halo = Place<Halo>("Halo", Vector3f(1, 2, 3), 4);
    halo->Reset();
    EXPECT_EQ(halo->GetColor().GetUInt32(), ColorRGBA32(128, 128, 128, 255).GetUInt32());
    EXPECT_EQ(halo->GetSize(), 5.0f);
    ASSERT_NE(halo->GetHandle(), 0);
    halo->Refresh();
    ASSERT_EQ(halos->GetHalos().size(), 1u);
    EXPECT_EQ(halos->GetHalos()[0].layerMask, 1u << 4);
    EXPECT_EQ(halos->GetHalos()[0].size, 5.0f);
    halo->GetGameObject()->GetTransform()->SetPosition(Vector3f(7, 8, 9));
    EXPECT_EQ(halos->GetHalos()[0].position, Vector3f(7, 8, 9));

    // A loose halo: its game object reference is null.
    Halo* loose = MakeLiveObject<Halo>();
    Track(loose);
    loose->SetColor(ColorRGBA32(1, 2, 3, 4));
    const std::vector<uint8_t> bytes = WriteStoredObject(*loose);
    // The game object reference, the enabled byte and its alignment, the
    // colour word, the size.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + 20)), (std::vector<uint8_t>{1, 2, 3, 4}));
    Halo* read = MakeLiveObject<Halo>();
    Track(read);
    // A machine of the other byte order stores the colour's bytes in the
    // same order (r first) and swaps only the size.
    ReadStoredObject<SwappedReadTransfer>(*read, SwapWordsAt(bytes, {20}));
    EXPECT_EQ(read->GetColor().GetUInt32(), ColorRGBA32(1, 2, 3, 4).GetUInt32());
    EXPECT_EQ(read->GetSize(), 5.0f);

    const int handle = halo->GetHandle();
    halo->SetEnabled(false);
    EXPECT_EQ(halo->GetHandle(), 0);
    EXPECT_TRUE(halos->GetHalos().empty());
    // The last entry gone, its handle is given again.
    halo->SetEnabled(true);
    EXPECT_EQ(halo->GetHandle(), handle);
}

// A lens flare's slot carries its asset, place (its forward direction when
// directional), colour, layer, ignored layers, brightness and fade speed.
TEST_F(RenderersSceneEffectComponents, LensFlaresFillTheirSlotAndStoreTheirFields)
{
    Flare* asset = MakeLiveObject<Flare>();
    Track(asset);
    LensFlare* lens = Place<LensFlare>("LensFlare", Vector3f(1, 2, 3), 3);
    lens->Reset();
    EXPECT_EQ(lens->GetIgnoreLayers(), 6u);
    EXPECT_EQ(lens->GetFadeSpeed(), 3.0f);
    EXPECT_EQ(lens->GetBrightness(), 1.0f);
    EXPECT_EQ(lens->GetColor().a, 0.0f);
    lens->SetFlare(asset);
    lens->SetBrightness(0.5f);
    lens->Refresh();
    const int handle = lens->GetHandle();
    ASSERT_GE(handle, 0);
    const FlareEntry* entry = &FlareManager::Get().GetFlares()[size_t(handle)];
    EXPECT_EQ(entry->flare, asset->GetInstanceID());
    EXPECT_EQ(entry->position, Vector3f(1, 2, 3));
    EXPECT_EQ(entry->layerMask, 1u << 3);
    EXPECT_EQ(entry->ignoreLayers, 6u);
    EXPECT_EQ(entry->brightness, 0.5f);

    lens->SetDirectional(true);
    lens->GetGameObject()->GetTransform()->SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    entry = &FlareManager::Get().GetFlares()[size_t(handle)];
    EXPECT_TRUE(entry->directional);
    EXPECT_NEAR(entry->position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(entry->position.z, 0.0f, 1e-5f);

    // The game object reference, m_Enabled and alignment, the flare
    // reference, colour, brightness, fade speed, ignored layers and the
    // directional byte.
    LensFlare* loose = MakeLiveObject<LensFlare>();
    Track(loose);
    loose->SetBrightness(0.5f);
    loose->SetDirectional(true);
    loose->SetIgnoreLayers(1u << 7);
    const std::vector<uint8_t> bytes = WriteStoredObject(*loose);
    ASSERT_EQ(bytes.size(), 12u + 4 + 12 + 16 + 4 + 4 + 4 + 1);
    EXPECT_EQ(bytes.back(), 1);
    LensFlare* read = MakeLiveObject<LensFlare>();
    Track(read);
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    EXPECT_EQ(read->GetBrightness(), 0.5f);
    EXPECT_TRUE(read->GetDirectional());
    EXPECT_EQ(read->GetIgnoreLayers(), 1u << 7);
    EXPECT_EQ(read->GetHandle(), -1);

    lens->SetEnabled(false);
    EXPECT_EQ(lens->GetHandle(), -1);
    EXPECT_FALSE(FlareManager::Get().GetFlares()[size_t(handle)].used);
}

// A flare layer removes the camera it registered, also when that camera was
// destroyed first; a layer without a camera registers nothing.
TEST_F(RenderersSceneEffectComponents, FlareLayersRemoveTheCameraTheyRegistered)
{
    FlareManager& flares = FlareManager::Get();
    const size_t before = flares.GetCameraCount();
    FlareLayer* alone = MakeLiveObject<FlareLayer>();
    Track(alone);
    alone->AddToManager();
    EXPECT_EQ(flares.GetCameraCount(), before);
    alone->RemoveFromManager();

    Vantu::GameObject* eye =
        CreateGameObjectWithHideFlags("eye", false, 0, "Transform", "Camera", "FlareLayer", nullptr);
    eye->Activate();
    EXPECT_EQ(flares.GetCameraCount(), before + 1);
    // The camera goes before the layer that registered it.
    DestroyObjectHighLevel(eye);
    EXPECT_EQ(flares.GetCameraCount(), before);
}

// The clamps keep the frustum from collapsing.
TEST(RenderersProjector, ConsistencyClampsTheFrustum)
{
    EnsureEngineClassesInitialized();
    struct Case
    {
        bool orthographic;
        float nearPlane, farPlane, fov;
        float wantNear, wantFar, wantFov;
    } cases[] = {
        {false, 0.001f, 0.005f, 60, 0.01f, 0.02f, 60},     {false, 1.0f, 1.005f, 60, 1.0f, 1.01f, 60},
        {true, 5.0f, 5.0f, 60, 5.0f, 5.01f, 60},           {true, 5.0f, 4.995f, 60, 5.0f, 4.99f, 60},
        {true, -3.0f, 10.0f, 0.0f, -3.0f, 10.0f, 1e-8f},   {false, 0.3f, 10.0f, -0.0f, 0.3f, 10.0f, 1e-8f},
        {false, 0.3f, 10.0f, -1e-9f, 0.3f, 10.0f, -1e-8f},
    };
    for (const Case& c : cases)
    {
        Projector* projector = MakeLiveObject<Projector>();
        projector->SetOrthographic(c.orthographic);
        projector->SetNearClipPlane(c.nearPlane);
        projector->SetFarClipPlane(c.farPlane);
        projector->SetFieldOfView(c.fov);
        projector->SetAspectRatio(0.0f);
        projector->CheckConsistency();
        EXPECT_FLOAT_EQ(projector->GetNearClipPlane(), c.wantNear) << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(projector->GetFarClipPlane(), c.wantFar) << c.nearPlane << " " << c.farPlane;
        EXPECT_EQ(projector->GetFieldOfView(), c.wantFov) << c.fov;
        EXPECT_EQ(projector->GetAspectRatio(), 1e-8f);
        DestroySingleObject(projector);
    }
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    return Vector3f(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

float Row0(const Matrix4x4f& m, const Vector3f& p)
{
    return m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
}

// The frustum's corners map to texture coordinates 0 and 1, depth to the
// distance and clip ranges, wherever the projector stands.
TEST_F(RenderersSceneEffectComponents, ProjectorMatricesMapTheFrustumOntoTheTexture)
{
    Projector* projector = Place<Projector>("Projector", Vector3f(1, 2, 3));
    projector->SetEnabled(false);
    struct Case
    {
        bool orthographic;
        Vector3f nearCorner, farCorner;  // upper right, relative to the projector
    } cases[] = {
        // fov 90, aspect 2, near 1, far 10.
        {false, Vector3f(2, 1, 1), Vector3f(20, 10, 10)},
        // Half size 3, aspect 2.
        {true, Vector3f(6, 3, 1), Vector3f(6, 3, 10)},
    };
    const Vector3f origin(1, 2, 3);
    for (const Case& c : cases)
    {
        projector->SetOrthographic(c.orthographic);
        projector->SetFieldOfView(90.0f);
        projector->SetAspectRatio(2.0f);
        projector->SetOrthographicSize(3.0f);
        projector->SetNearClipPlane(1.0f);
        projector->SetFarClipPlane(10.0f);
        ProjectorRenderData data;
        projector->SetupProjectorData(nullptr, data);
        for (const Vector3f& corner : {c.nearCorner, c.farCorner})
        {
            const Vector3f upper = Project(data.projectorMatrix, origin + corner);
            EXPECT_NEAR(upper.x, 1.0f, 1e-5f);
            EXPECT_NEAR(upper.y, 1.0f, 1e-5f);
            const Vector3f lower = Project(data.projectorMatrix, origin + Vector3f(-corner.x, -corner.y, corner.z));
            EXPECT_NEAR(lower.x, 0.0f, 1e-5f);
            EXPECT_NEAR(lower.y, 0.0f, 1e-5f);
        }
        const Vector3f middle = origin + Vector3f(0, 0, 5.5f);
        EXPECT_NEAR(Row0(data.distanceMatrix, middle), 0.55f, 1e-6f);
        EXPECT_NEAR(Row0(data.clipMatrix, middle), 0.5f, 1e-6f);
        EXPECT_NEAR(Project(data.viewProjection, origin + c.farCorner).x, 1.0f, 1e-5f);
    }
}

// The queue is fixed when the projector is enabled: the geometry queue
// moves after it, others stay, none without a material.
TEST_F(RenderersSceneEffectComponents, ProjectorsJoinAtTheirMaterialsQueue)
{
    Projector* projector = Place<Projector>("Projector", Vector3f(0, 0, 0));
    EXPECT_EQ(projector->GetRegisteredQueue(), 2501);
    const size_t objects = GetRenderManager().GetCustomRenderObjectCount();
    struct Case
    {
        int queue, want;
    } cases[] = {{2000, 2501}, {3000, 3000}, {1000, 1000}, {2450, 2450}};
    for (const Case& c : cases)
    {
        Vantu::Material* material = MakeLiveObject<Vantu::Material>();
        Track(material);
        material->SetCustomRenderQueue(c.queue);
        projector->SetMaterial(material);
        EXPECT_EQ(projector->GetRegisteredQueue(), 2501) << "fixed until the next enable";
        projector->SetEnabled(false);
        EXPECT_EQ(projector->GetRegisteredQueue(), -1);
        projector->SetEnabled(true);
        EXPECT_EQ(projector->GetRegisteredQueue(), c.want) << c.queue;
        EXPECT_EQ(GetRenderManager().GetCustomRenderObjectCount(), objects);
        projector->SetMaterial(PPtr<Vantu::Material>());
        projector->SetEnabled(false);
        projector->SetEnabled(true);
    }
}

// Data stored under the old field names reads into the current fields; the
// stored form aligns after the orthographic flag.
TEST_F(RenderersSceneEffectComponents, ProjectorsReadTheirOldFieldNames)
{
    Projector* written = MakeLiveObject<Projector>();
    Track(written);
    written->SetOrthographic(true);
    written->SetOrthographicSize(4.5f);
    written->SetIgnoreLayers(1u << 9);
    const std::vector<uint8_t> bytes = WriteStoredObject(*written);
    // The game object reference, m_Enabled and alignment, four floats, the
    // flag and alignment, a float, the material reference, the layer mask.
    ASSERT_EQ(bytes.size(), 12u + 4 + 16 + 4 + 4 + 12 + 4);
    TypeTree tree;
    GenerateTypeTree(*written, tree, 0);
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (std::strcmp(node.GetFieldName(), "m_Orthographic") == 0)
            tree.SetFieldName(node, "m_IsOrthoGraphic");
        else if (std::strcmp(node.GetFieldName(), "m_OrthographicSize") == 0)
            tree.SetFieldName(node, "m_OrthoGraphicSize");
    }
    Projector* read = MakeLiveObject<Projector>();
    Track(read);
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    read->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_TRUE(read->GetOrthographic());
    EXPECT_EQ(read->GetOrthographicSize(), 4.5f);
    EXPECT_EQ(read->GetIgnoreLayers(), 1u << 9);
}
}  // namespace
