#pragma once

// The audio kit: a float software mixer behind the system, sound, channel,
// channel group and DSP operations the audio module calls. It knows nothing
// of the engine: memory and file access come through the callbacks the
// caller installs, and its interface uses plain types only.

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef int AUDIOKIT_RESULT;
enum
{
    AUDIOKIT_OK = 0,
    AUDIOKIT_ERR_CHANNEL_ALLOC = 10,
    AUDIOKIT_ERR_FILE_BAD = 19,
    AUDIOKIT_ERR_FILE_COULDNOTSEEK = 20,
    AUDIOKIT_ERR_FILE_EOF = 22,
    AUDIOKIT_ERR_FILE_NOTFOUND = 23,
    AUDIOKIT_ERR_FORMAT = 25,
    AUDIOKIT_ERR_INITIALIZED = 31,
    AUDIOKIT_ERR_INTERNAL = 33,
    AUDIOKIT_ERR_INVALID_HANDLE = 36,
    AUDIOKIT_ERR_INVALID_PARAM = 37,
    AUDIOKIT_ERR_MEMORY = 43,
    AUDIOKIT_ERR_NET_SOCKET_ERROR = 51,
    AUDIOKIT_ERR_NOTREADY = 54,
    AUDIOKIT_ERR_OUTPUT_INIT = 60,
    AUDIOKIT_ERR_UNINITIALIZED = 92,
    AUDIOKIT_ERR_UNSUPPORTED = 93,
};
// The kit's text for a result code; "Unknown error." above 95.
const char* AudioKit_ErrorString(AUDIOKIT_RESULT result);

typedef uint32_t AUDIOKIT_MODE;
enum : uint32_t
{
    AUDIOKIT_DEFAULT = 0,
    AUDIOKIT_LOOP_OFF = 0x1,
    AUDIOKIT_LOOP_NORMAL = 0x2,
    AUDIOKIT_LOOP_BIDI = 0x4,
    AUDIOKIT_2D = 0x8,
    AUDIOKIT_3D = 0x10,
    AUDIOKIT_HARDWARE = 0x20,
    AUDIOKIT_SOFTWARE = 0x40,
    AUDIOKIT_CREATESTREAM = 0x80,
    AUDIOKIT_CREATESAMPLE = 0x100,
    AUDIOKIT_CREATECOMPRESSEDSAMPLE = 0x200,
    AUDIOKIT_OPENUSER = 0x400,
    AUDIOKIT_OPENMEMORY = 0x800,
    AUDIOKIT_OPENRAW = 0x1000,
    AUDIOKIT_OPENONLY = 0x2000,
    AUDIOKIT_ACCURATETIME = 0x4000,
    AUDIOKIT_MPEGSEARCH = 0x8000,
    AUDIOKIT_NONBLOCKING = 0x10000,
    AUDIOKIT_IGNORETAGS = 0x2000000,
};

typedef int AUDIOKIT_TIMEUNIT;
enum
{
    AUDIOKIT_TIMEUNIT_MS = 1,
    AUDIOKIT_TIMEUNIT_PCM = 2,
    AUDIOKIT_TIMEUNIT_PCMBYTES = 4,
    AUDIOKIT_TIMEUNIT_RAWBYTES = 8,
};

typedef int AUDIOKIT_OPENSTATE;
enum
{
    AUDIOKIT_OPENSTATE_READY = 0,
    AUDIOKIT_OPENSTATE_LOADING = 1,
    AUDIOKIT_OPENSTATE_ERROR = 2,
};

typedef int AUDIOKIT_OUTPUTTYPE;
enum
{
    AUDIOKIT_OUTPUTTYPE_AUTODETECT = 0,
    AUDIOKIT_OUTPUTTYPE_NOSOUND = 2,
    AUDIOKIT_OUTPUTTYPE_SDL = 5,
};

typedef int AUDIOKIT_SPEAKERMODE;
enum
{
    AUDIOKIT_SPEAKERMODE_MONO = 1,
    AUDIOKIT_SPEAKERMODE_STEREO = 2,
    AUDIOKIT_SPEAKERMODE_QUAD = 3,
    AUDIOKIT_SPEAKERMODE_SURROUND = 4,
    AUDIOKIT_SPEAKERMODE_5POINT1 = 5,
    AUDIOKIT_SPEAKERMODE_7POINT1 = 6,
    AUDIOKIT_SPEAKERMODE_SRS5_1_MATRIX = 7,
};

typedef int AUDIOKIT_SOUND_FORMAT;
enum
{
    AUDIOKIT_SOUND_FORMAT_NONE = 0,
    AUDIOKIT_SOUND_FORMAT_PCM8 = 1,
    AUDIOKIT_SOUND_FORMAT_PCM16 = 2,
    AUDIOKIT_SOUND_FORMAT_PCMFLOAT = 5,
};

typedef int AUDIOKIT_SOUND_TYPE;
enum
{
    AUDIOKIT_SOUND_TYPE_UNKNOWN = 0,
    AUDIOKIT_SOUND_TYPE_MPEG = 5,
    AUDIOKIT_SOUND_TYPE_OGGVORBIS = 6,
    AUDIOKIT_SOUND_TYPE_RAW = 7,
    AUDIOKIT_SOUND_TYPE_SOUNDBANK = 8,
    AUDIOKIT_SOUND_TYPE_WAV = 9,
    AUDIOKIT_SOUND_TYPE_TRACKER = 10,
};

typedef int AUDIOKIT_RESAMPLER;
enum
{
    AUDIOKIT_RESAMPLER_LINEAR = 1,
};

// The kit's own effect units by type. This kit keeps their parameters'
// places but passes the signal through unchanged.
typedef int AUDIOKIT_DSP_TYPE;
enum
{
    AUDIOKIT_DSP_TYPE_UNKNOWN = 0,
    AUDIOKIT_DSP_TYPE_LOWPASS = 3,
    AUDIOKIT_DSP_TYPE_HIGHPASS = 5,
    AUDIOKIT_DSP_TYPE_ECHO = 6,
    AUDIOKIT_DSP_TYPE_DISTORTION = 8,
    AUDIOKIT_DSP_TYPE_CHORUS = 12,
    AUDIOKIT_DSP_TYPE_SFXREVERB = 17,
    AUDIOKIT_DSP_TYPE_FORCEINT = 0x10000,
};

typedef int AUDIOKIT_DELAYTYPE;
enum
{
    AUDIOKIT_DELAYTYPE_END_MS = 0,
    AUDIOKIT_DELAYTYPE_DSPCLOCK_START = 1,
    AUDIOKIT_DELAYTYPE_DSPCLOCK_END = 2,
    AUDIOKIT_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    AUDIOKIT_DELAYTYPE_MAX = 4,
};

typedef uint32_t AUDIOKIT_MEMORY_TYPE;
enum : uint32_t
{
    AUDIOKIT_MEMORY_NORMAL = 0x0,
    AUDIOKIT_MEMORY_STREAM_FILE = 0x1,
    AUDIOKIT_MEMORY_STREAM_DECODE = 0x2,
    AUDIOKIT_MEMORY_SAMPLEDATA = 0x4,
    AUDIOKIT_MEMORY_DSP_OUTPUTBUFFER = 0x8,
    AUDIOKIT_MEMORY_ALL = 0xFFFFFFFF,
};

typedef uint32_t AUDIOKIT_INITFLAGS;
enum : uint32_t
{
    AUDIOKIT_INIT_NORMAL = 0,
    AUDIOKIT_INIT_ENABLE_PROFILE = 0x20,
};

typedef uint32_t AUDIOKIT_CAPS;
enum
{
    AUDIOKIT_CHANNEL_FREE = -1,
};

typedef int AUDIOKIT_CHANNEL_CALLBACKTYPE;
enum
{
    AUDIOKIT_CHANNEL_CALLBACKTYPE_END = 0,
};
typedef int AUDIOKIT_SYSTEM_CALLBACKTYPE;
enum
{
    AUDIOKIT_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

struct AUDIOKIT_VECTOR
{
    float x, y, z;
};

struct AUDIOKIT_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    void* ConnectionPoint;
};

// A 3D reverb's character: 20 fields of 4 bytes in this order.
struct AUDIOKIT_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};
static_assert(sizeof(AUDIOKIT_REVERB_PROPERTIES) == 80, "the reverb record is 20 fields of 4 bytes");

namespace AudioKit
{
class System;
class Sound;
class Reverb;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
}  // namespace AudioKit

typedef void* (*AUDIOKIT_MEMORY_ALLOCCALLBACK)(unsigned int size, AUDIOKIT_MEMORY_TYPE type);
typedef void* (*AUDIOKIT_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, AUDIOKIT_MEMORY_TYPE type);
typedef void (*AUDIOKIT_MEMORY_FREECALLBACK)(void* ptr, AUDIOKIT_MEMORY_TYPE type);

typedef AUDIOKIT_RESULT (*AUDIOKIT_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize,
                                                      void** handle, void** userdata);
typedef AUDIOKIT_RESULT (*AUDIOKIT_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef AUDIOKIT_RESULT (*AUDIOKIT_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                                      unsigned int* bytesread, void* userdata);
typedef AUDIOKIT_RESULT (*AUDIOKIT_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);

typedef AUDIOKIT_RESULT (*AUDIOKIT_CHANNEL_CALLBACK)(AudioKit::Channel* channel, AUDIOKIT_CHANNEL_CALLBACKTYPE type,
                                                     void* commanddata1, void* commanddata2);
typedef AUDIOKIT_RESULT (*AUDIOKIT_SYSTEM_CALLBACK)(AudioKit::System* system, AUDIOKIT_SYSTEM_CALLBACKTYPE type,
                                                    void* commanddata1, void* commanddata2);
typedef float (*AUDIOKIT_3D_ROLLOFFCALLBACK)(AudioKit::Channel* channel, float distance);
// Fills a user sound's samples: data is length bytes in the sound's format.
typedef AUDIOKIT_RESULT (*AUDIOKIT_SOUND_PCMREADCALLBACK)(AudioKit::Sound* sound, void* data, unsigned int length);

struct AUDIOKIT_DSP_STATE
{
    AudioKit::DSP* instance;
    void* plugindata;
};
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_READCALLBACK)(AUDIOKIT_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                                     unsigned int length, int inchannels, int outchannels);
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_CREATECALLBACK)(AUDIOKIT_DSP_STATE* state);
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_RELEASECALLBACK)(AUDIOKIT_DSP_STATE* state);
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_RESETCALLBACK)(AUDIOKIT_DSP_STATE* state);
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_SETPOSITIONCALLBACK)(AUDIOKIT_DSP_STATE* state, unsigned int position);
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_SETPARAMCALLBACK)(AUDIOKIT_DSP_STATE* state, int index, float value);
typedef AUDIOKIT_RESULT (*AUDIOKIT_DSP_GETPARAMCALLBACK)(AUDIOKIT_DSP_STATE* state, int index, float* value,
                                                         char* valuestr);
struct AUDIOKIT_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};
// A unit of the caller's own. Every callback may be null (nothing to do);
// the kit calls create when the unit is made, release when it is released,
// and the parameter callbacks for indices below numparameters only.
struct AUDIOKIT_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;
    AUDIOKIT_DSP_CREATECALLBACK create;
    AUDIOKIT_DSP_RELEASECALLBACK release;
    AUDIOKIT_DSP_RESETCALLBACK reset;
    AUDIOKIT_DSP_READCALLBACK read;
    AUDIOKIT_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    AUDIOKIT_DSP_PARAMETERDESC* paramdesc;
    AUDIOKIT_DSP_SETPARAMCALLBACK setparameter;
    AUDIOKIT_DSP_GETPARAMCALLBACK getparameter;
    void* config;
    int configwidth;
    int configheight;
    // Becomes the unit's user data (DSP::getUserData) and its state's plug-in data.
    void* userdata;
};

// The record that tells createSound more about what it opens. Fields the
// caller does not use stay zero; cbsize is the record's size in the build
// that fills it (216).
struct AUDIOKIT_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    AUDIOKIT_SOUND_FORMAT format;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    int* inclusionlist;
    int inclusionlistnum;
    AUDIOKIT_SOUND_PCMREADCALLBACK pcmreadcallback;
    void* pcmsetposcallback;
    void* nonblockcallback;
    const char* dlsname;
    const char* encryptionkey;
    int maxpolyphony;
    void* userdata;
    AUDIOKIT_SOUND_TYPE suggestedsoundtype;
    // The file callbacks of this sound alone (a download); null: the system's.
    AUDIOKIT_FILE_OPENCALLBACK useropen;
    AUDIOKIT_FILE_CLOSECALLBACK userclose;
    AUDIOKIT_FILE_READCALLBACK userread;
    AUDIOKIT_FILE_SEEKCALLBACK userseek;
    // What the kit's log lines call a sound whose name argument is no path
    // (a download's stream object); null: the name itself.
    const char* displayname;
    char reserved[216 - 176];
};
static_assert(sizeof(AUDIOKIT_CREATESOUNDEXINFO) >= 200, "the create-sound record keeps its published size");

namespace AudioKit
{
AUDIOKIT_RESULT Memory_Initialize(void* poolmem, int poollen, AUDIOKIT_MEMORY_ALLOCCALLBACK useralloc,
                                  AUDIOKIT_MEMORY_REALLOCCALLBACK userrealloc, AUDIOKIT_MEMORY_FREECALLBACK userfree,
                                  AUDIOKIT_MEMORY_TYPE memtypeflags);
AUDIOKIT_RESULT Debug_SetLevel(int level);
AUDIOKIT_RESULT System_Create(System** system);

class DSPConnection
{
public:
    AUDIOKIT_RESULT getInput(DSP** input);
    AUDIOKIT_RESULT getOutput(DSP** output);
    // The level at which the output hears the input (1 at first); read by
    // the mixer thread, so a relaxed atomic.
    AUDIOKIT_RESULT setMix(float mix);
    AUDIOKIT_RESULT getMix(float* mix);

    DSP* m_Input = nullptr;
    DSP* m_Output = nullptr;
    std::atomic<float> m_Mix{1.0f};
};

class DSP
{
public:
    AUDIOKIT_RESULT release();
    // Takes the unit out of wherever it is connected, keeping the chain it
    // sat in whole; the unit stays alive.
    AUDIOKIT_RESULT remove();
    AUDIOKIT_RESULT getInput(int index, DSP** input, DSPConnection** connection);
    AUDIOKIT_RESULT getOutput(int index, DSP** output, DSPConnection** connection);
    AUDIOKIT_RESULT getNumInputs(int* count);
    AUDIOKIT_RESULT getNumOutputs(int* count);
    AUDIOKIT_RESULT addInput(DSP* input, DSPConnection** connection);
    AUDIOKIT_RESULT disconnectFrom(DSP* target);
    AUDIOKIT_RESULT disconnectAll(bool inputs, bool outputs);
    AUDIOKIT_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    AUDIOKIT_RESULT setBypass(bool bypass);
    AUDIOKIT_RESULT getBypass(bool* bypass);
    // An inactive unit is left out of the mix: it gives silence and pulls
    // nothing from its inputs.
    AUDIOKIT_RESULT setActive(bool active);
    AUDIOKIT_RESULT getActive(bool* active);
    // The parameters of a unit made by type (a value outside the parameter's
    // range or an index past the type's count is refused and changes
    // nothing), or those a caller's unit handles through its callbacks (an
    // index past its count is refused).
    AUDIOKIT_RESULT setParameter(int index, float value);
    AUDIOKIT_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    AUDIOKIT_RESULT getNumParameters(int* count);
    // A caller's unit: its reset callback.
    AUDIOKIT_RESULT reset();
    AUDIOKIT_RESULT setUserData(void* userdata);
    AUDIOKIT_RESULT getUserData(void** userdata);
    AUDIOKIT_RESULT getSystemObject(System** system);
};

// A reverb placed in the world: full inside its minimum distance from the
// listener, fading to nothing at its maximum. Every active one is mixed by
// distance into the system's one "SFX Reverb" unit.
class Reverb
{
public:
    AUDIOKIT_RESULT release();
    AUDIOKIT_RESULT set3DAttributes(const AUDIOKIT_VECTOR* position, float mindistance, float maxdistance);
    AUDIOKIT_RESULT get3DAttributes(AUDIOKIT_VECTOR* position, float* mindistance, float* maxdistance);
    AUDIOKIT_RESULT setProperties(const AUDIOKIT_REVERB_PROPERTIES* properties);
    AUDIOKIT_RESULT getProperties(AUDIOKIT_REVERB_PROPERTIES* properties);
    AUDIOKIT_RESULT setActive(bool active);
    AUDIOKIT_RESULT getActive(bool* active);
};

class ChannelGroup
{
public:
    AUDIOKIT_RESULT release();
    AUDIOKIT_RESULT addGroup(ChannelGroup* group);
    AUDIOKIT_RESULT getParentGroup(ChannelGroup** group);
    AUDIOKIT_RESULT getNumGroups(int* count);
    AUDIOKIT_RESULT getGroup(int index, ChannelGroup** group);
    AUDIOKIT_RESULT getName(char* name, int namelen);
    AUDIOKIT_RESULT getNumChannels(int* count);
    AUDIOKIT_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    AUDIOKIT_RESULT getDSPHead(DSP** dsp);
    AUDIOKIT_RESULT setVolume(float volume);
    AUDIOKIT_RESULT getVolume(float* volume);
    // This build's second, mixer volume factor (clamped to 0..1000): the
    // product down the tree scales the voices' reverb sends and the
    // audibility that picks virtual voices, never the direct signal (a
    // mixer's fader unit applies the gain there).
    AUDIOKIT_RESULT setVolume2(float volume);
    AUDIOKIT_RESULT getVolume2(float* volume);
    // A pitch factor for every voice below the group, multiplied down the tree.
    AUDIOKIT_RESULT setPitch(float pitch);
    AUDIOKIT_RESULT getPitch(float* pitch);
    // The index-th playing voice of the group itself (not of its children).
    AUDIOKIT_RESULT getChannel(int index, Channel** channel);
    AUDIOKIT_RESULT setPaused(bool paused);
    AUDIOKIT_RESULT getPaused(bool* paused);
    AUDIOKIT_RESULT setMute(bool mute);
    AUDIOKIT_RESULT stop();
};

class Sound
{
public:
    AUDIOKIT_RESULT release();
    AUDIOKIT_RESULT getOpenState(AUDIOKIT_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
                                 bool* diskbusy);
    AUDIOKIT_RESULT getNumSubSounds(int* count);
    AUDIOKIT_RESULT getSubSound(int index, Sound** subsound);
    AUDIOKIT_RESULT setUserData(void* userdata);
    AUDIOKIT_RESULT getUserData(void** userdata);
    AUDIOKIT_RESULT getMode(AUDIOKIT_MODE* mode);
    AUDIOKIT_RESULT setMode(AUDIOKIT_MODE mode);
    AUDIOKIT_RESULT getLength(unsigned int* length, AUDIOKIT_TIMEUNIT unit);
    AUDIOKIT_RESULT getFormat(AUDIOKIT_SOUND_TYPE* type, AUDIOKIT_SOUND_FORMAT* format, int* channels, int* bits);
    AUDIOKIT_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    AUDIOKIT_RESULT getSystemObject(System** system);
    // Copies the decoded samples from a frame on, interleaved floats.
    AUDIOKIT_RESULT readData(unsigned int firstFrame, float* buffer, unsigned int frames, unsigned int* framesRead);
};

class Channel
{
public:
    AUDIOKIT_RESULT stop();
    AUDIOKIT_RESULT isPlaying(bool* playing);
    AUDIOKIT_RESULT setPaused(bool paused);
    AUDIOKIT_RESULT getPaused(bool* paused);
    AUDIOKIT_RESULT setVolume(float volume);
    AUDIOKIT_RESULT getVolume(float* volume);
    AUDIOKIT_RESULT setFrequency(float frequency);
    AUDIOKIT_RESULT getFrequency(float* frequency);
    AUDIOKIT_RESULT setPan(float pan);
    AUDIOKIT_RESULT setMute(bool mute);
    AUDIOKIT_RESULT setPriority(int priority);
    AUDIOKIT_RESULT setMode(AUDIOKIT_MODE mode);
    AUDIOKIT_RESULT setPosition(unsigned int position, AUDIOKIT_TIMEUNIT unit);
    AUDIOKIT_RESULT getPosition(unsigned int* position, AUDIOKIT_TIMEUNIT unit);
    AUDIOKIT_RESULT setDelay(AUDIOKIT_DELAYTYPE type, unsigned int delayhi, unsigned int delaylo);
    AUDIOKIT_RESULT getDelay(AUDIOKIT_DELAYTYPE type, unsigned int* delayhi, unsigned int* delaylo);
    AUDIOKIT_RESULT setChannelGroup(ChannelGroup* group);
    AUDIOKIT_RESULT getChannelGroup(ChannelGroup** group);
    AUDIOKIT_RESULT setCallback(AUDIOKIT_CHANNEL_CALLBACK callback);
    AUDIOKIT_RESULT setUserData(void* userdata);
    AUDIOKIT_RESULT getUserData(void** userdata);
    AUDIOKIT_RESULT setReverbProperties(const AUDIOKIT_REVERB_CHANNELPROPERTIES* properties);
    AUDIOKIT_RESULT getReverbProperties(AUDIOKIT_REVERB_CHANNELPROPERTIES* properties);
    AUDIOKIT_RESULT set3DAttributes(const AUDIOKIT_VECTOR* pos, const AUDIOKIT_VECTOR* vel);
    AUDIOKIT_RESULT set3DConeOrientation(AUDIOKIT_VECTOR* orientation);
    AUDIOKIT_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    AUDIOKIT_RESULT set3DDopplerLevel(float level);
    AUDIOKIT_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    AUDIOKIT_RESULT set3DPanLevel(float level);
    AUDIOKIT_RESULT set3DSpread(float angle);
    AUDIOKIT_RESULT getCurrentSound(Sound** sound);
};

class System
{
public:
    AUDIOKIT_RESULT release();
    AUDIOKIT_RESULT setFileSystem(AUDIOKIT_FILE_OPENCALLBACK useropen, AUDIOKIT_FILE_CLOSECALLBACK userclose,
                                  AUDIOKIT_FILE_READCALLBACK userread, AUDIOKIT_FILE_SEEKCALLBACK userseek,
                                  void* userasyncread, void* userasynccancel, int blockalign);
    AUDIOKIT_RESULT getNumDrivers(int* numdrivers);
    AUDIOKIT_RESULT getDriver(int* driver);
    AUDIOKIT_RESULT setDriver(int driver);
    AUDIOKIT_RESULT getDriverCaps(int id, AUDIOKIT_CAPS* caps, int* controlpaneloutputrate,
                                  AUDIOKIT_SPEAKERMODE* controlpanelspeakermode);
    AUDIOKIT_RESULT setOutput(AUDIOKIT_OUTPUTTYPE output);
    AUDIOKIT_RESULT getOutput(AUDIOKIT_OUTPUTTYPE* output);
    AUDIOKIT_RESULT setSpeakerMode(AUDIOKIT_SPEAKERMODE mode);
    AUDIOKIT_RESULT getSpeakerMode(AUDIOKIT_SPEAKERMODE* mode);
    AUDIOKIT_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    AUDIOKIT_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    AUDIOKIT_RESULT getSoftwareFormat(int* samplerate, AUDIOKIT_SOUND_FORMAT* format, int* numoutputchannels,
                                      int* maxinputchannels, AUDIOKIT_RESAMPLER* resamplemethod, int* bits);
    AUDIOKIT_RESULT setSoftwareFormat(int samplerate, AUDIOKIT_SOUND_FORMAT format, int numoutputchannels,
                                      int maxinputchannels, AUDIOKIT_RESAMPLER resamplemethod);
    AUDIOKIT_RESULT setSoftwareChannels(int numsoftwarechannels);
    AUDIOKIT_RESULT init(int maxchannels, AUDIOKIT_INITFLAGS flags, void* extradriverdata);
    AUDIOKIT_RESULT close();
    AUDIOKIT_RESULT update();
    AUDIOKIT_RESULT setStreamBufferSize(unsigned int filebuffersize, AUDIOKIT_TIMEUNIT unit);
    AUDIOKIT_RESULT setCallback(AUDIOKIT_SYSTEM_CALLBACK callback);
    AUDIOKIT_RESULT set3DRolloffCallback(AUDIOKIT_3D_ROLLOFFCALLBACK callback);
    AUDIOKIT_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    AUDIOKIT_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    // Where listener 0 is (the only one): stored and answered, not heard.
    AUDIOKIT_RESULT set3DListenerAttributes(int listener, const AUDIOKIT_VECTOR* pos, const AUDIOKIT_VECTOR* vel,
                                            const AUDIOKIT_VECTOR* forward, const AUDIOKIT_VECTOR* up);
    AUDIOKIT_RESULT get3DListenerAttributes(int listener, AUDIOKIT_VECTOR* pos, AUDIOKIT_VECTOR* vel,
                                            AUDIOKIT_VECTOR* forward, AUDIOKIT_VECTOR* up);
    AUDIOKIT_RESULT getMasterChannelGroup(ChannelGroup** group);
    AUDIOKIT_RESULT createChannelGroup(const char* name, ChannelGroup** group);
    AUDIOKIT_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    AUDIOKIT_RESULT createSound(const char* name, AUDIOKIT_MODE mode, AUDIOKIT_CREATESOUNDEXINFO* exinfo,
                                Sound** sound);
    AUDIOKIT_RESULT createStream(const char* name, AUDIOKIT_MODE mode, AUDIOKIT_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound);
    AUDIOKIT_RESULT createDSP(const AUDIOKIT_DSP_DESCRIPTION* description, DSP** dsp);
    // A unit of one of the kit's effect types; unknown types are refused.
    AUDIOKIT_RESULT createDSPByType(AUDIOKIT_DSP_TYPE type, DSP** dsp);
    AUDIOKIT_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel);
    // A voice that plays the unit's output (the unit taken out of the graph
    // first) at the output rate.
    AUDIOKIT_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel);
    // A 3D reverb; the first one makes the "SFX Reverb" unit, an input of the
    // soundcard unit, that every voice sends to by its reverb Room level.
    AUDIOKIT_RESULT createReverb(Reverb** reverb);
    // The weight of each active reverb at the listener and the level they
    // give the "SFX Reverb" unit (see the README), as of the last block.
    AUDIOKIT_RESULT getReverbLevel(float* level);
    AUDIOKIT_RESULT getChannelsPlaying(int* channels);
    // Mixes exactly frames output frames into out (interleaved, the output
    // channel count wide; may be null) on the calling thread. Only an opened
    // system without a device thread renders this way.
    AUDIOKIT_RESULT renderFrames(unsigned int frames, float* out);
    AUDIOKIT_RESULT getOutputChannels(int* channels);
};
}  // namespace AudioKit
