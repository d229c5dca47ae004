// A download clip's sound is read from the request's partial data through
// the kit's file callbacks: the bytes, the progress they claim and the reads
// and seeks the decoder makes are all outside input. Each input is opened as
// a raw sound through the callbacks, then walked by a script of reads and
// seeks taken from its own first bytes.
#include <cstring>
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTesting.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/WebRequest/WWW.h"

namespace
{
// Plays each input through the callbacks twice: first createSound drives them, then the entry
// point calls them itself in an order the input picks. The first two bytes set the claimed
// progress, sample format and channel count, and the rest becomes the body of a fake download
// whose address stands in for a file name. One silent sound system is made on first use and kept
// for later runs, while the download is made and released within each run.
void Quiet(const char*) {}

class FuzzDownload final : public WWW
{
public:
    FuzzDownload(const uint8_t* data, size_t size, float progress)
        : WWW(false, 0, 0, 0), m_Bytes(data, data + size), m_Progress(progress)
    {
    }
    // Whole and partial data are the same full body whatever the progress says, so only
    // GetProgress and IsDownloadComplete tell the states apart.
    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() override { return m_Bytes.data(); }
    int32_t GetSize() override { return int32_t(m_Bytes.size()); }
    int32_t GetPartialSize() override { return int32_t(m_Bytes.size()); }
    double GetSecondsRemaining() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return m_Progress; }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetUrl() override { return "http://example.invalid/voice.bin"; }
    // Only exactly 1.0f counts as complete; a claimed 2.0f lies beyond the end yet is still
    // reported as unfinished.
    bool IsDownloadComplete() override { return m_Progress == 1.0f; }
    void CompleteArchiveStream() override {}
    bool PlatformYesNoQuery() override { return true; }
    bool IsDone() override { return true; }

private:
    std::vector<uint8_t> m_Bytes;
    float m_Progress;
};

AudioKit::System* OpenSystem()
{
    static AudioKit::System* system = []
    {
        AudioKit::Testing_SetLogCallback(Quiet);
        AudioKit::System* created = nullptr;
        AudioKit::System_Create(&created);
        created->setOutput(AUDIOKIT_OUTPUTTYPE_NOSOUND);
        created->init(32, 0, nullptr);
        return created;
    }();
    return system;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const float kProgress[] = {0.0f, 0.25f, 0.5f, 1.0f, 1e-30f, 2.0f};
    // The modulo keeps the index inside the table: byte 3 picks 1.0f and byte 10 picks 1e-30f.
    const float progress = kProgress[data[0] % 6];
    const AUDIOKIT_SOUND_FORMAT format =
        data[1] % 2 == 0 ? AUDIOKIT_SOUND_FORMAT_PCM16 : AUDIOKIT_SOUND_FORMAT_PCMFLOAT;
    FuzzDownload* download = VANTU_NEW(FuzzDownload, kMemNewDelete, data + 2, size - 2, progress);

    AUDIOKIT_CREATESOUNDEXINFO info;
    memset(&info, 0, sizeof(info));
    info.cbsize = 216;
    info.format = format;
    // The same byte sets format and channels: 0 gives mono PCM16, 1 gives two float channels, 5
    // gives three.
    info.numchannels = 1 + data[1] % 3;
    info.defaultfrequency = 22050;
    info.useropen = WWWFileOpen;
    info.userclose = WWWFileClose;
    info.userread = WWWFileRead;
    info.userseek = WWWFileSeek;
    AudioKit::Sound* sound = nullptr;
    if (OpenSystem()->createSound(reinterpret_cast<const char*>(download), AUDIOKIT_OPENRAW | AUDIOKIT_CREATESAMPLE,
                                  &info, &sound) == AUDIOKIT_OK)
        sound->release();

    // The decoder's own walk: reads and seeks anywhere, past the end too.
    unsigned int fileSize = 0;
    void* handle = nullptr;
    void* state = nullptr;
    if (WWWFileOpen(reinterpret_cast<const char*>(download), 0, &fileSize, &handle, &state) == AUDIOKIT_OK)
    {
        uint8_t buffer[256];
        // Each step takes two bytes, an action and its amount, and the bound of 66 allows at most
        // 32 steps. The script bytes are also the start of the body being read.
        for (size_t i = 2; i + 1 < size && i < 66; i += 2)
        {
            unsigned int got = 0;
            if (data[i] % 2 == 0)
            {
                // One byte asks for at most 255 bytes, which fits the 256-byte buffer.
                const unsigned int wanted = data[i + 1];
                if (WWWFileRead(handle, buffer, wanted, &got, state) != AUDIOKIT_ERR_NOTREADY && got > wanted)
                    __builtin_trap();
            }
            else
                WWWFileSeek(handle, unsigned(data[i + 1]) * 7u, state);
        }
        WWWFileClose(handle, state);
    }
    // The sound and the handle both read from the download, so it goes last.
    download->Release();
    return 0;
}

void VantuFuzzWriteSeeds(const char* folder)
{
    std::vector<uint8_t> seed = {3, 0};
    for (int i = 0; i < 400; ++i)
        seed.push_back(uint8_t(i * 7));
    VantuFuzzWriteSeed(folder, "raw-complete", seed.data(), seed.size());
    seed[0] = 1;
    seed[1] = 1;
    VantuFuzzWriteSeed(folder, "raw-quarter-float", seed.data(), seed.size());
    // Claims no progress over a ten-byte body, then reads 16, seeks to 21, reads 200, seeks to
    // 1785 and reads 1; both seeks land past the end.
    const uint8_t walk[] = {0, 0, 0, 16, 1, 3, 0, 200, 1, 255, 0, 1};
    VantuFuzzWriteSeed(folder, "walk-unsized", walk, sizeof(walk));
}
