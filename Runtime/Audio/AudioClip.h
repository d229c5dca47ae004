#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

class WWW;

// The clip's audio types, by their numbers in the clip's stream set-up.
enum AudioClipType
{
    kAudioTypeNone = 0,
    kAudioTypeIT = 10,
    kAudioTypeMOD = 12,
    kAudioTypeMPEG = 13,
    kAudioTypeOGGVORBIS = 14,
    kAudioTypeRAW = 16,
    kAudioTypeS3M = 17,
    kAudioTypeWAV = 20,
    kAudioTypeXM = 21,
};
// From a lower-case file extension; 0 for anything the loader does not know.
int GetAudioTypeFromExtension(const std::string& extension);
// Neither unknown nor Ogg Vorbis (downloads of which this build refuses).
bool IsAudioFormatSupported(const std::string& extension);

// What the run-time kinds of clip keep: a download stream, a byte queue and
// its producer, or the script methods that generate the samples.
struct AudioClipLegacyData
{
    int audioType = kAudioTypeNone;
    int soundFormat = 0;
    dynamic_array<uint8_t> queuedData{kMemAudioData};
    bool scriptGenerated = false;
    int scriptSampleCount = 0;
    bool scriptClipStreams = true;
    WWW* stream = nullptr;
    bool hasSource = false;
    void* queueSource = nullptr;
    ScriptingMethod scriptReader;
    ScriptingMethod scriptSetPosition;
    bool streamed = false;
    bool compressed = false;
};

// The asset audio sources play: a resource clip, or one of the run-time
// kinds whose data comes from a download, a byte queue or a script.
class AudioClip : public SampleClip
{
    VANTU_DECLARE_OBJECT_CLASS(AudioClip, SampleClip, AudioClip)

public:
    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;
    void CleanupBeforeDestroy() override;
    void OnAfterLoad(int mode) override;
    void OnAfterLoadThreaded() override {}
    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A new clip fed by the download, or null (the clip is destroyed).
    static AudioClip* CreateFromStream(WWW* stream, bool streamed, bool compressed, int audioType);
    bool InitStream(WWW* stream, void* queueSource, bool streamed, bool compressed, int audioType);
    // The producer of a queue clip: a queue source makes the clip read its
    // samples (16-bit mono at 22050 Hz) from the bytes queued here.
    bool InitQueue(void* queueSource);
    void QueueAudioData(const void* bytes, size_t length);
    // A clip whose samples the script's reader generates (and whose position
    // its set-position method moves); the script side's constructor.
    bool InitScriptClip(int sampleCount, int channels, int frequency, bool streams, ScriptingMethod reader,
                        ScriptingMethod setPosition);
    AudioClipLegacyData& EnsureLegacyData();
    AudioClipLegacyData* GetLegacyData() const { return m_LegacyData; }
    bool ReloadSound();
    SoundHandle CreateSound();
    float GetLength() const;
    // Channels of this clip now playing; it never goes below zero.
    std::atomic<int> m_PlayCount{0};
    void ReleasePlayCount()
    {
        int count = m_PlayCount.load(std::memory_order_relaxed);
        while (count > 0 && !m_PlayCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed))
        {
        }
    }
    void* GetQueueSource() const { return m_LegacyData != nullptr ? m_LegacyData->queueSource : nullptr; }
    // The most a streamed clip's download may hold: a stream that claims
    // more, or never ends, is stopped with an error there.
    static constexpr int32_t kMaxStreamedDownloadBytes = 64 << 20;
    // Once per audio update, on the main thread: stops each streamed
    // download that passed the bound.
    static void CheckStreamedDownloads();
    bool GetQueuedAudioData(void** destination, unsigned int length);

    static AUDIOKIT_RESULT pcmread(AudioKit::Sound* sound, void* data, unsigned int length);
    static AUDIOKIT_RESULT ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned int length);
    static AUDIOKIT_RESULT ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int subsound, unsigned int position,
                                                        AUDIOKIT_TIMEUNIT unit);

private:
    AudioClipLegacyData* m_LegacyData = nullptr;
    // In the list of streamed downloads while its download is watched.
    SoundLink<AudioClip> m_StreamedDownloadLink{this};
    // Only the first exception of a clip's script reader reaches the log.
    std::atomic<bool> m_ReaderExceptionReported{false};
    // The script clip being opened: the kit may call its reader before the
    // sound's record names the clip.
    static AudioClip* m_PendingScriptClip;
};

// The download stream as the kit's file: its partial data, read under the
// stream's lock while the main thread appends to it.
AUDIOKIT_RESULT WWWFileOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
AUDIOKIT_RESULT WWWFileClose(void* handle, void* userdata);
AUDIOKIT_RESULT WWWFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                            void* userdata);
AUDIOKIT_RESULT WWWFileSeek(void* handle, unsigned int pos, void* userdata);

// The queued-data mutex shared by every clip.
class Mutex;
Mutex& GetAudioQueuedDataMutex();
