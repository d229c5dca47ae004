// Sound data reaches the audio kit from clip files and downloads: every
// container count, offset and size and every Ogg Vorbis stream is outside
// input. Each input is opened as a container and as a plain sound; an
// accepted sound must answer its length and those of its sub-sounds.
#include <vector>

#include "Fuzz/FuzzTarget.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitSoundBank.h"
#include "Platform/AudioKit/AudioKitTesting.h"
#include "Platform/AudioKit/Tests/AudioKitTestSignals.h"

namespace
{
void Quiet(const char*) {}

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

void OpenAndCheck(const uint8_t* data, size_t size, AUDIOKIT_SOUND_TYPE suggested)
{
    AUDIOKIT_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = unsigned(size);
    info.suggestedsoundtype = suggested;
    AudioKit::Sound* sound = nullptr;
    std::vector<uint8_t> copy(data, data + size);
    if (OpenSystem()->createSound(reinterpret_cast<const char*>(copy.data()), AUDIOKIT_OPENMEMORY, &info, &sound) !=
        AUDIOKIT_OK)
        return;
    unsigned int length = 0;
    sound->getLength(&length, AUDIOKIT_TIMEUNIT_PCM);
    int count = 0;
    sound->getNumSubSounds(&count);
    for (int i = 0; i < count; ++i)
    {
        AudioKit::Sound* sub = nullptr;
        if (sound->getSubSound(i, &sub) != AUDIOKIT_OK || sub == nullptr)
            __builtin_trap();
        sub->getLength(&length, AUDIOKIT_TIMEUNIT_MS);
    }
    sound->release();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OpenAndCheck(data, size, AUDIOKIT_SOUND_TYPE_SOUNDBANK);
    OpenAndCheck(data, size, AUDIOKIT_SOUND_TYPE_UNKNOWN);
    return 0;
}

void VantuFuzzWriteSeeds(const char* folder)
{
    std::vector<uint8_t> ogg = AudioKitTestSignals::EncodeOggSine(2000, 2, 22050, 440.0f);
    VantuFuzzWriteSeed(folder, "clip-ogg", ogg.data(), ogg.size());
    AudioKit::SoundBankWriter writer;
    std::vector<int16_t> pcm = AudioKitTestSignals::SinePCM16(300, 1, 22050, 100.0f, 0.5f);
    std::vector<float> floats(200, 0.25f);
    writer.AddPCM16(pcm.data(), 300, 1, 22050);
    writer.AddPCMFloat(floats.data(), 100, 2, 48000);
    writer.AddOggVorbis(ogg.data(), uint32_t(ogg.size()));
    std::vector<uint8_t> bank = writer.Write();
    VantuFuzzWriteSeed(folder, "bank-three", bank.data(), bank.size());
}
