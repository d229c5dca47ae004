/*
 * Checks where shader values come from: a property sheet, the global sheet, the built-in values of
 * the device, or a default. The lookup tests fill these places with different numbers, so the
 * returned value and the reported source both show which one answered. A fixture with a
 * hand-driven clock then runs the time manager and reads the time and color space vectors that
 * SetBuiltinTimeAndColorSpaceValues writes into the current device. The last test checks platform
 * lists against renderer numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Managers/TimeManager.h"
#include "Runtime/Shaders/PlatformFilter.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

using namespace Shadrel;

namespace
{
// The device is current for the test's life.
class ScopedDevice
{
public:
    // The destructor body runs before the member is destroyed, so the global pointer is cleared
    // while the device still exists.
    ScopedDevice() { SetGfxDevice(&device); }
    ~ScopedDevice() { SetGfxDevice(nullptr); }
    RecordingGfxDevice device;
};

// A built-in id is a tag combined with an index, here slot 3 of the device's built-in textures.
const int32_t kBuiltinTexture = int32_t(kBuiltinTextureTag | 3);

TEST(ShadersValueSources, TextureLookupOrderAndFit)
{
    InitializeShaderSystem();
    ScopedDevice scoped;
    scoped.device.GetBuiltinParamValues().textures[3].SetTextureID(500, kTexDim2D, nullptr);

    const int32_t plain = FastPropertyName::Intern("_SourcesPlain");
    const int32_t toBuiltin = FastPropertyName::Intern("_SourcesToBuiltin");
    const int32_t toGlobal = FastPropertyName::Intern("_SourcesToGlobal");
    const int32_t globalTexture = FastPropertyName::Intern("_SourcesGlobal");
    const int32_t onlyGlobal = FastPropertyName::Intern("_SourcesOnlyGlobal");
    const int32_t missing = FastPropertyName::Intern("_SourcesMissing");

    PropertySheet sheet, globals;
    sheet.SetTextureByID(plain, 77, 4, 4, 0.25f, 0.25f, 1, 1);
    // The entry has no texture of its own, only the id of a default, so the lookup has to follow
    // that id to the device.
    sheet.GetOrCreateTexEnv(toBuiltin).slot->defaultTextureNameId = kBuiltinTexture;
    // Here the default is an ordinary name, which sends the lookup on to the global sheet and its
    // texture 88.
    sheet.GetOrCreateTexEnv(toGlobal).slot->defaultTextureNameId = globalTexture;
    globals.SetTextureByID(globalTexture, 88, 4, 4, 0.25f, 0.25f, 1, 1);
    // The one texture that is not 2D, needed to show that the dimension is checked for globals as
    // well.
    TextureBindingSource volume;
    volume.textureID = 99;
    volume.dimension = kTexDim3D;
    globals.SetTexture(onlyGlobal, &volume);

    // A texture is returned only if its dimension fits the one asked for. Asking toGlobal for 2D
    // goes from the sheet entry to its default name and finds 88 in the globals; asking it for a
    // cube finds the same texture, which does not fit, and ends at the default slot. kTexDimAny
    // accepts what is there.
    const struct
    {
        int32_t id;
        int dimension;
        int source;
        TextureID texture;  // 0: the default slot of the dimension
    } cases[] = {
        {-1, kTexDim2D, kSourceZeroDefault, 0},
        {kBuiltinTexture, kTexDim2D, kSourceBuiltin, 500},
        {kBuiltinTexture, kTexDimAny, kSourceBuiltin, 500},
        {kBuiltinTexture, kTexDim3D, kSourceZeroDefault, 0},
        {plain, kTexDim2D, kSourceSheet, 77},
        {plain, kTexDimAny, kSourceSheet, 77},
        {plain, kTexDim3D, kSourceZeroDefault, 0},
        {toBuiltin, kTexDim2D, kSourceBuiltin, 500},
        {toGlobal, kTexDim2D, kSourceGlobal, 88},
        {toGlobal, kTexDimCube, kSourceZeroDefault, 0},
        {onlyGlobal, kTexDim3D, kSourceGlobal, 99},
        {onlyGlobal, kTexDim2D, kSourceZeroDefault, 0},
        {missing, kTexDimCube, kSourceZeroDefault, 0},
    };
    for (const auto& c : cases)
    {
        // Set anew for each case, so an answer cannot carry over from the one before.
        int source = -7;
        const TexEnv* slot = PropertySheet::FindTextureSource(&sheet, &globals, c.id, c.dimension, &source);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(source, c.source) << FastPropertyName::GetName(c.id) << " " << c.dimension;
        if (c.texture != 0)
            EXPECT_EQ(slot->textureID, c.texture) << FastPropertyName::GetName(c.id) << " " << c.dimension;
        else
        {
            // The lookup hands out the shared default slot itself, not a copy. It still carries
            // usable values: scale 1, offset 0 and no further default to follow.
            EXPECT_EQ(slot, GetDefaultTexEnv(c.dimension));
            EXPECT_EQ(slot->textureID, 0u);
            EXPECT_EQ(slot->dimension, c.dimension);
            EXPECT_EQ(slot->scale[0], 1.0f);
            EXPECT_EQ(slot->offset[1], 0.0f);
            EXPECT_EQ(slot->defaultTextureNameId, -1);
        }
    }

    // Without a wanted dimension the lookup reports that of the texture it finds, and -1 for a
    // name that is set nowhere.
    const struct
    {
        int32_t id;
        int dimension;
    } dimensions[] = {{plain, 2}, {kBuiltinTexture, 2}, {onlyGlobal, 3}, {missing, -1}};
    for (const auto& c : dimensions)
    {
        int dimension = -7;
        PropertySheet::FindTextureDimension(&sheet, &globals, c.id, &dimension);
        EXPECT_EQ(dimension, c.dimension) << FastPropertyName::GetName(c.id);
    }
}

TEST(ShadersValueSources, ValueLookupOrder)
{
    ScopedDevice scoped;
    const int32_t builtinVector = int32_t(kBuiltinVectorTag | 68);
    scoped.device.GetBuiltinParamValues().vectors[68] = Vector4f(4, 3, 2, 1);
    const int32_t both = FastPropertyName::Intern("_SourcesBoth");
    const int32_t global = FastPropertyName::Intern("_SourcesGlobalValue");
    const int32_t none = FastPropertyName::Intern("_SourcesNone");
    PropertySheet sheet, globals;
    sheet.SetFloat(both, 1);
    globals.SetFloat(both, 2);
    globals.SetFloat(global, 3);
    sheet.SetVector(both, Vector4f(5, 5, 5, 5));
    globals.SetVector(global, Vector4f(6, 6, 6, 6));
    // The sheet holds a vector under the built-in id too, but the device's 4 has to win over this
    // 7.
    sheet.SetVector(builtinVector, Vector4f(7, 7, 7, 7));
    sheet.SetBuffer(both, 0);
    globals.SetBuffer(both, 42);

    // The float lookup on a built-in vector id gives its first component, 4. An id of -1 and an
    // unknown name both read as 0 but report different sources.
    const struct
    {
        int32_t id;
        int floatSource;
        float floatValue;
        int vectorSource;
        float vectorX;
    } cases[] = {
        {-1, kSourceDefaultConstant, 0, kSourceDefaultConstant, 0},
        {builtinVector, kSourceBuiltin, 4, kSourceBuiltin, 4},
        {both, kSourceSheet, 1, kSourceSheet, 5},
        {global, kSourceGlobal, 3, kSourceGlobal, 6},
        {none, kSourceZeroDefault, 0, kSourceZeroDefault, 0},
    };
    for (const auto& c : cases)
    {
        int source = -7;
        EXPECT_EQ(*PropertySheet::FindFloatSource(&sheet, &globals, c.id, &source), c.floatValue);
        EXPECT_EQ(source, c.floatSource);
        EXPECT_EQ(*PropertySheet::FindVectorSource(&sheet, &globals, c.id, &source), c.vectorX);
        EXPECT_EQ(source, c.vectorSource);
    }
    int source = -7;
    // A missing matrix still gives a pointer that is not null; only the source tells that nothing
    // was set.
    const float* identityOrZero = PropertySheet::FindMatrixSource(&sheet, &globals, none, &source);
    EXPECT_EQ(source, kSourceZeroDefault);
    EXPECT_NE(identityOrZero, nullptr);
    // A buffer entry holding no buffer counts as absent.
    EXPECT_EQ(*PropertySheet::FindBufferSource(&sheet, &globals, both, &source), 42u);
    EXPECT_EQ(source, kSourceGlobal);
    // The result is dereferenced even for id -1, so the lookup must return a valid pointer to a
    // zero id there.
    EXPECT_EQ(*PropertySheet::FindBufferSource(&sheet, &globals, -1, &source), 0u);
}

TEST(ShadersValueSources, SheetsFindEveryVectorTheyHoldAndCopiesKeepTheirOwn)
{
    // Enough vectors to grow the sheet's index several times, with ids far
    // apart and next to each other, set in each of the three ways.
    PropertySheet sheet;
    std::vector<int32_t> ids;
    // Multiples of 3 get ids 977 * 3 = 2931 apart, while the others lie between 5001 and 5299 with
    // at most one id skipped between them.
    for (int i = 0; i < 300; ++i)
        ids.push_back(i % 3 == 0 ? int32_t(0x00100000 + i * 977) : int32_t(5000 + i));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const float x = float(i);
        if (i % 2 == 0)
            sheet.SetVector(ids[i], Vector4f(x, 0, 0, 0));
        else
        {
            // The array is written first and its first component replaced after, so the x checked
            // below proves that the component call changes an existing vector.
            const float value[4] = {0, 1, 2, 3};
            sheet.SetVector(ids[i], value);
            sheet.SetVectorComponent(ids[i], 0, x);
        }
    }
    // Index 7 has id 5007 and held 1 in y from the array. The change comes before the copy is
    // made.
    sheet.SetVectorComponent(ids[7], 1, 9);

    PropertySheet copy(sheet);
    // Changed in the copy only, so the loop expects -1 there and 0 in the original.
    copy.SetVector(ids[0], Vector4f(-1, 0, 0, 0));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const Vector4f* value = sheet.FindVector(ids[i]);
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->x, float(i));
        const Vector4f* copied = copy.FindVector(ids[i]);
        ASSERT_NE(copied, nullptr) << i;
        EXPECT_NE(copied, value) << "a copy reads its own values";
        EXPECT_EQ(copied->x, i == 0 ? -1.0f : float(i));
    }
    EXPECT_EQ(sheet.FindVector(ids[7])->y, 9.0f);
    // 4999 and 5300 lie just outside the dense ids and 0x00100001 right beside the first sparse
    // one, so a near hit in the index must not pass for a match. The empty sheet covers a search
    // with no entries at all.
    for (int32_t missing : {4999, 5300, 0x00100001, -5, int32_t(0x7FFFFFFF)})
    {
        EXPECT_EQ(sheet.FindVector(missing), nullptr) << missing;
        EXPECT_EQ(PropertySheet().FindVector(missing), nullptr);
    }
}

TEST(ShadersValueSources, InitializationRunsOnce)
{
    // Cleaning up would drop every interned property name of the process, so
    // this test only checks that a second call changes nothing.
    InitializeShaderSystem();
    EXPECT_EQ(GetGlobalMaximumShaderLOD(), 2147483647);
    // A value other than the starting one, so a second initialization that reset the limit would
    // be noticed.
    SetGlobalMaximumShaderLOD(300);
    InitializeShaderSystem();
    EXPECT_EQ(GetGlobalMaximumShaderLOD(), 300);
    EXPECT_EQ(GetDefaultTexEnv(kTexDimCube)->dimension, kTexDimCube);
    // The limit is global, so it is put back for tests that run later and for a repeat of this
    // one.
    SetGlobalMaximumShaderLOD(2147483647);
}

class FixedColorSpace : public IActiveColorSpaceProvider
{
public:
    // Read again on every request, so a test can switch the color space without installing a new
    // provider.
    int space = 0;
    int ProvideColorSpace() override { return space; }
};

class ShadersTimeValues : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        m_Time = MakeLiveObject<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
    }
    // Runs before the fixture's members are destroyed, so the manager goes while the manager
    // table, the clock and the device are still there.
    void TearDown() override { DestroySingleObject(m_Time); }
    // The clock has to move before Update, which takes its frame time from it.
    void Frame(double seconds)
    {
        m_Clock.Advance(seconds);
        m_Time->Update();
    }
    const Vector4f& Vector(int index) const { return m_Device.device.GetBuiltinParamValues().vectors[index]; }

    // Members are destroyed in reverse order. The provider registration is declared after the
    // color space object it points to, so it ends first.
    ManagerTableScope m_Table;
    ManualRealClock m_Clock;
    ScopedDevice m_Device;
    FixedColorSpace m_ColorSpace;
    ScopedModuleInterface<IActiveColorSpaceProvider> m_Provider{&m_ColorSpace};
    TimeManager* m_Time = nullptr;
};

void ExpectVector(const Vector4f& actual, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
    EXPECT_FLOAT_EQ(actual.w, w);
}

TEST_F(ShadersTimeValues, TimeVectorsFollowTheTimeManager)
{
    // The first frame leaves the time since level load at 0 whatever its length. That makes the
    // sines 0 and the cosines 1, and the delta is 0.02 with 1 / 0.02 = 50 beside it.
    Frame(0.7);
    ASSERT_EQ(m_Time->GetTimeSinceLevelLoad(), 0.0);
    SetBuiltinTimeAndColorSpaceValues();
    ExpectVector(Vector(68), 0, 0, 0, 0);
    ExpectVector(Vector(69), 0, 0, 0, 0);
    ExpectVector(Vector(70), 1, 1, 1, 1);
    ExpectVector(Vector(71), 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(Vector(72).x, 0.02f);
    EXPECT_FLOAT_EQ(Vector(72).y, 50.0f);

    // Long frames: the delta is clamped to 0.2 s.
    for (int i = 0; i < 10; ++i)
        Frame(2.0);
    const float t = float(m_Time->GetTimeSinceLevelLoad());
    // Above 2 the doubled time is over 4 and so past pi, which means the remainders checked below
    // really wrap.
    ASSERT_GT(t, 2.0f);
    // Makes sure the manager's own delta is above the limit; otherwise the 0.2 expected below
    // would not prove any clamping.
    ASSERT_GT(m_Time->GetDeltaTime(), 0.2f);
    SetBuiltinTimeAndColorSpaceValues();
    ExpectVector(Vector(68), t / 20, t, 2 * t, 3 * t);
    ExpectVector(Vector(69), std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t));
    // The remainders are taken by pi as a float, for one to four times t. The expected values use
    // the same constant, as another rounding of pi could give other results.
    ExpectVector(Vector(71), std::fmod(t, 3.14159274f), std::fmod(2 * t, 3.14159274f), std::fmod(3 * t, 3.14159274f),
                 std::fmod(4 * t, 3.14159274f));
    EXPECT_LT(Vector(71).y, 3.14159274f);
    EXPECT_FLOAT_EQ(Vector(72).x, 0.2f);
    // The reciprocal follows the clamped delta: 1 / 0.2 = 5.
    EXPECT_FLOAT_EQ(Vector(72).y, 5.0f);
}

TEST_F(ShadersTimeValues, NoTimeManagerMeansTimeZeroAndTheSmallestDelta)
{
    // Only the slot is emptied; TearDown still destroys the manager through m_Time.
    SetManagerSlot(kTimeManagerSlot, nullptr);
    SetBuiltinTimeAndColorSpaceValues();
    ExpectVector(Vector(70), 1, 1, 1, 1);
    // The smallest delta is 0.005, which also keeps the reciprocal finite at 1 / 0.005 = 200.
    ExpectVector(Vector(72), 0.005f, 200, 0.005f, 200);
}

TEST_F(ShadersTimeValues, ColorSpaceConstants)
{
    // The row for -1 is a mix: grey, twice, specular and luminance equal those of space 0, while
    // the gamma values equal those of space 1. The two groups therefore cannot hang on one shared
    // test of the space.
    const struct
    {
        int space;
        float grey, twice, specular;
        float luminance[4];
        float gamma[4];
    } cases[] = {
        {0,
         0.5f,
         2.0f,
         0.220922261f,
         {0.22f, 0.707f, 0.071f, 0.0f},
         {0.579373181f, 0.0217741616f, 97.0058670f, 0.600247920f}},
        {1,
         0.214041144f,
         4.59479380f,
         0.0400020517f,
         {0.0396819152f, 0.458021790f, 0.00609653955f, 1.0f},
         {0.785398185f, 0.159154937f, 8.0f, 0.797884524f}},
        {-1, 0.5f, 2.0f, 0.220922261f, {0.22f, 0.707f, 0.071f, 0.0f}, {0.785398185f, 0.159154937f, 8.0f, 0.797884524f}},
    };
    for (const auto& c : cases)
    {
        m_ColorSpace.space = c.space;
        SetBuiltinTimeAndColorSpaceValues();
        // The fourth component stays the same in all spaces here and for the next vector; only the
        // first three follow the row.
        ExpectVector(Vector(82), c.grey, c.grey, c.grey, 0.5f);
        ExpectVector(Vector(83), c.twice, c.twice, c.twice, 2.0f);
        ExpectVector(Vector(84), c.luminance[0], c.luminance[1], c.luminance[2], c.luminance[3]);
        ExpectVector(Vector(85), c.gamma[0], c.gamma[1], c.gamma[2], c.gamma[3]);
        // The fourth component is what the specular value leaves of 1, for space 0 about 1 -
        // 0.2209 = 0.7791.
        ExpectVector(Vector(96), c.specular, c.specular, c.specular, 1.0f - c.specular);
    }
}

TEST(ShadersPlatformFilter, RendererTexts)
{
    // A null list never makes a platform the other one. For renderer 0 the position of a name does
    // not matter: "gles opengl" contains its match at the end and gives false, while "gles " gives
    // true. Numbers such as -1 and 1000 give false even with a list.
    const struct
    {
        int renderer;
        const char* list;
        bool other;
    } cases[] = {
        {8, "gles3 metal ", true}, {8, "d3d9 gles", true},    {8, "opengl gles d3d9 ", false},
        {8, nullptr, false},       {0, "gles opengl", false}, {0, "gles ", true},
        {1, "d3d11 ", true},       {2, "d3d11 ", false},      {3, "ps4", true},
        {6, "xbox360", false},     {12, "psp2", false},       {13, "ps3", true},
        {14, "xboxone", false},    {11, "d3d9", false},       {16, "d3d9", false},
        {4, "d3d9", false},        {15, "d3d9", false},       {-1, "d3d9", false},
        {1000, "d3d9", false},
    };
    // The message spells out "null" itself, as a null char pointer must not be streamed.
    for (const auto& c : cases)
        EXPECT_EQ(IsOtherPlatform(c.renderer, c.list), c.other) << c.renderer << " " << (c.list ? c.list : "null");
}
}  // namespace
