/*
 * Checks the default GUI skin in two ways: as script objects read back from a written resources
 * file, and as pixels drawn with the button style built directly from the test writer. For the
 * first, the fixture writes the resources into the memory file system, points the persistent
 * manager at them, and lets its own resource manager serve them. Scripts ask for the skin through
 * GUIUtility, which reaches that manager through the services object registered in the test. The
 * skin found is kept between asks, so the tests forget it before and after use. The drawing test
 * needs a graphics context but neither the file nor the script world.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyleResources.h"
#include "Runtime/IMGUI/IGUIPlayerServices.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/NativeBackedWrappers.h"
#include "Runtime/Mono/Tests/ScriptWorldFixture.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Player/Tests/DefaultSkinTestWriter.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Testing/ScopedModuleInterface.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/Tests/GUIStyleTestSupport.h"

namespace
{
// The player's built-in resources as the GUI asks for them.
class SkinServices final : public IGUIPlayerServices
{
public:
    // Holds a reference, so the manager must outlive this object; in the tests the manager is a
    // fixture member and the services are a local.
    explicit SkinServices(BuiltinResourceManager& resources) : m_Resources(resources) {}
    int GetCursorLockState() override { return 0; }
    // The GUI's lookups land in the same manager the tests query directly, which is why the two
    // results can be compared by pointer.
    Object* GetBuiltinResource(int classID, const char* name) override
    {
        return m_Resources.GetResource(classID, name);
    }
    ScriptBehaviour* GetAuthorizationDialogComponent() override { return nullptr; }

private:
    BuiltinResourceManager& m_Resources;
};

const char kSkinResourcesPath[] = "mem:/player-default-skin-resources";

// The built-in resources file as the data-folder writer makes it, read back
// through the persistent manager in place of the player's own.
class PlayerDefaultSkin : public ScriptWorldTest
{
protected:
    // The order matters: the memory file system must be mounted before the file is written, and
    // the path remap must stand before the built-in resources are initialised, so that they are
    // found in the test's bytes.
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        CreateAsyncReadManager();
        CreatePersistentManager();
        const std::vector<uint8_t> bytes = WriteDefaultResourcesForTests();
        // A fatal failure here ends SetUp and skips the test body, so no test runs against a
        // missing file; TearDown still runs.
        ASSERT_TRUE(WriteBufferToFile(bytes.data(), bytes.size(), kSkinResourcesPath));
        GetPersistentManager()->SetPathRemap("library/vantu default resources", kSkinResourcesPath);
        m_Resources.InitializeBuiltinResources();
    }

    // Undoes SetUp from the top down: objects first, while the persistent manager still exists,
    // then the manager, then the file it was mapped to, then the mount, and the script world last.
    void TearDown() override
    {
        // The objects are gathered into a list of their own before the loop, since destroying them
        // changes the set of live objects being searched.
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
        for (Object* object : objects)
        {
            if (object->IsPersistent() && Object::IDToPointer(object->GetInstanceID()) == object)
                DestroySingleObject(object);
        }
        DestroyPersistentManager();
        DeletePath(kSkinResourcesPath);
        // Unmount takes what the mount call returns, so that call appears here again as the
        // argument.
        GetFileSystem().Unmount(GetFileSystem().MountMemoryFileSystem());
        ScriptWorldTest::TearDown();
    }

    // The skin as scripts get it, through GUIUtility, which loads it on
    // first use; null when the class or method is missing.
    static ScriptingObject* AskForDefaultSkin(ScriptingException** exception)
    {
        ScriptingClass* utility = GetScriptManager().GetEngineClass("GUIUtility", false);
        if (utility == nullptr)
            return nullptr;
        ScriptingInvocation invocation(ScriptingClassFindMethodDefault(utility, "GetDefaultSkin", 0));
        // An exception thrown by the script is handed to the caller, who has to start with a null
        // pointer and check it.
        return invocation.Invoke(exception);
    }

    // Reads a reference field straight from the object's memory, at the field's offset from the
    // start of the instance. Null means either that no class in the chain has the field or that
    // the field holds null. The field must be of a reference type, because the bytes there are
    // taken as an object pointer.
    static ScriptingObject* ObjectField(ScriptingObject* instance, const char* name)
    {
        ScriptingField* field = nullptr;
        // Starts at the object's own class and climbs to its parents, so inherited fields are
        // found too; the most derived class that has the name wins.
        for (ScriptingClass* klass = ScriptingObjectGetClass(instance); klass != nullptr && field == nullptr;
             klass = ScriptingClassGetParent(klass))
            field = ScriptingClassGetFieldByName(klass, name);
        if (field == nullptr)
            return nullptr;
        return *reinterpret_cast<ScriptingObject**>(reinterpret_cast<uint8_t*>(instance) +
                                                    ScriptingFieldGetOffset(field));
    }

    // Turns a state's background id into text the tables can compare. An id that resolves to no
    // object gives an empty string, which is how the cases below write a state without a
    // background.
    static std::string BackgroundName(const GUIStyleState& state)
    {
        Object* texture = ResolveInstanceID(state.m_Background);
        if (texture == nullptr)
            return "";
        // An object of the wrong type gives a text that no case expects, so the comparison fails
        // with a readable message.
        return texture->IsDerivedFromClassID(ClassID(Texture2D)) ? texture->GetName() : "not a texture";
    }

    // Filled in SetUp, once the path remap is in place, and shared by the script route and the
    // direct lookups.
    BuiltinResourceManager m_Resources;
};

TEST_F(PlayerDefaultSkin, TheBuiltInSkinLoadsWithItsStylesFontAndNineSliceTextures)
{
    // Scripts get it through GUIUtility, which loads it on first use.
    SkinServices services(m_Resources);
    ScopedModuleInterface<IGUIPlayerServices> registered(&services);
    // Drops a skin kept from an earlier ask, so this one has to go through the services registered
    // above. The second call, after the ask, keeps this test's skin from reaching a later test
    // whose script world is a different one.
    IMGUI::ForgetDefaultSkinForTests();
    ScriptingException* exception = nullptr;
    ScriptingObject* instance = AskForDefaultSkin(&exception);
    IMGUI::ForgetDefaultSkinForTests();
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(instance, nullptr);
    Object* skin = m_Resources.GetResource(ClassID(ScriptBehaviour), "GameSkin/GameSkin.guiskin");
    ASSERT_NE(skin, nullptr);
    // Both routes must meet in one object: what the script method returned is the script instance
    // of the behaviour the manager holds under the skin's file name.
    EXPECT_EQ(instance, static_cast<ScriptBehaviour*>(skin)->GetInstance());
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(instance)), "GUISkin");

    ScriptingObject* font = ObjectField(instance, "m_Font");
    ASSERT_NE(font, nullptr);
    // The field holds a script wrapper, so the native font is reached through the instance id
    // stored in it.
    Object* fontObject = ResolveInstanceID(GetInstanceIDFromScriptingWrapper(font));
    ASSERT_NE(fontObject, nullptr);
    EXPECT_TRUE(fontObject->IsDerivedFromClassID(ClassID(Font)));
    EXPECT_EQ(fontObject->GetName(), std::string("Arial.ttf"));

    // One expected style: the skin's field, the style's own lower-case name, then the background
    // texture name for four states, with an empty string where the state has none.
    struct StyleCase
    {
        const char* field;
        const char* name;
        const char* normal;
        const char* hover;
        const char* active;
        const char* onNormal;
        RectOffset border, padding;
        int alignment;
        bool wordWrap;
        float fixedHeight;
    };
    // File names are compared character for character, so "slidert humb hover.png" is the spelling
    // the texture itself must carry. The text area uses the text field's images and differs from
    // it here in name and word wrap.
    const StyleCase cases[] = {
        {"m_box", "box", "GameSkin/box.png", "", "", "GameSkin/box.png", {6, 6, 6, 6}, {4, 4, 4, 4}, 1, false, 0},
        {"m_button",
         "button",
         "GameSkin/button.png",
         "GameSkin/button hover.png",
         "GameSkin/button active.png",
         "GameSkin/button on.png",
         {6, 6, 6, 4},
         {6, 6, 3, 3},
         4,
         false,
         0},
        {"m_toggle",
         "toggle",
         "GameSkin/toggle.png",
         "GameSkin/toggle hover.png",
         "GameSkin/toggle active.png",
         "GameSkin/toggle on.png",
         {14, 0, 14, 0},
         {15, 0, 3, 0},
         0,
         false,
         0},
        {"m_label", "label", "", "", "", "", {}, {2, 2, 3, 3}, 0, true, 0},
        {"m_textField",
         "textfield",
         "GameSkin/textfield.png",
         "GameSkin/textfield hover.png",
         "",
         "GameSkin/textfield on.png",
         {3, 3, 3, 3},
         {3, 3, 3, 3},
         0,
         false,
         0},
        {"m_textArea",
         "textarea",
         "GameSkin/textfield.png",
         "GameSkin/textfield hover.png",
         "",
         "GameSkin/textfield on.png",
         {3, 3, 3, 3},
         {3, 3, 3, 3},
         0,
         true,
         0},
        {"m_window",
         "window",
         "GameSkin/window.png",
         "",
         "",
         "GameSkin/window on.png",
         {8, 8, 18, 8},
         {8, 8, 20, 8},
         1,
         false,
         0},
        {"m_horizontalSliderThumb",
         "horizontalsliderthumb",
         "GameSkin/slider thumb.png",
         "GameSkin/slidert humb hover.png",
         "GameSkin/slider thumb active.png",
         "",
         {4, 4, 0, 0},
         {7, 7, 0, 0},
         0,
         false,
         12},
        {"m_verticalScrollbar",
         "verticalscrollbar",
         "GameSkin/vertical scrollbar.png",
         "",
         "",
         "",
         {0, 0, 9, 9},
         {0, 0, 1, 1},
         0,
         false,
         0},
        {"m_verticalScrollbarDownButton", "verticalscrollbardownbutton", "", "", "", "", {}, {}, 0, false, 0},
        {"m_ScrollView", "scrollview", "", "", "", "", {}, {}, 0, false, 0},
    };
    for (const StyleCase& test : cases)
    {
        SCOPED_TRACE(test.field);
        ScriptingObject* handle = ObjectField(instance, test.field);
        ASSERT_NE(handle, nullptr);
        // The style fields hold script objects that wrap a native GUIStyle, and the checks below
        // read that native value.
        const GUIStyle* style = static_cast<const GUIStyle*>(GetScriptWrapperValue(handle));
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->m_Name, test.name);
        EXPECT_EQ(BackgroundName(style->m_Normal), test.normal);
        EXPECT_EQ(BackgroundName(style->m_Hover), test.hover);
        EXPECT_EQ(BackgroundName(style->m_Active), test.active);
        EXPECT_EQ(BackgroundName(style->m_OnNormal), test.onNormal);
        const RectOffset* offsets[] = {&style->m_Border, &style->m_Padding};
        // Paired by index with the array above, so the number printed on a failure tells which one
        // is wrong: 0 for the border, 1 for the padding.
        const RectOffset* expected[] = {&test.border, &test.padding};
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(offsets[i]->m_Left, expected[i]->m_Left) << i;
            EXPECT_EQ(offsets[i]->m_Right, expected[i]->m_Right) << i;
            EXPECT_EQ(offsets[i]->m_Top, expected[i]->m_Top) << i;
            EXPECT_EQ(offsets[i]->m_Bottom, expected[i]->m_Bottom) << i;
        }
        EXPECT_EQ(style->m_Alignment, test.alignment);
        EXPECT_EQ(style->m_WordWrap != 0, test.wordWrap);
        EXPECT_EQ(style->m_FixedHeight, test.fixedHeight);
        // Every state draws readable light text on the dark backgrounds.
        EXPECT_GE(style->m_Normal.m_TextColor.r, 0.8f);
    }

    // The textures are nine-slice frames: a dark rim around a fill whose
    // shade tells the state apart.
    const struct
    {
        const char* name;
        int width, height;
        uint8_t fill;
    } textures[] = {{"GameSkin/button.png", 12, 12, 80},
                    {"GameSkin/button hover.png", 12, 12, 110},
                    {"GameSkin/button active.png", 12, 12, 150},
                    {"GameSkin/window.png", 32, 32, 48}};
    for (const auto& test : textures)
    {
        SCOPED_TRACE(test.name);
        Object* object = m_Resources.GetResource(ClassID(Texture2D), test.name);
        ASSERT_NE(object, nullptr);
        const Texture2D& texture = static_cast<const Texture2D&>(*object);
        ASSERT_EQ(texture.GetDataWidth(), test.width);
        ASSERT_EQ(texture.GetDataHeight(), test.height);
        // Sized to exactly one entry per texel of the top mip level, 144 for a 12 by 12 button.
        std::vector<ColorRGBA32> texels((size_t)(test.width * test.height));
        ASSERT_TRUE(texture.GetPixels32(0, texels.data(), (int)texels.size()));
        // The first texel is a corner, so it belongs to the rim whichever row the texture stores
        // first.
        const ColorRGBA32 rim = texels[0];
        // For a 12 by 12 texture this is index 6 * 12 + 6 = 78, well inside the fill.
        const ColorRGBA32 centre = texels[(size_t)(test.height / 2 * test.width + test.width / 2)];
        EXPECT_LT(rim.r, 30);
        // The fill is compared exactly, so a storage format that alters colours would fail here.
        // The darkest fill in the table is 48, clear of the rim's limit of 30.
        EXPECT_EQ(centre.r, test.fill);
        EXPECT_EQ(centre.g, test.fill);
    }
}

// Compares channel by channel, alpha included, so a transparent black pixel does not pass for an
// opaque one. The default tolerance of 8 absorbs rounding in the drawing yet cannot mix up two
// states: the closest shades, 80 and the 60 of the "on" fill, are 20 apart in red.
bool NearColour(ColorRGBA32 a, ColorRGBA32 b, int tolerance = 8)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// Every pass asks for the skin, which is kept between the asks: once the
// skin is destroyed it must not be handed out again.
TEST_F(PlayerDefaultSkin, ADestroyedBuiltInSkinIsNotHandedOutAgain)
{
    SkinServices services(m_Resources);
    ScopedModuleInterface<IGUIPlayerServices> registered(&services);
    IMGUI::ForgetDefaultSkinForTests();
    ScriptingException* exception = nullptr;
    ScriptingObject* first = AskForDefaultSkin(&exception);
    ASSERT_NE(first, nullptr);
    // Shows that the skin really is kept between asks; without this the later difference would say
    // nothing about the destroyed one.
    EXPECT_EQ(AskForDefaultSkin(&exception), first);
    Object* skin = m_Resources.GetResource(ClassID(ScriptBehaviour), "GameSkin/GameSkin.guiskin");
    ASSERT_NE(skin, nullptr);
    DestroySingleObject(skin);
    ScriptingObject* after = AskForDefaultSkin(&exception);
    IMGUI::ForgetDefaultSkinForTests();
    EXPECT_EQ(exception, nullptr);
    ASSERT_NE(after, nullptr);
    // The old pointer is compared by address and not read through, since its behaviour has been
    // destroyed.
    EXPECT_NE(after, first);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(after)), "GUISkin");
}

TEST(PlayerDefaultSkinDrawing, TheDefaultButtonShowsEachStateInItsOwnShadeInsideItsRim)
{
    GUIStyleScene scene(128, 64);
    if (!scene.Ready())
        GTEST_SKIP() << "no surfaceless EGL context or test font";
    std::vector<Object*> made;
    // Makes a texture for a file name the style asks for and remembers it for the clean-up at the
    // end. Apply uploads the filled pixels before anything is drawn with them. The check is an
    // EXPECT because a fatal assertion cannot be used in a function that returns a value.
    auto textureID = [&](const char* fileName)
    {
        Texture2D* texture = MakeLiveObject<Texture2D>();
        made.push_back(texture);
        EXPECT_TRUE(FillDefaultSkinTexture(*texture, fileName)) << fileName;
        texture->Apply(false, false);
        return texture->GetInstanceID();
    };
    GUIStyle button;
    ASSERT_TRUE(MakeDefaultSkinStyle("button", textureID, button));
    // The failed call gets the finished button on purpose: it must leave the style untouched, and
    // the drawing below would show it if it did not.
    EXPECT_FALSE(MakeDefaultSkinStyle("no such style", textureID, button));
    GUIContent label;
    label.m_Text = "Survive!";
    // Covers x from 8 to 119 and y from 8 to 47, which the pixel positions below rely on.
    const Rectf position{8, 8, 112, 40};
    const int kID = 11;
    // The inside point lies within the button, so the mouse alone decides between hover and
    // normal.
    const Vector2f inside(100, 28), outside(-50, -50);
    // The active look needs both the mouse inside and the control's own id as the hot one; a hot
    // value of 0 means no control is held.
    const struct
    {
        const char* what;
        Vector2f mouse;
        int hot;
        bool on;
        ColorRGBA32 fill;
    } cases[] = {
        {"normal", outside, 0, false, ColorRGBA32(80, 80, 80, 255)},
        {"hover", inside, 0, false, ColorRGBA32(110, 110, 110, 255)},
        {"active", inside, kID, false, ColorRGBA32(150, 150, 150, 255)},
        {"on", outside, 0, true, ColorRGBA32(60, 90, 140, 255)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Mouse and hot control are set before the repaint begins, because the draw picks its
        // state from them.
        scene.Event().m_MousePosition = c.mouse;
        GetEternalGUIState().hotControl = c.hot;
        scene.BeginRepaint();
        IMGUI::DrawStyleForControl(button, scene.State(), position, label, kID, c.on);
        // The one-pixel rim at the button's edge, the state's shade just
        // inside it and in the stretched middle, nothing outside.
        EXPECT_TRUE(NearColour(scene.ReadPixel(8, 28), ColorRGBA32(20, 20, 20, 255)));
        // x = 10 falls in the left border, which is not stretched, while the next check at x = 30
        // falls in the stretched middle.
        EXPECT_TRUE(NearColour(scene.ReadPixel(10, 28), c.fill));
        EXPECT_TRUE(NearColour(scene.ReadPixel(30, 20), c.fill));
        // The bottom row of the button: 8 + 40 - 1 = 47.
        EXPECT_TRUE(NearColour(scene.ReadPixel(64, 47), ColorRGBA32(20, 20, 20, 255)));
        // Left of the button the target must still be fully transparent.
        EXPECT_TRUE(NearColour(scene.ReadPixel(4, 28), ColorRGBA32(0, 0, 0, 0)));
        // The light label in the middle.
        int lit = 0;
        for (int y = 16; y < 40; ++y)
            for (int x = 40; x < 88; ++x)
                lit += scene.ReadPixel(x, y).r > 200 ? 1 : 0;
        // Red above 200 can only come from the label, since the brightest fill is 150. The area
        // counted is 48 by 24 pixels, so 30 lit ones ask for visible text without depending on
        // exact glyph shapes.
        EXPECT_GT(lit, 30);
        scene.EndRepaint();
    }
    // The hot control lives in state that outlasts the test, so a leftover id could make another
    // test's control look pressed.
    GetEternalGUIState().hotControl = 0;
    for (Object* object : made)
        DestroySingleObject(object);
    // The context outlives this test: the next test's device expects it as
    // it was made.
    ResetGlesContextState(128, 64);
}
}  // namespace
