/*
 * Holds the preset table and drives one kit 3D reverb per zone. A zone's settings come either from
 * a table row or from its fields, and GetReverbProperties makes that choice for both the copy into
 * the fields and the send to the kit. AddToManager creates or reuses the kit reverb through Init
 * and then registers the zone, after which Update sends only the position. Leaving the manager
 * merely switches the reverb off, while destruction releases it. The kit reverb pointer may be
 * null at any stage, so the methods that use it check it first or rely on a caller that did.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include <algorithm>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/VirtualTransfers.h"

namespace
{
const char kSource[] = "Runtime/Audio/AudioReverbZone";

// The kit's presets: the standard interactive-audio room environments.
// Instance, Environment, EnvDiffusion, Room, RoomHF, RoomLF, DecayTime,
// DecayHFRatio, DecayLFRatio, Reflections, ReflectionsDelay, Reverb,
// ReverbDelay, ModulationTime, ModulationDepth, HFReference, LFReference,
// Diffusion, Density, Flags.
const AUDIOKIT_REVERB_PROPERTIES kPresets[kReverbPresetCount] = {
    // clang-format off
    {0, -1, 1.0f, -10000, -10000, 0, 1.00f, 1.00f, 1.0f, -2602, 0.007f,   200, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f,   0.0f,   0.0f, 0x33f}, // OFF
    {0,  0, 1.0f,  -1000,   -100, 0, 1.49f, 0.83f, 1.0f, -2602, 0.007f,   200, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // GENERIC
    {0,  1, 1.0f,  -1000,  -6000, 0, 0.17f, 0.10f, 1.0f, -1204, 0.001f,   207, 0.002f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // PADDEDCELL
    {0,  2, 1.0f,  -1000,   -454, 0, 0.40f, 0.83f, 1.0f, -1646, 0.002f,    53, 0.003f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // ROOM
    {0,  3, 1.0f,  -1000,  -1200, 0, 1.49f, 0.54f, 1.0f,  -370, 0.007f,  1030, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f,  60.0f, 0x3f},  // BATHROOM
    {0,  4, 1.0f,  -1000,  -6000, 0, 0.50f, 0.10f, 1.0f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // LIVINGROOM
    {0,  5, 1.0f,  -1000,   -300, 0, 2.31f, 0.64f, 1.0f,  -711, 0.012f,    83, 0.017f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // STONEROOM
    {0,  6, 1.0f,  -1000,   -476, 0, 4.32f, 0.59f, 1.0f,  -789, 0.020f,  -289, 0.030f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // AUDITORIUM
    {0,  7, 1.0f,  -1000,   -500, 0, 3.92f, 0.70f, 1.0f, -1230, 0.020f,    -2, 0.029f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // CONCERTHALL
    {0,  8, 1.0f,  -1000,      0, 0, 2.91f, 1.30f, 1.0f,  -602, 0.015f,  -302, 0.022f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1f},  // CAVE
    {0,  9, 1.0f,  -1000,   -698, 0, 7.24f, 0.33f, 1.0f, -1166, 0.020f,    16, 0.030f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // ARENA
    {0, 10, 1.0f,  -1000,  -1000, 0, 10.05f, 0.23f, 1.0f, -602, 0.020f,   198, 0.030f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // HANGAR
    {0, 11, 1.0f,  -1000,  -4000, 0, 0.30f, 0.10f, 1.0f, -1831, 0.002f, -1630, 0.030f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // CARPETTEDHALLWAY
    {0, 12, 1.0f,  -1000,   -300, 0, 1.49f, 0.59f, 1.0f, -1219, 0.007f,   441, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // HALLWAY
    {0, 13, 1.0f,  -1000,   -237, 0, 2.70f, 0.79f, 1.0f, -1214, 0.013f,   395, 0.020f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // STONECORRIDOR
    {0, 14, 0.3f,  -1000,   -270, 0, 1.49f, 0.86f, 1.0f, -1204, 0.007f,    -4, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // ALLEY
    {0, 15, 0.3f,  -1000,  -3300, 0, 1.49f, 0.54f, 1.0f, -2560, 0.162f,  -613, 0.088f, 0.25f, 0.000f, 5000.0f, 250.0f,  79.0f, 100.0f, 0x3f},  // FOREST
    {0, 16, 0.5f,  -1000,   -800, 0, 1.49f, 0.67f, 1.0f, -2273, 0.007f, -2217, 0.011f, 0.25f, 0.000f, 5000.0f, 250.0f,  50.0f, 100.0f, 0x3f},  // CITY
    {0, 17, 0.27f, -1000,  -2500, 0, 1.49f, 0.21f, 1.0f, -2780, 0.300f, -2014, 0.100f, 0.25f, 0.000f, 5000.0f, 250.0f,  27.0f, 100.0f, 0x3f},  // MOUNTAINS
    {0, 18, 1.0f,  -1000,  -1000, 0, 1.49f, 0.83f, 1.0f, -10000, 0.061f,  500, 0.025f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // QUARRY
    {0, 19, 0.21f, -1000,  -2000, 0, 1.49f, 0.50f, 1.0f, -2466, 0.179f, -2514, 0.100f, 0.25f, 0.000f, 5000.0f, 250.0f,  21.0f, 100.0f, 0x3f},  // PLAIN
    {0, 20, 1.0f,  -1000,      0, 0, 1.65f, 1.50f, 1.0f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // PARKINGLOT
    {0, 21, 0.8f,  -1000,  -1000, 0, 2.81f, 0.14f, 1.0f,   429, 0.014f,   648, 0.021f, 0.25f, 0.000f, 5000.0f, 250.0f,  80.0f,  60.0f, 0x3f},  // SEWERPIPE
    {0, 22, 1.0f,  -1000,  -4000, 0, 1.49f, 0.10f, 1.0f,  -449, 0.007f,  1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // UNDERWATER
    {0, 23, 0.5f,  -1000,      0, 0, 8.39f, 1.39f, 1.0f,  -115, 0.002f,   985, 0.030f, 0.25f, 1.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // DRUGGED
    {0, 24, 0.6f,  -1000,   -400, 0, 17.23f, 0.56f, 1.0f, -1713, 0.020f,  -613, 0.030f, 0.81f, 0.310f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f}, // DIZZY
    {0, 25, 0.5f,  -1000,   -151, 0, 7.56f, 0.91f, 1.0f,  -626, 0.020f,   774, 0.030f, 4.00f, 1.000f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3f},  // PSYCHOTIC
    // clang-format on
};
}  // namespace

// The row number is the row's Environment value plus one, because OFF comes first with Environment
// -1. Preset 4, for example, gives the BATHROOM row, whose Environment is 3, while -1 and 27 give
// null. The pointer leads into the constant table, so it stays valid for the whole run and must
// not be released. The reverb filter reads the same rows, so an edit to the table changes both
// classes.
const AUDIOKIT_REVERB_PROPERTIES* GetReverbPresetRow(int preset)
{
    return preset >= 0 && preset < kReverbPresetCount ? &kPresets[preset] : nullptr;
}

// The header starts most settings at zero, including a decay time below the 0.1 that
// CheckConsistency permits. Copying the default preset 1 replaces them with usable values, such as
// a room level of -1000 and a decay time of 1.49.
AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
    CopyPresetToFields();
}

// Decides by its argument, not by m_ReverbPreset, so a caller can ask for any row. A preset gives
// the whole row and ignores the fields; any other number builds a record from them.
AUDIOKIT_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties(int preset) const
{
    if (const AUDIOKIT_REVERB_PROPERTIES* row = GetReverbPresetRow(preset))
        return *row;
    // Members without a field of their own get fixed values, the same ones the OFF row carries. A
    // zone moved from preset 22 to 27 therefore keeps the copied levels and times, but its
    // modulation time goes from 1.18 to 0.25 and its depth from 0.348 to 0.
    AUDIOKIT_REVERB_PROPERTIES user = {};
    user.Instance = 0;
    user.Environment = -1;
    user.EnvDiffusion = 1.0f;
    user.Room = m_Room;
    user.RoomHF = m_RoomHF;
    user.RoomLF = m_RoomLF;
    user.DecayTime = m_DecayTime;
    user.DecayHFRatio = m_DecayHFRatio;
    user.DecayLFRatio = 1.0f;
    user.Reflections = m_Reflections;
    user.ReflectionsDelay = m_ReflectionsDelay;
    user.Reverb = m_Reverb;
    user.ReverbDelay = m_ReverbDelay;
    user.ModulationTime = 0.25f;
    user.ModulationDepth = 0.0f;
    user.HFReference = m_HFReference;
    user.LFReference = m_LFReference;
    user.Diffusion = m_Diffusion;
    user.Density = m_Density;
    user.Flags = 0x33f;
    return user;
}

// Brings the fields in line with the chosen preset, so that a later switch to user settings starts
// from that preset's values. With user settings the record is built from these same fields, so the
// values read from it come back unchanged. This does not reach the kit; ApplyProperties does that.
void AudioReverbZone::CopyPresetToFields()
{
    const AUDIOKIT_REVERB_PROPERTIES r = GetReverbProperties(m_ReverbPreset);
    m_Room = r.Room;
    m_RoomHF = r.RoomHF;
    m_RoomLF = r.RoomLF;
    m_DecayTime = r.DecayTime;
    m_DecayHFRatio = r.DecayHFRatio;
    m_Reflections = r.Reflections;
    m_ReflectionsDelay = r.ReflectionsDelay;
    m_Reverb = r.Reverb;
    m_ReverbDelay = r.ReverbDelay;
    m_HFReference = r.HFReference;
    m_LFReference = r.LFReference;
    m_Diffusion = r.Diffusion;
    m_Density = r.Density;
    m_RoomRolloffFactor = 0.0f;
}

// May be called repeatedly: an existing kit reverb is kept, switched on again and given the
// current settings. Without a manager or a kit system it returns with nothing changed, and a later
// call can try again.
void AudioReverbZone::Init()
{
    AudioManager* manager = GetAudioManagerIfPresent();
    AudioKit::System* system = manager != nullptr ? manager->GetAudioKitSystem() : nullptr;
    if (system == nullptr)
        return;
    if (m_KitReverb == nullptr)
    {
        const AUDIOKIT_RESULT result = system->createReverb(&m_KitReverb);
        if (result != AUDIOKIT_OK)
        {
            // The null pointer is what the other methods take as having no reverb, and it makes
            // the next Init try the creation again.
            m_KitReverb = nullptr;
            LogMessage(AudioKit_ErrorString(result), 0, kSource, __LINE__, kLogModeError, GetInstanceID());
        }
    }
    // A zone whose reverb could not be made stays silent until a later Init.
    if (m_KitReverb == nullptr)
        return;
    m_KitReverb->setActive(true);
    // The manager cannot be null here, since the system checked above was obtained from it.
    manager->RerouteSFXReverb();
    ApplyProperties();
    // Comes last so that the position and properties have been handed over before the kit's update
    // runs.
    system->update();
}

// The caller must have checked that m_KitReverb is not null. A zone with no game object or no
// transform is placed at the world origin. The two distances go along with the position, so a
// changed distance reaches the kit at the next Update.
void AudioReverbZone::SendPosition()
{
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->GetTransform() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const AUDIOKIT_VECTOR position = {p.x, p.y, p.z};
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}

// Changed settings other than the distances take effect only through this call, as Update does not
// resend them. For presets 0..26 the table row is sent whole, including the modulation values that
// have no field here.
void AudioReverbZone::ApplyProperties()
{
    if (m_KitReverb == nullptr)
        return;
    SendPosition();
    const AUDIOKIT_REVERB_PROPERTIES properties = GetReverbProperties(m_ReverbPreset);
    m_KitReverb->setProperties(&properties);
}

// Clearing the pointer makes a second call harmless and lets Init create a new reverb afterwards.
void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->release();
    m_KitReverb = nullptr;
}

void AudioReverbZone::Update()
{
    if (m_KitReverb != nullptr)
        SendPosition();
}

// The zone is registered even when Init could not make a reverb; Update then does nothing for it.
void AudioReverbZone::AddToManager()
{
    Init();
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->AddReverbZone(this);
}

// The kit reverb is switched off but kept, so a later AddToManager reuses it through Init instead
// of creating another.
void AudioReverbZone::RemoveFromManager()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveReverbZone(this);
}

// For presets 0..26 the table overrides whatever field values were loaded; with user settings the
// loaded values are used. The copy has to follow the base class's step and precede the send. If no
// kit reverb exists yet the send does nothing, and Init delivers the settings later.
void AudioReverbZone::OnAfterLoad(int mode)
{
    Super::OnAfterLoad(mode);
    CopyPresetToFields();
    ApplyProperties();
}

// Unlike RemoveFromManager, this gives the kit reverb back. The zone must also leave the manager's
// registry before its memory goes, because its link in that registry is a member of the zone.
void AudioReverbZone::CleanupBeforeDestroy()
{
    ReleaseReverb();
    if (AudioManager* manager = GetAudioManagerIfPresent())
        manager->RemoveReverbZone(this);
    Super::CleanupBeforeDestroy();
}

// The preset must be set before the copy, which reads it. A live kit reverb keeps its old
// character until ApplyProperties is called.
void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    CopyPresetToFields();
}

// m_ReverbPreset is not limited, since numbers outside the table select the user settings. The
// corrected values stay in the fields and are not sent from here.
void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    // Needs the corrected minimum from the line above, so that the maximum is never below it or
    // negative. A pair of 20 and 15 becomes 20 and 20, and a pair of -2 and -5 becomes 0 and 0.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Room = std::clamp(m_Room, -10000, 0);
    m_RoomHF = std::clamp(m_RoomHF, -10000, 0);
    m_RoomLF = std::clamp(m_RoomLF, -10000, 0);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = std::clamp(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = std::clamp(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = std::clamp(m_Reverb, -10000, 2000);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    // The lower limit is 1000 here, while the reverb filter accepts values down to 20 for its
    // field of the same name.
    m_HFReference = std::clamp(m_HFReference, 1000.0f, 20000.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 1000.0f);
    m_RoomRolloffFactor = std::clamp(m_RoomRolloffFactor, 0.0f, 10.0f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
}

// Hands over the stored settings only; the kit reverb and the manager link are runtime state and
// stay out. The fields are included even under a preset, though OnAfterLoad then replaces them
// from the table.
template <class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

VANTU_INSTANTIATE_TRANSFER(AudioReverbZone)
VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AudioReverbZone)
VANTU_IMPLEMENT_OBJECT_CLASS(AudioReverbZone, "AudioReverbZone")
