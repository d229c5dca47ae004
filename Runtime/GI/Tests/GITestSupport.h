/*
 * Provides the scene state that GI inputs are computed from, under the control of a test.
 * Constructing the fixture puts fresh render settings in the manager slot and registers a colour
 * space provider; a test then adds lights and sets the ambient values. Destruction removes the
 * lights, restores the slot and withdraws the provider.
 */
#pragma once

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/Graphics/Tests/RenderTargetTestDevice.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Testing/ScopedModuleInterface.h"

class GITestColorSpace final : public IActiveColorSpaceProvider
{
public:
    int ProvideColorSpace() override { return space; }
    int space = 0;
};

// A scene for the GI inputs: its own render settings in the manager slot,
// lights on game objects of their own, a chosen colour space; all undone at
// the end.
class GISceneFixture
{
public:
    GISceneFixture()
    {
        EnsureEngineClassesInitialized();
        m_SavedSettings = GetManagerSlotOfClass(kRenderSettingsSlot, ClassID(RenderSettings));
        settings = MakeLiveObject<RenderSettings>();
        settings->Reset();
        SetManagerSlot(kRenderSettingsSlot, settings);
    }
    ~GISceneFixture()
    {
        // Lights are kept by instance ID and not by pointer, so one that the test has already
        // destroyed is looked up as null and skipped.
        for (int id : m_Objects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // The slot is restored before the settings are destroyed, so it never refers to a
        // destroyed object.
        SetManagerSlot(kRenderSettingsSlot, m_SavedSettings);
        DestroySingleObject(settings);
    }
    Light& AddLight(int type, const Vector3f& position, int lightmapping,
                    const Quaternionf& rotation = Quaternionf::Identity())
    {
        Vantu::GameObject* gameObject = CreateGameObject("GI light", "Transform", "Light", nullptr);
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransform()->SetPositionAndRotation(position, rotation);
        // Index 1 is the Light because the components are created in the order named above, with
        // Transform at 0. The cast is unchecked and depends on that order.
        Light& light = *static_cast<Light*>(gameObject->GetComponentPtrAtIndex(1));
        light.SetType(type);
        light.SetLightmapping(lightmapping);
        light.SetColor(ColorRGBAf(1.0f, 0.9f, 0.8f, 1.0f));
        return light;
    }
    // Ambient colours, intensity and mode through the stored form, as a
    // scene brings them.
    void SetAmbient(int mode, float intensity, const ColorRGBAf& sky, const ColorRGBAf& equator,
                    const ColorRGBAf& ground)
    {
        // Starting from the current stored form leaves every other setting as it was.
        std::vector<uint8_t> bytes = WriteStoredObject(*settings);
        auto putFloat = [&](size_t at, float value)
        {
            // Copies the bit pattern without converting the value: 1.0f is stored as 0x3F800000.
            int32_t word;
            std::memcpy(&word, &value, 4);
            PutStoredWord(bytes, at, word);
        };
        const ColorRGBAf* colours[3] = {&sky, &equator, &ground};
        for (int k = 0; k < 3; ++k)
        {
            // Each colour takes 16 bytes from offset 36, so the third fills 68 to 83 and the
            // intensity follows at 84. The offsets are tied to the stored layout of
            // RenderSettings; a field inserted before them would shift them all.
            putFloat(36 + 16 * size_t(k), colours[k]->r);
            putFloat(40 + 16 * size_t(k), colours[k]->g);
            putFloat(44 + 16 * size_t(k), colours[k]->b);
            putFloat(48 + 16 * size_t(k), colours[k]->a);
        }
        putFloat(84, intensity);
        PutStoredWord(bytes, 88, mode);
        ReadStoredObject<StreamReadTransfer>(*settings, bytes);
    }

    RenderSettings* settings = nullptr;
    GITestColorSpace colorSpace;
    // Must stay declared after colorSpace: it is then built with a live provider and destroyed
    // before it.
    ScopedModuleInterface<IActiveColorSpaceProvider> colorSpaceScope{&colorSpace};

private:
    Object* m_SavedSettings = nullptr;
    std::vector<int> m_Objects;
};
