// The classes of the module, registered when the module is linked.

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioChorusFilter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioDistortionFilter.h"
#include "Runtime/Audio/AudioEchoFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioHighPassFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioLowPassFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioMixerGroup.h"
#include "Runtime/Audio/AudioMixerSnapshot.h"
#include "Runtime/Audio/AudioReverbFilter.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/BaseVideoTexture.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Runtime/BaseClasses/ClassRegistration.h"

// Gives the class registry one entry for each class of the module: its id, the function that
// registers its record, and three more callback places that are null where the class has nothing
// to pass. A new class of the module needs its header above and its own entry here; without one,
// this list registers no record for it.
VANTU_MODULE_CLASS_LIST(Audio)
{
    // The id and the record function must name the same class. Both are written out by hand, and a
    // mix-up would still compile, because all the record functions go to the same parameter.
    RegisterClassCallbacks(ClassID(AudioManager), &AudioManager::RegisterClassRecord, nullptr, nullptr, nullptr);
    // The third argument is the class's own initializer, passed by address and not called on this
    // line. Only the listener and the source pass one; the other entries hold null there.
    RegisterClassCallbacks(ClassID(AudioListener), &AudioListener::RegisterClassRecord, &AudioListener::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioSource), &AudioSource::RegisterClassRecord, &AudioSource::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioClip), &AudioClip::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioBehaviour), &AudioBehaviour::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(SampleClip), &SampleClip::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioReverbFilter), &AudioReverbFilter::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(AudioHighPassFilter), &AudioHighPassFilter::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(AudioChorusFilter), &AudioChorusFilter::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(AudioReverbZone), &AudioReverbZone::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioEchoFilter), &AudioEchoFilter::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioLowPassFilter), &AudioLowPassFilter::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(AudioDistortionFilter), &AudioDistortionFilter::RegisterClassRecord, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioFilter), &AudioFilter::RegisterClassRecord, nullptr, nullptr, nullptr);
    // The mixer, its groups and its snapshots refer to one another through PPtr members, so these
    // three entries belong together: leaving one out would leave references to objects of a class
    // that this list does not register.
    RegisterClassCallbacks(ClassID(AudioMixer), &AudioMixer::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioMixerGroup), &AudioMixerGroup::RegisterClassRecord, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(ClassID(AudioMixerSnapshot), &AudioMixerSnapshot::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(BaseVideoTexture), &BaseVideoTexture::RegisterClassRecord, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(ClassID(WebCamTexture), &WebCamTexture::RegisterClassRecord, nullptr, nullptr, nullptr);
}
