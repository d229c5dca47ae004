/*
 * Exercises GUI textures and the layer that hit-tests and renders them: pixel placement,
 * serialization, nine-slice geometry, picking, drawing without a texture, and the texel-size
 * values for padded textures. Tests share a fixture that fixes the global window at 200 x 100, so
 * positions given as fractions of the view turn into round pixel numbers. Element and Eye build
 * game objects and record them in m_Made, which teardown destroys before it puts the old window
 * back. Tests that touch further global state, such as the graphics device or the texture limit,
 * save the old value themselves first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/DrawGUITexture.h"
#include "Runtime/IMGUI/GUILayer.h"
#include "Runtime/IMGUI/GUITexture.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Turns a colour into one string so that a single comparison covers four channels and a failure
// prints them together. Default stream precision applies, so the tests use short values such as
// 0.25.
std::string Text(const ColorRGBAf& c)
{
    std::ostringstream out;
    out << c.r << " " << c.g << " " << c.b << " " << c.a;
    return out.str();
}

// Holds the objects a test creates and the window it replaces. A test that destroys one of its
// objects early must also take it out of m_Made, or TearDown would destroy it a second time.
class IMGUIGUIElements : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The render manager is global, so its window is kept for TearDown before being
        // overwritten.
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0, 0, 200, 100});
    }
    void TearDown() override
    {
        for (Vantu::GameObject* object : m_Made)
            DestroyObjectHighLevel(object);
        GetRenderManager().SetWindowRect(m_SavedWindow);
        // Whatever the test left queued is applied now, not in the next test.
        GetActiveGUIElements();
    }

    // An element centred at (x, y) of its camera's view with scale (w, h),
    // at depth z, on a layer.
    GUITexture* Element(const char* name, float x, float y, float z, float w, float h, int layer = 0)
    {
        // The component name list ends with nullptr. The game object goes into m_Made, so the
        // returned component is only borrowed and stays usable until the object is destroyed.
        Vantu::GameObject* object = CreateGameObject(name, "Transform", "GUITexture", nullptr);
        object->SetLayer(layer);
        object->GetTransform()->SetPosition(Vector3f(x, y, z));
        object->GetTransform()->SetLocalScale(Vector3f(w, h, 1));
        m_Made.push_back(object);
        return static_cast<GUITexture*>(object->GetComponentExactClassID(ClassID(GUITexture)));
    }
    // Makes a camera with a GUI layer on the same object. Bit n of the mask lets the camera see
    // layer n.
    GUILayer* Eye(uint32_t cullingMask)
    {
        Vantu::GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", "GUILayer", nullptr);
        m_Made.push_back(eye);
        static_cast<Camera*>(eye->GetComponentExactClassID(ClassID(Camera)))->SetCullingMask(cullingMask);
        return static_cast<GUILayer*>(eye->GetComponentExactClassID(ClassID(GUILayer)));
    }
    // Maps a miss to "none", so hits and misses can sit in one table of expected names. No test
    // element may therefore be called "none".
    static std::string NameOf(GUIElement* element)
    {
        return element != nullptr ? element->GetGameObject()->GetName() : "none";
    }

    std::vector<Vantu::GameObject*> m_Made;
    Rectf m_SavedWindow;
};
}  // namespace

TEST_F(IMGUIGUIElements, AGUITexturesRectangleComesFromItsTransformAndInset)
{
    struct Case
    {
        Vector3f position;
        Vector3f scale;
        Rectf inset;
        Rectf camera;
        Rectf expected;
    };
    // Size is scale times camera size plus the inset's size; the corner is position times camera
    // size, less half the scaled size, plus the inset's offset. In the last row the width is 0.5 *
    // 200 + 3 = 103 and x is 0.25 * 200 - 50 + 1 = 1. The third row shows that the camera
    // rectangle's own origin (7, 9) is not added: x is 50 - 32 = 18.
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, {1, 1, 1}, {0, 0, 0, 0}, {0, 0, 320, 480}, {0, 0, 320, 480}},
        // Inset alone: 64 x 64 round the position whatever the camera's size.
        {{0.5f, 0.5f, 0}, {0, 0, 1}, {-32, -32, 64, 64}, {0, 0, 320, 480}, {128, 208, 64, 64}},
        {{0.5f, 0.5f, 0}, {0, 0, 1}, {-32, -32, 64, 64}, {7, 9, 100, 50}, {18, -7, 64, 64}},
        {{0.25f, 0.75f, 3}, {0.5f, 0.5f, 1}, {1, 2, 3, 4}, {0, 0, 200, 100}, {1, 52, 103, 54}},
    };
    for (const Case& test : cases)
    {
        GUITexture* element =
            Element("E", test.position.x, test.position.y, test.position.z, test.scale.x, test.scale.y);
        element->SetPixelInset(test.inset);
        EXPECT_EQ(element->GetScreenRect(test.camera), test.expected) << test.position.x << " " << test.inset.x;
    }
}

TEST_F(IMGUIGUIElements, AResetGUITextureIsGreyAtHalfAlphaAndItsStoredFormReadsBackInEveryKind)
{
    GUITexture* element = Element("E", 0.5f, 0.5f, 0, 1, 1);
    element->Reset();
    EXPECT_EQ(Text(element->GetColor()), "0.5 0.5 0.5 0.5");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(element->GetPixelInset(), (Rectf{0, 0, 0, 0}));
    EXPECT_EQ(element->GetTexture(), nullptr);

    element->SetColor(ColorRGBAf(1, 0.25f, 0, 0.75f));
    element->SetPixelInset(Rectf{-3, 4, 5, -6});
    // Four different borders, so that two fields swapped in reading or writing would show up.
    element->SetBorders(1, 2, 3, 4);
    const std::vector<uint8_t> bytes = WriteStoredObject(*element);
    // Shared by both read paths below. The inset is compared with the live source element, so that
    // element must stay unchanged until the last call.
    auto same = [&](GUITexture& read)
    {
        EXPECT_EQ(Text(read.GetColor()), "1 0.25 0 0.75");
        EXPECT_EQ(read.GetPixelInset(), element->GetPixelInset());
        EXPECT_EQ(read.GetLeftBorder(), 1);
        EXPECT_EQ(read.GetRightBorder(), 2);
        EXPECT_EQ(read.GetTopBorder(), 3);
        EXPECT_EQ(read.GetBottomBorder(), 4);
    };
    GUITexture* read = Element("Read", 0.5f, 0.5f, 0, 1, 1);
    ReadStoredObject<StreamReadTransfer>(*read, bytes);
    same(*read);

    // The tree: a "Base" root of the class, the fields in stored order.
    TypeTree tree;
    GenerateTypeTree(*element, tree, 0);
    EXPECT_STREQ(tree.Root().GetFieldName(), "Base");
    EXPECT_STREQ(tree.Root().GetTypeName(), "GUITexture");
    const struct
    {
        const char* name;
        const char* type;
        uint32_t meta;
    } fields[] = {{"m_Texture", "PPtr<Texture>", 2048}, {"m_Color", "ColorRGBA", 2048}, {"m_PixelInset", "Rectf", 0},
                  {"m_LeftBorder", "int", 0},           {"m_RightBorder", "int", 0},    {"m_TopBorder", "int", 0},
                  {"m_BottomBorder", "int", 0}};
    // The walk starts at the first of the class's own fields and follows siblings, so a reordered
    // or renamed field fails at its place. The null check after the loop proves that nothing
    // follows the last border.
    TypeTreeIterator node = tree.Root().FindByPath("m_Texture");
    ASSERT_FALSE(node.IsNull());
    for (const auto& field : fields)
    {
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_STREQ(node.GetFieldName(), field.name);
        EXPECT_STREQ(node.GetTypeName(), field.type);
        // Only the 2048 bit is compared; other meta flags may differ without failing here.
        EXPECT_EQ(node.GetNode().m_MetaFlag & 2048, field.meta) << field.name;
        node = node.NextSibling();
    }
    EXPECT_TRUE(node.IsNull());
    EXPECT_EQ(tree.Root().FindByPath("m_PixelInset").GetNode().m_Version, 2);

    GUITexture* safe = Element("Safe", 0.5f, 0.5f, 0, 1, 1);
    // Second read path: the same bytes are read with the generated tree as the description of
    // their layout. The cached reader has to be initialised over the bytes before the transfer and
    // ended after it.
    SerializeTestBytes source(bytes, 8);
    SafeReadTransfer transfer(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source.Cacher(), 0, bytes.size());
    safe->VirtualTransferSafeRead(transfer);
    transfer.GetCachedReader().End();
    same(*safe);
}

TEST_F(IMGUIGUIElements, TheNineSliceMeshRunsUpForElementsAndDownForTheGUI)
{
    // Four rows of four vertices make nine cells, and two triangles per cell need 9 * 6 = 54
    // indices.
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    // Element: rows upwards from y0 = 10, the bottom border (2) first.
    BuildGUINineSlice(0, 40, 10, 30, Rectf{0, 0, 1, 1}, 8, 4, 1, 3, 2, 1, ColorRGBA32(1, 2, 3, 4), vertices, indices);
    // Borders keep their pixel size and the middle stretches: columns fall at 0 + 1 and 40 - 3,
    // rows at 10 + 2 and 30 - 1. Texture coordinates divide the same borders by the 8 x 4 texture
    // size, giving 1 / 8 and 1 - 3 / 8 across, 2 / 4 and 1 - 1 / 4 upwards.
    const float xs[4] = {0, 1, 37, 40};
    const float us[4] = {0, 0.125f, 0.625f, 1};
    const float ys[4] = {10, 12, 29, 30};
    const float vs[4] = {0, 0.5f, 0.75f, 1};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& vertex = vertices[row * 4 + column];
            EXPECT_EQ(vertex.x, xs[column]);
            EXPECT_EQ(vertex.y, ys[row]);
            EXPECT_EQ(vertex.z, 0.0f);
            EXPECT_EQ(vertex.u, us[column]);
            EXPECT_EQ(vertex.v, vs[row]);
            EXPECT_EQ(vertex.color, ColorRGBA32(1, 2, 3, 4));
        }
    }
    // Vertex i has vertex i + 4 in the next row, so the first cell uses corners 0, 1, 4 and 5. The
    // last cell starts at vertex 10, row 2 and column 2, and its indices begin at 8 * 6 = 48.
    const uint16_t firstCell[6] = {0, 4, 1, 1, 4, 5};
    const uint16_t lastCell[6] = {10, 14, 11, 11, 14, 15};
    EXPECT_EQ(0, std::memcmp(indices, firstCell, sizeof(firstCell)));
    EXPECT_EQ(0, std::memcmp(indices + 48, lastCell, sizeof(lastCell)));
    // GUI: from the bottom edge y1 = 30 upwards on screen, that is downwards in y.
    BuildGUINineSlice(0, 40, 30, 10, Rectf{0, 0, 1, 1}, 8, 4, 1, 3, 2, 1, ColorRGBA32(1, 2, 3, 4), vertices, indices);
    // With y0 above y1 the borders are stepped off the other way, 30 - 2 = 28 and 10 + 1 = 11,
    // while v still rises from the bottom row.
    EXPECT_EQ(vertices[4].y, 28.0f);
    EXPECT_EQ(vertices[8].y, 11.0f);
    EXPECT_EQ(vertices[4].v, 0.5f);

    // Snapping: halves go up from -1 on; below it the step down of
    // 0.99999994 rounds to a whole one in float, so -1.5 goes to -2.
    const struct
    {
        float value;
        int pixel;
    } snaps[] = {{0.5f, 1},   {0.49f, 0},  {-0.5f, 0}, {-0.51f, -1},
                 {-1.5f, -2}, {-1.4f, -1}, {2.5f, 3},  {1e20f, 1073741824}};
    for (const auto& snap : snaps)
        EXPECT_EQ(GUINearestPixel(snap.value), snap.pixel) << snap.value;
}

TEST_F(IMGUIGUIElements, TheLayerHitsTheNearestElementOnItsCamerasLayersButNeverLayerTwo)
{
    // Layer 2 is in the mask on purpose: "Ignored" covers the whole window at the greatest depth,
    // so it would win every hit inside it if the layer did not skip it. "Unseen" is left out by
    // the mask alone, as bit 4 is not set.
    GUILayer* layer = Eye(1u << 0 | 1u << 2 | 1u << 3);
    Element("Back", 0.5f, 0.5f, 1, 0.5f, 0.5f, 0);
    GUITexture* front = Element("Front", 0.5f, 0.5f, 2, 0.1f, 0.2f, 3);
    Element("Ignored", 0.5f, 0.5f, 9, 1, 1, 2);
    Element("Unseen", 0.25f, 0.5f, 8, 0.1f, 0.1f, 4);
    // A larger z is nearer. Back covers x 50 to 150 and y 25 to 75, Front x 90 to 110 and y 40 to
    // 60. Lower edges count as inside and upper edges do not, so (90, 40) hits Front but (110, 60)
    // falls through to Back. At (50, 50) Unseen overlaps Back and must not be returned.
    const struct
    {
        float x, y;
        const char* name;
    } cases[] = {{100, 50, "Front"}, {90, 40, "Front"}, {110, 60, "Back"}, {89, 50, "Back"}, {50, 25, "Back"},
                 {49, 50, "none"},   {50, 50, "Back"},  {150, 75, "none"}, {-1, 50, "none"}, {200, 50, "none"}};
    for (const auto& c : cases)
        EXPECT_EQ(NameOf(layer->HitTest(Vector3f(c.x, c.y, 0))), c.name) << c.x << "," << c.y;

    // Disabled and enabled again within one frame: where its last change put it.
    front->SetEnabled(false);
    front->SetEnabled(true);
    EXPECT_EQ(NameOf(layer->HitTest(Vector3f(100, 50, 0))), "Front");
    front->SetEnabled(true);
    front->SetEnabled(false);
    EXPECT_EQ(NameOf(layer->HitTest(Vector3f(100, 50, 0))), "Back");
    // A destroyed element is skipped.
    DestroyObjectHighLevel(m_Made[1]);
    m_Made.erase(m_Made.begin() + 1);
    EXPECT_EQ(NameOf(layer->HitTest(Vector3f(100, 50, 0))), "none");
}

TEST_F(IMGUIGUIElements, ATextureThatDoesNotResolveDrawsNothing)
{
    RecordingGfxDevice device;
    GfxDevice* saved = GetGfxDeviceInstance();
    // The recording device lives on the stack, so the saved one must be back in place before the
    // test returns. Drawing is tried both directly on the element and through a layer whose mask
    // accepts all layers.
    SetGfxDevice(&device);
    GUITexture* element = Element("E", 0.5f, 0.5f, 0, 1, 1);
    element->SetBorders(2, 2, 2, 2);
    element->Draw(Rectf{0, 0, 320, 480});
    GUILayer* layer = Eye(~0u);
    layer->Render();
    EXPECT_TRUE(device.draws.empty());
    SetGfxDevice(saved);
}

// The texel-size entry the GUI texture material gets: the texture's own for
// a power-of-two texture; scaled by image over stored size for one the
// device pads, by the sizes the mip limit leaves.
TEST_F(IMGUIGUIElements, TheGUITextureTexelSizeEntryScalesPaddedTexturesByTheirImage)
{
    // Both values are global and outlast the test, so they are read before the first change.
    const int savedSupport = GetGraphicsCaps().npotSupport;
    const int savedLimit = Texture::GetMasterTextureLimit();
    GetGraphicsCaps().npotSupport = 1;
    struct Case
    {
        int width, height;
        bool mips;
        int limit;
        Vector4f expected;
    };
    // The entry holds the scaled texel width and height, zero, and the image's own height. Sizes
    // are shifted right by the limit before the ratio is taken: at limit 2 the width gives 6 >> 2
    // = 1 over 8 >> 2 = 2, hence 0.5, and the height 3 >> 2 = 0 over 4 >> 2 = 1, hence 0.
    const Case cases[] = {
        {8, 4, true, 0, Vector4f(1.0f / 8, 1.0f / 4, 0, 4)},
        // Stored 8 x 4: the image is 6 / 8 and 3 / 4 of it.
        {6, 3, true, 0, Vector4f(1.0f / 8 * 0.75f, 1.0f / 4 * 0.75f, 0, 3)},
        // At limit 2: 1 of 2 texels wide, 0 of 1 high.
        {6, 3, true, 2, Vector4f(1.0f / 8 * 0.5f, 0, 0, 3)},
        // At limit 3 the stored height is below 1: its ratio stays 1.
        {6, 3, true, 3, Vector4f(1.0f / 8 * 0, 1.0f / 4, 0, 3)},
        // Without mips the device holds it as it is.
        {6, 3, false, 2, Vector4f(1.0f / 6, 1.0f / 3, 0, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mips " << c.mips << " limit " << c.limit);
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(texture->InitTexture(c.width, c.height, kTexFormatRGBA32, c.mips ? kTextureInitMipMap : 0, 1));
        // The limit is static, not per texture, and has to be set before the entry is computed
        // because the ratios depend on it.
        Texture::SetMasterTextureLimit(c.limit, false);
        const Vector4f entry = GUITextureTexelSizeEntry(*texture);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(entry[i], c.expected[i], 1e-6f) << i;
        // The texture is produced directly and belongs to no game object in m_Made, so it is
        // destroyed here.
        DestroySingleObject(texture);
    }
    Texture::SetMasterTextureLimit(savedLimit, false);
    GetGraphicsCaps().npotSupport = savedSupport;
}
