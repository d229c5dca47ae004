#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/TextRendering/FontFaces.h"
#include "Runtime/TextRendering/GUIText.h"
#include "Runtime/TextRendering/Tests/TextRenderingFontFixture.h"
#include "Runtime/TextRendering/TextMeshGenerator.h"

namespace
{

class TextRenderingGUIText : public TextRenderingFontFixture
{
protected:
    void SetUp() override
    {
        TextRenderingFontFixture::SetUp();
        m_SavedWindow = GetRenderManager().GetWindowRect();
        GetRenderManager().SetWindowRect(Rectf{0.0f, 0.0f, 1024.0f, 768.0f});
        m_Font = Keep(MakeTestFont());
        FillStaticTestFont(*m_Font, StaticTestFontMetrics());
        m_GameObject = CreateGameObject("Label", "Transform", "GUIText", nullptr);
        ASSERT_NE(nullptr, m_GameObject);
        m_Text = static_cast<GUIText*>(m_GameObject->GetComponentExactClassID(ClassID(GUIText)));
        m_Text->SetFont(m_Font);
        m_GameObject->GetTransform()->SetPosition(Vector3f(0.5f, 0.5f, 0.0f));
    }
    void TearDown() override
    {
        DestroyObjectHighLevel(m_GameObject);
        TextMeshGenerator::Flush();
        GetRenderManager().SetWindowRect(m_SavedWindow);
        TextRenderingFontFixture::TearDown();
    }
    Rectf m_SavedWindow{0, 0, 0, 0};
    Font* m_Font = nullptr;
    Vantu::GameObject* m_GameObject = nullptr;
    GUIText* m_Text = nullptr;
};
}  // namespace

TEST_F(TextRenderingGUIText, ScreenRectanglesInPixelsFromTheBottomLeft)
{
    EXPECT_EQ((Rectf{0, 0, 0, 0}), m_Text->GetScreenRect());

    // "ABCD" is 24 x 12: a font without material draws with the built-in
    // font's, which is missing here.
    m_Text->SetText("ABCD");
    ConsoleCapture console;
    EXPECT_EQ((Rectf{0, 0, 0, 0}), m_Text->GetScreenRect());
    EXPECT_NE(std::string::npos, console.Text().find("Couldn't load default font!"));

    Vantu::Material* material = MakeLiveObject<Vantu::Material>();
    m_Font->SetMaterial(material);
    const struct
    {
        int16_t anchor;
        Vector2f offset;
        Rectf rect;
    } cases[] = {
        // Upper left: the block hangs below the point (512, 384).
        {0, {0, 0}, {512, 372, 24, 12}},
        {0, {3, -2}, {515, 370, 24, 12}},
        // Lower right: the block's bottom-right corner at the point.
        {8, {0, 0}, {488, 384, 24, 12}},
        {4, {0, 0}, {500, 378, 24, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.anchor);
        m_Text->SetAnchor(c.anchor);
        m_Text->SetPixelOffset(c.offset);
        EXPECT_EQ(c.rect, m_Text->GetScreenRect());
    }
    m_Font->SetMaterial(nullptr);
    DestroySingleObject(material);
}

namespace
{
// Keeps every world matrix the draw sets, with the projection in force.
class WorldRecordingDevice : public RecordingGfxDevice
{
public:
    void SetWorldMatrix(const float m[16]) override
    {
        RecordingGfxDevice::SetWorldMatrix(m);
        worlds.emplace_back(m, m + 16);
        projections.emplace_back(projection, projection + 16);
    }
    std::vector<std::vector<float>> worlds, projections;
};
}  // namespace

TEST_F(TextRenderingGUIText, DrawPlacesTheTextInCameraPixelsAndRestoresTheMatrices)
{
    WorldRecordingDevice device;
    GfxDevice* previous = GetGfxDevice();
    SetGfxDevice(&device);
    Vantu::Material* material = MakeLiveObject<Vantu::Material>();
    m_Font->SetMaterial(material);
    const Rectf camera{0.0f, 0.0f, 1024.0f, 768.0f};

    // Nothing to draw: the device is not touched.
    m_Text->Draw(camera);
    EXPECT_TRUE(device.worlds.empty());

    // "ABCD" is 24 x 12, upper left: the point (512, 384) plus the offset,
    // y flipped, the block hung below the point.
    m_Text->SetText("ABCD");
    m_Text->SetPixelOffset(Vector2f(3.0f, -2.0f));
    m_Text->Draw(camera);
    ASSERT_EQ(2u, device.worlds.size());
    const std::vector<float>& world = device.worlds[0];
    EXPECT_FLOAT_EQ(515.0f, world[12]);
    EXPECT_FLOAT_EQ(382.0f, world[13]);
    EXPECT_FLOAT_EQ(1.0f, world[0]);
    EXPECT_FLOAT_EQ(-1.0f, world[5]);
    // A pixel projection over the camera: x = 1024 maps to the right edge.
    EXPECT_FLOAT_EQ(2.0f / 1024.0f, device.projections[0][0]);
    EXPECT_FLOAT_EQ(2.0f / 768.0f, device.projections[0][5]);
    // The device's own matrices come back.
    EXPECT_FLOAT_EQ(0.0f, device.worlds[1][12]);
    EXPECT_FLOAT_EQ(1.0f, device.projection[0]);

    // Not pixel correct: the unit square, scaled by the font's pixel scale.
    device.worlds.clear();
    device.projections.clear();
    m_Text->SetPixelCorrect(false);
    m_Text->Draw(camera);
    ASSERT_EQ(2u, device.worlds.size());
    EXPECT_FLOAT_EQ(0.05f * m_Font->GetPixelScale(), device.worlds[0][0]);
    EXPECT_FLOAT_EQ(-0.05f * m_Font->GetPixelScale(), device.worlds[0][5]);
    EXPECT_FLOAT_EQ(0.5f, device.worlds[0][12]);
    EXPECT_FLOAT_EQ(2.0f, device.projections[0][0]);

    SetGfxDevice(previous);
    m_Font->SetMaterial(nullptr);
    DestroySingleObject(material);
}
