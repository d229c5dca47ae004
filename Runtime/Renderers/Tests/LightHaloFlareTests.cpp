/*
 * Checks how a light's halo and flare settings reach the managers that hold the entries. The first
 * two tests call the halo and flare managers directly; the others place a light through the
 * fixture, change it, recalculate it and read the manager's lists back. The fixture swaps its own
 * halo manager and render settings into the manager table, while the flare manager is the shared
 * one, so flare checks go by the handle they were given. A halo handle of 0 and a flare handle of
 * -1 both mean that the light has no entry.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/Flare.h"
#include "Runtime/Renderers/FlareManager.h"
#include "Runtime/Renderers/HaloManager.h"

namespace
{
// Half the turn goes into a quaternion: sin 45° on y and cos 45° in w make 90 degrees about y.
const Quaternionf kQuarterTurnAboutY(0.0f, 0.70710677f, 0.0f, 0.70710677f);

// The scene's halo manager and render settings in their table slots for one
// test, and the lights it made on game objects of their own.
class RenderersLightHaloFlare : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override
    {
        // The old occupants are read before the slots are overwritten, because TearDown puts them
        // back.
        m_OldHalos = GetManagerFromTable(kHaloManagerSlot);
        m_OldSettings = GetManagerFromTable(kRenderSettingsSlot);
        halos = MakeLiveObject<HaloManager>();
        settings = MakeLiveObject<RenderSettings>();
        SetManagerSlot(kHaloManagerSlot, halos);
        SetManagerSlot(kRenderSettingsSlot, settings);
    }
    void TearDown() override
    {
        // Objects go first, while the test's managers still fill their slots, so that a light
        // switched off on its way out finds the manager holding its halo. Looking up ids skips an
        // object that is already gone.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        SetManagerSlot(kHaloManagerSlot, m_OldHalos);
        SetManagerSlot(kRenderSettingsSlot, m_OldSettings);
        if (halos != nullptr)
            DestroySingleObject(halos);
        DestroySingleObject(settings);
    }
    // The position, layer and rotation are set before the type and colour, and the caller still
    // has to recalculate before a halo or flare is expected. The object's id is stored at once, so
    // a failure later in the test still leaves it to TearDown.
    Light& Place(int type, const Vector3f& position, int layer, const Quaternionf& rotation = Quaternionf::Identity())
    {
        Vantu::GameObject* gameObject = CreateGameObject("light", "Transform", "Light", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->SetLayer(layer);
        gameObject->GetTransform()->SetPositionAndRotation(position, rotation);
        // The components follow the order of the names given above: Transform at index 0, Light at
        // 1. Changing that list breaks this cast.
        Light& light = *static_cast<Light*>(gameObject->GetComponentPtrAtIndex(1));
        light.SetType(type);
        // Three different colour channels, so that a swapped or dropped one shows in the expected
        // bytes.
        light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        return light;
    }
    // Destroyed with the test's own objects.
    void Keep(Object& object) { m_Objects.push_back(object.GetInstanceID()); }
    template <class T>
    T& Make()
    {
        T* object = MakeLiveObject<T>();
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    HaloManager* halos = nullptr;
    RenderSettings* settings = nullptr;

private:
    Object* m_OldHalos = nullptr;
    Object* m_OldSettings = nullptr;
    // Instance ids rather than pointers, since a pointer would dangle if something else destroyed
    // the object first.
    std::vector<int> m_Objects;
};

// A new handle is the last entry's handle plus one, or 1 in an empty list. With 1, 2, 3 and 2
// deleted the list is 1, 3 and the next handle is 4; deleting 4 makes 3 the last again, so 4 is
// handed out a second time. Handles thus ascend through the list but aren't unique over time.
TEST(RenderersHaloManager, HandlesFollowTheLastEntryAndRemovalKeepsOrder)
{
    EnsureEngineClassesInitialized();
    HaloManager* halos = MakeLiveObject<HaloManager>();
    EXPECT_EQ(halos->AddHalo(), 1);
    EXPECT_EQ(halos->AddHalo(), 2);
    EXPECT_EQ(halos->AddHalo(), 3);
    const HaloEntry& fresh = halos->GetHalos()[0];
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);
    halos->DeleteHalo(2);
    ASSERT_EQ(halos->GetHalos().size(), 2u);
    EXPECT_EQ(halos->GetHalos()[0].handle, 1);
    EXPECT_EQ(halos->GetHalos()[1].handle, 3);
    EXPECT_EQ(halos->AddHalo(), 4);
    halos->DeleteHalo(4);
    EXPECT_EQ(halos->AddHalo(), 4);
    // An unknown handle changes nothing.
    halos->UpdateHalo(9, ColorRGBA32(1, 2, 3, 4), 8, Vector3f(1.0f, 2.0f, 3.0f), 5.0f);
    halos->DeleteHalo(9);
    EXPECT_EQ(halos->GetHalos().size(), 3u);
    // The update for handle 9 carried size 5, so a size other than 1 would show that it had hit
    // some entry.
    for (const HaloEntry& entry : halos->GetHalos())
        EXPECT_EQ(entry.size, 1.0f);
    DestroySingleObject(halos);
}

// A flare handle is an index into the flare array, so 0 is valid. The manager is shared with other
// tests, which is why the expectations are relative to a and not to fixed numbers.
TEST(RenderersFlareManager, ADeletedSlotIsReusedFirstAndBadHandlesAreIgnored)
{
    FlareManager& flares = FlareManager::Get();
    const int a = flares.AddFlare();
    const int b = flares.AddFlare();
    EXPECT_EQ(b, a + 1);
    flares.UpdateFlare(a, 7, Vector3f(1.0f, 2.0f, 3.0f), true, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 2, 6, 0.5f, 4.0f);
    flares.DeleteFlare(a);
    // Deleting clears the flag and leaves the slot in the array, so the other handles keep their
    // meaning.
    EXPECT_FALSE(flares.GetFlares()[size_t(a)].used);
    EXPECT_EQ(flares.AddFlare(), a);
    // The slot keeps its data until its new owner writes it.
    EXPECT_EQ(flares.GetFlares()[size_t(a)].flare, 7);
    EXPECT_TRUE(flares.GetFlares()[size_t(a)].used);
    // The valid handles are 0 to count - 1; -1 and count are the nearest values outside on either
    // side. Neither may write, nor make the array grow.
    const size_t count = flares.GetFlares().size();
    flares.UpdateFlare(-1, 1, Vector3f(0.0f, 0.0f, 0.0f), false, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 0, 0, 0);
    flares.UpdateFlare(int(count), 1, Vector3f(0.0f, 0.0f, 0.0f), false, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0, 0, 0,
                       0);
    flares.DeleteFlare(int(count));
    EXPECT_EQ(flares.GetFlares().size(), count);
    // Both slots go back, because no fixture cleans up the shared manager.
    flares.DeleteFlare(a);
    flares.DeleteFlare(b);
}

TEST_F(RenderersLightHaloFlare, AHaloTakesTheGammaScaledColourAndLeavesWithTheFlag)
{
    Light& light = Place(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 3);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_TRUE(halos->GetHalos().empty());
    light.SetDrawHalo(true);
    light.RecalculateDerivedData();
    ASSERT_EQ(light.GetHaloHandle(), 1);
    ASSERT_EQ(halos->GetHalos().size(), 1u);
    // Strength 0.5 is 0.7354 in gamma space.
    const HaloEntry& entry = halos->GetHalos()[0];
    // Red is 0.7354 × 255 = 187.5, rounded to 188; green is half of that, 94, and blue a quarter,
    // 47. Alpha is scaled by the strength too.
    EXPECT_EQ(entry.color, ColorRGBA32(188, 94, 47, 188));
    EXPECT_EQ(entry.layerMask, 1u << 3);
    // The size takes the plain strength, not the gamma one: 5 at 0.5, and 10 below at 1. The
    // higher intensity there leaves it alone.
    EXPECT_FLOAT_EQ(entry.size, 5.0f);
    EXPECT_FLOAT_EQ(entry.position.z, 3.0f);

    // Bright colours clamp to a full byte.
    settings->SetHaloStrength(1.0f);
    light.SetIntensity(4.0f);
    light.RecalculateDerivedData();
    // Even blue, the weakest channel, reaches 0.25 × 4 × 1 = 1, a full byte. The list is indexed
    // afresh, since the entry seen earlier may have been replaced.
    EXPECT_EQ(halos->GetHalos()[0].color, ColorRGBA32(255, 255, 255, 255));
    EXPECT_FLOAT_EQ(halos->GetHalos()[0].size, 10.0f);

    light.SetDrawHalo(false);
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_TRUE(halos->GetHalos().empty());

    // The halo is brought back first, so that disabling the light has something to remove.
    light.SetDrawHalo(true);
    light.RecalculateDerivedData();
    ASSERT_EQ(halos->GetHalos().size(), 1u);
    // Disabling takes the halo out at once, with no recalculation in between.
    light.SetEnabled(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_TRUE(halos->GetHalos().empty());
}

TEST_F(RenderersLightHaloFlare, ACopiedLightWakesWithItsOwnHaloAtItsPlace)
{
    Light& light = Place(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 3);
    light.SetDrawHalo(true);
    light.RecalculateDerivedData();
    ASSERT_EQ(halos->GetHalos().size(), 1u);

    // The copy joins the light list on waking, with the colour and range it
    // read and the place it was put at: one halo of its own.
    Object* copy = Instantiate(*light.GetGameObject(), Vector3f(4.0f, 5.0f, 6.0f), Quaternionf::Identity());
    ASSERT_NE(copy, nullptr);
    // Registered before the checks on the copy, so TearDown destroys it even when one of them
    // stops the test.
    Keep(*copy);
    Light& copied = *static_cast<Light*>(static_cast<Vantu::GameObject*>(copy)->GetComponentPtrAtIndex(1));
    // Nothing here recalculates the copy, so what follows was set up by waking alone.
    EXPECT_TRUE(copied.IsInLightManager());
    EXPECT_EQ(copied.GetWorldPosition(), Vector3f(4.0f, 5.0f, 6.0f));
    ASSERT_EQ(halos->GetHalos().size(), 2u);
    EXPECT_NE(copied.GetHaloHandle(), 0);
    EXPECT_NE(copied.GetHaloHandle(), light.GetHaloHandle());
    // New halos are appended, so the copy's entry comes after the original's.
    const HaloEntry& entry = halos->GetHalos()[1];
    EXPECT_EQ(entry.handle, copied.GetHaloHandle());
    EXPECT_EQ(entry.color, ColorRGBA32(188, 94, 47, 188));
    EXPECT_EQ(entry.layerMask, 1u << 3);
    EXPECT_FLOAT_EQ(entry.size, 5.0f);
    EXPECT_EQ(entry.position, Vector3f(4.0f, 5.0f, 6.0f));
}

TEST_F(RenderersLightHaloFlare, WithoutAHaloManagerTheHaloWaitsForTheNextRecalculation)
{
    // Only the table slot is emptied; the fixture's pointer still owns the manager, which goes
    // back into the slot below.
    SetManagerSlot(kHaloManagerSlot, nullptr);
    Light& light = Place(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f), 0);
    light.SetDrawHalo(true);
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetHaloHandle(), 0);
    SetManagerSlot(kHaloManagerSlot, halos);
    // The light was not changed in between: the flag it kept is enough to register now. The handle
    // is 1 because this manager's list was still empty.
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetHaloHandle(), 1);
    EXPECT_EQ(halos->GetHalos().size(), 1u);
}

TEST_F(RenderersLightHaloFlare, AFlareTakesTheSettingsFactorsAndADirectionalOneItsForwardAxis)
{
    settings->SetFlareStrength(2.0f);
    settings->SetFlareFadeSpeed(4.0f);
    Flare& asset = Make<Flare>();
    struct Case
    {
        int type;
        bool directional;
        Vector3f position;
    } cases[] = {
        // A quarter turn about y points +z at +x.
        {kLightDirectional, true, Vector3f(1.0f, 0.0f, 0.0f)},
        {kLightSpot, false, Vector3f(5.0f, 6.0f, 7.0f)},
    };
    for (const Case& c : cases)
    {
        // Both lights share one position and rotation, so the type alone decides whether the entry
        // holds the axis (1, 0, 0) or the place (5, 6, 7).
        Light& light = Place(c.type, Vector3f(5.0f, 6.0f, 7.0f), 4, kQuarterTurnAboutY);
        light.SetIntensity(2.0f);
        light.SetFlare(asset.GetInstanceID());
        light.RecalculateDerivedData();
        const int handle = light.GetFlareHandle();
        ASSERT_GE(handle, 0);
        const FlareEntry& entry = FlareManager::Get().GetFlares()[size_t(handle)];
        EXPECT_TRUE(entry.used);
        EXPECT_EQ(entry.flare, asset.GetInstanceID());
        EXPECT_EQ(entry.directional, c.directional);
        EXPECT_NEAR(entry.position.x, c.position.x, 1e-5f);
        EXPECT_NEAR(entry.position.y, c.position.y, 1e-5f);
        EXPECT_NEAR(entry.position.z, c.position.z, 1e-5f);
        // No colour-space conversion for flares.
        EXPECT_FLOAT_EQ(entry.color.g, 1.0f);
        // Colour times intensity is kept as floats without a clamp: green is 0.5 × 2 = 1 and alpha
        // 1 × 2 = 2.
        EXPECT_FLOAT_EQ(entry.color.a, 2.0f);
        EXPECT_EQ(entry.layerMask, 1u << 4);
        EXPECT_EQ(entry.ignoreLayers, 6u);
        EXPECT_EQ(entry.brightness, 2.0f);
        EXPECT_EQ(entry.fadeSpeed, 4.0f);

        // The light forgets its handle when its object is deactivated, so the slot is looked up by
        // the copy taken earlier.
        light.GetGameObject()->SetActive(false);
        EXPECT_EQ(light.GetFlareHandle(), -1);
        EXPECT_FALSE(FlareManager::Get().GetFlares()[size_t(handle)].used);
    }
}

// The light stores a bare id, so its class is checked when the flare is set up. An id of the wrong
// class and one that finds no object both leave the handle at -1.
TEST_F(RenderersLightHaloFlare, AReferenceToAnotherClassIsNoFlare)
{
    Texture2D& notAFlare = Make<Texture2D>();
    Light& light = Place(kLightPoint, Vector3f(0.0f, 0.0f, 0.0f), 0);
    light.SetFlare(notAFlare.GetInstanceID());
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetFlareHandle(), -1);
    light.SetFlare(12345678);
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetFlareHandle(), -1);
}

TEST_F(RenderersLightHaloFlare, ASpotLightWithoutCookieTakesTheSettingsCookieWhileLit)
{
    Texture2D& cookie = Make<Texture2D>();
    settings->SetSpotCookie(&cookie);
    Light& light = Place(kLightSpot, Vector3f(0.0f, 0.0f, 0.0f), 0);
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetLightTextureID(), cookie.GetInstanceID());
    light.GetGameObject()->SetActive(false);
    // The settings still hold the cookie here; the inactive object is what makes the texture id 0.
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetLightTextureID(), 0);
    light.GetGameObject()->SetActive(true);
    // A reference to an object that doesn't exist counts as no cookie: the light reports 0, not
    // the unresolved id.
    settings->SetSpotCookie(PPtr<Texture2D>(987654));
    light.RecalculateDerivedData();
    EXPECT_EQ(light.GetLightTextureID(), 0);
}
}  // namespace
