/*
 * Stores an animation clip, answers questions about its length and speed, and moves its data
 * through one templated Transfer that serves reading, writing, layout description and reference
 * remapping. On a read, small adapter records turn stored keys into curves, compressed rotations
 * are expanded, and the muscle clip is built in the clip's own allocator and validated.
 * OnAfterLoad then marks the cached time range as unknown and informs the legacy states through a
 * process-wide hook. Those states hang in an intrusive list that CleanupBeforeDestroy empties
 * before the clip goes away. A per-thread counter links the curve adapters with Transfer, which
 * resets it, adds the dropped events and reports the sum.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/AnimationRuntime/BlobTransfer.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipConstant.h"
#include "Runtime/AnimationRuntime/ClipSampling.h"
#include "Runtime/AnimationRuntime/HumanNames.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/CompressedAnimationCurve.h"
#include "Runtime/Math/MathTransfer.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Serialize/VirtualTransfers.h"

using namespace Kinemot;

namespace
{
constexpr uint64_t kClipBlockSize = 4096;
constexpr int kClipVersion = 6;
// Set by writers that leave the compressed rotation curves out of the data.
constexpr uint32_t kTransferWithoutCompressedRotations = 0x2000000;
constexpr uint32_t kCurveListFlags = 0x1;
constexpr uint32_t kClipFlagMeta = 0x10;
constexpr uint32_t kKeyValueMeta = 0x200000;
constexpr int kAnimatorClassID = 95;
constexpr int kTransformClassID = 4;
// Curve-name positions 0-13 are root motion; muscles and goals follow.
constexpr int32_t kLastRootMotionCurve = 13;

// Shared by all clips and null until SetLegacyStateHook is called, so each use tests it first.
AnimationClip::LegacyStateHook g_LegacyStateHook = nullptr;
// Keys and events a clip's read dropped for a time or value that is not
// finite: counted over the whole read so that it warns once.
thread_local int t_DroppedByRead = 0;

// Looks at the value as a row of floats, so T must consist of floats and nothing else. One
// infinite or NaN component rejects the whole value.
template <class T>
bool IsFiniteValue(const T& value)
{
    const float* components = reinterpret_cast<const float*>(&value);
    for (size_t c = 0; c < sizeof(T) / sizeof(float); ++c)
        if (!std::isfinite(components[c]))
            return false;
    return true;
}

// A key of a curve as stored: vector and quaternion parts under their
// component names, flagged as vector values.
template <class T>
struct StoredKey
{
    float time = 0;
    T value{};
    T inSlope{};
    T outSlope{};

    static const char* GetTypeString() { return "Keyframe"; }
    // One time and three values: 16 bytes for a float key, 40 for a vector of three floats, 52 for
    // a quaternion.
    static constexpr uint64_t kMinStoredBytes = 4 + 3 * sizeof(T);
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored layout, so a field cannot be moved without
        // changing the format.
        transfer.Transfer(time, "time");
        if constexpr (std::is_same_v<T, float>)
        {
            transfer.Transfer(value, "value");
            transfer.Transfer(inSlope, "inSlope");
            transfer.Transfer(outSlope, "outSlope");
        }
        else
        {
            StoredVectorField<T> storedValue{value}, storedIn{inSlope}, storedOut{outSlope};
            transfer.Transfer(storedValue, "value", kKeyValueMeta);
            transfer.Transfer(storedIn, "inSlope", kKeyValueMeta);
            transfer.Transfer(storedOut, "outSlope", kKeyValueMeta);
        }
    }
};

template <class T>
struct StoredCurve
{
    // A reference, so that a read lands in the curve of the clip. The adapter lives on the stack
    // for one transfer and must not outlast the curve.
    AnimationCurveTpl<T>& curve;

    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // The keys pass through a temporary array in both directions: filled from the curve here,
        // and turned back into curve keys below after a read.
        std::vector<StoredKey<T>> keys((size_t)curve.GetKeyCount());
        for (size_t k = 0; k < keys.size(); ++k)
        {
            const auto& key = curve.GetKey((int)k);
            keys[k] = StoredKey<T>{key.time, key.value, key.inSlope, key.outSlope};
        }
        int pre = curve.GetPreInfinity(), post = curve.GetPostInfinity();
        transfer.Transfer(keys, "m_Curve", kCurveListFlags);
        transfer.Transfer(pre, "m_PreInfinity", kCurveListFlags);
        transfer.Transfer(post, "m_PostInfinity", kCurveListFlags);
        // Writing, remapping and describing the layout leave the curve as it was; the rebuild is
        // for reads.
        if constexpr (!kIsStreamWrite<TransferFunction> && !kIsRemap<TransferFunction> &&
                      !kIsTypeTree<TransferFunction>)
        {
            // A key at a time or of a value that is not finite would be
            // sampled into transforms as NaN.
            std::vector<typename AnimationCurveTpl<T>::KeyframeType> read;
            read.reserve(keys.size());
            for (const StoredKey<T>& key : keys)
            {
                // Of three keys at 0, NaN and 1, the first and last are kept and the counter goes
                // up by one. Slopes are not part of the test, so a key with an infinite slope
                // stays.
                if (!std::isfinite(key.time) || !IsFiniteValue(key.value))
                {
                    ++t_DroppedByRead;
                    continue;
                }
                read.emplace_back();
                read.back().time = key.time;
                read.back().value = key.value;
                read.back().inSlope = key.inSlope;
                read.back().outSlope = key.outSlope;
            }
            curve.Assign(read.data(), read.data() + read.size());
            curve.SetPreInfinity(pre);
            curve.SetPostInfinity(post);
            // Comes after the new keys and modes are in place, so that no evaluation continues
            // from a cache made for the old ones.
            curve.InvalidateCache();
        }
    }
};

struct StoredBounds
{
    AABB& bounds;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vector3fField center{bounds.m_Center}, extent{bounds.m_Extent};
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

// A script component whose instance is null does not count, since it has no managed object to
// receive an event. The class test comes first because the static_cast depends on it.
bool HasScriptInstance(Vantu::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFromClassID(ClassID(ScriptBehaviour)) &&
            static_cast<ScriptBehaviour*>(component)->GetInstance() != nullptr)
            return true;
    }
    return false;
}

// Takes the curve type of the math library, not the clip's record of the same name, which pairs
// such a curve with a path.
void SetDefaultCurveModes(::QuaternionCurve& curve)
{
    curve.SetPreInfinity(kCurveWrapClamp);
    curve.SetPostInfinity(kCurveWrapClamp);
}
}  // namespace

// Puts node behind this link, not the other way round: in A, B, a call on A with N gives A, N, B.
// Unlinking first lets a node move over from another list. m_Next is overwritten last, because the
// lines before still need the old neighbour.
void AnimationClipStateLink::InsertAfter(AnimationClipStateLink& node)
{
    node.Unlink();
    node.m_Next = m_Next;
    node.m_Previous = this;
    m_Next->m_Previous = &node;
    m_Next = &node;
}

// The node ends up pointing at itself, which is the unlinked state. A second call then rewires the
// node to itself and changes nothing.
void AnimationClipStateLink::Unlink()
{
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = this;
}

// The path string has a variable length, so Align follows it to bring the next record back to an
// aligned offset.
template <class TransferFunction>
void AnimationClip::QuaternionCurve::Transfer(TransferFunction& transfer)
{
    StoredCurve<Quaternionf> stored{curve};
    transfer.Transfer(stored, "curve");
    transfer.Transfer(path, "path");
    transfer.Align();
}

template <class TransferFunction>
void AnimationClip::Vector3Curve::Transfer(TransferFunction& transfer)
{
    StoredCurve<Vector3f> stored{curve};
    transfer.Transfer(stored, "curve");
    transfer.Transfer(path, "path");
    transfer.Align();
}

// Each of the two strings is followed by its own Align. The class ID goes with the attribute:
// HasHumanoidCurves and the renaming of old curves look at attributes of the animator class alone.
template <class TransferFunction>
void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer)
{
    StoredCurve<float> stored{curve};
    transfer.Transfer(stored, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Align();
    transfer.Transfer(path, "path");
    transfer.Align();
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

template <class TransferFunction>
void AnimationClip::PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
}

// The keys are transferred directly as a list, without StoredCurve, since a reference has no
// slopes and no modes beyond its ends.
template <class TransferFunction>
void AnimationClip::PPtrCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Align();
    transfer.Transfer(path, "path");
    transfer.Align();
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

// The hook is called with the clip after a load and with null when the clip is about to be
// destroyed, so it must handle both. Passing null here turns the calls off.
void AnimationClip::SetLegacyStateHook(LegacyStateHook hook)
{
    g_LegacyStateHook = hook;
}

// The muscle clip stays null until a transfer or EnsureMuscleClip creates it. A range of 0 to 0
// counts as already computed in GetRange; OnAfterLoad is what marks it as unknown.
AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_SampleRate(60),
      m_Compressed(false),
      m_UseHighQualityCurve(true),
      m_WrapMode(0),
      m_Legacy(false),
      m_MuscleClipSize(0),
      m_Bounds(AABB::zero),
      m_Allocator(kClipBlockSize),
      m_MuscleClip(nullptr),
      m_Range(0.0f, 0.0f)
{
}

AnimationClip::~AnimationClip()
{
    // The muscle clip lives in m_Allocator, so it is not deleted by itself; the pointer is dropped
    // and ReleaseAll gives back the memory.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_Allocator.ReleaseAll();
}

void AnimationClip::CleanupBeforeDestroy()
{
    // The states drop the clip while they are still linked, then the list
    // lets go of whatever is left.
    if (g_LegacyStateHook != nullptr)
        g_LegacyStateHook(nullptr, m_LegacyStates);
    // Each pass takes out the first node behind the head, and the loop ends when the head points
    // at itself. The base class comes last, so the clip is still whole while the states let go.
    while (m_LegacyStates.IsLinked())
        m_LegacyStates.m_Next->Unlink();
    Super::CleanupBeforeDestroy();
}

void AnimationClip::OnAfterLoad(int)
{
    NotifyDependents();
    // Infinity down to minus infinity is the mark for "not computed". It is set before the hook
    // runs, so states that ask for the range get one measured from the new keys.
    m_Range = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    if (g_LegacyStateHook != nullptr)
        g_LegacyStateHook(this, m_LegacyStates);
}

void AnimationClip::SetName(const char* name)
{
    // A copy is needed, because the base call may change the storage that GetName points to.
    // Setting the same name again notifies nobody.
    const std::string previous = GetName();
    Super::SetName(name);
    if (previous != GetName())
        NotifyDependents();
}

float AnimationClip::GetDuration()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    const float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// Scales the linear speed by 1 + (turn / 2) squared. A speed of 2 with an angular speed of 1 gives
// 2 * 1.25 = 2.5. Without linear motion the result is 0, however fast the clip turns.
float AnimationClip::GetEffectiveSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float length = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    const double turn = double(GetAverageAngularSpeed()) * 0.5;
    return float(double(length) * (1.0 + turn * turn));
}

bool AnimationClip::IsLooping()
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

bool AnimationClip::HasHumanoidCurves()
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        // The attribute name is hashed and looked up as a curve position. Root motion curves do
        // not make a clip humanoid; a muscle or goal curve does.
        if (CurveIndexFromID(ComputeCRC32(curve.attribute.c_str())) > kLastRootMotionCurve)
            return true;
    }
    return false;
}

// A plain clip answers with a list of one: itself.
std::vector<PPtr<AnimationClip>> AnimationClip::GetAnimationClips()
{
    std::vector<PPtr<AnimationClip>> clips(1);
    clips[0] = this;
    return clips;
}

std::pair<float, float> AnimationClip::GetRange()
{
    const float infinity = std::numeric_limits<float>::infinity();
    // One bound that differs from the mark is enough to show that the range was computed before.
    if (m_Range.first != infinity || m_Range.second != -infinity)
        return m_Range;
    float start = infinity, stop = -infinity;
    auto include = [&](std::pair<float, float> range)
    {
        start = std::min(start, range.first);
        stop = std::max(stop, range.second);
    };
    for (const QuaternionCurve& curve : m_RotationCurves)
        include(curve.curve.GetRange());
    for (const Vector3Curve& curve : m_PositionCurves)
        include(curve.curve.GetRange());
    for (const Vector3Curve& curve : m_ScaleCurves)
        include(curve.curve.GetRange());
    for (const FloatCurve& curve : m_FloatCurves)
        include(curve.curve.GetRange());
    // The last reference is shown for one more frame: a last key at 2.0 with 50 samples per second
    // ends at 2.02. Front and back are the extremes because the keys are in time order.
    for (const PPtrCurve& curve : m_PPtrCurves)
        if (!curve.curve.empty())
            include({curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate});
    // This relies on the events being sorted by time as well.
    if (!m_Events.empty())
        include({m_Events.front().time, m_Events.back().time});
    // With nothing to measure the clip counts as one second long. Storing real numbers also keeps
    // the mark out of m_Range, so the search is not repeated on each call.
    if (start == infinity && stop == -infinity)
        start = 0.0f, stop = 1.0f;
    m_Range = {start, stop};
    return m_Range;
}

// The two ways differ when a clip starts late. From 0.5 to 2, a muscle clip has the length 1.5,
// while the key range of a legacy clip gives 2, its end.
float AnimationClip::GetLength()
{
    if (const ClipMuscleConstant* muscleClip = GetMuscleClip(); !IsLegacy() && muscleClip != nullptr)
        return muscleClip->m_StopTime - muscleClip->m_StartTime;
    return GetRange().second;
}

void AnimationClip::FireAnimationEvents(Component& receiver, const AnimatorStateInfo* stateInfo,
                                        const AnimatorClipInfo* clipInfo, float from, float to, bool inclusiveStart,
                                        bool reverse)
{
    // Without a script on the receiver's game object no handler can run, and
    // nothing a walk would do is observable.
    Vantu::GameObject* gameObject = receiver.GetGameObject();
    if (gameObject == nullptr || !HasScriptInstance(*gameObject))
        return;
    // The walk picks the events between from and to and hands back their indices; this function
    // adds the receiver and the state and clip information that go with each event.
    WalkAnimationEventWindow(m_Events, from, to, inclusiveStart, reverse,
                             [&](size_t index)
                             { FireAnimationEvent(m_Events[index], receiver, nullptr, stateInfo, clipInfo); });
}

// EnsureMuscleClip makes an empty muscle clip even when the data has none, so a pointer alone
// proves nothing. A stored size of 0 is what tells the empty one apart, and it comes back as null.
const ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed)
{
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const ::QuaternionCurve& curve = m_RotationCurves[i].curve;
        // The first key is enough, as it is the earliest. Times down to -0.00001 pass as rounding
        // noise. The message appears at most once per call, and the curve is compressed all the
        // same.
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            reported = true;
            LogStringObject(Format("Animation Clip %s contains negative time keys. This may cause your animation to "
                                   "look wrong, as negative time keys are not supported in compressed animation "
                                   "clips!",
                                   GetName()),
                            GetInstanceID());
        }
        CompressRotationCurve(compressed[i], curve, m_RotationCurves[i].path);
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    // Clearing before the resize gives fresh curves; a resize alone would keep the old keys of the
    // entries that remain.
    m_RotationCurves.clear();
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
    {
        // A damaged record keeps its curve empty rather than decode past its arrays.
        SetDefaultCurveModes(m_RotationCurves[i].curve);
        DecompressRotationCurve(compressed[i], m_RotationCurves[i].curve, m_RotationCurves[i].path);
    }
}

// Does nothing when a muscle clip exists, so a repeated call is cheap and reserve matters on the
// first one alone.
void AnimationClip::EnsureMuscleClip(uint64_t reserve)
{
    if (m_MuscleClip != nullptr)
        return;
    // The reservation comes before the first Construct, so that the records can be placed in the
    // space set aside for them.
    m_Allocator.Reserve(reserve);
    m_MuscleClip = m_Allocator.Construct<ClipMuscleConstant>();
    m_MuscleClip->m_KeepOriginalPositionY = true;
    // With its records in place an empty blob is a sound one that plays nothing.
    m_MuscleClip->m_Clip.Set(m_Allocator.Construct<Clip>());
    // Goes through m_Clip, which therefore has to be set first.
    m_MuscleClip->m_Clip->m_Binding.Set(m_Allocator.Construct<ValueArrayConstant>());
}

void AnimationClip::DeriveBindingsFromValues()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull() || m_MuscleClip->m_Clip->m_Binding.IsNull())
        return;
    const ValueArrayConstant& values = *m_MuscleClip->m_Clip->m_Binding;
    const uint32_t position = ComputeCRC32("PositionX");
    const uint32_t rotation = ComputeCRC32("QuaternionX");
    const uint32_t scale = ComputeCRC32("ScaleX");
    // The loop advances by the width of each value, because the table has one entry per component.
    // Three position, four rotation and one other entry move i from 0 to 3, 7 and 8 and yield
    // three bindings. The type of the first component decides for the whole group.
    for (uint32_t i = 0; i < values.m_Count;)
    {
        const ValueConstant& value = values.m_ValueArray[i];
        GenericBinding binding;
        if (value.m_TypeID == position || value.m_TypeID == rotation || value.m_TypeID == scale)
        {
            // For transform values m_ID is the path and the attribute is a small code by type. For
            // the others m_ID is the attribute, and the path keeps its default.
            binding.path = value.m_ID;
            binding.attribute = value.m_TypeID == position ? 1 : value.m_TypeID == rotation ? 2 : 3;
            binding.classID = kTransformClassID;
            i += value.m_TypeID == rotation ? 4 : 3;
        }
        else
        {
            binding.attribute = value.m_ID;
            binding.classID = kAnimatorClassID;
            i += 1;
        }
        m_CurveBindings.genericBindings.push_back(binding);
    }
}

template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    constexpr bool kReads = kIsByteRead<TransferFunction> || kIsSafeRead<TransferFunction>;
    // Both stay false except in a safe read, the one kind that can meet an older layout.
    bool storedBefore5 = false, storedBefore6 = false;
    if constexpr (kIsTypeTree<TransferFunction> || kIsSafeRead<TransferFunction>)
        transfer.SetVersion(kClipVersion);
    if constexpr (kIsSafeRead<TransferFunction>)
    {
        storedBefore5 = transfer.IsVersionAtMost(4);
        storedBefore6 = transfer.IsVersionAtMost(5);
    }
    // Curve records can also be read on their own, and such reads raise the same counter on this
    // thread. Starting from zero keeps their drops out of this clip's warning.
    if constexpr (kReads)
        t_DroppedByRead = 0;
    // The NamedObject part, written out here as the avatar does.
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(m_Legacy, "m_Legacy");
    // Has to be transferred before the rotation curves, because a read chooses its branch below by
    // the value it has just received.
    transfer.Transfer(m_Compressed, "m_Compressed", kClipFlagMeta);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipFlagMeta);
    transfer.Align();

    const bool withoutCompressed = (transfer.GetOptions() & kTransferWithoutCompressedRotations) != 0;
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kCurveListFlags);
        // An empty list stands in for the form that is not in use, so both fields are present in
        // the data.
        std::vector<CompressedAnimationCurve> unused;
        transfer.Transfer(unused, "m_CompressedRotationCurves", kCurveListFlags);
    }
    else
    {
        std::vector<QuaternionCurve> unused;
        transfer.Transfer(unused, "m_RotationCurves", kCurveListFlags);
        // If the compressed curves were left out, nothing below fills the list. Clearing it here
        // leaves the clip without rotation curves instead of with those from before the read.
        if constexpr (kReads)
            m_RotationCurves.clear();
        // The option drops the field altogether, not just its contents, so a byte-wise reader must
        // have the same option set as the writer.
        if (!withoutCompressed)
        {
            std::vector<CompressedAnimationCurve> compressed;
            // Compressing is done for real writes. Remapping and layout description pass an empty
            // list, since they need no key data.
            if constexpr (kIsStreamWrite<TransferFunction>)
                CompressRotationCurves(compressed);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kCurveListFlags);
            if constexpr (kReads)
                DecompressRotationCurves(compressed);
        }
    }
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kCurveListFlags);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kCurveListFlags);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kCurveListFlags);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kCurveListFlags);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    StoredBounds bounds{m_Bounds};
    transfer.Transfer(bounds, "m_Bounds");

    if constexpr (kIsTypeTree<TransferFunction>)
    {
        // Described from a default blob, so the tree never depends on content.
        uint32_t size = 0;
        transfer.Transfer(size, "m_MuscleClipSize");
        // The sample record lives in a local allocator and disappears with it, so describing the
        // layout leaves the clip's own memory alone.
        memory::ChainedAllocator scratch(kClipBlockSize);
        BlobTransferContext context(scratch);
        ClipMuscleConstant* layout = scratch.Construct<ClipMuscleConstant>();
        TransferBlobRecord(transfer, context, *layout, "m_MuscleClip");
    }
    else if constexpr (!kIsRemap<TransferFunction>)
    {
        // The size comes ahead of the muscle clip because the reservation on the next line is
        // worked out from it. On a write the same call makes sure there is a record to write, so a
        // clip that never had one stores an empty one.
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        EnsureMuscleClip(BlobReservation(transfer, m_MuscleClipSize));
        BlobTransferContext context(m_Allocator);
        TransferBlobRecord(transfer, context, *m_MuscleClip, "m_MuscleClip");
        if constexpr (kReads)
        {
            // Checked once here, so the sampler never sees a damaged blob.
            if (const char* problem = BlobReadProblem(transfer, context, *m_MuscleClip, &ValidateClipMuscleConstant))
            {
                ErrorStringObject(Format("The AnimationClip '%s' holds a damaged muscle clip (%s) and plays nothing.",
                                         GetName(), problem),
                                  GetInstanceID());
                // ReleaseAll takes the memory from under m_MuscleClip, so the pointer is cleared
                // at once; otherwise EnsureMuscleClip would take it for a live one. With the size
                // at 0, GetMuscleClip returns null and GetLength falls back to the key range. The
                // rest of the read goes on.
                m_Allocator.ReleaseAll();
                m_MuscleClip = nullptr;
                m_MuscleClipSize = 0;
                EnsureMuscleClip(0);
            }
        }
    }

    if constexpr (kIsSafeRead<TransferFunction>)
    {
        // Bindings are derived from the blob's values only when the data
        // holds no table: a stored table already describes them.
        int found =
            transfer.BeginTransfer("m_CurveBindings", AnimationClipBindingConstant::GetTypeString(), nullptr, false);
        // Three outcomes: above zero the table is read, below zero it is skipped but the field
        // still has to be closed, and at zero nothing was opened, so EndTransfer must not be
        // called.
        if (found != 0)
        {
            if (found > 0)
                m_CurveBindings.Transfer(transfer);
            transfer.EndTransfer();
        }
        else
            DeriveBindingsFromValues();
    }
    else
        transfer.Transfer(m_CurveBindings, "m_CurveBindings");
    transfer.Transfer(m_Events, "m_Events", kCurveListFlags);
    if constexpr (kReads)
    {
        // An event at an infinite time would make the clip's range infinite.
        const size_t events = m_Events.size();
        // remove_if keeps the order of the events that stay, so front and back are still the
        // earliest and latest for GetRange.
        m_Events.erase(std::remove_if(m_Events.begin(), m_Events.end(),
                                      [](const AnimationEvent& event) { return !std::isfinite(event.time); }),
                       m_Events.end());
        t_DroppedByRead += int(events - m_Events.size());
        // By now the counter holds the keys dropped in the float, vector and rotation lists read
        // above plus the events, so one warning covers them together.
        if (t_DroppedByRead > 0)
            LogMessage(Format("The AnimationClip '%s' dropped %d keys and events whose time or value is not finite.",
                              GetName(), t_DroppedByRead),
                       0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        t_DroppedByRead = 0;
    }

    if constexpr (kIsSafeRead<TransferFunction>)
    {
        if (storedBefore6)
        {
            // Data up to version 5 stored a type number in place of the flag, so this replaces the
            // m_Legacy transferred above. If the field is absent, the initial 1 makes the clip
            // legacy.
            int animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
        // This has to wait until the float curves are read, because HasHumanoidCurves searches
        // them. A clip with muscle curves keeps its motion names.
        if (storedBefore5 && !HasHumanoidCurves())
        {
            static const char* const kMotionNames[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                                       "MotionQ.y", "MotionQ.z", "MotionQ.w"};
            // The two lists run in parallel, so the index that matches in the first picks the name
            // from the second: MotionQ.w, at position 6, becomes RootQ.w.
            static const char* const kRootNames[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x",
                                                     "RootQ.y", "RootQ.z", "RootQ.w"};
            for (FloatCurve& curve : m_FloatCurves)
            {
                if (curve.classID != kAnimatorClassID)
                    continue;
                // The loop goes on after a match without harm, since none of the new names occurs
                // in the list of old ones.
                for (size_t n = 0; n < std::size(kMotionNames); ++n)
                    if (curve.attribute == kMotionNames[n])
                        curve.attribute = kRootNames[n];
            }
        }
    }
}

// The curve records travel on their own too (tools, benchmarks).
#define ANIMATION_CLIP_INSTANTIATE_RECORD(Type)                        \
    template void AnimationClip::Type::Transfer(StreamWriteTransfer&); \
    template void AnimationClip::Type::Transfer(StreamReadTransfer&);  \
    template void AnimationClip::Type::Transfer(SwappedReadTransfer&); \
    template void AnimationClip::Type::Transfer(SafeReadTransfer&);    \
    template void AnimationClip::Type::Transfer(TypeTreeTransfer&);    \
    template void AnimationClip::Type::Transfer(RemapPPtrTransfer&);
// The template bodies are in this source file, so other files can link against them for just the
// transfer types instantiated here. A new transfer type needs a line in the macro.
ANIMATION_CLIP_INSTANTIATE_RECORD(QuaternionCurve)
ANIMATION_CLIP_INSTANTIATE_RECORD(Vector3Curve)
ANIMATION_CLIP_INSTANTIATE_RECORD(FloatCurve)
ANIMATION_CLIP_INSTANTIATE_RECORD(PPtrCurve)

VANTU_IMPLEMENT_VIRTUAL_TRANSFERS(AnimationClip)

VANTU_IMPLEMENT_OBJECT_CLASS(AnimationClip, "AnimationClip")
