/*
 * Wraps native plugin effects as AudioKit units. GetAudioPluginDSPFactories keeps one factory per
 * effect name, each with a kit description built from the plugin's definition. CreateDSP makes an
 * AudioPluginEffectState for each unit and hands it to the kit as user data; the static callbacks
 * find it there and forward to the plugin's functions. A description is counted, with one
 * reference for the factory and one for each state, so it lives until the last of them is gone.
 * States created with an instance list are also linked in a ring, through which the factory
 * releases them.
 */
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioPluginInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioPluginDSPFactory";
constexpr AUDIOKIT_RESULT kUnsupported = AUDIOKIT_RESULT(80);

NativePluginCountFunction g_PluginCount = nullptr;
NativePluginEffectsFunction g_PluginEffects = nullptr;
std::vector<AudioPluginDSPFactory*>* g_Factories = nullptr;

// A fixed-size text copied so that it always ends within its field: a name
// without a terminator is cut, never read past.
template <size_t N, size_t M>
void CopyBounded(char (&to)[N], const char (&from)[M])
{
    // The smaller array sets the limit, less one for the terminator. From 32 characters to 16 the
    // limit is 15, so a name of 20 keeps its first 15; from 4 to 8 it is 3, so an unterminated
    // "abcd" becomes "abc".
    const size_t limit = (N < M ? N : M) - 1;
    size_t length = 0;
    while (length < limit && from[length] != 0)
        ++length;
    memcpy(to, from, length);
    to[length] = 0;
}

template <class T>
T* AllocateArray(size_t count)
{
    // A byte count that overflows asks for the largest size, which fails.
    const size_t bytes = count > SIZE_MAX / sizeof(T) ? SIZE_MAX : count * sizeof(T);
    // A count of zero still asks for one byte, so an effect without parameters does not depend on
    // how a request for zero bytes is answered.
    void* p = VANTU_MALLOC(kMemAudio, bytes != 0 ? bytes : 1);
    if (p != nullptr)
        memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// Finds the effect state behind a unit. A null return always comes with the error to pass on: the
// kit's own if getUserData failed, otherwise an invalid handle. The result is OK only together
// with a state.
AudioPluginEffectState* StateOf(AUDIOKIT_DSP_STATE* dspState, AUDIOKIT_RESULT& result)
{
    void* userData = nullptr;
    result = AUDIOKIT_ERR_INVALID_HANDLE;
    if (dspState == nullptr || dspState->instance == nullptr)
        return nullptr;
    const AUDIOKIT_RESULT got = dspState->instance->getUserData(&userData);
    if (got != AUDIOKIT_OK)
    {
        result = got;
        return nullptr;
    }
    if (userData == nullptr)
        return nullptr;
    result = AUDIOKIT_OK;
    return static_cast<AudioPluginEffectState*>(userData);
}

void RefreshFromClock(AudioPluginEffectState& state)
{
    const DSPClockBlock* clock = state.clock;
    if (clock == nullptr)
        return;
    // Only the two low bits follow the clock; the rest belong to the state. State flags 1101 with
    // clock flags 0010 give 1110 in binary.
    state.flags = (state.flags & ~3u) | (clock->flags & 3u);
    // Relaxed order makes the tick itself an atomic read but orders nothing around it.
    state.currdsptick = clock->dspTick.load(std::memory_order_relaxed);
    state.samplerate = clock->outputSampleRate;
}

// Plugin functions return 0 for success. Any other number becomes the one kit error, so the
// plugin's own code is lost here.
AUDIOKIT_RESULT Forwarded(int result)
{
    return result == 0 ? AUDIOKIT_OK : kUnsupported;
}

void Unlink(AudioPluginEffectState* state)
{
    if (state->previous != nullptr)
        state->previous->next = state->next;
    if (state->next != nullptr)
        state->next->previous = state->previous;
    // A removed state points to itself, so unlinking it again changes nothing. The same holds for
    // states that were never in a list.
    state->previous = state->next = state;
}

void DropReference(AudioPluginDSPDescription* description)
{
    if (description != nullptr && --description->references == 0)
        ReleaseAudioPluginDSPDescription(description);
}
}  // namespace

bool IsUsableAudioPluginDefinition(const AudioPluginDefinition& definition)
{
    // The sizes are compared first, and the short circuit keeps the later fields unread when the
    // layout differs. A missing parameter table is accepted only with a parameter count of zero.
    return definition.structsize == sizeof(AudioPluginDefinition) &&
           definition.paramstructsize == sizeof(AudioPluginParameterDefinition) &&
           (definition.numparameters == 0 || definition.paramdefs != nullptr);
}

// Copies a plugin's definition into a description that the kit can use. The count starts at zero
// and the caller must set or raise it; a drop before that would step past zero and free nothing.
AudioPluginDSPDescription* BuildAudioPluginDSPDescription(const AudioPluginDefinition& definition)
{
    AudioPluginDSPDescription* description = VANTU_NEW(AudioPluginDSPDescription, kMemAudio);
    memset(&description->kit, 0, sizeof(description->kit));
    // The function pointers in the copy still lead into the plugin, which must stay loaded while a
    // unit can call them.
    description->definition = definition;
    description->references = 0;
    CopyBounded(description->kit.name, definition.name);
    const uint32_t count = definition.numparameters;
    AUDIOKIT_DSP_PARAMETERDESC* parameters = AllocateArray<AUDIOKIT_DSP_PARAMETERDESC>(count);
    AudioPluginParameterDefinition* table = AllocateArray<AudioPluginParameterDefinition>(count);
    // The table is copied so that the description does not rely on the plugin's array. The copy is
    // shallow: its description pointers still lead to the plugin's texts, which is why the loop
    // below duplicates them for the kit.
    if (count != 0 && definition.paramdefs != nullptr)
        memcpy(table, definition.paramdefs, size_t(count) * sizeof(AudioPluginParameterDefinition));
    description->definition.paramdefs = table;
    description->kit.create = AudioPluginDSPCreateCallback;
    description->kit.release = AudioPluginDSPReleaseCallback;
    description->kit.reset = AudioPluginDSPResetCallback;
    description->kit.read = AudioPluginDSPReadCallback;
    description->kit.setposition = AudioPluginDSPSetPositionCallback;
    description->kit.setparameter = AudioPluginDSPSetParameterCallback;
    description->kit.getparameter = AudioPluginDSPGetParameterCallback;
    description->kit.numparameters = int(count);
    description->kit.paramdesc = parameters;
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioPluginParameterDefinition& source = table[i];
        AUDIOKIT_DSP_PARAMETERDESC& target = parameters[i];
        target.defaultval = source.defaultval;
        // The text may be longer than any field: it is copied whole, to its terminator.
        const char* text = source.description != nullptr ? source.description : "";
        const size_t length = strlen(text);
        char* copy = static_cast<char*>(VANTU_MALLOC(kMemAudio, length + 1));
        memcpy(copy, text, length + 1);
        target.description = copy;
        CopyBounded(target.label, source.unit);
        target.min = source.min;
        target.max = source.max;
        CopyBounded(target.name, source.name);
    }
    return description;
}

void ReleaseAudioPluginDSPDescription(AudioPluginDSPDescription* description)
{
    if (description == nullptr)
        return;
    // The texts go first, since the array freed next holds the only pointers to them. The
    // paramdefs freed after it is the copy made by the build function, not the plugin's table.
    for (int i = 0; i < description->kit.numparameters; ++i)
        VANTU_FREE(kMemAudio, const_cast<char*>(description->kit.paramdesc[i].description));
    VANTU_FREE(kMemAudio, description->kit.paramdesc);
    VANTU_FREE(kMemAudio, description->definition.paramdefs);
    VANTU_DELETE(description, kMemAudio);
}

AudioPluginDSPFactory::AudioPluginDSPFactory(const AudioPluginDefinition& definition, bool withInstanceList)
{
    if (!IsUsableAudioPluginDefinition(definition))
    {
        LogMessage(Format("Audio effect definition \"%.32s\" has structure size %u and parameter definition size %u "
                          "where %u and %u are expected; it is not used.",
                          definition.name, definition.structsize, definition.paramstructsize,
                          unsigned(sizeof(AudioPluginDefinition)), unsigned(sizeof(AudioPluginParameterDefinition))),
                   0, kSource, __LINE__, kLogModeError, 0);
        // m_Description is not set on this path; CreateDSP and the registry scan test it for null
        // to recognise a refused definition.
        return;
    }
    m_Description = BuildAudioPluginDSPDescription(definition);
    m_Description->references = 1;
    if (withInstanceList)
    {
        m_Instances = VANTU_NEW(AudioPluginEffectState, kMemAudio);
        memset(m_Instances, 0, sizeof(*m_Instances));
        // The head is a dummy state that stands for no unit. Linked to itself it means an empty
        // ring, and insertion and removal need no special case for the first or last state.
        m_Instances->previous = m_Instances->next = m_Instances;
    }
}

AudioPluginDSPFactory::~AudioPluginDSPFactory()
{
    if (m_Instances != nullptr)
    {
        // Each release unlinks its own state.
        while (m_Instances->next != m_Instances)
        {
            AudioPluginEffectState* state = m_Instances->next;
            if (state->dsp != nullptr)
                state->dsp->release();
            // Reached with the state still first if it had no unit or the release did not unlink
            // it; without this step the loop would never end. After a normal release the state is
            // already freed, so only its address is compared.
            if (m_Instances->next == state)
                Unlink(state);
        }
        VANTU_DELETE(m_Instances, kMemAudio);
    }
    // Dropped after the units, because their release callbacks still read the definition through
    // it.
    DropReference(m_Description);
}

int AudioPluginDSPFactory::GetInstanceCount() const
{
    // Without an instance list the answer is 0, even while units of this factory are alive.
    int count = 0;
    if (m_Instances != nullptr)
        for (AudioPluginEffectState* s = m_Instances->next; s != m_Instances; s = s->next)
            ++count;
    return count;
}

// Builds the state completely, links it and then asks the kit for the unit, since the create
// callback reads the state through the user data. Returns null if the definition was refused, the
// system is null or the kit fails.
AudioKit::DSP* AudioPluginDSPFactory::CreateDSP(AudioKit::System* system, void* effectData, float* sidechainBuffer)
{
    if (m_Description == nullptr || system == nullptr)
        return nullptr;
    AudioPluginEffectState* state = VANTU_NEW(AudioPluginEffectState, kMemAudio);
    memset(state, 0, sizeof(*state));
    state->structsize = 64;
    state->effectdata = effectData;
    state->sidechainbuffer = sidechainBuffer;
    state->clock = &GetDSPClockBlock();
    state->description = m_Description;
    // The state's own reference, given back by the release callback or by the failure path below.
    ++m_Description->references;
    if ((m_Description->definition.flags & kAudioPluginFlagSideChainTarget) != 0)
        state->flags = kAudioPluginStateSideChainTarget;
    if (m_Instances != nullptr)
    {
        // Inserting before the head appends at the end, so the ring keeps creation order. With A
        // present, B gets previous A and next head, then A and the head are pointed at B.
        state->previous = m_Instances->previous;
        state->next = m_Instances;
        m_Instances->previous->next = state;
        m_Instances->previous = state;
    }
    else
        state->previous = state->next = state;
    // The kit description is shared by all units of the factory and this field is overwritten for
    // each, so two creations from one factory must not overlap.
    m_Description->kit.userdata = state;
    AudioKit::DSP* dsp = nullptr;
    if (system->createDSP(&m_Description->kit, &dsp) == AUDIOKIT_OK && dsp != nullptr)
    {
        state->dsp = dsp;
        return dsp;
    }
    // Undoes the steps above; the description is dropped before the state that holds the pointer
    // to it is deleted.
    Unlink(state);
    DropReference(state->description);
    VANTU_DELETE(state, kMemAudio);
    return nullptr;
}

void AudioPluginDSPFactory::ReleaseDSP(AudioKit::DSP* dsp)
{
    if (dsp != nullptr)
        dsp->release();
}

AUDIOKIT_RESULT AudioPluginDSPCreateCallback(AUDIOKIT_DSP_STATE* dspState)
{
    AUDIOKIT_RESULT result;
    AudioPluginEffectState* state = StateOf(dspState, result);
    if (state == nullptr)
        return result;
    RefreshFromClock(*state);
    const AudioPluginDefinition& definition = state->description->definition;
    if (definition.create != nullptr && definition.create(state) != 0)
        result = kUnsupported;
    // Kept in the block state as well, so the read callback finds it without a lookup.
    dspState->plugindata = state;
    return result;
}

AUDIOKIT_RESULT AudioPluginDSPReleaseCallback(AUDIOKIT_DSP_STATE* dspState)
{
    AUDIOKIT_RESULT result;
    AudioPluginEffectState* state = StateOf(dspState, result);
    if (state == nullptr)
        return result;
    // Both routes to the state are cut before it is freed: a later callback then gets an invalid
    // handle instead of a dangling pointer.
    dspState->instance->setUserData(nullptr);
    dspState->plugindata = nullptr;
    const AudioPluginDefinition& definition = state->description->definition;
    // A failure of the plugin's release only changes the result; the state is still unlinked and
    // freed. The call must come before the reference is dropped, as the definition lies inside the
    // description.
    if (definition.release != nullptr && definition.release(state) != 0)
        result = kUnsupported;
    Unlink(state);
    DropReference(state->description);
    VANTU_DELETE(state, kMemAudio);
    return result;
}

AUDIOKIT_RESULT AudioPluginDSPResetCallback(AUDIOKIT_DSP_STATE* dspState)
{
    AUDIOKIT_RESULT result;
    AudioPluginEffectState* state = StateOf(dspState, result);
    if (state == nullptr)
        return result;
    const AudioPluginDefinition& definition = state->description->definition;
    // A callback that the plugin leaves null counts as success, here and in the other forwarding
    // functions.
    return definition.reset != nullptr ? Forwarded(definition.reset(state)) : AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioPluginDSPReadCallback(AUDIOKIT_DSP_STATE* dspState, float* inbuffer, float* outbuffer,
                                           unsigned int length, int inchannels, int outchannels)
{
    if (dspState == nullptr)
        return AUDIOKIT_ERR_INVALID_HANDLE;
    // The unit's block state keeps the effect state once it is known, so
    // each block after the first goes without the unit's user-data call.
    AudioPluginEffectState* state = static_cast<AudioPluginEffectState*>(dspState->plugindata);
    if (state == nullptr)
    {
        AUDIOKIT_RESULT found;
        state = StateOf(dspState, found);
        if (state == nullptr)
            return found;
        dspState->plugindata = state;
    }
    // Tick, sample rate and clock flags are brought up to date before each block, so the effect
    // sees the current values.
    RefreshFromClock(*state);
    const AudioPluginProcessCallback process = state->description->definition.process;
    if (state->sidechainbuffer == nullptr || (state->flags & kAudioPluginStateSideChainTarget) == 0)
    {
        const bool failed = process != nullptr && process(state, inbuffer, outbuffer, length, inchannels, outchannels);
        // Stored only after processing, so the effect can compare this block's tick with the
        // previous one.
        state->prevdsptick = state->currdsptick;
        return failed ? kUnsupported : AUDIOKIT_OK;
    }
    // A send target hears what its senders gathered in this block and starts
    // the next one from silence; after a gap in the clock the stale sends go
    // before processing.
    const size_t bytes = size_t(length) * size_t(inchannels > 0 ? inchannels : 0) * sizeof(float);
    // With length 1024 and a previous tick of 4096, a current tick of 5120 means no gap: the sends
    // are heard, then cleared. At 8192 the difference is 4096, so the buffer is cleared before
    // processing and not again after it.
    const bool clearAfter = state->currdsptick - state->prevdsptick == length;
    if (!clearAfter)
        memset(state->sidechainbuffer, 0, bytes);
    const bool failed = process != nullptr && process(state, inbuffer, outbuffer, length, inchannels, outchannels);
    state->prevdsptick = state->currdsptick;
    // The effect owns the field and may have moved or dropped its buffer.
    if (clearAfter && state->sidechainbuffer != nullptr)
        memset(state->sidechainbuffer, 0, bytes);
    return failed ? kUnsupported : AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioPluginDSPSetPositionCallback(AUDIOKIT_DSP_STATE* dspState, unsigned int position)
{
    AUDIOKIT_RESULT result;
    AudioPluginEffectState* state = StateOf(dspState, result);
    if (state == nullptr)
        return result;
    const AudioPluginDefinition& definition = state->description->definition;
    return definition.setposition != nullptr ? Forwarded(definition.setposition(state, position)) : AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioPluginDSPSetParameterCallback(AUDIOKIT_DSP_STATE* dspState, int index, float value)
{
    AUDIOKIT_RESULT result;
    AudioPluginEffectState* state = StateOf(dspState, result);
    if (state == nullptr)
        return result;
    const AudioPluginDefinition& definition = state->description->definition;
    // The sign is tested before the cast to unsigned. With three parameters, 0 to 2 pass and -1
    // and 3 are refused; with none, every index is refused.
    if (index < 0 || uint32_t(index) >= definition.numparameters)
        return AUDIOKIT_ERR_INVALID_PARAM;
    return definition.setfloatparameter != nullptr ? Forwarded(definition.setfloatparameter(state, index, value))
                                                   : AUDIOKIT_OK;
}

AUDIOKIT_RESULT AudioPluginDSPGetParameterCallback(AUDIOKIT_DSP_STATE* dspState, int index, float* value,
                                                   char* valuestr)
{
    AUDIOKIT_RESULT result;
    AudioPluginEffectState* state = StateOf(dspState, result);
    if (state == nullptr)
        return result;
    const AudioPluginDefinition& definition = state->description->definition;
    if (index < 0 || uint32_t(index) >= definition.numparameters)
        return AUDIOKIT_ERR_INVALID_PARAM;
    // Without the plugin's getter the call succeeds but leaves value and valuestr as the caller
    // set them.
    return definition.getfloatparameter != nullptr
               ? Forwarded(definition.getfloatparameter(state, index, value, valuestr))
               : AUDIOKIT_OK;
}

// Only stores the two functions; plugins are read at the next GetAudioPluginDSPFactories. With a
// null count function that scan finds no plugin and deletes every factory.
void SetNativePluginRegistry(NativePluginCountFunction count, NativePluginEffectsFunction effects)
{
    g_PluginCount = count;
    g_PluginEffects = effects;
}

// Brings the factories in line with the plugins now present: clears all marks, marks or creates a
// factory for each definition found, then deletes the unmarked ones along with their live units.
// The returned array belongs to the registry and may change or move at the next call.
AudioPluginDSPFactory** GetAudioPluginDSPFactories(int* count)
{
    if (g_Factories == nullptr)
    {
        // Lives until process exit, as the player's registry does.
        g_Factories = new std::vector<AudioPluginDSPFactory*>();
        g_Factories->reserve(1024);
    }
    std::vector<AudioPluginDSPFactory*>& factories = *g_Factories;
    for (AudioPluginDSPFactory* factory : factories)
        factory->m_Seen = false;
    const int plugins = g_PluginCount != nullptr ? g_PluginCount() : 0;
    for (int i = 0; i < plugins && g_PluginEffects != nullptr; ++i)
    {
        AudioPluginDefinition** definitions = nullptr;
        const int n = g_PluginEffects(i, &definitions);
        for (int d = 0; d < n && definitions != nullptr; ++d)
        {
            const AudioPluginDefinition* definition = definitions[d];
            if (definition == nullptr)
                continue;
            // The size is checked before any other field is read.
            if (definition->structsize != sizeof(AudioPluginDefinition) ||
                definition->paramstructsize != sizeof(AudioPluginParameterDefinition))
            {
                // Made only for the error that its constructor logs, and destroyed at once. The
                // message comes again on each scan that meets the definition.
                AudioPluginDSPFactory refused(*definition, false);
                continue;
            }
            char name[32];
            CopyBounded(name, definition->name);
            bool known = false;
            // Effects are told apart by name alone. If two plugins offer the same name, the first
            // one met gets the factory and the second is taken as known.
            for (AudioPluginDSPFactory* factory : factories)
                if (!known && strcmp(factory->m_Description->kit.name, name) == 0)
                {
                    factory->m_Seen = true;
                    known = true;
                }
            if (!known)
            {
                AudioPluginDSPFactory* factory = new AudioPluginDSPFactory(*definition, true);
                // Sizes can match while parameters are declared without a table; the constructor
                // refuses that case, and the empty factory must not enter the list.
                if (factory->m_Description == nullptr)
                {
                    delete factory;
                    continue;
                }
                factory->m_Seen = true;
                factories.push_back(factory);
            }
        }
    }
    for (size_t i = 0; i < factories.size();)
    {
        if (factories[i]->m_Seen)
        {
            ++i;
            continue;
        }
        delete factories[i];
        // The last factory fills the gap and i stays, so the moved one is tested too. From A, B, C
        // with A gone the list becomes C, B: order is not kept.
        factories[i] = factories.back();
        factories.pop_back();
    }
    if (count != nullptr)
        *count = int(factories.size());
    return factories.empty() ? nullptr : factories.data();
}
