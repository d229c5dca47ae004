/*
 * Checks what a listener component passes on to the audio system: its position and orientation in
 * the frame update, and the filters of its game object on the listener's channel group. Each test
 * builds a game object with a listener, acts on it through the component and reads the result back
 * from the kit instead of from the listener.
 */
#include <cmath>

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
class AudioListenerUpdates : public AudioManagerTest
{
protected:
    // The audio system exists only once OnAfterLoad has run. A fatal failure here keeps the test
    // body from running, so the tests can use the system without checking it again.
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetAudioKitSystem());
    }
    // The lookup by exact class is what makes the static cast valid. A missing listener comes back
    // as null.
    AudioListener* ListenerOf(Vantu::GameObject* gameObject)
    {
        return static_cast<AudioListener*>(gameObject->GetComponentExactClassID(ClassID(AudioListener)));
    }
};
}  // namespace

TEST_F(AudioListenerUpdates, TheFrameUpdateGivesListenerZeroItsPlaceAndOrientation)
{
    Vantu::GameObject* ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    AudioListener* listener = ListenerOf(ear);
    ASSERT_NE(nullptr, listener);
    EXPECT_EQ(listener, manager->GetListener());
    ear->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // A quarter turn about y takes forward from (0, 0, 1) to (1, 0, 0) and leaves up alone. The
    // checks below allow a small tolerance because the angle is not exact as a float.
    ear->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.0f, float(M_PI / 2), 0.0f)));
    // A game object without a rigid body updates in the frame, not the fixed step.
    listener->FixedUpdate();
    AUDIOKIT_VECTOR position = {}, velocity = {}, forward = {}, up = {};
    manager->GetAudioKitSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    // Still zero although the transform has moved, which shows that FixedUpdate left the
    // attributes to Update.
    EXPECT_EQ(0.0f, position.x);
    listener->Update();
    manager->GetAudioKitSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_EQ(1.0f, position.x);
    EXPECT_EQ(2.0f, position.y);
    EXPECT_EQ(3.0f, position.z);
    EXPECT_NEAR(1.0f, forward.x, 1e-6f);
    EXPECT_NEAR(0.0f, forward.z, 1e-6f);
    EXPECT_NEAR(1.0f, up.y, 1e-6f);
    // Destroying the game object must also take the listener out of the manager.
    DestroyObjectHighLevel(ear, true);
    EXPECT_EQ(nullptr, manager->GetListener());
}

TEST_F(AudioListenerUpdates, FiltersGoOnTheListenerGroupInComponentOrder)
{
    Vantu::GameObject* ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    AudioFilter* low = static_cast<AudioFilter*>(AddComponentByName(*ear, "AudioLowPassFilter", nullptr));
    AudioFilter* high = static_cast<AudioFilter*>(AddComponentByName(*ear, "AudioHighPassFilter", nullptr));
    ASSERT_NE(nullptr, low);
    ASSERT_NE(nullptr, high);
    // Applying again (as every added component does) keeps one copy of each, in order.
    ListenerOf(ear)->ApplyFilters();
    AudioKit::DSP* head = nullptr;
    manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
    // The filter added last sits at the head and takes its input from the one added before it, so
    // sound passes the low-pass first and the high-pass second.
    EXPECT_EQ(high->GetDSP(), head);
    AudioKit::DSP* below = nullptr;
    ASSERT_EQ(AUDIOKIT_OK, head->getInput(0, &below, nullptr));
    EXPECT_EQ(low->GetDSP(), below);
    int inputs = 0;
    below->getNumInputs(&inputs);
    EXPECT_EQ(1, inputs);
    DestroyObjectHighLevel(ear, true);
}
