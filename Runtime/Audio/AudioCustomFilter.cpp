/*
 * Runs a script component's audio method as a DSP unit inside the kit's mixer. The constructor
 * makes the unit, bypassed, and registers the filter with the audio manager. For each block the
 * kit pulls, ReadCallback finds the filter through the unit's user data, copies the block into a
 * script array that the manager owns, invokes the script on it and copies the result to the
 * output. Release takes the filter off the manager and drops the unit, while ReleaseForClose and
 * RestoreAfterOpen replace just the unit around a reset of the kit.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Mono/ScriptAssetCache.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingThreadAttachScope.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioCustomFilter";

// Copies a block to the kit's output. The output may be wider or narrower
// than the input: the channels both have are copied, the rest cleared, and
// no buffer is overrun.
int PassThrough(const float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    // With equal widths the interleaved block is one run: 1024 stereo frames are 1024 * 2 * 4 =
    // 8192 bytes. A negative channel count is taken as 0, since as a size_t it would become a huge
    // length.
    if (inchannels == outchannels)
    {
        memcpy(out, in, size_t(length) * size_t(std::max(inchannels, 0)) * sizeof(float));
        return AUDIOKIT_OK;
    }
    // With 2 channels in and 6 out, common is 2 and outputs 2 to 5 are cleared; with 6 in and 2
    // out, inputs 2 to 5 are dropped and nothing is cleared.
    const int common = std::max(std::min(inchannels, outchannels), 0);
    for (unsigned int frame = 0; frame < length; ++frame)
    {
        float* to = out + size_t(frame) * size_t(outchannels);
        const float* from = in + size_t(frame) * size_t(inchannels);
        for (int c = 0; c < common; ++c)
            to[c] = from[c];
        for (int c = common; c < outchannels; ++c)
            to[c] = 0.0f;
    }
    return AUDIOKIT_OK;
}

// Holds the flag up for the scope's lifetime, so each return path after it lowers the flag again.
// The relaxed stores publish nothing else: seeing the flag down does not make the callback's other
// writes visible.
class InCallbackScope
{
public:
    explicit InCallbackScope(std::atomic<bool>& flag) : m_Flag(flag) { m_Flag.store(true, std::memory_order_relaxed); }
    ~InCallbackScope() { m_Flag.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool>& m_Flag;
};
}  // namespace

const char kSharedScriptFilterWarning[] =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to "
    "this.";

AudioCustomFilter::AudioCustomFilter(ScriptBehaviour* behaviour) : m_Behaviour(behaviour)
{
    Init();
    if (AudioManager* manager = GetAudioManagerIfPresent())
    {
        manager->AddCustomFilter(this);
        // The scratch arrays are made here, on the main thread, not by the
        // mixer's first block.
        manager->GetScriptAudioBuffers();
    }
}

AudioCustomFilter::~AudioCustomFilter()
{
    Release();
}

void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManagerIfPresent();
    AudioKit::System* system = manager != nullptr ? manager->GetAudioKitSystem() : nullptr;
    // Without a manager or a kit system the unit stays null, and the next GetOrCreateDSP tries
    // again.
    if (m_DSP == nullptr && system != nullptr)
    {
        AUDIOKIT_DSP_DESCRIPTION dspdesc;
        // Zeroed first, so the callbacks and settings not filled in below are null or zero instead
        // of leftover stack bytes.
        memset(&dspdesc, 0, sizeof(dspdesc));
        dspdesc.read = &AudioCustomFilter::ReadCallback;
        dspdesc.userdata = this;
        if (AUDIOKIT_CHECK(kSource, "GetAudioManager().GetAudioKitSystem()->createDSP(&dspdesc, &m_DSP)",
                           system->createDSP(&dspdesc, &m_DSP)))
        {
            // ReadCallback and GetCustomFilterOfDSP both ask the unit itself for its filter, so
            // the pointer has to be on the unit.
            m_DSP->setUserData(this);
            m_DSP->setBypass(true);
        }
        else
            m_DSP = nullptr;
    }
    // ReadCallback attaches its thread to this domain before it runs the script.
    m_Domain = GetScriptingDomain();
}

AudioKit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Release()
{
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveCustomFilter(this);
    // Runs with or without a manager, so the link is dropped even when the manager is already
    // gone.
    m_ManagerLink.Unlink();
    if (m_DSP == nullptr)
        return;
    // The source is stopped while its unit still exists. Clearing m_DSP afterwards lets the
    // destructor follow an explicit Release: the second call returns at the null test.
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    AUDIOKIT_CHECK(kSource, "m_DSP->release()", m_DSP->release());
    m_DSP = nullptr;
}

void AudioCustomFilter::ReleaseForClose()
{
    if (m_DSP == nullptr)
        return;
    // Read before the release, because the bypass state goes with the unit. The filter stays
    // registered with the manager, and the playing source is not stopped here.
    m_DSP->getBypass(&m_SavedBypassState);
    AUDIOKIT_CHECK(kSource, "m_DSP->release()", m_DSP->release());
    m_DSP = nullptr;
}

void AudioCustomFilter::RestoreAfterOpen()
{
    // Init leaves a new unit bypassed, so the saved state is applied after it. A filter that had
    // no unit at the close gets one here too, with the state last saved, or bypassed if none was.
    if (GetOrCreateDSP() != nullptr)
        AUDIOKIT_CHECK("Runtime/Audio/AudioManager", "dsp->setBypass(customFilter->m_SavedBypassState)",
                       m_DSP->setBypass(m_SavedBypassState));
}

int AudioCustomFilter::ReadCallback(AUDIOKIT_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                    int inchannels, int outchannels)
{
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != AUDIOKIT_OK ||
        userData == nullptr)
        return AUDIOKIT_OK;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    ScriptBehaviour* behaviour = filter->m_Behaviour;
    // The kit's output holds nothing of its own: a block the script does not
    // write passes through as it came.
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return PassThrough(inbuffer, outbuffer, length, inchannels, outchannels);

    // Declared before the attach scope and the lock, so it is destroyed after both: the flag drops
    // once the lock is given up and the attach scope has ended.
    InCallbackScope inCallback(filter->m_InCallback);
    ScriptingThreadAttachScope attach(filter->m_Domain);
    AudioManager* manager = GetAudioManagerIfPresent();
    if (manager == nullptr)
        return PassThrough(inbuffer, outbuffer, length, inchannels, outchannels);
    ScriptAudioBuffers* buffers = manager->GetScriptAudioBuffers();
    // Held until the return, because the array is the manager's and not this filter's, and the
    // last line still reads the script's output from it.
    ScopedMutexLock lock(buffers->filterMutex);

    const uint32_t samples = length * uint32_t(std::max(inchannels, 0));
    ScriptingArray* array = buffers->GetFilterArray(samples);
    ScriptingObject* instance = behaviour->GetInstance();
    if (array == nullptr || instance == nullptr)
        return PassThrough(inbuffer, outbuffer, length, inchannels, outchannels);
    float* managed = static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    // The script changes this copy in place and the input buffer stays as it was. That lets the
    // exception path pass the original block on, even if the script stopped halfway through its
    // changes.
    memcpy(managed, inbuffer, size_t(samples) * sizeof(float));

    ScriptingInvocation invocation(behaviour->GetMethod(kAudioFilterReadEntry));
    invocation.object = instance;
    invocation.logException = false;
    invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
    invocation.arguments.AddArray(array);
    invocation.arguments.AddInt(inchannels);
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        // The block passes through; the main thread logs the first
        // exception of this component.
        if (!filter->m_ExceptionReported.exchange(true))
            QueueScriptAudioException(exception, behaviour->GetInstanceID());
        return PassThrough(inbuffer, outbuffer, length, inchannels, outchannels);
    }
    // The array still counts as inchannels wide, so a script changes sample values but not the
    // channel layout.
    return PassThrough(managed, outbuffer, length, inchannels, outchannels);
}
