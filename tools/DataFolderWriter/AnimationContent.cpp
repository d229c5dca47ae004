/*
 * Turns the JSON description of an animator controller into a controller object and the clips its
 * states play, checking the input on the way. Parameters are read first, then the names of all
 * states, then each state with its clip and transitions, since transitions look up both parameters
 * and states by name. Each state's clip is built on its own, its curves and their bindings being
 * filled in step with each other. Much of the result is tied together by position in a list, so
 * the order in which things are appended matters. Bad input ends in Fail, which the code relies on
 * not to return.
 */
#include "tools/DataFolderWriter/AnimationContent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/CRC32.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/Math/Quaternion.h"
#include "tools/DataFolderWriter/ContentReading.h"

namespace ContentWriter
{
namespace
{
// More parameters than any of the game's animators has: a generated
// controller stays small. The same for its states and a state clip's events
// and length in seconds.
constexpr size_t kMaxControllerParameters = 256;
constexpr size_t kMaxControllerStates = 64;
constexpr size_t kMaxClipEvents = 64;
// In seconds, and a whole number because the error message prints it cast to int.
constexpr float kMaxClipLength = 600;
// The animated transforms of a clip and each one's keys: more than any of
// the game's clips moves.
constexpr size_t kMaxClipCurves = 32;
// Counted per curve entry. A rotation stores each key in four channels, so a clip holds at most 32
// * 128 * 4 = 16384 channel keys.
constexpr size_t kMaxCurveKeys = 128;
// The engine's binding of a transform's local position (three curves) and
// rotation (four, a quaternion), found by the path from the animator.
constexpr uint32_t kBindPosition = 1, kBindRotation = 2;
// Positions and rotations both bind to this class; only the attribute tells them apart.
constexpr uint16_t kTransformClassID = 4;
}  // namespace

namespace
{
// Hermite keys through the values, each slope the one between its
// neighbours (one-sided at the ends), so that the motion has no corners.
std::vector<Kinemot::CurveKey> SmoothKeys(const std::vector<float>& times, const std::vector<float>& values)
{
    // Needs at least as many values as times. With times 0, 1, 3 and values 0, 2, 3 the slopes are
    // (2 - 0) / 1 = 2, then (3 - 0) / 3 = 1, then (3 - 2) / 2 = 0.5.
    std::vector<Kinemot::CurveKey> keys(times.size());
    for (size_t i = 0; i < times.size(); ++i)
    {
        const size_t before = i > 0 ? i - 1 : i, after = i + 1 < times.size() ? i + 1 : i;
        const float span = times[after] - times[before];
        // A lone key is its own neighbour on both sides, so its span is 0; it gets a flat slope
        // instead of a division by zero.
        const float slope = span > 0 ? (values[after] - values[before]) / span : 0.0f;
        // The same slope is given for both sides of the key, which is what keeps the curve free of
        // a corner there.
        keys[i] = Kinemot::CurveKey{times[i], values[i], slope, slope};
    }
    return keys;
}

// The clip's curves: each entry moves the transform at "path" (below the
// animated object) by keys of [time, x, y, z], local positions or rotations
// in degrees about x, y and z.
void ReadClipCurves(const json& list, float length, const std::string& file, const std::string& where,
                    Kinemot::ClipDescription& description, std::vector<GenericBinding>& bindings)
{
    if (!list.is_array())
        Fail(file, where, "the field 'curves' must be a list");
    if (list.size() > kMaxClipCurves)
        Fail(file, where, "more than " + std::to_string(kMaxClipCurves) + " curves");
    for (size_t c = 0; c < list.size(); ++c)
    {
        const std::string at = where + " curves[" + std::to_string(c) + "]";
        const json& curve = list[c];
        if (!curve.is_object())
            Fail(file, at, "must be an object");
        CheckKeys(curve, {"path", "position", "rotation"}, file, at);
        const std::string path = GetString(curve, "path", file, at);
        const bool rotation = curve.contains("rotation");
        // Equal flags mean that both fields are there or neither is, and both cases are refused.
        // Past this check exactly one exists, so the lookup below cannot ask a const object for a
        // missing key.
        if (rotation == curve.contains("position"))
            Fail(file, at, "a curve moves either the 'position' or the 'rotation' of its path");
        const json& keys = curve[rotation ? "rotation" : "position"];
        if (!keys.is_array() || keys.empty())
            Fail(file, at, "the keys must be a list of [time, x, y, z]");
        if (keys.size() > kMaxCurveKeys)
            Fail(file, at, "more than " + std::to_string(kMaxCurveKeys) + " keys");
        std::vector<float> times;
        // One list per channel, as each becomes a curve of its own: x, y, z for a position, x, y,
        // z, w for a rotation.
        std::vector<std::vector<float>> values(rotation ? 4 : 3);
        // Starting from no rotation makes the first key obey the sign rule below too: its product
        // with this is just its w, so it is stored with w at 0 or above.
        Quaternionf last(0, 0, 0, 1);
        for (size_t k = 0; k < keys.size(); ++k)
        {
            const json& key = keys[k];
            if (!key.is_array() || key.size() != 4)
                Fail(file, at, "the keys must be a list of [time, x, y, z]");
            float numbers[4];
            for (int i = 0; i < 4; ++i)
            {
                numbers[i] = GetNumber(key[i], file, at, rotation ? "rotation" : "position");
                if (!std::isfinite(numbers[i]))
                    Fail(file, at, "the keys must be finite numbers");
            }
            // Both ends of the clip are allowed, but a time equal to the one before is not: 0, 1,
            // 1 fails at the third key. Strictly rising times are what give SmoothKeys a span
            // above 0 whenever there are two keys or more.
            if (!(numbers[0] >= 0) || numbers[0] > length || (!times.empty() && !(numbers[0] > times.back())))
                Fail(file, at, "the keys' times must rise within the clip");
            times.push_back(numbers[0]);
            if (rotation)
            {
                // The factor is pi / 180, so 90 degrees become about 1.5708 radians.
                Quaternionf q = EulerToQuaternion(Vector3f(numbers[1], numbers[2], numbers[3]) * 0.0174532925f);
                // The shorter way from the key before.
                if (q.x * last.x + q.y * last.y + q.z * last.z + q.w * last.w < 0)
                    q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
                // Holds the quaternion after any change of sign, so each key is matched to the one
                // actually stored before it. A quaternion and its negative are the same rotation,
                // but channels blended between opposite signs take the long way round. Example
                // about y: after a key at 0, 270 degrees gives y = 0.707, w = -0.707; the product
                // with the last key is -0.707, so y = -0.707, w = 0.707 is stored, a turn of -90
                // degrees.
                last = q;
                values[0].push_back(q.x);
                values[1].push_back(q.y);
                values[2].push_back(q.z);
                values[3].push_back(q.w);
            }
            else
            {
                for (int i = 0; i < 3; ++i)
                    values[(size_t)i].push_back(numbers[i + 1]);
            }
        }
        // Nothing but order links curves to bindings, so the channels go in x, y, z(, w) order and
        // the binding follows in the same pass. A position entry followed by a rotation entry
        // takes curves 0 to 2 for the first binding and 3 to 6 for the second.
        for (const std::vector<float>& channel : values)
            description.curves.streamed.push_back(SmoothKeys(times, channel));
        GenericBinding binding;
        binding.path = Kinemot::ComputeCRC32(path.c_str());
        binding.attribute = rotation ? kBindRotation : kBindPosition;
        binding.classID = kTransformClassID;
        bindings.push_back(binding);
    }
}

// A clip of a state: its length, curves that move transforms below the
// animated object, and events, which call the animated object's scripts by
// name when the state's time passes them.
AnimationClip* MakeStateClip(const json& entry, const std::string& file, const std::string& where)
{
    if (!entry.is_object())
        Fail(file, where, "must be an object");
    CheckKeys(entry, {"length", "events", "curves", "loop"}, file, where);
    // The length in seconds of a clip that gives none.
    float length = 1;
    if (entry.contains("length"))
        length = GetNumber(entry["length"], file, where, "length");
    // Written as a negated comparison so that a NaN, for which every ordering test is false, is
    // refused as well. This must come before the events and curves, whose times are checked
    // against the length.
    if (!(length > 0) || length > kMaxClipLength)
        Fail(file, where, "the clip's length must be above 0 and at most " + std::to_string((int)kMaxClipLength));
    std::vector<AnimationEvent> events;
    if (entry.contains("events"))
    {
        const json& list = entry["events"];
        if (!list.is_array())
            Fail(file, where, "the field 'events' must be a list");
        if (list.size() > kMaxClipEvents)
            Fail(file, where, "more than " + std::to_string(kMaxClipEvents) + " events");
        for (size_t i = 0; i < list.size(); ++i)
        {
            const std::string at = where + " events[" + std::to_string(i) + "]";
            if (!list[i].is_object())
                Fail(file, at, "must be an object");
            CheckKeys(list[i], {"time", "function"}, file, at);
            AnimationEvent event;
            event.functionName = GetString(list[i], "function", file, at);
            if (event.functionName.empty())
                Fail(file, at, "an event needs a function");
            // An event without a time fires at the clip's start; one exactly at the clip's length
            // is still accepted.
            event.time = list[i].contains("time") ? GetNumber(list[i]["time"], file, at, "time") : 0;
            if (!(event.time >= 0) || event.time > length)
                Fail(file, at, "the event's time must lie within the clip");
            // Events may be listed in any order. The sort below is stable, so those that share a
            // time keep the order of the list.
            events.push_back(event);
        }
        // The engine walks a clip's events in time order.
        std::stable_sort(events.begin(), events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    Kinemot::ClipDescription description;
    description.stopTime = length;
    std::vector<GenericBinding> bindings;
    if (entry.contains("curves"))
        ReadClipCurves(entry["curves"], length, file, where, description, bindings);
    if (entry.contains("loop") && !entry["loop"].is_boolean())
        Fail(file, where, "the field 'loop' must be true or false");
    description.loopTime = entry.value("loop", false);
    // The object is made only after the checks above, so a Fail in them leaves no half-made clip
    // behind.
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    clip->m_CurveBindings.genericBindings = bindings;
    // The curves reach the clip through this constant, while their bindings are set separately
    // above; both must come from the same ReadClipCurves call to match. The constant is built with
    // the clip's own allocator, so the clip has to exist first.
    clip->SetMuscleClip(Kinemot::BuildClipMuscleConstant(description, clip->GetAllocator()), 4096);
    clip->m_Events = events;
    return clip;
}

}  // namespace

// A generated animator controller: the parameters as listed, and one layer
// whose state machine has the listed states (by default one that plays
// nothing, so the animator is ready and its parameters can be set and
// read). A state may play a clip of its own and leave for another state
// when a trigger or bool parameter is set, or once its clip has played
// through. The clips it made go into clips.
MadeAsset MakeAnimatorControllerAsset(const AssetContext& context)
{
    const json& entry = context.entry;
    const std::string& file = context.file;
    const std::string& where = context.where;
    std::vector<AnimationClip*> clips;
    CheckKeys(entry, {"name", "parameters", "states"}, file, where);
    auto list = entry.find("parameters");
    // The list must be there but may be empty, whereas "states" may be left out altogether.
    if (list == entry.end() || !list->is_array())
        Fail(file, where, "the field 'parameters' must be a list");
    if (list->size() > kMaxControllerParameters)
        Fail(file, where, "more than " + std::to_string(kMaxControllerParameters) + " parameters");
    Kinemot::ControllerDescription description;
    // Runs parallel to description.parameters: a name's index here is used below to look up that
    // parameter's type, so both must be appended to together. At the end these names also fill the
    // controller's name table.
    std::vector<std::string> names;
    for (size_t i = 0; i < list->size(); ++i)
    {
        const json& parameter = (*list)[i];
        const std::string at = where + " parameters[" + std::to_string(i) + "]";
        if (!parameter.is_object())
            Fail(file, at, "must be an object");
        CheckKeys(parameter, {"name", "type", "default"}, file, at);
        const std::string name = GetString(parameter, "name", file, at);
        const std::string type = GetString(parameter, "type", file, at);
        if (name.empty())
            Fail(file, at, "a parameter needs a name");
        for (const std::string& known : names)
        {
            if (known == name)
                Fail(file, at, "a second parameter of the name " + Quoted(name));
        }
        Kinemot::ParameterDescription made;
        // Conditions and the name table refer to the parameter by this same hash, so all of them
        // must go on using StringToHash.
        made.id = (uint32_t)Animator::StringToHash(name);
        // 0 marks a type text that was not recognised; the check below relies on it differing from
        // the real types.
        made.type = type == "float"     ? Kinemot::kFloatType
                    : type == "int"     ? Kinemot::kIntType
                    : type == "bool"    ? Kinemot::kBoolType
                    : type == "trigger" ? Kinemot::kTriggerType
                                        : 0;
        if (made.type == 0)
            Fail(file, at, "unknown parameter type " + Quoted(type) + " (float, int, bool, trigger)");
        // The value the parameter has whenever the animator starts.
        if (auto value = parameter.find("default"); value != parameter.end())
        {
            // Each default is kept as a float, whatever the type. Whole numbers are therefore held
            // to 2^24 = 16777216, up to which a float is exact; 16777217 would turn into 16777216.
            // A float parameter accepts a whole number too, but 1 is no default for a bool. A
            // trigger matches none of the branches and so fails on any default.
            if (made.type == Kinemot::kBoolType && value->is_boolean())
                made.value = value->get<bool>() ? 1.0f : 0.0f;
            else if (made.type == Kinemot::kIntType && value->is_number_integer() &&
                     std::abs(value->get<int64_t>()) <= (int64_t(1) << 24))
                made.value = (float)value->get<int64_t>();
            else if (made.type == Kinemot::kFloatType && value->is_number() && std::isfinite(value->get<float>()))
                made.value = value->get<float>();
            else
                Fail(file, at, "the default must be a value of the parameter's type (no default for a trigger)");
        }
        description.parameters.push_back(made);
        names.push_back(name);
    }
    Kinemot::StateMachineDescription machine;
    auto states = entry.find("states");
    if (states == entry.end())
    {
        // The stand-alone state has one motion set left at its defaults, with no clip and no blend
        // tree.
        machine.states.emplace_back();
        machine.states.back().motionSets.emplace_back();
    }
    else
    {
        if (!states->is_array() || states->empty())
            Fail(file, where, "the field 'states' must be a list of at least one state");
        if (states->size() > kMaxControllerStates)
            Fail(file, where, "more than " + std::to_string(kMaxControllerStates) + " states");
        // The names are gathered in a pass of their own, so that a transition can lead to a state
        // listed further down.
        std::vector<std::string> stateNames;
        for (size_t i = 0; i < states->size(); ++i)
        {
            const std::string at = where + " states[" + std::to_string(i) + "]";
            if (!(*states)[i].is_object())
                Fail(file, at, "must be an object");
            const std::string name = GetString((*states)[i], "name", file, at);
            // Destinations are found by name, so a second state of the same name could not be
            // reached; an empty name is refused as well.
            if (name.empty() || std::find(stateNames.begin(), stateNames.end(), name) != stateNames.end())
                Fail(file, at, "a state needs a name of its own");
            stateNames.push_back(name);
        }
        for (size_t i = 0; i < states->size(); ++i)
        {
            const json& state = (*states)[i];
            const std::string at = where + " states[" + std::to_string(i) + "] " + Quoted(stateNames[i]);
            CheckKeys(state, {"name", "clip", "transitions"}, file, at);
            Kinemot::StateDescription made;
            made.nameID = (uint32_t)Animator::StringToHash(stateNames[i]);
            // A state's short name serves as its path, and only the full path carries the layer's
            // name: for "Idle" the first two are the hash of "Idle" and the third that of "Base
            // Layer.Idle".
            made.pathID = made.nameID;
            made.fullPathID = (uint32_t)Animator::StringToHash("Base Layer." + stateNames[i]);
            // A state whose clip loops plays it round until it leaves.
            made.loop = state.contains("clip") && state["clip"].is_object() && state["clip"].value("loop", false);
            Kinemot::MotionSetDescription motions;
            float length = 1;
            if (state.contains("clip"))
            {
                AnimationClip* clip = MakeStateClip(state["clip"], file, at + " clip");
                clip->SetName(stateNames[i].c_str());
                // Read back from the built clip, so that the blend tree gets the length the clip
                // really has.
                length = clip->GetMuscleClip() ? clip->GetMuscleClip()->m_StopTime : 1;
                // Clip IDs count from 1 and index offsets from 0, both taken before the clip is
                // appended. If Idle has no clip but Walk and Run do, Walk gets ID 1 and offset 0,
                // and Run gets ID 2 and offset 1.
                const uint32_t clipID = (uint32_t)clips.size() + 1;
                // The index of the single tree added to made.blendTrees below. A state without a
                // clip skips this block and keeps the default motion set.
                motions.blendTree = 0;
                motions.clipIDs = {clipID};
                motions.indexOffset = (uint32_t)clips.size();
                made.blendTrees.push_back(Kinemot::SingleClipTree(clipID, length));
                clips.push_back(clip);
            }
            made.motionSets.push_back(motions);
            if (state.contains("transitions"))
            {
                const json& transitions = state["transitions"];
                if (!transitions.is_array())
                    Fail(file, at, "the field 'transitions' must be a list");
                for (size_t t = 0; t < transitions.size(); ++t)
                {
                    const std::string tat = at + " transitions[" + std::to_string(t) + "]";
                    const json& transition = transitions[t];
                    if (!transition.is_object())
                        Fail(file, tat, "must be an object");
                    CheckKeys(transition, {"to", "when", "unless", "equals", "differs", "afterClip"}, file, tat);
                    const std::string to = GetString(transition, "to", file, tat);
                    auto destination = std::find(stateNames.begin(), stateNames.end(), to);
                    if (destination == stateNames.end())
                        Fail(file, tat, "unknown state " + Quoted(to));
                    Kinemot::TransitionDescription edge;
                    // An index into stateNames, which is also the index in machine.states because
                    // both follow the order of the JSON list. A state may name itself.
                    edge.destination = (uint32_t)(destination - stateNames.begin());
                    // The path of the state being left, not of the destination.
                    edge.fullPathID = made.fullPathID;
                    edge.id = (uint32_t)Animator::StringToHash(stateNames[i] + " -> " + to);
                    // The four kinds of test are independent: a transition may carry several, and
                    // each one present adds a condition of its own.
                    if (transition.contains("when"))
                    {
                        const std::string when = GetString(transition, "when", file, tat);
                        auto parameter = std::find(names.begin(), names.end(), when);
                        if (parameter == names.end())
                            Fail(file, tat, "unknown parameter " + Quoted(when));
                        const uint32_t type = description.parameters[size_t(parameter - names.begin())].type;
                        if (type != Kinemot::kTriggerType && type != Kinemot::kBoolType)
                            Fail(file, tat, "the parameter " + Quoted(when) + " is not a trigger or a bool");
                        // The last value is a threshold, which a plain set-or-not test has no use
                        // for.
                        edge.conditions.push_back({Kinemot::kConditionIf, (uint32_t)Animator::StringToHash(when), 0});
                    }
                    // A bool parameter that is false: the way back of a "when".
                    if (transition.contains("unless"))
                    {
                        const std::string unless = GetString(transition, "unless", file, tat);
                        auto parameter = std::find(names.begin(), names.end(), unless);
                        if (parameter == names.end())
                            Fail(file, tat, "unknown parameter " + Quoted(unless));
                        // Triggers are refused here although "when" takes them.
                        if (description.parameters[size_t(parameter - names.begin())].type != Kinemot::kBoolType)
                            Fail(file, tat, "the parameter " + Quoted(unless) + " is not a bool");
                        edge.conditions.push_back(
                            {Kinemot::kConditionIfNot, (uint32_t)Animator::StringToHash(unless), 0});
                    }
                    // An int parameter at, or away from, a value: [name, value].
                    for (const char* key : {"equals", "differs"})
                    {
                        if (!transition.contains(key))
                            continue;
                        const json& test = transition[key];
                        // The order counts: the types are tested before the number is read. The
                        // limit is the one for int defaults, since the value becomes a float
                        // threshold below and must stay exact.
                        if (!test.is_array() || test.size() != 2 || !test[0].is_string() ||
                            !test[1].is_number_integer() || std::abs(test[1].get<int64_t>()) > (int64_t(1) << 24))
                            Fail(file, tat,
                                 std::string("the field '") + key + "' must be [int parameter, whole number]");
                        const std::string name = test[0].get<std::string>();
                        auto parameter = std::find(names.begin(), names.end(), name);
                        if (parameter == names.end())
                            Fail(file, tat, "unknown parameter " + Quoted(name));
                        if (description.parameters[size_t(parameter - names.begin())].type != Kinemot::kIntType)
                            Fail(file, tat, "the parameter " + Quoted(name) + " is not an int");
                        // The key is a char pointer, so it is wrapped in a string to compare the
                        // text and not the address.
                        edge.conditions.push_back(
                            {std::string(key) == "equals" ? Kinemot::kConditionEquals : Kinemot::kConditionNotEqual,
                             (uint32_t)Animator::StringToHash(name), (float)test[1].get<int64_t>()});
                    }
                    // Reading a value of another type as a bool makes the JSON library throw an
                    // error of its own; testing first lets the message name the file and the
                    // transition.
                    if (transition.contains("afterClip") && !transition["afterClip"].is_boolean())
                        Fail(file, tat, "the field 'afterClip' must be true or false");
                    if (transition.value("afterClip", false))
                    {
                        // The exit time counts plays of the clip, not seconds: with 1, a clip of
                        // 2.5 seconds is left after 2.5 seconds. It can be combined with
                        // conditions.
                        edge.hasExitTime = true;
                        edge.exitTime = 1;
                    }
                    // Without a condition or an exit time, nothing would say when to take the
                    // transition.
                    if (edge.conditions.empty() && !edge.hasExitTime)
                        Fail(file, tat,
                             "a transition needs a parameter ('when', 'unless', 'equals', 'differs') or 'afterClip'");
                    made.transitions.push_back(edge);
                }
            }
            // One state is appended per list entry, in order; skipping one would shift the
            // destinations worked out above.
            machine.states.push_back(made);
        }
    }
    // This stores a copy, so the machine has to be complete by now; later changes to it would not
    // reach the description.
    description.stateMachines.push_back(machine);
    description.layers.emplace_back();

    // Made before the graph, because the constant is built with the controller's allocator.
    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
    Kinemot::ControllerConstant* constant = Kinemot::BuildControllerConstant(description, controller->GetAllocator());
    if (constant == nullptr)
    {
        // The clips are not in the controller's list yet, so they are destroyed one by one beside
        // it. This has to happen before Fail, after which nothing here runs.
        DestroySingleObject(controller);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
        clips.clear();
        Fail(file, where, "no controller could be made of the parameters");
    }
    controller->SetControllerConstant(constant, 4096);
    // Appended in the order the clips were made, so that each state's index offset equals its
    // clip's place in this list.
    for (AnimationClip* clip : clips)
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    // The names go beside the graph, so messages and tools can name them.
    for (const std::string& name : names)
        controller->GetTOS()[(uint32_t)Animator::StringToHash(name)] = Kinemot::TOSString(name.c_str());
    MadeAsset made;
    made.asset = controller;
    // The controller only refers to its clips, so they are handed over beside it for the caller to
    // deal with as assets of their own.
    made.companions.assign(clips.begin(), clips.end());
    return made;
}
}  // namespace ContentWriter
