/*
 * Runs AudioClip against a live AudioManager, with downloads that the tests fill by hand. The
 * first fixture brings up the file system and the manager, and destroys the clips from MakeClip
 * before the manager goes. Clips made from a download are destroyed by the test itself, which then
 * releases its own reference to the download. Covered are load modes, stored layout, on-demand
 * loading, downloads and queued data; the last fixture fixes the output rate so that rendered
 * samples can be compared bit for bit.
 */
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/FileSystemSetup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/Tests/ScriptingTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
// A download the test fills by hand: its bytes, its progress and its URL.
class FakeDownload final : public WWW
{
public:
    explicit FakeDownload(const char* url) : WWW(false, 0, 0, 0), m_Url(url) {}
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    int32_t GetSize() override { return int32_t(m_Bytes.size()); }
    // A claimed size stands for bytes that arrived and were never read.
    int32_t GetPartialSize() override { return m_ClaimedSize >= 0 ? m_ClaimedSize : int32_t(m_Bytes.size()); }
    double GetSecondsRemaining() override { return 0.0; }
    // The count goes up while the lock is held. Tests read it to see that the code under test
    // locked the stream at all.
    void LockPartialData() override
    {
        m_Lock.Lock();
        ++m_Locks;
    }
    void UnlockPartialData() override { m_Lock.Unlock(); }
    void Cancel() override { ++m_Cancels; }
    float GetProgress() override { return m_Progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return m_Url.c_str(); }
    // Complete means exactly 1.0f, here and in IsDone, so a test has to set that very value.
    bool IsDownloadComplete() override { return m_Progress == 1.0f; }
    void CompleteArchiveStream() override {}
    bool PlatformYesNoQuery() override { return true; }
    bool IsDone() override { return m_Progress == 1.0f; }

    // Takes no lock and may move the storage, so a pointer from GetData or GetPartialData does not
    // survive it.
    void Append(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }

    std::string m_Url;
    std::vector<uint8_t> m_Bytes;
    float m_Progress = 0.0f;
    int m_Locks = 0;
    int m_Cancels = 0;
    // Negative means that the real byte count is reported. A larger claim covers bytes that do not
    // exist, so nothing may read the data up to that size.
    int32_t m_ClaimedSize = -1;
    Mutex m_Lock;
};

// The download comes with one reference, which belongs to the test and ends with its Release call.
FakeDownload* NewDownload(const char* url)
{
    return VANTU_NEW(FakeDownload, kMemNewDelete, url);
}

// Makes a ramp that wraps within -1000 to 999: sample 0 is -1000, sample 1 is -963, and sample 55
// is 2035 % 2000 - 1000 = -965. As 37 and 2000 share no factor, values repeat only after 2000
// samples, so a lost or shifted sample shows up in a comparison.
std::vector<uint8_t> SamplesPCM16(int count)
{
    std::vector<uint8_t> bytes(size_t(count) * 2);
    for (int i = 0; i < count; ++i)
    {
        const int16_t value = int16_t((i * 37) % 2000 - 1000);
        memcpy(&bytes[size_t(i) * 2], &value, 2);
    }
    return bytes;
}

class AudioClips : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        AudioManagerTest::SetUp();
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetSoundManager());
    }
    void TearDown() override
    {
        // Clips go before the base class takes the manager down, while the sound layer they use
        // still exists.
        for (AudioClip* clip : clips)
            DestroySingleObject(clip);
        AudioManagerTest::TearDown();
    }
    // TearDown destroys what is made here, so a test must not destroy such a clip itself. Clips
    // from CreateFromStream are not in the list.
    AudioClip* MakeClip()
    {
        AudioClip* clip = MakeLiveObject<AudioClip>();
        clips.push_back(clip);
        return clip;
    }
    std::vector<AudioClip*> clips;
};
}  // namespace

TEST_F(AudioClips, LoadTypesPickTheirModesAndHandleFlags)
{
    // Load type 1 turns into a stream only when 6 channels meet compression 1; 6 channels with
    // compression 0, or 2 channels with compression 1, stay compressed in memory. Background
    // loading adds AUDIOKIT_NONBLOCKING to the plain clip but not to the tracker one. A tracker
    // clip gets the one-sound-per-channel flag with load type 1 and not with type 0. Load type 3
    // is unknown and refused.
    struct Case
    {
        int loadType, channels, compression;
        bool tracker, background;
        bool loads;
        AUDIOKIT_MODE mode;
        uint32_t flags;
    } cases[] = {
        {0, 2, 0, false, false, true, 0x52 | AUDIOKIT_CREATESAMPLE, 0},
        {1, 2, 0, false, false, true, 0x52 | AUDIOKIT_CREATECOMPRESSEDSAMPLE, 0},
        {2, 2, 0, false, false, true, 0x52 | AUDIOKIT_CREATESTREAM, kSoundHandleOneSoundPerChannel},
        {1, 6, 1, false, false, true, 0x52 | AUDIOKIT_CREATESTREAM, kSoundHandleOneSoundPerChannel},
        {1, 6, 0, false, false, true, 0x52 | AUDIOKIT_CREATECOMPRESSEDSAMPLE, 0},
        {1, 2, 1, false, false, true, 0x52 | AUDIOKIT_CREATECOMPRESSEDSAMPLE, 0},
        {0, 2, 5, false, false, true, 0x32 | AUDIOKIT_CREATESAMPLE, 0},
        {0, 2, 4, false, true, true, 0x32 | AUDIOKIT_NONBLOCKING | AUDIOKIT_CREATESAMPLE, 0},
        {1, 2, 0, true, true, true, 0x52 | AUDIOKIT_ACCURATETIME | AUDIOKIT_CREATECOMPRESSEDSAMPLE,
         kSoundHandleOneSoundPerChannel},
        {0, 2, 0, true, false, true, 0x52 | AUDIOKIT_ACCURATETIME | AUDIOKIT_CREATESAMPLE, 0},
        {3, 2, 0, false, false, false, 0, 0},
    };
    AudioClip* clip = MakeClip();
    clip->m_Resource.m_Source = "Data/sounds.resource";
    for (const Case& c : cases)
    {
        // One clip serves all rows, so each row sets every field that the table varies.
        clip->m_LoadType = c.loadType;
        clip->m_Channels = c.channels;
        clip->m_CompressionFormat = c.compression;
        clip->m_IsTrackerFormat = c.tracker;
        clip->m_LoadInBackground = c.background;
        AUDIOKIT_MODE mode = 0;
        // Starts at a value no row expects, so a call that leaves the flags unwritten fails even
        // where 0 is right.
        uint32_t flags = 99;
        EXPECT_EQ(c.loads, clip->GetLoadSoundMode(mode, flags)) << c.loadType << " " << c.channels;
        if (c.loads)
        {
            EXPECT_EQ(c.mode, mode) << c.loadType << " " << c.channels << " " << c.compression;
            EXPECT_EQ(c.flags, flags) << c.loadType << " " << c.channels << " " << c.compression;
        }
    }
    // Nothing to load without a source or for a clip loaded on demand.
    AUDIOKIT_MODE mode = 0;
    uint32_t flags = 0;
    // The last row left the unknown load type 3, which would be refused by itself and hide the
    // cause tested here.
    clip->m_LoadType = 0;
    clip->m_PreloadAudioData = false;
    EXPECT_FALSE(clip->GetLoadSoundMode(mode, flags));
    // Switched back on, so that the cleared source is the one remaining reason to refuse.
    clip->m_PreloadAudioData = true;
    clip->m_Resource.m_Source.clear();
    EXPECT_FALSE(clip->GetLoadSoundMode(mode, flags));
}

TEST_F(AudioClips, TrackerClipsLoadedInTheBackgroundSayTheyBlock)
{
    AudioClip* clip = MakeClip();
    clip->m_Resource.m_Source = "missing-tracker.resource";
    clip->m_IsTrackerFormat = true;
    clip->m_LoadInBackground = true;
    // Said before the load type is looked at, an unknown one too.
    for (int loadType : {0, 3})
    {
        clip->m_LoadType = loadType;
        LogEntryRecorder log;
        clip->LoadSound();
        // Asserted, since the first entry is indexed next. Later entries are not looked at, so a
        // further message about the missing file does no harm.
        ASSERT_FALSE(log.Entries().empty()) << loadType;
        // A find result of 0 means that the entry begins with this text; whatever follows it is
        // left open.
        EXPECT_EQ(0u, log.Entries()[0].text.find(
                          "At present background loading of tracked music files is not supported and will "
                          "therefore block the system. Consider changing the load type of the AudioClip such "
                          "that it is loaded when the scene is initialized."))
            << log.Describe();
        EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
    }
}

// The stored source text is padded to 4 bytes before the two 8-byte values,
// whatever its length: the byte layout is checked, not a round trip alone.
TEST_F(AudioClips, StoredResourceIsAlignedAfterItsSource)
{
    AudioClip* clip = MakeClip();
    clip->m_Resource.m_Source = "sharedassets0.resource";
    clip->m_Resource.m_Offset = 0x1122334455667788ull;
    clip->m_Resource.m_Size = 4096;
    clip->m_CompressionFormat = 3;
    const std::vector<uint8_t> bytes =
        SerializeWriteWith(0, [&](StreamWriteTransfer& t) { clip->VirtualTransferStreamWrite(t); });
    const std::string text(bytes.begin(), bytes.end());
    const size_t source = text.find("sharedassets0.resource");
    ASSERT_NE(std::string::npos, source);
    // The name is 22 characters long. If it started at byte 40, it would end at 62, and (62 + 3) &
    // ~3 = 64 is where the offset begins, after two bytes of padding.
    const size_t aligned = (source + 22 + 3) & ~size_t(3);
    // The tail is 8 bytes of offset, 8 of size and 4 of compression format. Together these 20
    // bytes must end the data, so a field added after them fails here.
    ASSERT_EQ(aligned + 20, bytes.size());
    EXPECT_EQ(std::string(2, '\0'), text.substr(source + 22, 2));
    uint64_t offset = 0, size = 0;
    int32_t compression = 0;
    // Copied out rather than read through a cast pointer, because the position is a multiple of 4
    // but not necessarily of 8.
    memcpy(&offset, &bytes[aligned], 8);
    memcpy(&size, &bytes[aligned + 8], 8);
    memcpy(&compression, &bytes[aligned + 16], 4);
    EXPECT_EQ(0x1122334455667788ull, offset);
    EXPECT_EQ(4096u, size);
    EXPECT_EQ(3, compression);

    // A second clip reads the bytes, so values left in the first cannot make the comparison pass.
    AudioClip* read = MakeClip();
    SerializeTestBytes source2(bytes, 8);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(source2.Cacher(), 0, bytes.size());
    read->VirtualTransferStreamRead(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(clip->m_Resource, read->m_Resource);
    EXPECT_EQ(3, read->m_CompressionFormat);
}

// Scripts and one-shot timing read the length: a damaged stored one gives
// the loaded sound's length, or 0 without a sound.
TEST_F(AudioClips, NonFiniteOrNegativeStoredLengthsAreNotAnswered)
{
    AudioClip* clip = MakeClip();
    for (float stored : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -1.0f})
    {
        clip->m_Length = stored;
        EXPECT_EQ(0.0f, clip->GetLength()) << stored;
    }
    // A usable length is answered as stored, although this clip has no sound to confirm it.
    clip->m_Length = 2.5f;
    EXPECT_EQ(2.5f, clip->GetLength());
}

TEST_F(AudioClips, OnDemandLoadingRefusesPreloadedClips)
{
    AudioClip* clip = MakeClip();
    ConsoleCapture console;
    // A new clip counts as preloaded, so both calls are refused until the flag is cleared below.
    EXPECT_FALSE(clip->LoadAudioData());
    EXPECT_FALSE(clip->UnloadAudioData());
    EXPECT_NE(
        std::string::npos,
        console.Text().find("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."));
    clip->m_PreloadAudioData = false;
    // Nothing was loaded on demand yet, so there is nothing to unload and the call answers false.
    EXPECT_FALSE(clip->UnloadAudioData());
    // The first load succeeds and puts the clip on the modified list; the second is refused while
    // the first stands. No source was set, so true here does not mean that a sound exists.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_FALSE(clip->LoadAudioData());
    EXPECT_TRUE(clip->m_ModifiedLink.IsInList());
    // Unloading has to undo both marks of the load, the list link and the run-time flag.
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_FALSE(clip->m_ModifiedLink.IsInList());
    EXPECT_FALSE(clip->m_LoadedAtRunTime);
}

TEST_F(AudioClips, DownloadsAreTypedFromTheirURLAndRefusedWhereTheyCannotPlay)
{
    // Type 0 leaves the type to the URL's extension, whatever its case; a given type makes the
    // extension irrelevant, as for blob.bin. Ogg is refused streamed or not, a tracker file only
    // when streamed.
    struct Case
    {
        const char* url;
        int type;
        bool streamed;
        bool accepted;
        const char* message;
    } cases[] = {
        {"http://example.invalid/track.MP3", 0, false, true, nullptr},
        {"http://example.invalid/noise", 0, false, false,
         "Unable to determine the audio type from the URL (http://example.invalid/noise) . Please specify the type."},
        {"http://example.invalid/tune.ogg", 0, false, false, "Streaming of 'ogg' on this platform is not supported"},
        {"http://example.invalid/tune.OGG", 0, true, false, "Streaming of 'ogg' on this platform is not supported"},
        {"http://example.invalid/song.xm", 0, true, false,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they "
         "can play."},
        {"http://example.invalid/song.xm", 0, false, true, nullptr},
        {"http://example.invalid/blob.bin", kAudioTypeRAW, false, true, nullptr},
    };
    for (const Case& c : cases)
    {
        FakeDownload* download = NewDownload(c.url);
        ConsoleCapture console;
        AudioClip* clip = AudioClip::CreateFromStream(download, c.streamed, false, c.type);
        EXPECT_EQ(c.accepted, clip != nullptr) << c.url;
        if (c.message != nullptr)
        {
            EXPECT_NE(std::string::npos, console.Text().find(c.message)) << c.url << "\n" << console.Text();
        }
        if (clip != nullptr)
        {
            // One reference is the test's and one the clip's. The download also points back at its
            // clip, and as it outlives the clip here, that pointer must be cleared on destruction.
            EXPECT_EQ(2, download->GetReferenceCount());
            EXPECT_EQ(clip, download->GetStreamingAudioClip());
            DestroySingleObject(clip);
            EXPECT_EQ(nullptr, download->GetStreamingAudioClip());
        }
        // Holds for refused downloads too: a failed CreateFromStream must not keep a reference, or
        // the Release below would not be the last.
        EXPECT_EQ(1, download->GetReferenceCount()) << c.url;
        download->Release();
    }
}

TEST_F(AudioClips, DownloadSoundModesFollowTheirType)
{
    // An mp3 gets AUDIOKIT_MPEGSEARCH where the others get AUDIOKIT_IGNORETAGS, and raw data adds
    // AUDIOKIT_OPENRAW. When a clip is both streamed and compressed, the stream mode wins.
    struct Case
    {
        const char* url;
        int type;
        bool streamed, compressed;
        AUDIOKIT_MODE mode;
    } cases[] = {
        {"http://example.invalid/a.mp3", 0, false, false, AUDIOKIT_MPEGSEARCH | 0x52 | AUDIOKIT_CREATESAMPLE},
        {"http://example.invalid/a.wav", 0, false, true, AUDIOKIT_IGNORETAGS | 0x52 | AUDIOKIT_CREATECOMPRESSEDSAMPLE},
        {"http://example.invalid/a.wav", 0, true, true, AUDIOKIT_IGNORETAGS | 0x52 | AUDIOKIT_CREATESTREAM},
        {"http://example.invalid/a.bin", kAudioTypeRAW, false, false,
         AUDIOKIT_IGNORETAGS | 0x52 | AUDIOKIT_CREATESAMPLE | AUDIOKIT_OPENRAW},
    };
    for (const Case& c : cases)
    {
        FakeDownload* download = NewDownload(c.url);
        // The same headerless samples serve all rows, since the test compares the mode asked for
        // and not whether the data decodes.
        const std::vector<uint8_t> bytes = SamplesPCM16(100);
        download->Append(bytes.data(), bytes.size());
        // Complete before the clip is made, so that a clip that is not streamed opens its sound
        // within CreateFromStream.
        download->m_Progress = 1.0f;
        AudioClip* clip = AudioClip::CreateFromStream(download, c.streamed, c.compressed, c.type);
        ASSERT_NE(nullptr, clip) << c.url;
        EXPECT_EQ(c.mode, manager->GetLastStreamSoundMode()) << c.url;
        DestroySingleObject(clip);
        download->Release();
    }
}

// Filled by a callback that captures nothing and so cannot reach a local of the test. It outlives
// the test, which therefore clears it first.
std::vector<std::string> g_KitLines;

// The kit names a download it cannot decode by its URL, never by the bytes
// of the request object handed to it as the name.
TEST_F(AudioClips, TheKitNamesARefusedDownloadByItsURL)
{
    FakeDownload* download = NewDownload("http://example.invalid/refused.wav");
    // Just enough to be taken for WAV data: the RIFF and WAVE marks with a size between them, and
    // no chunks after.
    const uint8_t header[] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'};
    download->Append(header, sizeof(header));
    download->m_Progress = 1.0f;
    g_KitLines.clear();
    AudioKit::Testing_SetLogCallback([](const char* line) { g_KitLines.push_back(line); });
    AudioClip* clip = AudioClip::CreateFromStream(download, false, false, 0);
    // Removed before the first ASSERT, which returns from the test on failure and would leave the
    // callback installed.
    AudioKit::Testing_SetLogCallback(nullptr);
    // The clip is created even though the kit refuses the data; the failure shows only in its null
    // sound.
    ASSERT_NE(nullptr, clip);
    EXPECT_TRUE(clip->GetSound().IsNull());
    ASSERT_EQ(1u, g_KitLines.size());
    EXPECT_EQ("AudioKit: WAV data is not supported (http://example.invalid/refused.wav)", g_KitLines[0]);
    DestroySingleObject(clip);
    download->Release();
}

// A streamed clip's download is bounded: past the bound the request is
// stopped with an error, once; a whole download is not the stream's to stop.
TEST_F(AudioClips, AStreamedDownloadPastItsBoundIsStoppedWithAnError)
{
    FakeDownload* streamed = NewDownload("http://example.invalid/endless.wav");
    FakeDownload* whole = NewDownload("http://example.invalid/whole.wav");
    const uint8_t header[] = {'R', 'I', 'F', 'F', 0xF8, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
    streamed->Append(header, sizeof(header));
    whole->Append(header, sizeof(header));
    AudioClip* clip = AudioClip::CreateFromStream(streamed, true, false, 0);
    AudioClip* wholeClip = AudioClip::CreateFromStream(whole, false, false, 0);
    ASSERT_NE(nullptr, clip);
    ASSERT_NE(nullptr, wholeClip);
    // The bound itself is still allowed: 67108864 bytes pass and 67108865 stop the request. The
    // whole download is above the bound from the start and must stay untouched.
    streamed->m_ClaimedSize = AudioClip::kMaxStreamedDownloadBytes;
    whole->m_ClaimedSize = AudioClip::kMaxStreamedDownloadBytes + 1;
    // Starts after both clips are made, so that messages from their creation are not counted.
    LogEntryRecorder log;
    manager->Update();
    EXPECT_EQ(0, streamed->m_Cancels);
    streamed->m_ClaimedSize = AudioClip::kMaxStreamedDownloadBytes + 1;
    // The second update finds the size still above the bound and must neither cancel nor log
    // again.
    manager->Update();
    manager->Update();
    EXPECT_EQ(1, streamed->m_Cancels);
    EXPECT_EQ(0, whole->m_Cancels);
    ASSERT_EQ(1u, log.Entries().size()) << log.Describe();
    EXPECT_EQ(0u, log.Entries()[0].text.find("The download of the streamed AudioClip from "
                                             "http://example.invalid/endless.wav passed 67108864 bytes and was "
                                             "stopped."))
        << log.Describe();
    EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
    // Back to the real sizes before the clips go, so that nothing run on destruction takes the
    // claimed bytes for real ones.
    streamed->m_ClaimedSize = whole->m_ClaimedSize = -1;
    DestroySingleObject(clip);
    DestroySingleObject(wholeClip);
    streamed->Release();
    whole->Release();
}

TEST_F(AudioClips, AWholeDownloadGetsItsSoundOnlyOnceComplete)
{
    FakeDownload* download = NewDownload("http://example.invalid/voice.bin");
    const std::vector<uint8_t> bytes = SamplesPCM16(2205);
    // Only 1000 of the 4410 bytes have arrived, so neither creation nor the reload below may make
    // a sound.
    download->Append(bytes.data(), 1000);
    download->m_Progress = 0.5f;
    AudioClip* clip = AudioClip::CreateFromStream(download, false, false, kAudioTypeRAW);
    ASSERT_NE(nullptr, clip);
    // Raw data has no header to describe it, so rate, channels and sample format must be set
    // before ReloadSound can make a sound.
    clip->m_Frequency = 22050;
    clip->m_Channels = 1;
    clip->EnsureLegacyData().soundFormat = AUDIOKIT_SOUND_FORMAT_PCM16;
    EXPECT_TRUE(clip->GetSound().IsNull());
    EXPECT_FALSE(clip->ReloadSound());

    download->Append(bytes.data() + 1000, bytes.size() - 1000);
    download->m_Progress = 1.0f;
    EXPECT_TRUE(clip->ReloadSound());
    // 2205 mono samples at 22050 Hz last 0.1 seconds.
    EXPECT_NEAR(0.1f, clip->GetLength(), 1e-4f);
    EXPECT_GT(download->m_Locks, 0);
    DestroySingleObject(clip);
    download->Release();
}

TEST_F(AudioClips, TheDownloadFileReadsWhatHasArrivedUnderTheStreamsLock)
{
    FakeDownload* download = NewDownload("http://example.invalid/a.wav");
    unsigned int size = 0;
    void* handle = nullptr;
    void* state = nullptr;
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, WWWFileOpen(nullptr, 0, &size, &handle, &state));
    // The file name is really the address of the download. With no bytes arrived yet the open is
    // put off, which is a different answer from the one for a null name.
    EXPECT_EQ(AUDIOKIT_ERR_NOTREADY, WWWFileOpen(reinterpret_cast<const char*>(download), 0, &size, &handle, &state));
    download->Append("0123456789", 10);
    download->m_Progress = 0.25f;
    ASSERT_EQ(AUDIOKIT_OK, WWWFileOpen(reinterpret_cast<const char*>(download), 0, &size, &handle, &state));
    // The full size is estimated from the progress: 10 bytes at 0.25 give 10 / 0.25 = 40.
    EXPECT_EQ(40u, size);

    char buffer[16] = {};
    unsigned int read = 0;
    EXPECT_EQ(AUDIOKIT_OK, WWWFileRead(handle, buffer, 4, &read, state));
    EXPECT_EQ(4u, read);
    EXPECT_EQ(0, memcmp(buffer, "0123", 4));
    // A read past what has arrived hands over the 6 bytes left and reports the end of the file
    // with them, so a caller has to use the count even on this result.
    EXPECT_EQ(AUDIOKIT_ERR_FILE_EOF, WWWFileRead(handle, buffer, 16, &read, state));
    EXPECT_EQ(6u, read);
    EXPECT_EQ(0, memcmp(buffer, "456789", 6));
    // Seeking is limited by the 10 bytes that arrived, not by the estimated 40. Position 8 is fine
    // and leaves 2 bytes for the next read.
    EXPECT_EQ(AUDIOKIT_ERR_FILE_COULDNOTSEEK, WWWFileSeek(handle, 11, state));
    EXPECT_EQ(AUDIOKIT_OK, WWWFileSeek(handle, 8, state));
    EXPECT_EQ(AUDIOKIT_ERR_FILE_EOF, WWWFileRead(handle, buffer, 4, &read, state));
    EXPECT_EQ(2u, read);
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, WWWFileRead(nullptr, buffer, 4, &read, state));
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, WWWFileSeek(nullptr, 0, state));
    EXPECT_EQ(AUDIOKIT_ERR_INVALID_PARAM, WWWFileClose(nullptr, state));
    EXPECT_EQ(AUDIOKIT_OK, WWWFileClose(handle, state));

    // Without a reported size the estimate is the largest 32-bit value.
    download->m_Progress = 0.0f;
    ASSERT_EQ(AUDIOKIT_OK, WWWFileOpen(reinterpret_cast<const char*>(download), 0, &size, &handle, &state));
    EXPECT_EQ(0xFFFFFFFFu, size);
    EXPECT_EQ(AUDIOKIT_OK, WWWFileClose(handle, state));
    // The test runs on one thread, so the counter is its only evidence of locking.
    EXPECT_GE(download->m_Locks, 5);
    download->Release();
}

TEST_F(AudioClips, QueuedBytesAreTakenWholeOrNotAtAll)
{
    AudioClip* clip = MakeClip();
    std::vector<uint8_t> out(100, 0xAA);
    void* destination = out.data();
    {
        // Scoped to the first call: a clip that was never given queued data has no legacy data,
        // and asking for some is an error.
        LogEntryRecorder log;
        EXPECT_FALSE(clip->GetQueuedAudioData(&destination, 100));
        ASSERT_EQ(1u, log.Entries().size()) << log.Describe();
        EXPECT_EQ(0u, log.Entries()[0].text.find("Trying to call bool AudioClip::GetQueuedAudioData(void **, "
                                                 "unsigned int) on non-legacy AudioClip!"));
        EXPECT_EQ(clip->GetInstanceID(), log.Entries()[0].instanceID);
    }
    // One byte fewer than the 100 asked for below.
    std::vector<uint8_t> bytes(99);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    // Gives the clip its legacy data, so from here a short queue is a plain false.
    clip->QueueAudioData(bytes.data(), bytes.size());
    EXPECT_FALSE(clip->GetQueuedAudioData(&destination, 100));
    EXPECT_EQ(99u, clip->GetLegacyData()->queuedData.size());
    // The refused request must leave the destination as well as the queue alone, so the fill value
    // is still there.
    EXPECT_EQ(0xAA, out[0]);
    EXPECT_TRUE(clip->GetQueuedAudioData(&destination, 40));
    EXPECT_EQ(0, memcmp(out.data(), bytes.data(), 40));
    // 40 of the 99 bytes left from the front; 59 remain and the next one has the value 40.
    EXPECT_EQ(59u, clip->GetLegacyData()->queuedData.size());
    EXPECT_EQ(40, clip->GetLegacyData()->queuedData[0]);
}

// The queue clip's samples (16-bit mono at 22050 Hz) reach an output of that
// rate exactly, and a queue that runs dry leaves silence until it fills.
class AudioQueueClips : public AudioClips
{
protected:
    // Replaces the base SetUp instead of calling it, because the driver must be set before the
    // manager starts the kit. The inherited TearDown still applies, so the manager goes into the
    // same member. Driver and manager run at the clip's own 22050 Hz, which leaves nothing to
    // resample.
    void SetUp() override
    {
        CreateFileSystem();
        AudioKit::Testing_SetDrivers(1, AUDIOKIT_SPEAKERMODE_STEREO, 22050);
        manager = MakeLiveObject<AudioManager>();
        SetManagerSlot(kAudioManagerSlot, manager);
        manager->m_DSPBufferSize = 256;
        manager->m_SampleRate = 22050;
        manager->OnAfterLoad(0);
        ASSERT_NE(nullptr, manager->GetSoundManager());
    }
};

TEST_F(AudioQueueClips, QueuedBytesAreHeardExactly)
{
    AudioClip* clip = MakeClip();
    // Only the address matters; it identifies who feeds the queue, and the value is not used.
    int producer = 0;
    ASSERT_TRUE(clip->InitQueue(&producer));
    EXPECT_EQ(&producer, clip->GetQueueSource());
    // A queue has no end known in advance, so its length is 0 although its sound exists.
    EXPECT_EQ(0.0f, clip->GetLength());
    ASSERT_FALSE(clip->GetSound().IsNull());
    const std::vector<uint8_t> bytes = SamplesPCM16(8192);
    // Queued before the channel starts, so the first block rendered already finds data.
    clip->QueueAudioData(bytes.data(), bytes.size());
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_FALSE(channel.IsNull());
    std::vector<float> out(8192 * 2);
    manager->GetAudioKitSystem()->renderFrames(8192, out.data());
    for (int i = 0; i < 8192; ++i)
    {
        int16_t sample = 0;
        memcpy(&sample, &bytes[size_t(i) * 2], 2);
        // Exact equality is sound here: a 16-bit value divided by 32768, a power of two, fits a
        // float without rounding. The first sample gives -1000 / 32768 = -0.030517578125. Frames
        // hold two floats, and index i * 2 is the first channel.
        ASSERT_EQ(float(sample) / 32768.0f, out[size_t(i) * 2]) << i;
    }
    // Dry: silence, and the voice waits for more.
    std::vector<float> dry(512 * 2, 1.0f);
    manager->GetAudioKitSystem()->renderFrames(512, dry.data());
    EXPECT_EQ(std::vector<float>(512 * 2, 0.0f), dry);
}
