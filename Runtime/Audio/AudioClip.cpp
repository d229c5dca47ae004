/*
 * Gives a clip its playable sound from one of four origins: stored audio, a web download, a queue
 * of pushed bytes, or script methods. The Init functions fill the legacy data and call
 * ReloadSound, which drops the old sound and lets CreateSound choose by that data. Static
 * callbacks then feed the audio kit: the WWWFile functions read the growing download, pcmread
 * drains the queue, and the two script callbacks invoke the script's methods. Queued bytes are
 * shared under one mutex, downloaded bytes under the request's own lock.
 */
#include "Runtime/Audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/ScriptAudioBuffers.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingThreadAttachScope.h"
#include "Runtime/Serialize/VirtualTransfers.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioClip";

// What the kit's file callbacks keep for one open download.
struct WWWReadState
{
    // Not counted here: the reference that keeps the request alive is the one the clip takes in
    // InitStream.
    WWW* stream;
    unsigned int position;
    // Worked out once in WWWFileOpen and not updated as more bytes arrive; WWWFileSeek uses it as
    // an upper limit.
    unsigned int estimatedSize;
};

// Logs a callback's find of a clip without run-time data.
void ReportNonLegacy(const char* signature, int instanceID)
{
    LogMessage(Format("Trying to call %s on non-legacy AudioClip!", signature), 0, kSource, __LINE__, kLogModeError,
               instanceID);
}

// The clip behind a script sound: the sound's user data must be the sound
// layer's instance record.
AudioClip* ClipOfScriptSound(AudioKit::Sound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != AUDIOKIT_OK || userData == nullptr)
        return nullptr;
    // The record is asked for by type, so user data of another kind gives null and not a wrongly
    // cast pointer.
    SoundHandle::Instance* instance = static_cast<SoundUserDataGeneric*>(userData)->Get<SoundHandle::Instance>();
    // m_Clip is filled in by CreateSound only after the kit's open call has returned. Until then
    // this function finds no clip, and ScriptPCMReadCallback falls back on m_PendingScriptClip.
    if (instance == nullptr || instance->m_Clip == nullptr)
        return nullptr;
    return static_cast<AudioClip*>(instance->m_Clip);
}
}  // namespace

Mutex& GetAudioQueuedDataMutex()
{
    // Made on first use, which the language guards against two threads arriving at once. The one
    // mutex serves all clips, so hold it briefly.
    static Mutex mutex;
    return mutex;
}

// The match is exact and case-sensitive, and the extension has no dot: "mp3" is found, "MP3" and
// ".mp3" are not. Callers lower the case first.
int GetAudioTypeFromExtension(const std::string& extension)
{
    static const struct
    {
        const char* extension;
        int type;
    } kTypes[] = {{"ogg", kAudioTypeOGGVORBIS}, {"mp2", kAudioTypeMPEG}, {"mp3", kAudioTypeMPEG},
                  {"wav", kAudioTypeWAV},       {"it", kAudioTypeIT},    {"xm", kAudioTypeXM},
                  {"s3m", kAudioTypeS3M},       {"mod", kAudioTypeMOD}};
    for (const auto& entry : kTypes)
        if (extension == entry.extension)
            return entry.type;
    return kAudioTypeNone;
}

bool IsAudioFormatSupported(const std::string& extension)
{
    const int type = GetAudioTypeFromExtension(ToLowerCopy(extension));
    // Ogg Vorbis is a known type but not a playable one here, in line with InitStream, which
    // refuses it. So "WAV" gives true, "ogg" and "txt" give false.
    return type != kAudioTypeNone && type != kAudioTypeOGGVORBIS;
}

AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

AudioClip::~AudioClip()
{
    // Frees the record alone. The reference to the request is given back in CleanupBeforeDestroy,
    // which has to run first.
    if (m_LegacyData != nullptr)
        VANTU_DELETE(m_LegacyData, kMemAudio);
    m_LegacyData = nullptr;
}

// Creating the record changes how the clip behaves, because its presence is what other methods
// test: GetLength, for one, stops using m_Length. Call it only for clips that are fed at run time,
// not just to look at a field.
AudioClipLegacyData& AudioClip::EnsureLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = VANTU_NEW(AudioClipLegacyData, kMemAudio);
    return *m_LegacyData;
}

namespace
{
SoundList<AudioClip>& GetStreamedDownloadClips()
{
    // The links are members of the clips themselves, so a clip must leave the list before its
    // memory goes.
    static SoundList<AudioClip> clips;
    return clips;
}
}  // namespace

// Goes through the clips that InitStream listed as streamed downloads and drops those whose
// request is gone or finished. A download past the limit is cancelled and its clip unlinked at
// once, so the error is logged once per download. Downloads that are not streamed are not in this
// list and have no limit here.
void AudioClip::CheckStreamedDownloads()
{
    SoundList<AudioClip>& clips = GetStreamedDownloadClips();
    for (SoundLink<AudioClip>* link = clips.First(); link != nullptr;)
    {
        // Fetched before the body runs, because Unlink takes the current link out of the list.
        SoundLink<AudioClip>* next = clips.Next(link);
        AudioClip* clip = link->object;
        WWW* stream = clip->m_LegacyData != nullptr ? clip->m_LegacyData->stream : nullptr;
        if (stream == nullptr || stream->IsDone())
            link->Unlink();
        else if (stream->GetPartialSize() > kMaxStreamedDownloadBytes)
        {
            // The bytes a stream has read stay in the request: a body that
            // never ends would be kept whole.
            stream->Cancel();
            LogMessage(Format("The download of the streamed AudioClip from %s passed %d bytes and was stopped.",
                              stream->GetUrl(), int(kMaxStreamedDownloadBytes)),
                       0, kSource, __LINE__, kLogModeError, clip->GetInstanceID());
            link->Unlink();
        }
        link = next;
    }
}

void AudioClip::CleanupBeforeDestroy()
{
    m_StreamedDownloadLink.Unlink();
    // The sound goes before the request, because its file callbacks use the request pointer
    // without holding a reference.
    m_Sound.Release();
    if (m_LegacyData != nullptr && m_LegacyData->stream != nullptr)
    {
        // Others may hold the request longer than the clip lives, so its pointer back to the clip
        // is cleared before the reference is given up.
        m_LegacyData->stream->SetStreamingAudioClip(nullptr);
        m_LegacyData->stream->Release();
        m_LegacyData->stream = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void AudioClip::OnAfterLoad(int mode)
{
    if ((mode & 0x20) != 0)
        return;
    ReloadSound();
}

// The old sound is released before the new one is made, so a failure leaves the clip with no sound
// and returns false. On the stored path CreateSound returns m_Sound as LoadSound left it, and the
// assignment then puts the same handle back.
bool AudioClip::ReloadSound()
{
    m_Sound.Release();
    m_Sound = CreateSound();
    return m_Sound.GetInstance() != nullptr;
}

// The cases are tried in a fixed order: no legacy data means stored audio; then a request, before
// a queue; then a script clip; and stored audio again when nothing else applies. An empty handle
// means that no sound could be made at this moment.
SoundHandle AudioClip::CreateSound()
{
    if (m_LegacyData == nullptr)
    {
        LoadSound();
        return m_Sound;
    }
    AudioClipLegacyData& legacy = *m_LegacyData;
    AudioManager* manager = GetAudioManagerIfPresent();
    SoundManager* sounds = GetSoundManager();
    if (legacy.hasSource)
    {
        if (legacy.stream != nullptr)
        {
            // A download that is not streamed has to be complete first. At a progress of 0.9 the
            // clip gets an empty handle, and ReloadSound has to be called again once the progress
            // is 1.
            if (!legacy.streamed && legacy.stream->GetProgress() != 1.0f)
                return SoundHandle();
            if (manager == nullptr || sounds == nullptr)
                return SoundHandle();
            AudioKit::Sound* sound =
                manager->CreateAudioKitSoundFromStream(legacy.stream, legacy.audioType, legacy.soundFormat, m_Frequency,
                                                       m_Channels, legacy.streamed, legacy.compressed);
            return sounds->GetHandleFromAudioKitSound(sound, 0, GetInstanceID());
        }
        if (legacy.queueSource != nullptr)
        {
            if (manager == nullptr || sounds == nullptr)
                return SoundHandle();
            return sounds->GetHandleFromAudioKitSound(manager->CreateAudioKitSoundFromQueue(this), 0, GetInstanceID());
        }
        LoadSound();
        return m_Sound;
    }
    if (legacy.scriptGenerated)
    {
        if (sounds == nullptr)
            return SoundHandle();
        AUDIOKIT_CREATESOUNDEXINFO exinfo;
        // Fields that are not set below must reach the kit as zero.
        memset(&exinfo, 0, sizeof(exinfo));
        exinfo.cbsize = 216;
        exinfo.suggestedsoundtype = legacy.audioType;
        exinfo.format = legacy.soundFormat;
        exinfo.defaultfrequency = m_Frequency;
        exinfo.numchannels = m_Channels;
        // The length is in bytes: samples per channel times channels times 4 bytes for a float.
        // Two channels of 44100 samples give 352800.
        exinfo.length = unsigned(m_Channels) * unsigned(legacy.scriptSampleCount) * 4u;
        exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
        exinfo.pcmsetposcallback = reinterpret_cast<void*>(&AudioClip::ScriptPCMSetPositionCallback);
        // A streaming clip has its reader called as playback needs data; otherwise the kit reads
        // the whole sound during createSound.
        const AUDIOKIT_MODE mode = AUDIOKIT_OPENUSER | AUDIOKIT_SOFTWARE | AUDIOKIT_3D | AUDIOKIT_LOOP_NORMAL |
                                   (legacy.scriptClipStreams ? AUDIOKIT_CREATESTREAM : AUDIOKIT_CREATESAMPLE);
        SoundHandle sound;
        // The reader runs inside the open when the kit decodes the sound
        // whole: the record must name the clip before that.
        m_PendingScriptClip = this;
        AUDIOKIT_CHECK(kSource, "GetSoundManager().createSound(GetName(), mode, &exinfo, m_Sound, 0, this)",
                       sounds->createSound(GetName(), mode, &exinfo, sound, 0, GetInstanceID()));
        // Cleared as soon as the open returns, so a later callback cannot take this clip for its
        // own. From here on the instance record names the clip.
        m_PendingScriptClip = nullptr;
        if (SoundHandle::Instance* instance = sound.GetInstance())
            instance->m_Clip = this;
        return sound;
    }
    LoadSound();
    return m_Sound;
}

float AudioClip::GetLength() const
{
    if (m_LegacyData == nullptr)
    {
        // A damaged stored length must not reach scripts or one-shot timing:
        // the loaded sound knows its own.
        if (std::isfinite(m_Length) && m_Length >= 0.0f)
            return m_Length;
        return m_Sound.IsNull() ? 0.0f : m_Sound->GetLengthMS() * 0.001f;
    }
    // A queue has no known end, so its clip reports 0.
    if (m_LegacyData->queueSource != nullptr)
        return 0.0f;
    // Download and script clips are measured by their sound and not by m_Length. The kit counts in
    // milliseconds: 2500 becomes 2.5 seconds, and a clip whose sound is not there yet gives 0.
    return m_Sound.IsNull() ? 0.0f : m_Sound->GetLengthMS() * 0.001f;
}

AudioClip* AudioClip::CreateFromStream(WWW* stream, bool streamed, bool compressed, int audioType)
{
    AudioClip* clip = static_cast<AudioClip*>(ConstructObjectWithLabel<AudioClip>(kMemAudio, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    // The id has to exist before InitStream, which logs with it and, through CreateSound, hands it
    // to the sound manager.
    Object::AllocateAndAssignInstanceID(clip);
    clip->Reset();
    clip->EnsureLegacyData();
    if (clip->InitStream(stream, nullptr, streamed, compressed, audioType))
        return clip;
    // InitStream refuses before it takes a reference, so the request needs no release here and
    // stays the caller's.
    DestroySingleObject(clip);
    return nullptr;
}

// Serves both downloads and queues; one of the two pointers is normally null. True means that the
// source was accepted, not that a sound exists: the result of ReloadSound is not looked at, since
// a download may have too few bytes yet.
bool AudioClip::InitStream(WWW* stream, void* queueSource, bool streamed, bool compressed, int audioType)
{
    AudioClipLegacyData& legacy = EnsureLegacyData();
    if (stream != nullptr)
    {
        const char* url = stream->GetUrl();
        const std::string extension = ToLowerCopy(PathExtension(url != nullptr ? url : ""));
        // A type given by the caller wins; the extension in the URL is used only for
        // kAudioTypeNone. A URL ending in "song.MP3" is lowered first and gives kAudioTypeMPEG.
        const int type = audioType != kAudioTypeNone ? audioType : GetAudioTypeFromExtension(extension);
        legacy.audioType = type;
        if (type == kAudioTypeNone)
        {
            LogMessage(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                              url != nullptr ? url : ""),
                       0, kSource, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
        if (streamed &&
            (type == kAudioTypeIT || type == kAudioTypeMOD || type == kAudioTypeS3M || type == kAudioTypeXM))
        {
            LogMessage(
                "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                "before they can play.",
                0, kSource, __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
        if (type == kAudioTypeOGGVORBIS)
        {
            LogMessage(Format("Streaming of '%s' on this platform is not supported", extension.c_str()), 0, kSource,
                       __LINE__, kLogModeError, GetInstanceID());
            return false;
        }
        // All refusals lie above this point, so a failed call leaves no reference and no pointer
        // back to the clip. The AddRef below is matched by the Release in CleanupBeforeDestroy.
        legacy.stream = stream;
        stream->SetStreamingAudioClip(this);
        stream->AddRef();
        legacy.hasSource = true;
        legacy.streamed = streamed;
        legacy.compressed = compressed;
        // Puts the clip under the size limit that CheckStreamedDownloads enforces.
        if (streamed)
            GetStreamedDownloadClips().push_back(m_StreamedDownloadLink);
        {
            ScopedMutexLock lock(GetAudioQueuedDataMutex());
            // Reserves room for 65536 bytes without changing the size, so the first appends need
            // not move the buffer.
            legacy.queuedData.reserve(65536);
        }
        // Must come after the fields above are set, because CreateSound reads them to choose its
        // path.
        ReloadSound();
    }
    // Assigned even when null, so a call for a download clears any earlier queue.
    legacy.queueSource = queueSource;
    if (queueSource != nullptr)
    {
        legacy.hasSource = true;
        ReloadSound();
    }
    return true;
}

bool AudioClip::InitQueue(void* queueSource)
{
    EnsureLegacyData();
    {
        ScopedMutexLock lock(GetAudioQueuedDataMutex());
        // Done here because InitStream reserves only when it gets a request, and this path passes
        // none.
        m_LegacyData->queuedData.reserve(65536);
    }
    // kAudioTypeNone is accepted here, since the type is checked only for a request.
    return InitStream(nullptr, queueSource, false, false, kAudioTypeNone);
}

// Appends to the end of the queue; GetQueuedAudioData takes from the front. With 1000 bytes
// waiting, 500 more make the size 1500 and are copied in at offset 1000.
void AudioClip::QueueAudioData(const void* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return;
    AudioClipLegacyData& legacy = EnsureLegacyData();
    ScopedMutexLock lock(GetAudioQueuedDataMutex());
    const size_t old = legacy.queuedData.size();
    // The new bytes are not cleared, as the copy below fills them all. data() must be read after
    // this call, because growing may move the buffer.
    legacy.queuedData.resize_uninitialized(old + length);
    memcpy(legacy.queuedData.data() + old, bytes, length);
}

bool AudioClip::InitScriptClip(int sampleCount, int channels, int frequency, bool streams, ScriptingMethod reader,
                               ScriptingMethod setPosition)
{
    // Zero is refused as well as negatives: the frequency is a divisor below, and a clip without
    // samples or channels has no length.
    if (sampleCount <= 0 || channels <= 0 || frequency <= 0)
        return false;
    AudioClipLegacyData& legacy = EnsureLegacyData();
    legacy.scriptGenerated = true;
    legacy.scriptSampleCount = sampleCount;
    legacy.scriptClipStreams = streams;
    // Floats of 4 bytes each; CreateSound's byte length and the reader's copy both count on this.
    legacy.soundFormat = AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
    legacy.audioType = AUDIOKIT_SOUND_TYPE_RAW;
    legacy.scriptReader = reader;
    legacy.scriptSetPosition = setPosition;
    m_Channels = channels;
    m_Frequency = frequency;
    // In seconds, from samples per channel: 88200 samples at 44100 Hz give 2.
    m_Length = float(sampleCount) / float(frequency);
    // The reader's scratch array is made here, on the main thread.
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->GetScriptAudioBuffers();
    return ReloadSound();
}

// All or nothing: with 1000 bytes waiting, a request for 1500 returns false and takes none, while
// one for 400 copies them and leaves 600. destination points to the buffer's address and is itself
// not changed.
bool AudioClip::GetQueuedAudioData(void** destination, unsigned int length)
{
    if (m_LegacyData == nullptr)
    {
        ReportNonLegacy("bool AudioClip::GetQueuedAudioData(void **, unsigned int)", GetInstanceID());
        return false;
    }
    ScopedMutexLock lock(GetAudioQueuedDataMutex());
    dynamic_array<uint8_t>& queue = m_LegacyData->queuedData;
    if (queue.size() < length)
        return false;
    memcpy(*destination, queue.data(), length);
    // The remaining bytes move to the front, so the next read starts at offset 0 again.
    queue.erase(queue.begin(), queue.begin() + length);
    return true;
}

// The user data of this sound must be the clip itself, unlike script sounds, whose user data leads
// to an instance record. Too few queued bytes give NOTREADY, with nothing written to data.
AUDIOKIT_RESULT AudioClip::pcmread(AudioKit::Sound* sound, void* data, unsigned int length)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->getUserData(&userData) != AUDIOKIT_OK || userData == nullptr)
        return AUDIOKIT_ERR_FILE_NOTFOUND;
    AudioClip* clip = static_cast<AudioClip*>(userData);
    if (clip->m_LegacyData == nullptr)
    {
        ReportNonLegacy("static AUDIOKIT_RESULT AudioClip::pcmread(AUDIOKIT_SOUND *, void *, unsigned int)",
                        clip->GetInstanceID());
        return AUDIOKIT_ERR_NOTREADY;
    }
    return clip->GetQueuedAudioData(&data, length) ? AUDIOKIT_OK : AUDIOKIT_ERR_NOTREADY;
}

AUDIOKIT_RESULT AudioClip::ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned int length)
{
    // While the kit reads a sound whole during createSound, the instance does not name its clip
    // yet; the pending pointer then stands in.
    AudioClip* clip = ClipOfScriptSound(sound);
    if (clip == nullptr)
        clip = m_PendingScriptClip;
    if (clip == nullptr)
        return AUDIOKIT_ERR_FILE_EOF;
    if (clip->m_LegacyData == nullptr)
    {
        ReportNonLegacy(
            "static AUDIOKIT_RESULT AudioClip::ScriptPCMReadCallback(AUDIOKIT_SOUND *, void *, unsigned int)",
            clip->GetInstanceID());
        return AUDIOKIT_ERR_FILE_EOF;
    }
    // The kit may call on a thread the scripting runtime does not know, so the thread is attached
    // before any managed object is touched.
    ScriptingThreadAttachScope attach(GetScriptingDomain());
    AudioManager* manager = GetAudioManagerIfPresent();
    if (manager == nullptr)
        return AUDIOKIT_OK;
    ScriptAudioBuffers* buffers = manager->GetScriptAudioBuffers();
    // The scratch array is shared between clips, so the lock must last until its contents are
    // copied out at the end.
    ScopedMutexLock lock(buffers->clipMutex);
    // length is in bytes: 4096 asks for 1024 floats.
    const uint32_t count = length / 4;
    ScriptingArray* array = buffers->GetClipArray(count);
    ScriptingObject* wrapper = clip->GetCachedScriptingObject();
    if (array == nullptr || wrapper == nullptr || clip->m_LegacyData->scriptReader.IsNull())
        return AUDIOKIT_OK;
    ScriptingInvocation invocation(clip->m_LegacyData->scriptReader);
    invocation.object = wrapper;
    // The exception comes back through the pointer passed to Invoke, to be queued below and not
    // logged on this thread.
    invocation.logException = false;
    invocation.arguments.AddArray(array);
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        // The block stays silent; the main thread logs the first exception.
        memset(data, 0, length);
        // exchange returns the previous value: the first failure sees false and is queued, later
        // ones see true and are dropped. ScriptPCMSetPositionCallback uses the same flag, so the
        // two share one report per clip.
        if (!clip->m_ReaderExceptionReported.exchange(true))
            QueueScriptAudioException(exception, clip->GetInstanceID());
        return AUDIOKIT_OK;
    }
    memcpy(data, ScriptingArrayElementAddress(array, 0, sizeof(float)), size_t(count) * sizeof(float));
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioClip::ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int, unsigned int position,
                                                        AUDIOKIT_TIMEUNIT)
{
    // There is no fallback on the pending clip here, so a seek during the open answers
    // COULDNOTSEEK.
    AudioClip* clip = ClipOfScriptSound(sound);
    if (clip == nullptr)
        return AUDIOKIT_ERR_FILE_COULDNOTSEEK;
    if (clip->m_LegacyData == nullptr)
    {
        ReportNonLegacy(
            "static AUDIOKIT_RESULT AudioClip::ScriptPCMSetPositionCallback(AUDIOKIT_SOUND *, int, "
            "unsigned int, AUDIOKIT_TIMEUNIT)",
            clip->GetInstanceID());
        return AUDIOKIT_ERR_FILE_COULDNOTSEEK;
    }
    ScriptingThreadAttachScope attach(GetScriptingDomain());
    ScriptingObject* wrapper = clip->GetCachedScriptingObject();
    // The position method is optional: without one the seek counts as done.
    if (wrapper == nullptr || clip->m_LegacyData->scriptSetPosition.IsNull())
        return AUDIOKIT_OK;
    ScriptingInvocation invocation(clip->m_LegacyData->scriptSetPosition);
    invocation.object = wrapper;
    invocation.logException = false;
    invocation.arguments.AddInt(int32_t(position));
    ScriptingException* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr && !clip->m_ReaderExceptionReported.exchange(true))
        QueueScriptAudioException(exception, clip->GetInstanceID());
    return AUDIOKIT_OK;
}

// Set only around the createSound call in CreateSound and null at other times. It is one pointer
// for the whole class, so two script sounds must not be opened at the same time.
AudioClip* AudioClip::m_PendingScriptClip = nullptr;

AUDIOKIT_RESULT WWWFileOpen(const char* name, int, unsigned int* filesize, void** handle, void** userdata)
{
    // The name is not text but the address of the request, so whoever opens the sound must pass
    // that pointer as the name.
    WWW* stream = reinterpret_cast<WWW*>(const_cast<char*>(name));
    if (stream == nullptr || handle == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    // Size and progress are read under one lock so that they describe the same moment; the
    // estimate below divides one by the other.
    stream->LockPartialData();
    const int32_t size = stream->GetPartialSize();
    const float progress = stream->GetProgress();
    stream->UnlockPartialData();
    // Nothing has arrived yet: NOTREADY tells this apart from a broken file.
    if (size <= 0)
        return AUDIOKIT_ERR_NOTREADY;
    // The total is estimated from the progress; the largest 32-bit value
    // while the expected size is not known.
    double estimate = progress > 0.0f ? double(size) / double(progress) : 4294967295.0;
    // For example, 250000 bytes at a progress of 0.25 give 1000000. The limits keep the estimate
    // from falling below what has arrived and from leaving the 32-bit range before the cast.
    estimate = std::min(std::max(estimate, double(size)), 4294967295.0);
    // Goes back to the kit as userdata and is freed by WWWFileClose.
    WWWReadState* state = VANTU_NEW(WWWReadState, kMemAudio);
    state->stream = stream;
    state->position = 0;
    state->estimatedSize = unsigned(estimate);
    if (filesize != nullptr)
        *filesize = state->estimatedSize;
    *handle = stream;
    if (userdata != nullptr)
        *userdata = state;
    return AUDIOKIT_OK;
}

// Frees the read state alone; the request belongs to the clip and stays open.
AUDIOKIT_RESULT WWWFileClose(void* handle, void* userdata)
{
    if (handle == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    if (userdata != nullptr)
        VANTU_DELETE(static_cast<WWWReadState*>(userdata), kMemAudio);
    return AUDIOKIT_OK;
}

AUDIOKIT_RESULT WWWFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    WWWReadState* state = static_cast<WWWReadState*>(userdata);
    WWW* stream = static_cast<WWW*>(handle);
    // The main thread's appends may move the bytes: copy under the lock.
    stream->LockPartialData();
    const int32_t size = stream->GetPartialSize();
    // Guards the unsigned subtraction below, which would wrap to a huge count if the position lay
    // past the bytes present.
    if (size < 0 || unsigned(size) < state->position)
    {
        stream->UnlockPartialData();
        return AUDIOKIT_ERR_NOTREADY;
    }
    // With 1000 bytes present, position 900 and 400 wanted, n is 100. The call then returns EOF
    // but still delivers those 100 bytes through bytesread.
    const unsigned int n = std::min(unsigned(size) - state->position, sizebytes);
    if (n != 0)
        memcpy(buffer, stream->GetPartialData() + state->position, n);
    stream->UnlockPartialData();
    state->position += n;
    if (bytesread != nullptr)
        *bytesread = n;
    return n < sizebytes ? AUDIOKIT_ERR_FILE_EOF : AUDIOKIT_OK;
}

AUDIOKIT_RESULT WWWFileSeek(void* handle, unsigned int pos, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return AUDIOKIT_ERR_INVALID_PARAM;
    WWWReadState* state = static_cast<WWWReadState*>(userdata);
    WWW* stream = static_cast<WWW*>(handle);
    stream->LockPartialData();
    const int32_t size = stream->GetPartialSize();
    stream->UnlockPartialData();
    // The target must lie within the bytes that have arrived and within the estimate. A position
    // equal to the size is allowed, and the next read then gives 0 bytes and EOF. A refused seek
    // leaves the old position.
    if (size < 0 || unsigned(size) < pos || state->estimatedSize < pos)
        return AUDIOKIT_ERR_FILE_COULDNOTSEEK;
    state->position = pos;
    return AUDIOKIT_OK;
}

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order of these calls and of the Align calls between them is the stored layout, so a
    // reordering changes how existing data is read. The legacy record is not stored: a clip fed at
    // run time has to be set up again through its Init function.
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    // Pads after the flags, so that the resource starts on an aligned boundary.
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioClip)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioClip, "AudioClip")
