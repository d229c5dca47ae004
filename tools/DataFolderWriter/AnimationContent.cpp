#include "tools/DataFolderWriter/AnimationContent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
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
constexpr float kMaxClipLength = 600;
}  // namespace

namespace
{
// A clip of a state: no curves, only its length and its events, which call
// the animated object's scripts by name when the state's time passes them.
AnimationClip* MakeStateClip(const json& entry, const std::string& file, const std::string& where)
{
    if (!entry.is_object())
        Fail(file, where, "must be an object");
    CheckKeys(entry, {"length", "events"}, file, where);
    float length = 1;
    if (entry.contains("length"))
        length = GetNumber(entry["length"], file, where, "length");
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
            event.time = list[i].contains("time") ? GetNumber(list[i]["time"], file, at, "time") : 0;
            if (!(event.time >= 0) || event.time > length)
                Fail(file, at, "the event's time must lie within the clip");
            events.push_back(event);
        }
        // The engine walks a clip's events in time order.
        std::stable_sort(events.begin(), events.end(),
                         [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    Kinemot::ClipDescription description;
    description.stopTime = length;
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
    if (list == entry.end() || !list->is_array())
        Fail(file, where, "the field 'parameters' must be a list");
    if (list->size() > kMaxControllerParameters)
        Fail(file, where, "more than " + std::to_string(kMaxControllerParameters) + " parameters");
    Kinemot::ControllerDescription description;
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
        made.id = (uint32_t)Animator::StringToHash(name);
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
        machine.states.emplace_back();
        machine.states.back().motionSets.emplace_back();
    }
    else
    {
        if (!states->is_array() || states->empty())
            Fail(file, where, "the field 'states' must be a list of at least one state");
        if (states->size() > kMaxControllerStates)
            Fail(file, where, "more than " + std::to_string(kMaxControllerStates) + " states");
        std::vector<std::string> stateNames;
        for (size_t i = 0; i < states->size(); ++i)
        {
            const std::string at = where + " states[" + std::to_string(i) + "]";
            if (!(*states)[i].is_object())
                Fail(file, at, "must be an object");
            const std::string name = GetString((*states)[i], "name", file, at);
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
            made.pathID = made.nameID;
            made.fullPathID = (uint32_t)Animator::StringToHash("Base Layer." + stateNames[i]);
            made.loop = false;
            Kinemot::MotionSetDescription motions;
            float length = 1;
            if (state.contains("clip"))
            {
                AnimationClip* clip = MakeStateClip(state["clip"], file, at + " clip");
                clip->SetName(stateNames[i].c_str());
                length = clip->GetMuscleClip() ? clip->GetMuscleClip()->m_StopTime : 1;
                const uint32_t clipID = (uint32_t)clips.size() + 1;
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
                    CheckKeys(transition, {"to", "when", "unless", "afterClip"}, file, tat);
                    const std::string to = GetString(transition, "to", file, tat);
                    auto destination = std::find(stateNames.begin(), stateNames.end(), to);
                    if (destination == stateNames.end())
                        Fail(file, tat, "unknown state " + Quoted(to));
                    Kinemot::TransitionDescription edge;
                    edge.destination = (uint32_t)(destination - stateNames.begin());
                    edge.fullPathID = made.fullPathID;
                    edge.id = (uint32_t)Animator::StringToHash(stateNames[i] + " -> " + to);
                    if (transition.contains("when"))
                    {
                        const std::string when = GetString(transition, "when", file, tat);
                        auto parameter = std::find(names.begin(), names.end(), when);
                        if (parameter == names.end())
                            Fail(file, tat, "unknown parameter " + Quoted(when));
                        const uint32_t type = description.parameters[size_t(parameter - names.begin())].type;
                        if (type != Kinemot::kTriggerType && type != Kinemot::kBoolType)
                            Fail(file, tat, "the parameter " + Quoted(when) + " is not a trigger or a bool");
                        edge.conditions.push_back({Kinemot::kConditionIf, (uint32_t)Animator::StringToHash(when), 0});
                    }
                    // A bool parameter that is false: the way back of a "when".
                    if (transition.contains("unless"))
                    {
                        const std::string unless = GetString(transition, "unless", file, tat);
                        auto parameter = std::find(names.begin(), names.end(), unless);
                        if (parameter == names.end())
                            Fail(file, tat, "unknown parameter " + Quoted(unless));
                        if (description.parameters[size_t(parameter - names.begin())].type != Kinemot::kBoolType)
                            Fail(file, tat, "the parameter " + Quoted(unless) + " is not a bool");
                        edge.conditions.push_back(
                            {Kinemot::kConditionIfNot, (uint32_t)Animator::StringToHash(unless), 0});
                    }
                    if (transition.contains("afterClip") && !transition["afterClip"].is_boolean())
                        Fail(file, tat, "the field 'afterClip' must be true or false");
                    if (transition.value("afterClip", false))
                    {
                        edge.hasExitTime = true;
                        edge.exitTime = 1;
                    }
                    if (edge.conditions.empty() && !edge.hasExitTime)
                        Fail(file, tat, "a transition needs a parameter ('when') or 'afterClip'");
                    made.transitions.push_back(edge);
                }
            }
            machine.states.push_back(made);
        }
    }
    description.stateMachines.push_back(machine);
    description.layers.emplace_back();

    AnimatorController* controller = static_cast<AnimatorController*>(
        Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kCreateObjectDefault));
    Kinemot::ControllerConstant* constant = Kinemot::BuildControllerConstant(description, controller->GetAllocator());
    if (constant == nullptr)
    {
        DestroySingleObject(controller);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
        clips.clear();
        Fail(file, where, "no controller could be made of the parameters");
    }
    controller->SetControllerConstant(constant, 4096);
    for (AnimationClip* clip : clips)
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    // The names go beside the graph, so messages and tools can name them.
    for (const std::string& name : names)
        controller->GetTOS()[(uint32_t)Animator::StringToHash(name)] = Kinemot::TOSString(name.c_str());
    MadeAsset made;
    made.asset = controller;
    made.companions.assign(clips.begin(), clips.end());
    return made;
}
}  // namespace ContentWriter
