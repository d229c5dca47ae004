/*
 * Keeps the sound instances on three lists, loading, loaded and disposed, and moves them along
 * until they are destroyed. GetHandle reuses a loaded sound or opens a new one; Update then
 * advances loads, plays records that were waiting and destroys what was disposed. DisposeSound
 * only queues an instance, so it can be called from the instance's own methods. Loops over these
 * lists run under a watchdog that ends the program when one takes too long. GetHandle, createSound
 * and Update assert that they run on the main thread.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include <cstdlib>

#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/System/TimeSinceStartup.h"
#include "Runtime/Threads/ThreadUtility.h"

namespace
{
const char kSource[] = "Runtime/Audio/sound/SoundManager";
// In seconds, and read at each Check, so a change also applies to a loop that is already running.
double g_WatchdogLimit = 15.0;
// The manager table may already be empty while the audio manager closes, so
// the layer is found through its own pointer.
SoundManager* g_SoundManager = nullptr;

// A stored resource path names a file of the data folder, or of one of the
// engine's own mounts (memory files, archive members): never an absolute
// path, a URL or a path that climbs out with "..".
bool StaysInsideDataFolder(const std::string& source)
{
    FileSystem& files = GetFileSystem();
    size_t start = 0;
    if (files.FindHandler(source.c_str()) == files.GetLocalFileSystem())
    {
        // A colon anywhere in a local path is refused, which covers drive letters as well as URL
        // schemes.
        if (source[0] == '/' || source[0] == '\\' || source.find(':') != std::string::npos)
            return false;
    }
    else
    {
        // The mount's prefix ("mem:/", "archive:/") is the root the rest of
        // the path must stay under.
        const size_t colon = source.find(':');
        if (colon == std::string::npos)
            return false;
        start = colon + 1;
    }
    // Counts how deep the path is and refuses it as soon as it would rise above the root. The path
    // a/../b goes 1, 0, 1 and passes; a/../../b goes 1, 0, -1 and fails, although a name follows.
    // Empty parts and single dots change nothing, and both kinds of slash separate parts on every
    // platform.
    int depth = 0;
    while (start < source.size())
    {
        size_t end = source.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = source.size();
        const size_t length = end - start;
        if (length == 2 && source.compare(start, 2, "..") == 0)
        {
            if (--depth < 0)
                return false;
        }
        else if (length != 0 && !(length == 1 && source[start] == '.'))
            ++depth;
        start = end + 1;
    }
    return true;
}

// Refuses a resource before anything opens it: a path outside the data
// folder, or a byte range that does not lie inside the file (a size of 0
// reads to the file's end). A missing file is left to the kit to report.
bool CheckSoundResource(const SoundResource& resource, int clipInstanceID)
{
    if (!StaysInsideDataFolder(resource.m_Source))
    {
        LogMessage(Format("Cannot load the sound of resource %s: the path must be relative to the data folder and "
                          "stay inside it",
                          resource.m_Source.c_str()),
                   0, kSource, __LINE__, kLogModeError, clipInstanceID);
        return false;
    }
    FilePathEntry entry(ToAbsolutePath(resource.m_Source));
    if (!entry.Exists())
        return true;
    // The range test subtracts only after the offset is known to fit, because offset plus size
    // could wrap in 64 bits. In a file of 1000 bytes, offset 900 with size 200 fails since 200 >
    // 100, while size 0 passes at any offset up to 1000.
    const uint64_t fileSize = entry.GetSize();
    if (resource.m_Offset > fileSize || resource.m_Size > fileSize - resource.m_Offset)
    {
        LogMessage(Format("Cannot load the sound of resource %s: %llu bytes at offset %llu lie past the end of its "
                          "%llu bytes",
                          resource.m_Source.c_str(), (unsigned long long)resource.m_Size,
                          (unsigned long long)resource.m_Offset, (unsigned long long)fileSize),
                   0, kSource, __LINE__, kLogModeError, clipInstanceID);
        return false;
    }
    // The kit takes 32-bit offsets and lengths.
    if (resource.m_Offset > 0xFFFFFFFFull || resource.m_Size > 0xFFFFFFFFull)
    {
        // GetHandle casts both values to unsigned; without this test an offset of 0x100000010
        // would be opened as 0x10.
        LogMessage(Format("Cannot load the sound of resource %s: its range does not fit in 32 bits",
                          resource.m_Source.c_str()),
                   0, kSource, __LINE__, kLogModeError, clipInstanceID);
        return false;
    }
    return true;
}

void LogPlayback(const std::string& message, int mode, int clipInstanceID)
{
    LogMessage(message, 0, kSource, __LINE__, mode, clipInstanceID);
}

// A playSound answer for a record: bound, deferred or refused.
enum PlayOutcome
{
    kPlayBound,
    kPlayDeferred,
    kPlayRefused,
};

// Tries to start the record and leaves its list links to the caller. AUDIOKIT_OK without a channel
// ends as refused, since there is nothing to bind.
PlayOutcome PlayRecord(AudioKit::System* system, SoundHandle::Instance* instance, SoundChannelInstance* record,
                       bool paused)
{
    AudioKit::Channel* channel = nullptr;
    AUDIOKIT_RESULT result = system->playSound(AUDIOKIT_CHANNEL_FREE, instance->m_Sound, paused, &channel);
    if (result == AUDIOKIT_OK && channel != nullptr)
    {
        record->SetAudioKitChannel(channel);
        return kPlayBound;
    }
    if (result == AUDIOKIT_ERR_CHANNEL_ALLOC)
    {
        LogPlayback("Ran out of virtual channels. Sound will not be played.", kLogModeWarning,
                    instance->m_ClipInstanceID);
        return kPlayRefused;
    }
    if (result == AUDIOKIT_ERR_NOTREADY)
    {
        LogPlayback(
            Format("Streaming system overload -- deferring playback. AudioKit Error: %s", AudioKit_ErrorString(result)),
            kLogModeWarning, instance->m_ClipInstanceID);
        return kPlayDeferred;
    }
    LogPlayback(Format("Sound could not be played. AudioKit Error: %s", AudioKit_ErrorString(result)), kLogModeError,
                instance->m_ClipInstanceID);
    return kPlayRefused;
}

// A record that never got a channel has nothing to end it: it goes now.
void DestroyUnplayedRecord(SoundChannelInstance* record)
{
    VANTU_DELETE(record, kMemAudio);
}
}  // namespace

// The tag depends on the text alone, so types need different strings to be told apart, and editing
// a string changes its tag.
uint32_t SoundUserDataTagOf(const char* typeString)
{
    Kinemot::BuildCRC32Table();
    return Kinemot::ComputeCRC32(typeString);
}

void SetSoundLoopWatchdogLimit(double seconds)
{
    g_WatchdogLimit = seconds;
}

// Timing starts here, so one watchdog covers a whole loop and not a single pass.
SoundLoopWatchdog::SoundLoopWatchdog(int line) : m_Start(GetTimeSinceStartup()), m_Line(line) {}

void SoundLoopWatchdog::Check()
{
    // With the limit at 15, a loop that has run for exactly 15 seconds goes on; anything above
    // ends the process.
    if (GetTimeSinceStartup() - m_Start <= g_WatchdogLimit)
        return;
    PrintConsole("Stuck in loop at %s line %d", kSource, m_Line);
    LogMessage(Format("Stuck in loop at %s line %d", kSource, m_Line), 0, kSource, m_Line, kLogModeError, 0);
    exit(1);
}

SoundManager* GetSoundManager()
{
    return g_SoundManager;
}

SoundManager::SoundManager(AudioKit::System* system) : m_System(system)
{
    g_SoundManager = this;
}

// The order follows an instance's life: loads are driven to their end, loaded sounds are disposed,
// disposed ones are destroyed. g_SoundManager stays set until last because Instance::Dispose finds
// the manager through it. Cleared earlier, Dispose would leave the instance at the front of
// m_Loaded and the second loop would run until its watchdog fired.
SoundManager::~SoundManager()
{
    AssertMainThread("SoundManager::~SoundManager()");
    AudioKit::System* system = m_System;
    SoundLoopWatchdog loading(__LINE__);
    while (!m_Loading.empty())
    {
        loading.Check();
        Update();
        if (system != nullptr)
            system->update();
    }
    SoundLoopWatchdog loaded(__LINE__);
    while (!m_Loaded.empty())
    {
        loaded.Check();
        m_Loaded.front()->Dispose();
    }
    FlushDisposedSounds();
    // Records that never got a channel outlive nothing.
    SoundLoopWatchdog channels(__LINE__);
    while (!m_Channels.empty())
    {
        channels.Check();
        DestroyUnplayedRecord(m_Channels.front());
    }
    // Another manager may have become the current one since, and its pointer must stay.
    if (g_SoundManager == this)
        g_SoundManager = nullptr;
}

SoundHandle SoundManager::GetHandle(const SoundResource& resource, int subSoundIndex, AUDIOKIT_MODE mode,
                                    uint32_t flags, int clipInstanceID, bool forceNew)
{
    AssertMainThread(
        "SoundHandle SoundManager::GetHandle(const StreamedResource&, int, AUDIOKIT_MODE, UInt32, "
        "PPtr<SampleClip>, bool)");
    if (!forceNew)
    {
        // Only m_Loaded is searched, so asking for a sound that is still on m_Loading opens it a
        // second time. The shareable flag is tested on the instance found, not on the flags of the
        // request.
        SoundLoopWatchdog watchdog(__LINE__);
        for (SoundLink<SoundHandle::Instance>* link = m_Loaded.First(); link != nullptr; link = m_Loaded.Next(link))
        {
            watchdog.Check();
            SoundHandle::Instance* instance = link->object;
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex &&
                instance->m_Mode == mode && (instance->m_Flags & kSoundHandleShareable) != 0)
                return SoundHandle(instance);
        }
    }
    if (!CheckSoundResource(resource, clipInstanceID))
        return SoundHandle();
    // The instance has to exist before the kit is called, because the address of its m_UserData
    // goes along in the creation info.
    SoundHandle::Instance* instance = VANTU_NEW(SoundHandle::Instance, kMemAudio);
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = SoundHandle::kLoadStateOpeningBank;
    instance->m_Mode = mode;
    instance->m_Flags = flags;
    instance->m_Resource = resource;
    instance->m_ClipInstanceID = clipInstanceID;
    // A blocking sound goes straight on m_Loaded, as AwaitLoading steps it before the handle is
    // returned. A non-blocking one stays on m_Loading until Update sees its load end.
    const bool nonBlocking = (mode & AUDIOKIT_NONBLOCKING) != 0;
    (nonBlocking ? m_Loading : m_Loaded).push_back(instance->m_ListLink);

    AUDIOKIT_CREATESOUNDEXINFO info = {};
    info.cbsize = 216;
    info.length = unsigned(resource.m_Size);
    info.fileoffset = unsigned(resource.m_Offset);
    info.userdata = &instance->m_UserData;
    if (!nonBlocking)
        info.suggestedsoundtype = AUDIOKIT_SOUND_TYPE_SOUNDBANK;
    AudioKit::System* system = m_System;
    AUDIOKIT_RESULT result = system->createSound(resource.m_Source.c_str(), mode, &info, &instance->m_SoundBank);
    if (result == AUDIOKIT_ERR_FORMAT)
    {
        info.suggestedsoundtype = AUDIOKIT_SOUND_TYPE_UNKNOWN;
        result = system->createSound(resource.m_Source.c_str(), mode, &info, &instance->m_SoundBank);
    }
    if (result != AUDIOKIT_OK)
    {
        LogMessage(Format("Error: Cannot create AudioKit::Sound instance for resource %s, (%s)",
                          resource.m_Source.c_str(), AudioKit_ErrorString(result)),
                   0, kSource, __LINE__, kLogModeError, clipInstanceID);
        // The destructor also takes the instance off the list it was put on above.
        DestroyInstance(instance);
        return SoundHandle();
    }
    if (nonBlocking)
        return SoundHandle(instance);
    if (!AwaitLoading(instance))
    {
        DestroyInstance(instance);
        return SoundHandle();
    }
    return SoundHandle(instance);
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    VANTU_DELETE(instance, kMemAudio);
}

bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    AssertMainThread("bool SoundManager::AwaitLoading(SoundHandle::Instance*)");
    // Two passes match the longest route, from opening the bank to fetching the sub-sound and from
    // there to loaded. A bank without sub-sounds is loaded after the first, and the second returns
    // at the top.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (instance->m_LoadState >= SoundHandle::kLoadStateLoaded)
            return instance->m_LoadState != SoundHandle::kLoadStateFailed;
        instance->UpdateLoadState();
    }
    return instance->m_LoadState != SoundHandle::kLoadStateFailed;
}

AUDIOKIT_RESULT SoundManager::createSound(const char* name, AUDIOKIT_MODE mode, AUDIOKIT_CREATESOUNDEXINFO* exinfo,
                                          SoundHandle& handle, uint32_t flags, int clipInstanceID)
{
    AssertMainThread(
        "AUDIOKIT_RESULT SoundManager::createSound(const char*, AUDIOKIT_MODE, "
        "AUDIOKIT_CREATESOUNDEXINFO*, SoundHandle&, UInt32, PPtr<SampleClip>)");
    SoundHandle::Instance* instance = VANTU_NEW(SoundHandle::Instance, kMemAudio);
    // This path skips the bank states and fills m_Sound directly. In non-blocking mode the
    // instance still starts on m_Loading, and the next Update moves it on. If playSound answers
    // AUDIOKIT_ERR_NOTREADY before then, the record stays pending and is tried again.
    instance->m_LoadState = SoundHandle::kLoadStateLoaded;
    instance->m_Flags = flags;
    instance->m_ClipInstanceID = clipInstanceID;
    instance->m_Mode = mode;
    ((mode & AUDIOKIT_NONBLOCKING) != 0 ? m_Loading : m_Loaded).push_back(instance->m_ListLink);
    if (exinfo != nullptr)
        exinfo->userdata = &instance->m_UserData;
    AUDIOKIT_RESULT result = m_System->createSound(name, mode, exinfo, &instance->m_Sound);
    if (result != AUDIOKIT_OK)
    {
        // On failure the caller's handle is emptied, so it also lets go of any sound it held
        // before.
        handle = SoundHandle();
        DestroyInstance(instance);
        return result;
    }
    handle = SoundHandle(instance);
    return AUDIOKIT_OK;
}

SoundHandle SoundManager::GetHandleFromAudioKitSound(AudioKit::Sound* sound, uint32_t flags, int clipInstanceID)
{
    AssertMainThread(
        "SoundHandle SoundManager::GetHandleFromAudioKitSound(AudioKit::Sound*, UInt32, "
        "PPtr<SampleClip>)");
    if (sound == nullptr)
        return SoundHandle();
    // Looking for an existing instance first keeps one kit sound from getting two instances, each
    // of which would release it in its destructor. When one is found, the flags and clip ID passed
    // in are ignored.
    SoundLoopWatchdog watchdog(__LINE__);
    for (SoundLink<SoundHandle::Instance>* link = m_Loaded.First(); link != nullptr; link = m_Loaded.Next(link))
    {
        watchdog.Check();
        if (link->object->m_Sound == sound)
            return SoundHandle(link->object);
    }
    SoundHandle::Instance* instance = VANTU_NEW(SoundHandle::Instance, kMemAudio);
    instance->m_Sound = sound;
    instance->m_Flags = flags;
    instance->m_ClipInstanceID = clipInstanceID;
    AUDIOKIT_CHECK(kSource, "sound->getMode(&instance->m_Mode)", sound->getMode(&instance->m_Mode));
    instance->m_LoadState = SoundHandle::kLoadStateLoaded;
    m_Loaded.push_back(instance->m_ListLink);
    return SoundHandle(instance);
}

void SoundManager::UpdateChannels()
{
    AssertMainThread("void SoundManager::UpdateChannels()");
    SoundLoopWatchdog watchdog(__LINE__);
    for (SoundLink<SoundChannelInstance>* link = m_Channels.First(); link != nullptr;)
    {
        watchdog.Check();
        // Read ahead because Update may take this record off the list, and Unlink clears the
        // link's own pointers.
        SoundLink<SoundChannelInstance>* next = m_Channels.Next(link);
        link->object->Update();
        link = next;
    }
}

// Sets *allStopped only if records were pending and all of them had been stopped. Two stopped
// records give true; one stopped and one refused give false. An empty list gives false too, so
// that Update keeps a sound that finished loading before anything was played on it.
void SoundManager::PlayPendingChannels(SoundHandle::Instance* instance, bool* allStopped)
{
    *allStopped = !instance->m_PendingChannels.empty();
    SoundLoopWatchdog watchdog(__LINE__);
    for (SoundLink<SoundChannelInstance>* link = instance->m_PendingChannels.First(); link != nullptr;)
    {
        watchdog.Check();
        SoundLink<SoundChannelInstance>* next = instance->m_PendingChannels.Next(link);
        SoundChannelInstance* record = link->object;
        if (record->m_StoppedWhilePending)
        {
            // Never played: nothing will end it, so it goes now.
            link->Unlink();
            DestroyUnplayedRecord(record);
            link = next;
            continue;
        }
        *allStopped = false;
        // The pause state of this moment counts, not the one at creation. A deferred record stays
        // linked, so the next Update tries it again.
        PlayOutcome outcome = PlayRecord(m_System, instance, record, record->m_Paused);
        if (outcome == kPlayBound)
        {
            record->UpdateVolume();
            record->UpdatePauseState();
            link->Unlink();
        }
        else if (outcome == kPlayRefused)
        {
            link->Unlink();
            DestroyUnplayedRecord(record);
        }
        link = next;
    }
}

// The order of the loops lets one call take an instance through several stages. A load that fails
// is disposed in the first loop and destroyed in the last, and a sound that has just loaded gets
// its deferred records tried once more in the second.
void SoundManager::Update()
{
    AssertMainThread("void SoundManager::Update()");
    UpdateChannels();
    SoundLoopWatchdog loading(__LINE__);
    for (SoundLink<SoundHandle::Instance>* link = m_Loading.First(); link != nullptr;)
    {
        loading.Check();
        SoundLink<SoundHandle::Instance>* next = m_Loading.Next(link);
        SoundHandle::Instance* instance = link->object;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded)
        {
            bool allStopped = false;
            PlayPendingChannels(instance, &allStopped);
            if (allStopped)
                DisposeSound(instance);
            else
                m_Loaded.push_back(instance->m_ListLink);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
        link = next;
    }
    // Records deferred on an instance that already loaded get their retry here.
    SoundLoopWatchdog loaded(__LINE__);
    for (SoundLink<SoundHandle::Instance>* link = m_Loaded.First(); link != nullptr;)
    {
        loaded.Check();
        SoundLink<SoundHandle::Instance>* next = m_Loaded.Next(link);
        if (!link->object->m_PendingChannels.empty())
        {
            // The result is not used here: stopped voices alone are no reason to dispose a sound
            // that had already loaded.
            bool allStopped = false;
            PlayPendingChannels(link->object, &allStopped);
        }
        link = next;
    }
    SoundLoopWatchdog disposed(__LINE__);
    for (SoundLink<SoundHandle::Instance>* link = m_Disposed.First(); link != nullptr;)
    {
        disposed.Check();
        SoundLink<SoundHandle::Instance>* next = m_Disposed.Next(link);
        SoundHandle::Instance* instance = link->object;
        // One still loading stays until its load has ended, then goes.
        if (instance->m_LoadState >= SoundHandle::kLoadStateLoaded)
            DestroyInstance(instance);
        else
            instance->UpdateLoadState();
        link = next;
    }
}

// Moves the instance and leaves its destruction to Update, so a caller such as
// ReleaseIfNotReferenced, which runs on the instance itself, can still return. push_back takes the
// link out of its former list, and a second call does nothing.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (instance->m_Disposed)
        return;
    m_Disposed.push_back(instance->m_ListLink);
    instance->m_Disposed = true;
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    AssertMainThread("void SoundManager::DynamicUnload(SoundHandle::Instance*)");
    SoundLoopWatchdog watchdog(__LINE__);
    // Each Dispose makes a duplicate leave the ring, so the next pointer moves on until the
    // instance is alone. In a ring of A, B and C, unloading A disposes B, then C, then A.
    while (instance->m_DuplicateNext != instance)
    {
        watchdog.Check();
        instance->m_DuplicateNext->Dispose();
    }
    instance->Dispose();
}

void SoundManager::FlushDisposedSounds()
{
    AssertMainThread("void SoundManager::FlushDisposedSounds()");
    AudioKit::System* system = m_System;
    SoundLoopWatchdog watchdog(__LINE__);
    while (!m_Disposed.empty())
    {
        watchdog.Check();
        // A disposed instance that is still loading cannot be destroyed yet, so Update and the
        // kit's own update alternate until its load has ended. Without the kit's turn the wait
        // would rest on this loop alone.
        Update();
        if (system != nullptr)
            system->update();
        if (!m_Disposed.empty())
            ThreadSleep(0.01);
    }
}

void SoundManager::OnExitPlayMode()
{
    // Clips loaded at run time unload their data here once clips exist.
}

void SoundManager::OnExitPlayModeStatic()
{
    // Without a manager there is nothing to notify, and the call does nothing.
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}
