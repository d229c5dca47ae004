#include "tools/DataFolderWriter/GameContent.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/AnimationRuntime/ClipBuilder.h"
#include "Runtime/AnimationRuntime/ControllerBuilder.h"
#include "Runtime/AnimationRuntime/ValueArray.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/TagManager.h"
#include "Runtime/Math/ColorRGBA.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshFilter.h"
#include "Runtime/Mono/ScriptAsset.h"
#include "Runtime/Mono/ScriptBehaviour.h"
#include "Runtime/Mono/ScriptManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"
#include "Runtime/Player/Tests/LevelFileTestWriter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

using nlohmann::json;

namespace
{
// A description fault: the file and the entry it sits in, and what is wrong.
struct ContentError
{
    std::string file;
    std::string entry;
    std::string reason;
};

[[noreturn]] void Fail(const std::string& file, const std::string& entry, const std::string& reason)
{
    throw ContentError{file, entry, reason};
}

// The largest generated texture side and mesh resolution: a description
// cannot make the writer allocate without bound, and a sphere of the most
// segments keeps its vertex indices within 16 bits.
constexpr int kMaxTextureSize = 2048;
constexpr int kMaxMeshSegments = 128;
// More parameters than any of the game's animators has: a generated
// controller stays small.
constexpr size_t kMaxControllerParameters = 256;
// The same for a generated controller's states and a state clip's events
// and length in seconds.
constexpr size_t kMaxControllerStates = 64;
constexpr size_t kMaxClipEvents = 64;
constexpr float kMaxClipLength = 600;

json ReadJsonFile(const std::filesystem::path& path, const std::string& shown)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(shown, "", std::string("cannot be read: ") + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded())
        Fail(shown, "", "is not valid JSON");
    if (!parsed.is_object())
        Fail(shown, "", "must hold an object");
    return parsed;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Keys an entry may carry; any other key is a mistake the writer reports
// rather than ignores.
void CheckKeys(const json& entry, std::initializer_list<const char*> allowed, const std::string& file,
               const std::string& where)
{
    for (auto item = entry.begin(); item != entry.end(); ++item)
    {
        bool known = false;
        for (const char* key : allowed)
            known = known || item.key() == key;
        if (!known)
            Fail(file, where, "unknown field " + Quoted(item.key()));
    }
}

std::string GetString(const json& entry, const char* key, const std::string& file, const std::string& where,
                      bool required = true)
{
    auto found = entry.find(key);
    if (found == entry.end())
    {
        if (required)
            Fail(file, where, std::string("needs the field '") + key + "'");
        return std::string();
    }
    if (!found->is_string())
        Fail(file, where, std::string("the field '") + key + "' must be a text");
    return found->get<std::string>();
}

float GetNumber(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_number())
        Fail(file, where, std::string("the field '") + key + "' must be a number");
    return value.get<float>();
}

// Three numbers, or the fallback when the key is absent.
Vector3f GetVector(const json& entry, const char* key, Vector3f fallback, const std::string& file,
                   const std::string& where)
{
    auto found = entry.find(key);
    if (found == entry.end())
        return fallback;
    if (!found->is_array() || found->size() != 3)
        Fail(file, where, std::string("the field '") + key + "' must be three numbers");
    return Vector3f(GetNumber((*found)[0], file, where, key), GetNumber((*found)[1], file, where, key),
                    GetNumber((*found)[2], file, where, key));
}

ColorRGBA32 GetColour(const json& value, const std::string& file, const std::string& where, const char* key)
{
    if (!value.is_array() || (value.size() != 3 && value.size() != 4))
        Fail(file, where, std::string("the field '") + key + "' must be a colour of three or four numbers 0-1");
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < value.size(); ++i)
    {
        channels[i] = GetNumber(value[i], file, where, key);
        if (!(channels[i] >= 0.0f && channels[i] <= 1.0f))
            Fail(file, where, std::string("the field '") + key + "' must be a colour of three or four numbers 0-1");
    }
    auto byte = [](float v) { return (uint8_t)std::lround(v * 255.0f); };
    return ColorRGBA32(byte(channels[0]), byte(channels[1]), byte(channels[2]), byte(channels[3]));
}

int GetCount(const json& entry, const char* key, int fallback, int low, int high, const std::string& file,
             const std::string& where)
{
    auto found = entry.find(key);
    if (found == entry.end())
        return fallback;
    if (!found->is_number_integer() || found->get<int64_t>() < low || found->get<int64_t>() > high)
        Fail(file, where,
             std::string("the field '") + key + "' must be a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high));
    return found->get<int>();
}

// ---------------------------------------------------------------------------
// Generated meshes: positions, normals, one uv set and one sub-mesh.

struct MeshData
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;

    void Quad(const Vector3f& origin, const Vector3f& right, const Vector3f& up, const Vector3f& normal)
    {
        const uint16_t base = (uint16_t)positions.size();
        const Vector3f corners[4] = {origin, origin + right, origin + right + up, origin + up};
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        for (int i = 0; i < 4; ++i)
        {
            positions.push_back(corners[i]);
            normals.push_back(normal);
            uvs.push_back(uv[i]);
        }
        for (uint16_t i : {0, 2, 1, 0, 3, 2})
            indices.push_back((uint16_t)(base + i));
    }
};

// A sphere of rings from the top down; a capsule is the same rings with the
// upper half moved up and the lower half down by half the cylinder's height.
MeshData MakeRoundMesh(float radius, float cylinder, int segments, int rings)
{
    MeshData data;
    const float pi = 3.14159265358979f;
    for (int ring = 0; ring <= rings; ++ring)
    {
        const float polar = pi * (float)ring / (float)rings;
        const float lift = ring <= rings / 2 ? cylinder * 0.5f : -cylinder * 0.5f;
        for (int segment = 0; segment <= segments; ++segment)
        {
            const float azimuth = 2.0f * pi * (float)segment / (float)segments;
            const Vector3f normal(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                  std::sin(polar) * std::sin(azimuth));
            data.normals.push_back(normal);
            data.positions.push_back(Vector3f(normal.x * radius, normal.y * radius + lift, normal.z * radius));
            data.uvs.push_back(Vector2f((float)segment / (float)segments, 1.0f - (float)ring / (float)rings));
        }
    }
    const int stride = segments + 1;
    for (int ring = 0; ring < rings; ++ring)
    {
        for (int segment = 0; segment < segments; ++segment)
        {
            const uint16_t a = (uint16_t)(ring * stride + segment), b = (uint16_t)(a + stride);
            for (uint16_t i : {a, (uint16_t)(a + 1), b, (uint16_t)(a + 1), (uint16_t)(b + 1), b})
                data.indices.push_back(i);
        }
    }
    return data;
}

Object* MakeMesh(const json& entry, const std::string& file, const std::string& where)
{
    CheckKeys(entry, {"name", "shape", "size", "radius", "height", "segments"}, file, where);
    const std::string shape = GetString(entry, "shape", file, where);
    MeshData data;
    if (shape == "box" || shape == "plane")
    {
        const Vector3f size = GetVector(entry, "size", Vector3f(1, 1, 1), file, where);
        const Vector3f h(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        if (shape == "plane")
        {
            data.Quad(Vector3f(-h.x, 0, -h.z), Vector3f(0, 0, size.z), Vector3f(size.x, 0, 0), Vector3f(0, 1, 0));
        }
        else
        {
            data.Quad(Vector3f(-h.x, -h.y, h.z), Vector3f(size.x, 0, 0), Vector3f(0, size.y, 0), Vector3f(0, 0, 1));
            data.Quad(Vector3f(h.x, -h.y, -h.z), Vector3f(-size.x, 0, 0), Vector3f(0, size.y, 0), Vector3f(0, 0, -1));
            data.Quad(Vector3f(h.x, -h.y, h.z), Vector3f(0, 0, -size.z), Vector3f(0, size.y, 0), Vector3f(1, 0, 0));
            data.Quad(Vector3f(-h.x, -h.y, -h.z), Vector3f(0, 0, size.z), Vector3f(0, size.y, 0), Vector3f(-1, 0, 0));
            data.Quad(Vector3f(-h.x, h.y, h.z), Vector3f(size.x, 0, 0), Vector3f(0, 0, -size.z), Vector3f(0, 1, 0));
            data.Quad(Vector3f(-h.x, -h.y, -h.z), Vector3f(size.x, 0, 0), Vector3f(0, 0, size.z), Vector3f(0, -1, 0));
        }
    }
    else if (shape == "sphere" || shape == "capsule")
    {
        auto found = entry.find("radius");
        const float radius = found != entry.end() ? GetNumber(*found, file, where, "radius") : 0.5f;
        found = entry.find("height");
        const float height = found != entry.end() ? GetNumber(*found, file, where, "height") : 2.0f;
        const int segments = GetCount(entry, "segments", 24, 3, kMaxMeshSegments, file, where);
        data = MakeRoundMesh(radius, shape == "capsule" ? std::max(0.0f, height - 2.0f * radius) : 0.0f, segments,
                             segments / 2 * 2);
    }
    else
    {
        Fail(file, where, "unknown mesh shape " + Quoted(shape) + " (box, plane, sphere, capsule)");
    }
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetVertices(data.positions.data(), (uint32_t)data.positions.size());
    mesh->SetNormals(data.normals.data(), (uint32_t)data.normals.size());
    mesh->SetUv(0, data.uvs.data(), (uint32_t)data.uvs.size());
    mesh->SetTrianglesUInt16(data.indices.data(), (uint32_t)data.indices.size(), 0, kPrimitiveTriangles);
    return mesh;
}

ColorRGBA32 RampColour(const std::vector<ColorRGBA32>& colours, float t)
{
    const float at = t * (float)(colours.size() - 1);
    const size_t low = std::min((size_t)at, colours.size() - 2);
    const float f = at - (float)low;
    const ColorRGBA32 a = colours[low], b = colours[low + 1];
    auto mix = [f](uint8_t x, uint8_t y) { return (uint8_t)std::lround(x + (y - x) * f); };
    return ColorRGBA32(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
}

// Procedural textures: a solid colour, a vertical ramp between two colours,
// checkers of two colours, an item icon (a coloured disc on clear), or a
// horizontal ramp through evenly spaced colours (read along x, one row as
// every other).
Object* MakeTexture(const json& entry, const std::string& file, const std::string& where)
{
    CheckKeys(entry, {"name", "pattern", "size", "colour", "colours", "cells"}, file, where);
    const std::string pattern = GetString(entry, "pattern", file, where);
    const int size = GetCount(entry, "size", 64, 1, kMaxTextureSize, file, where);
    std::vector<ColorRGBA32> colours;
    if (auto found = entry.find("colours"); found != entry.end() && found->is_array())
    {
        for (const json& colour : *found)
            colours.push_back(GetColour(colour, file, where, "colours"));
    }
    else if (auto one = entry.find("colour"); one != entry.end())
    {
        colours.push_back(GetColour(*one, file, where, "colour"));
    }
    const size_t needed = pattern == "gradient" || pattern == "checker" || pattern == "ramp" ? 2 : 1;
    if (pattern != "solid" && pattern != "gradient" && pattern != "checker" && pattern != "icon" && pattern != "ramp")
        Fail(file, where, "unknown texture pattern " + Quoted(pattern) + " (solid, gradient, checker, icon, ramp)");
    if (colours.size() < needed)
        Fail(file, where, "the pattern " + Quoted(pattern) + " needs " + std::to_string(needed) + " colour(s)");
    const int cells = GetCount(entry, "cells", 8, 1, kMaxTextureSize, file, where);
    const char* const patterns[] = {"solid", "gradient", "checker", "icon", "ramp"};
    int kind = 0;
    while (pattern != patterns[kind])
        ++kind;
    std::vector<ColorRGBA32> pixels((size_t)size * (size_t)size);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            ColorRGBA32& pixel = pixels[(size_t)y * (size_t)size + (size_t)x];
            if (kind == 0)
            {
                pixel = colours[0];
            }
            else if (kind == 1)
            {
                const float t = size > 1 ? (float)y / (float)(size - 1) : 0.0f;
                auto mix = [t](uint8_t a, uint8_t b) { return (uint8_t)std::lround(a + (b - a) * t); };
                pixel = ColorRGBA32(mix(colours[0].r, colours[1].r), mix(colours[0].g, colours[1].g),
                                    mix(colours[0].b, colours[1].b), mix(colours[0].a, colours[1].a));
            }
            else if (kind == 4)
            {
                pixel = RampColour(colours, size > 1 ? (float)x / (float)(size - 1) : 0.0f);
            }
            else if (kind == 2)
            {
                pixel = colours[(((x * cells) / size) + ((y * cells) / size)) % 2];
            }
            else
            {
                const float dx = (float)x + 0.5f - (float)size * 0.5f, dy = (float)y + 0.5f - (float)size * 0.5f;
                pixel = dx * dx + dy * dy <= (float)size * (float)size * 0.16f ? colours[0] : ColorRGBA32(0, 0, 0, 0);
            }
        }
    }
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(size, size, kTexFormatRGBA32, 0);
    texture->SetPixels32(0, pixels.data(), (int)pixels.size());
    return texture;
}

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

// A generated animator controller: the parameters as listed, and one layer
// whose state machine has the listed states (by default one that plays
// nothing, so the animator is ready and its parameters can be set and
// read). A state may play a clip of its own and leave for another state
// when a trigger or bool parameter is set, or once its clip has played
// through. The clips it made go into clips.
Object* MakeAnimatorController(const json& entry, const std::string& file, const std::string& where,
                               std::vector<AnimationClip*>& clips)
{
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
    return controller;
}

// A material, with the shader whose text a file beside the description
// holds; the text is stored unparsed, as every shader is, and the player
// parses it as it loads.
Object* MakeMaterial(const json& entry, const std::string& file, const std::string& where)
{
    CheckKeys(entry, {"name", "shader"}, file, where);
    Vantu::Material* material =
        static_cast<Vantu::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    return material;
}

Shader* MakeShader(const std::filesystem::path& path, const std::string& file, const std::string& where)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(file, where, "the shader " + Quoted(path.string()) + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
    shader->Reset();
    shader->TextAsset::SetScriptText(text.str(), false);
    return shader;
}

// The engine components' fields a description may set, by class and name:
// plain values through the component's own setters.
enum class EngineFieldType
{
    kNumber,
    // A whole number from 1 to 65535.
    kCount,
    kVector,
    kBoolean,
};

struct EngineField
{
    const char* className;
    const char* name;
    EngineFieldType type;
    void (*set)(Object& component, float number, const Vector3f& vector, bool flag);
};

template <class T>
T& As(Object& object)
{
    return static_cast<T&>(object);
}

const EngineField kEngineFields[] = {
    {"CharacterController", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetRadius(n); }},
    {"CharacterController", "height", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetHeight(n); }},
    {"CharacterController", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<CharacterController>(o).SetCenter(v); }},
    {"CharacterController", "slopeLimit", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetSlopeLimit(n); }},
    {"CharacterController", "stepOffset", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CharacterController>(o).SetStepOffset(n); }},
    {"BoxCollider", "size", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<BoxCollider>(o).SetSize(v); }},
    {"BoxCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<BoxCollider>(o).SetCenter(v); }},
    {"SphereCollider", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<SphereCollider>(o).SetRadius(n); }},
    {"SphereCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<SphereCollider>(o).SetCenter(v); }},
    {"CapsuleCollider", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CapsuleCollider>(o).SetRadius(n); }},
    {"CapsuleCollider", "height", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<CapsuleCollider>(o).SetHeight(n); }},
    {"CapsuleCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<CapsuleCollider>(o).SetCenter(v); }},
    {"Collider", "isTrigger", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Collider>(o).SetIsTrigger(b); }},
    {"Rigidbody", "mass", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Rigidbody>(o).SetMass(n); }},
    {"Rigidbody", "drag", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Rigidbody>(o).SetDrag(n); }},
    {"Rigidbody", "isKinematic", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Rigidbody>(o).SetIsKinematic(b); }},
    {"Rigidbody", "useGravity", EngineFieldType::kBoolean,
     [](Object& o, float, const Vector3f&, bool b) { As<Rigidbody>(o).SetUseGravity(b); }},
    {"Camera", "fieldOfView", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<Camera>(o).SetFieldOfView(n); }},
    {"WheelCollider", "radius", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<WheelCollider>(o).SetRadius(n); }},
    {"WheelCollider", "suspensionDistance", EngineFieldType::kNumber,
     [](Object& o, float n, const Vector3f&, bool) { As<WheelCollider>(o).SetSuspensionDistance(n); }},
    {"WheelCollider", "center", EngineFieldType::kVector,
     [](Object& o, float, const Vector3f& v, bool) { As<WheelCollider>(o).SetCenter(v); }},
    // A scene's network views are matched across peers by these ids.
    {"NetworkView", "sceneViewID", EngineFieldType::kCount,
     [](Object& o, float n, const Vector3f&, bool)
     { As<NetworkView>(o).SetViewID(NetworkViewID::SceneID((uint32_t)n)); }},
};

// ---------------------------------------------------------------------------

class ContentBuilder
{
public:
    ContentBuilder(const GameContentOptions& options, const DataFolderDescription& mainData)
        : m_Options(options), m_MainData(mainData)
    {
    }
    ~ContentBuilder() { DestroyAll(); }

    void Build();
    bool WriteFiles(std::string& error);

private:
    struct Level
    {
        std::string name;
        std::vector<Object*> sceneObjects;
        // PreloadData first, then the scripts and assets the level uses.
        std::vector<Object*> sharedObjects;
        std::map<std::string, Object*> scriptsByClass;
        std::map<std::string, Object*> assetsInShared;
        // The prefabs the level uses, built into its shared assets.
        std::map<std::string, Vantu::GameObject*> prefabs;
        // The first level's prefabs of the network manager's table, in the
        // order the content lists them.
        std::vector<Vantu::GameObject*> networkPrefabs;
    };
    struct Prefab
    {
        json entry;
        std::string file;
    };

    void ReadGame();
    void ReadGameFile(const std::filesystem::path& folder, bool first);
    void ReadAssets(const std::filesystem::path& path);
    void ReadLevel(Level& level);
    Vantu::GameObject* MakeObject(Level& level, const json& entry, Vantu::GameObject* parent, const std::string& path);
    void AddComponents(Level& level, Vantu::GameObject& object, const json& entry, const std::string& path);
    void AddScript(Level& level, Vantu::GameObject& object, const json& component, const std::string& where);
    void SetField(ScriptBehaviour& behaviour, const std::string& name, const json& value, const std::string& where);
    void SetStoredValue(ScriptingObject* owner, void* address, int64_t element, ScriptingType* type, const json& value,
                        const std::string& where, int depth);
    ScriptingObject* MakeRecord(ScriptingClass* klass, const json& value, const std::string& where, int depth);
    void SetEngineFields(Level& level, Object& component, const std::string& className, const json& fields,
                         const std::string& where);
    Object* UseAsset(Level& level, const std::string& name, const std::string& where);
    void MakeRenderSettings(Level& level, const json& entry);
    Vantu::GameObject* UsePrefab(Level& level, const std::string& name);
    void ResolveReferences(Level& level);
    ScriptingClass* FindScriptClass(const std::string& fullName) const;
    void DestroyAll();

    const GameContentOptions& m_Options;
    const DataFolderDescription& m_MainData;
    std::string m_LevelFileShown;
    std::vector<std::string> m_Tags;
    std::map<int, std::string> m_Layers;
    std::map<std::string, int> m_ExecutionOrders;
    TagManager* m_TagNames = nullptr;
    std::map<std::string, Object*> m_Assets;
    std::map<std::string, Prefab> m_Prefabs;
    std::map<Object*, Object*> m_MaterialShaders;
    std::map<Object*, std::vector<Object*>> m_AssetCompanions;
    // The prefabs that may be created over the network, with the file that
    // named each; they are made in the first level, whose shared assets the
    // main data's network manager reaches.
    std::vector<std::pair<std::string, std::string>> m_NetworkPrefabs;
    std::vector<Level> m_Levels;
    // Where the objects being made are written: the level's scene, or its
    // shared assets while a prefab is made.
    std::vector<Object*>* m_Written = nullptr;
    std::vector<Object*> m_Owned;
    // Scene objects of the level being read by their path from the root;
    // references resolve after every object of the level exists.
    std::map<std::string, Vantu::GameObject*> m_ObjectsByPath;
    // The inactive holder of the level being read and the roots it holds.
    Vantu::GameObject* m_Holder = nullptr;
    std::vector<Vantu::GameObject*> m_Roots;
    // A reference is stored into a field of a script, of a record the
    // description made, or into an element of an array it made.
    struct PendingReference
    {
        ScriptingObject* owner;
        void* address;
        ScriptingClass* wanted;
        // The element's index when owner is an array, else -1.
        int64_t element;
        std::string target;
        std::string file;
        std::string where;
    };
    std::vector<PendingReference> m_PendingReferences;
};

ScriptingClass* ContentBuilder::FindScriptClass(const std::string& fullName) const
{
    const size_t dot = fullName.rfind('.');
    const std::string nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
    const std::string name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
    ScriptManager& manager = GetScriptManager();
    // The engine's own assembly (image 0) holds no game scripts.
    for (size_t i = 1; i < manager.GetImageCount(); ++i)
    {
        if (ScriptingImage* image = manager.GetImage((int)i))
        {
            if (ScriptingClass* klass = ScriptingClassFromName(image, nameSpace.c_str(), name.c_str()))
                return klass;
        }
    }
    return nullptr;
}

void ContentBuilder::ReadGame()
{
    for (size_t i = 0; i < m_Options.contentFolders.size(); ++i)
    {
        const std::filesystem::path folder(m_Options.contentFolders[i]);
        // A later folder adds to the first one; its game.json is optional.
        if (i == 0 || std::filesystem::exists(folder / "game.json"))
            ReadGameFile(folder, i == 0);
    }
    m_TagNames =
        static_cast<TagManager*>(Object::Produce(ClassID(TagManager), 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(m_TagNames);
    m_TagNames->RegisterDefaultTagsAndLayers();
    for (size_t i = 0; i < m_Tags.size(); ++i)
        m_TagNames->RegisterTag(TagManager::kFirstUserTag + (int)i, m_Tags[i]);
    for (const auto& layer : m_Layers)
        m_TagNames->RegisterLayer(layer.first, layer.second);
}

void ContentBuilder::ReadGameFile(const std::filesystem::path& folder, bool first)
{
    const std::string file = (folder / "game.json").string();
    const json game = ReadJsonFile(folder / "game.json", file);
    CheckKeys(game, {"levels", "tags", "layers", "scripts", "assets", "networkPrefabs"}, file, "");
    auto levels = game.find("levels");
    if (first && (levels == game.end() || !levels->is_array() || levels->empty()))
        Fail(file, "levels", "must list at least one level");
    if (levels != game.end() && !levels->is_array())
        Fail(file, "levels", "must be a list of level names");
    for (const json& level : levels != game.end() ? *levels : json::array())
    {
        if (!level.is_string() || level.get<std::string>().empty())
            Fail(file, "levels", "every level must be a name");
        for (const Level& known : m_Levels)
        {
            if (known.name == level.get<std::string>())
                Fail(file, "levels", "the level " + Quoted(known.name) + " is listed twice");
        }
        m_Levels.push_back(Level());
        m_Levels.back().name = level.get<std::string>();
    }
    if (auto tags = game.find("tags"); tags != game.end())
    {
        if (!tags->is_array())
            Fail(file, "tags", "must be a list of names");
        for (const json& tag : *tags)
        {
            if (!tag.is_string() || tag.get<std::string>().empty())
                Fail(file, "tags", "every tag must be a name");
            m_Tags.push_back(tag.get<std::string>());
        }
    }
    if (auto layers = game.find("layers"); layers != game.end())
    {
        if (!layers->is_object())
            Fail(file, "layers", "must map layer numbers to names");
        for (auto layer = layers->begin(); layer != layers->end(); ++layer)
        {
            char* end = nullptr;
            const long index = std::strtol(layer.key().c_str(), &end, 10);
            if (end == layer.key().c_str() || *end != '\0' || index < TagManager::kBuiltinLayerCount ||
                index >= TagManager::kLayerCount || !layer.value().is_string())
                Fail(file, "layers " + Quoted(layer.key()), "a user layer is a number from 8 to 31 with a name");
            m_Layers[(int)index] = layer.value().get<std::string>();
        }
    }
    if (auto scripts = game.find("scripts"); scripts != game.end())
    {
        if (!scripts->is_object())
            Fail(file, "scripts", "must map script classes to their settings");
        for (auto script = scripts->begin(); script != scripts->end(); ++script)
        {
            const std::string where = "scripts " + Quoted(script.key());
            if (FindScriptClass(script.key()) == nullptr)
                Fail(file, where, "unknown script class " + Quoted(script.key()));
            if (!script.value().is_object())
                Fail(file, where, "must hold the script's settings");
            CheckKeys(script.value(), {"executionOrder"}, file, where);
            m_ExecutionOrders[script.key()] = GetCount(script.value(), "executionOrder", 0, -32000, 32000, file, where);
        }
    }
    if (auto prefabs = game.find("networkPrefabs"); prefabs != game.end())
    {
        if (!prefabs->is_array())
            Fail(file, "networkPrefabs", "must be a list of prefab names");
        for (const json& prefab : *prefabs)
        {
            if (!prefab.is_string() || prefab.get<std::string>().empty())
                Fail(file, "networkPrefabs", "every entry must be a prefab name");
            const std::string name = prefab.get<std::string>();
            for (const auto& known : m_NetworkPrefabs)
            {
                if (known.first == name)
                    Fail(file, "networkPrefabs", "the prefab " + Quoted(name) + " is listed twice");
            }
            m_NetworkPrefabs.emplace_back(name, file);
        }
    }
    if (game.contains("assets"))
        ReadAssets(folder / GetString(game, "assets", file, "assets"));
}

void ContentBuilder::ReadAssets(const std::filesystem::path& path)
{
    const std::string file = path.string();
    const json assets = ReadJsonFile(path, file);
    CheckKeys(assets, {"meshes", "textures", "animatorControllers", "materials", "prefabs"}, file, "");
    for (const char* kind : {"meshes", "textures", "animatorControllers", "materials", "prefabs"})
    {
        auto list = assets.find(kind);
        if (list == assets.end())
            continue;
        if (!list->is_array())
            Fail(file, kind, "must be a list");
        for (size_t i = 0; i < list->size(); ++i)
        {
            const json& entry = (*list)[i];
            std::string where = std::string(kind) + "[" + std::to_string(i) + "]";
            if (!entry.is_object())
                Fail(file, where, "must be an object");
            const std::string name = GetString(entry, "name", file, where);
            where += " " + Quoted(name);
            if (m_Assets.count(name) != 0 || m_Prefabs.count(name) != 0)
                Fail(file, where, "a second asset of the name " + Quoted(name));
            if (std::strcmp(kind, "prefabs") == 0)
            {
                // Made for each level that names it, as that level's own.
                m_Prefabs[name] = Prefab{entry, file};
                continue;
            }
            std::vector<AnimationClip*> clips;
            Object* asset = std::strcmp(kind, "meshes") == 0      ? MakeMesh(entry, file, where)
                            : std::strcmp(kind, "textures") == 0  ? MakeTexture(entry, file, where)
                            : std::strcmp(kind, "materials") == 0 ? MakeMaterial(entry, file, where)
                                                                  : MakeAnimatorController(entry, file, where, clips);
            m_Owned.push_back(asset);
            // A controller's clips are written wherever it is.
            for (AnimationClip* clip : clips)
            {
                m_Owned.push_back(clip);
                m_AssetCompanions[asset].push_back(clip);
            }
            asset->SetName(name.c_str());
            m_Assets[name] = asset;
            if (std::strcmp(kind, "materials") == 0 && entry.contains("shader"))
            {
                const std::string shaderFile = GetString(entry, "shader", file, where);
                Shader* shader = MakeShader(path.parent_path() / shaderFile, file, where);
                m_Owned.push_back(shader);
                shader->SetName(shaderFile.c_str());
                static_cast<Vantu::Material*>(asset)->SetShader(shader);
                m_MaterialShaders[asset] = shader;
            }
        }
    }
}

Object* ContentBuilder::UseAsset(Level& level, const std::string& name, const std::string& where)
{
    auto found = m_Assets.find(name);
    if (found == m_Assets.end())
        Fail(m_LevelFileShown, where, "unknown asset " + Quoted(name));
    if (level.assetsInShared.emplace(name, found->second).second)
    {
        level.sharedObjects.push_back(found->second);
        // A material's shader goes with it.
        auto shader = m_MaterialShaders.find(found->second);
        if (shader != m_MaterialShaders.end())
            level.sharedObjects.push_back(shader->second);
        auto companions = m_AssetCompanions.find(found->second);
        if (companions != m_AssetCompanions.end())
            level.sharedObjects.insert(level.sharedObjects.end(), companions->second.begin(), companions->second.end());
    }
    return found->second;
}

// The level's lighting environment; so far its skybox material.
void ContentBuilder::MakeRenderSettings(Level& level, const json& entry)
{
    const std::string where = "renderSettings";
    if (!entry.is_object())
        Fail(m_LevelFileShown, where, "must be an object");
    CheckKeys(entry, {"skybox"}, m_LevelFileShown, where);
    for (Object* made : level.sceneObjects)
    {
        if (made->IsDerivedFromClassID(ClassID(RenderSettings)))
            Fail(m_LevelFileShown, where, "a second description of the level's render settings");
    }
    RenderSettings* settings =
        static_cast<RenderSettings*>(Object::Produce(ClassID(RenderSettings), 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(settings);
    settings->Reset();
    if (entry.contains("skybox"))
    {
        const std::string name = GetString(entry, "skybox", m_LevelFileShown, where);
        Object* material = UseAsset(level, name, where + " skybox");
        if (!material->IsDerivedFromClassID(ClassID(Material)))
            Fail(m_LevelFileShown, where, "the asset " + Quoted(name) + " is not a material");
        settings->SetSkyboxMaterial(PPtr<Vantu::Material>(material->GetInstanceID()));
    }
    level.sceneObjects.push_back(settings);
}

void ContentBuilder::ReadLevel(Level& level)
{
    PreloadData* preload =
        static_cast<PreloadData*>(Object::Produce(ClassID(PreloadData), 0, kMemBaseObject, kCreateObjectDefault));
    m_Owned.push_back(preload);
    level.sharedObjects.push_back(preload);
    m_ObjectsByPath.clear();
    m_PendingReferences.clear();
    // The level's roots are built under an inactive holder that is not
    // written, so that no script wakes here: a component a script adds as
    // it wakes would not be among the written objects, yet its game object
    // would name it. Each root leaves the holder, without being activated,
    // once the level is complete.
    m_Holder = CreateGameObject("Level Holder", "Transform", nullptr);
    m_Owned.push_back(m_Holder);
    m_Holder->SetActive(false);
    m_Roots.clear();
    m_Written = &level.sceneObjects;
    // The level's objects from each folder that describes it, in folder order.
    bool described = false;
    for (const std::string& folder : m_Options.contentFolders)
    {
        const std::filesystem::path path = std::filesystem::path(folder) / "Scenes" / (level.name + ".json");
        if (described && !std::filesystem::exists(path))
            continue;
        if (!std::filesystem::exists(path) && folder != m_Options.contentFolders.back())
            continue;
        m_LevelFileShown = path.string();
        const json scene = ReadJsonFile(path, m_LevelFileShown);
        CheckKeys(scene, {"objects", "renderSettings"}, m_LevelFileShown, "");
        if (auto settings = scene.find("renderSettings"); settings != scene.end())
            MakeRenderSettings(level, *settings);
        auto objects = scene.find("objects");
        if (objects == scene.end() || !objects->is_array())
            Fail(m_LevelFileShown, "objects", "must list the scene's objects");
        for (const json& entry : *objects)
            MakeObject(level, entry, nullptr, "");
        described = true;
    }

    ResolveReferences(level);
    if (&level == &m_Levels[0])
    {
        for (const auto& [name, file] : m_NetworkPrefabs)
        {
            if (m_Prefabs.count(name) == 0)
                Fail(file, "networkPrefabs", "unknown prefab " + Quoted(name));
            level.networkPrefabs.push_back(UsePrefab(level, name));
        }
    }
    for (Vantu::GameObject* root : m_Roots)
    {
        Transform& transform = *root->GetTransform();
        transform.RemoveFromParent(false);
        transform.ClearFatherLink();
    }
    // The prefabs' scripts go after every other object. The loader resolves
    // a script's reference to an object stored later in the same file, so
    // nothing depends on this order; it is kept so that the files written
    // stay as they were.
    std::stable_partition(level.sharedObjects.begin() + 1, level.sharedObjects.end(),
                          [](Object* object) { return !object->IsDerivedFromClassID(ClassID(ScriptBehaviour)); });
    PreloadData& preloaded = *preload;
    for (size_t i = 1; i < level.sharedObjects.size(); ++i)
        preloaded.m_Assets.push_back(PPtr<Object>(level.sharedObjects[i]->GetInstanceID()));
}

void ContentBuilder::ResolveReferences(Level& level)
{
    // By index: a prefab made for a reference resolves its own references
    // with the list swapped out, so entries are only ever added here.
    for (size_t i = 0; i < m_PendingReferences.size(); ++i)
    {
        const PendingReference pending = m_PendingReferences[i];
        m_LevelFileShown = pending.file;
        ScriptingClass* wanted = pending.wanted;
        Object* target = nullptr;
        auto object = m_ObjectsByPath.find(pending.target);
        Vantu::GameObject* holder = object != m_ObjectsByPath.end() ? object->second : nullptr;
        if (holder == nullptr && m_Prefabs.count(pending.target) != 0)
            holder = UsePrefab(level, pending.target);
        if (holder != nullptr)
        {
            Vantu::GameObject& gameObject = *holder;
            if (wanted == ScriptingObjectGetClass(ScriptingWrapperFor(&gameObject)))
                target = &gameObject;
            for (int c = 0; target == nullptr && c < gameObject.GetComponentCount(); ++c)
            {
                ScriptingObject* wrapper = ScriptingWrapperFor(gameObject.GetComponentPtrAtIndex(c));
                ScriptingClass* klass = wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
                if (klass == wanted || (klass != nullptr && ScriptingClassIsSubclassOf(klass, wanted)))
                    target = gameObject.GetComponentPtrAtIndex(c);
            }
            if (target == nullptr)
                Fail(m_LevelFileShown, pending.where,
                     "the object " + Quoted(pending.target) + " has nothing of the field's type " +
                         Quoted(ScriptingClassGetName(wanted)));
        }
        else if (m_Assets.count(pending.target) != 0)
        {
            target = UseAsset(level, pending.target, pending.where);
            ScriptingObject* wrapper = ScriptingWrapperFor(target);
            ScriptingClass* klass = wrapper != nullptr ? ScriptingObjectGetClass(wrapper) : nullptr;
            if (klass == nullptr || (klass != wanted && !ScriptingClassIsSubclassOf(klass, wanted)))
                Fail(m_LevelFileShown, pending.where,
                     "the asset " + Quoted(pending.target) + " is not of the field's type " +
                         Quoted(ScriptingClassGetName(wanted)));
        }
        else
        {
            Fail(m_LevelFileShown, pending.where, "unknown reference " + Quoted(pending.target));
        }
        if (pending.element >= 0)
            SetScriptingArrayObjectElement(ScriptingObjectToArray(pending.owner), (size_t)pending.element,
                                           ScriptingWrapperFor(target));
        else
            SetScriptingObjectField(pending.owner, pending.address, ScriptingWrapperFor(target));
    }
}

Vantu::GameObject* ContentBuilder::UsePrefab(Level& level, const std::string& name)
{
    auto built = level.prefabs.find(name);
    if (built != level.prefabs.end())
        return built->second;
    // A prefab is a unit of its own: its paths start at its root, its
    // references resolve within it or to assets and other prefabs, and its
    // objects go to the level's shared assets. Each prefab is made once per
    // level, so prefabs naming each other end on the made root.
    std::map<std::string, Vantu::GameObject*> objectsByPath;
    std::vector<PendingReference> pending;
    std::vector<Vantu::GameObject*> roots;
    std::swap(objectsByPath, m_ObjectsByPath);
    std::swap(pending, m_PendingReferences);
    std::swap(roots, m_Roots);
    std::vector<Object*>* written = m_Written;
    const std::string shown = m_LevelFileShown;
    const Prefab& prefab = m_Prefabs.at(name);
    m_Written = &level.sharedObjects;
    m_LevelFileShown = prefab.file;
    Vantu::GameObject* root = MakeObject(level, prefab.entry, nullptr, "");
    level.prefabs[name] = root;
    ResolveReferences(level);
    for (Vantu::GameObject* made : m_Roots)
    {
        Transform& transform = *made->GetTransform();
        transform.RemoveFromParent(false);
        transform.ClearFatherLink();
    }
    std::swap(objectsByPath, m_ObjectsByPath);
    std::swap(pending, m_PendingReferences);
    std::swap(roots, m_Roots);
    m_Written = written;
    m_LevelFileShown = shown;
    return root;
}

Vantu::GameObject* ContentBuilder::MakeObject(Level& level, const json& entry, Vantu::GameObject* parent,
                                              const std::string& parentPath)
{
    if (!entry.is_object())
        Fail(m_LevelFileShown, parentPath.empty() ? "objects" : parentPath, "every object must be an object");
    const std::string name = GetString(entry, "name", m_LevelFileShown, parentPath.empty() ? "objects" : parentPath);
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    const std::string where = "object " + Quoted(path);
    CheckKeys(entry, {"name", "position", "rotation", "scale", "tag", "layer", "active", "components", "children"},
              m_LevelFileShown, where);
    if (m_ObjectsByPath.count(path) != 0)
        Fail(m_LevelFileShown, where, "a second object of the path " + Quoted(path));
    Vantu::GameObject* object = CreateGameObject(name.c_str(), "Transform", nullptr);
    m_Owned.push_back(object);
    m_ObjectsByPath[path] = object;
    m_Written->push_back(object);
    Transform& transform = *object->GetTransform();
    m_Written->push_back(&transform);
    transform.SetParent(parent != nullptr ? parent->GetTransform() : m_Holder->GetTransform(), false);
    if (parent == nullptr)
        m_Roots.push_back(object);
    transform.SetLocalPosition(GetVector(entry, "position", Vector3f(0, 0, 0), m_LevelFileShown, where));
    transform.SetLocalEulerAngles(GetVector(entry, "rotation", Vector3f(0, 0, 0), m_LevelFileShown, where));
    transform.SetLocalScale(GetVector(entry, "scale", Vector3f(1, 1, 1), m_LevelFileShown, where));
    if (entry.contains("tag"))
    {
        const std::string tag = GetString(entry, "tag", m_LevelFileShown, where);
        const int value = m_TagNames->StringToTag(tag);
        if (value < 0)
            Fail(m_LevelFileShown, where, "unknown tag " + Quoted(tag));
        object->SetTag((uint16_t)value);
    }
    if (entry.contains("layer"))
    {
        const std::string layer = GetString(entry, "layer", m_LevelFileShown, where);
        const int value = m_TagNames->StringToLayer(layer);
        if (value < 0)
            Fail(m_LevelFileShown, where, "unknown layer " + Quoted(layer));
        object->SetLayer(value);
    }
    AddComponents(level, *object, entry, path);
    if (auto children = entry.find("children"); children != entry.end())
    {
        if (!children->is_array())
            Fail(m_LevelFileShown, where, "the field 'children' must be a list");
        for (const json& child : *children)
            MakeObject(level, child, object, path);
    }
    if (auto active = entry.find("active"); active != entry.end())
    {
        if (!active->is_boolean())
            Fail(m_LevelFileShown, where, "the field 'active' must be true or false");
        if (!active->get<bool>())
            object->SetActive(false);
    }
    return object;
}

void ContentBuilder::AddComponents(Level& level, Vantu::GameObject& object, const json& entry, const std::string& path)
{
    auto components = entry.find("components");
    if (components == entry.end())
        return;
    if (!components->is_array())
        Fail(m_LevelFileShown, "object " + Quoted(path), "the field 'components' must be a list");
    for (size_t i = 0; i < components->size(); ++i)
    {
        const json& component = (*components)[i];
        std::string where = "object " + Quoted(path) + " component " + std::to_string(i);
        if (!component.is_object())
            Fail(m_LevelFileShown, where, "must be an object");
        if (component.contains("script"))
        {
            AddScript(
                level, object, component,
                where + " " +
                    Quoted(component["script"].is_string() ? component["script"].get<std::string>() : std::string()));
            continue;
        }
        const std::string className = GetString(component, "class", m_LevelFileShown, where);
        where += " " + Quoted(className);
        const int classID = Object::StringToClassID(className.c_str());
        if (classID < 0 || !Object::IsDerivedFrom(classID, ClassID(Component)) || classID == ClassID(ScriptBehaviour) ||
            classID == ClassID(Transform))
            Fail(m_LevelFileShown, where, "unknown engine component class " + Quoted(className));
        if (className == "MeshFilter")
            CheckKeys(component, {"class", "mesh", "fields"}, m_LevelFileShown, where);
        else
            CheckKeys(component, {"class", "fields"}, m_LevelFileShown, where);
        std::string failure;
        Vantu::Component* added = AddComponent(object, classID, nullptr, &failure);
        if (added == nullptr)
            Fail(m_LevelFileShown, where, "cannot be added: " + failure);
        if (className == "MeshFilter" && component.contains("mesh"))
        {
            Object* mesh = UseAsset(level, GetString(component, "mesh", m_LevelFileShown, where), where);
            if (!mesh->IsDerivedFromClassID(ClassID(Mesh)))
                Fail(m_LevelFileShown, where, "the asset " + Quoted(mesh->GetName()) + " is not a mesh");
            static_cast<MeshFilter*>(added)->SetMeshPPtr(PPtr<Mesh>(mesh->GetInstanceID()));
        }
        if (auto fields = component.find("fields"); fields != component.end())
            SetEngineFields(level, *added, className, *fields, where);
        m_Written->push_back(added);
    }
}

void ContentBuilder::SetEngineFields(Level& level, Object& component, const std::string& className, const json& fields,
                                     const std::string& where)
{
    if (!fields.is_object())
        Fail(m_LevelFileShown, where, "the field 'fields' must map field names to values");
    for (auto field = fields.begin(); field != fields.end(); ++field)
    {
        const std::string at = where + " field " + Quoted(field.key());
        const json& value = field.value();
        // The animator's controller is an asset, made by the description.
        if (component.IsDerivedFromClassID(ClassID(Animator)) && field.key() == "controller")
        {
            if (!value.is_string())
                Fail(m_LevelFileShown, at, "must be the name of an animator controller");
            Object* asset = UseAsset(level, value.get<std::string>(), at);
            if (!asset->IsDerivedFromClassID(ClassID(RuntimeAnimatorController)))
                Fail(m_LevelFileShown, at,
                     "the asset " + Quoted(value.get<std::string>()) + " is not an animator controller");
            static_cast<Animator&>(component).SetController(static_cast<RuntimeAnimatorController*>(asset));
            continue;
        }
        const EngineField* known = nullptr;
        for (const EngineField& entry : kEngineFields)
        {
            if (field.key() == entry.name && component.IsDerivedFromClassID(Object::StringToClassID(entry.className)))
                known = &entry;
        }
        if (known == nullptr)
            Fail(m_LevelFileShown, at, "unknown field " + Quoted(field.key()) + " of " + Quoted(className));
        float number = 0;
        Vector3f vector(0, 0, 0);
        bool flag = false;
        const auto finite = [](const json& v) { return v.is_number() && std::isfinite(v.get<float>()); };
        switch (known->type)
        {
            case EngineFieldType::kNumber:
                if (!finite(value))
                    Fail(m_LevelFileShown, at, "must be a finite number");
                number = value.get<float>();
                break;
            case EngineFieldType::kCount:
                if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 65535)
                    Fail(m_LevelFileShown, at, "must be a whole number from 1 to 65535");
                number = (float)value.get<int64_t>();
                break;
            case EngineFieldType::kVector:
                if (!value.is_array() || value.size() != 3 || !finite(value[0]) || !finite(value[1]) ||
                    !finite(value[2]))
                    Fail(m_LevelFileShown, at, "must be three finite numbers");
                vector = Vector3f(value[0].get<float>(), value[1].get<float>(), value[2].get<float>());
                break;
            case EngineFieldType::kBoolean:
                if (!value.is_boolean())
                    Fail(m_LevelFileShown, at, "must be true or false");
                flag = value.get<bool>();
                break;
        }
        known->set(component, number, vector, flag);
    }
}

void ContentBuilder::AddScript(Level& level, Vantu::GameObject& object, const json& component, const std::string& where)
{
    CheckKeys(component, {"script", "fields"}, m_LevelFileShown, where);
    const std::string className = GetString(component, "script", m_LevelFileShown, where);
    ScriptingClass* klass = FindScriptClass(className);
    ScriptingClass* behaviourClass = GetScriptManager().GetCommonClasses().scriptBehaviour;
    if (klass == nullptr || behaviourClass == nullptr || !ScriptingClassIsSubclassOf(klass, behaviourClass) ||
        ScriptingClassIsAbstract(klass))
        Fail(m_LevelFileShown, where, "unknown script class " + Quoted(className));
    auto script = level.scriptsByClass.find(className);
    if (script == level.scriptsByClass.end())
    {
        // One script per class and level, in the level's shared assets; the
        // script set finds it when the component is added.
        ScriptAsset* asset = ScriptAsset::CreateForClass(klass);
        m_Owned.push_back(asset);
        asset->SetName(ScriptingClassGetName(klass));
        auto order = m_ExecutionOrders.find(className);
        if (order != m_ExecutionOrders.end())
            asset->SetExecutionOrder(order->second);
        script = level.scriptsByClass.emplace(className, asset).first;
        level.sharedObjects.push_back(asset);
    }
    std::string failure;
    Vantu::Component* added = AddComponent(object, ClassID(ScriptBehaviour), klass, &failure);
    if (added == nullptr)
        Fail(m_LevelFileShown, where, "cannot be added: " + failure);
    ScriptBehaviour* behaviour = static_cast<ScriptBehaviour*>(added);
    // The script set's first script of the class may be another level's.
    if (behaviour->GetScriptInstanceID() != script->second->GetInstanceID())
        behaviour->SetScript(script->second->GetInstanceID());
    if (behaviour->GetInstance() == nullptr)
        Fail(m_LevelFileShown, where, "no instance of " + Quoted(className) + " could be made");
    m_Written->push_back(behaviour);
    if (auto fields = component.find("fields"); fields != component.end())
    {
        if (!fields->is_object())
            Fail(m_LevelFileShown, where, "the field 'fields' must map field names to values");
        for (auto field = fields->begin(); field != fields->end(); ++field)
            SetField(*behaviour, field.key(), field.value(), where + " field " + Quoted(field.key()));
    }
}

// Only the fields the engine stores: instance fields that are public and
// not marked as not stored, looked up from klass to the last class before
// stop.
ScriptingField* FindStoredField(ScriptingClass* klass, ScriptingClass* stop, const std::string& name)
{
    ScriptingField* field = nullptr;
    for (; klass != nullptr && klass != stop && field == nullptr; klass = ScriptingClassGetParent(klass))
        field = ScriptingClassGetFieldByName(klass, name.c_str());
    const int kStatic = 0x10, kNotSerialized = 0x80;
    if (field == nullptr || !IsPublicField(ScriptingFieldGetFlags(field)) ||
        (ScriptingFieldGetFlags(field) & (kStatic | kNotSerialized)) != 0)
        return nullptr;
    return field;
}

// A class the engine stores inside its holder, field by field: marked
// serializable, concrete, and of the game's assemblies.
bool IsStoredRecordClass(ScriptingClass* klass)
{
    const uint32_t kSerializable = 0x2000;
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kSerializable) == 0 || ScriptingClassIsAbstract(klass) ||
        ScriptingClassIsInterface(klass) || ScriptingClassIsValueType(klass))
        return false;
    return ScriptingClassGetImage(klass) != GetCorlibImage() &&
           GetScriptManager().GetImageIndex(ScriptingClassGetImage(klass)) >= 0;
}

bool IsEngineValueType(ScriptingClass* klass, const char* name)
{
    return std::strcmp(ScriptingClassGetName(klass), name) == 0 &&
           std::strcmp(ScriptingClassGetNamespace(klass), "VantuEngine") == 0;
}

// More elements than any of the game's lists holds, and records nested
// deeper than any of its settings: a description cannot make the writer
// allocate or recurse without bound.
constexpr size_t kMaxArrayElements = 4096;
constexpr int kMaxRecordDepth = 8;

void ContentBuilder::SetField(ScriptBehaviour& behaviour, const std::string& name, const json& value,
                              const std::string& where)
{
    ScriptingObject* instance = behaviour.GetInstance();
    ScriptingField* field =
        FindStoredField(ScriptingObjectGetClass(instance), GetScriptManager().GetCommonClasses().scriptBehaviour, name);
    if (field == nullptr)
        Fail(m_LevelFileShown, where, "unknown field " + Quoted(name));
    SetStoredValue(instance, reinterpret_cast<uint8_t*>(instance) + ScriptingFieldGetOffset(field), -1,
                   ScriptingFieldGetType(field), value, where, 0);
}

ScriptingObject* ContentBuilder::MakeRecord(ScriptingClass* klass, const json& value, const std::string& where,
                                            int depth)
{
    if (!value.is_object())
        Fail(m_LevelFileShown, where, "must map the fields of " + Quoted(ScriptingClassGetName(klass)) + " to values");
    if (depth >= kMaxRecordDepth)
        Fail(m_LevelFileShown, where, "records nested more than " + std::to_string(kMaxRecordDepth) + " deep");
    ScriptingObject* record = ScriptingObjectNew(klass);
    ScriptingException* exception = nullptr;
    if (record != nullptr)
        ScriptingObjectInitNoLog(record, &exception);
    if (record == nullptr || exception != nullptr)
        Fail(m_LevelFileShown, where, "no " + Quoted(ScriptingClassGetName(klass)) + " could be made");
    // The record's own defaults stay where the description is silent.
    for (auto item = value.begin(); item != value.end(); ++item)
    {
        const std::string at = where + " field " + Quoted(item.key());
        ScriptingField* field = FindStoredField(klass, nullptr, item.key());
        if (field == nullptr)
            Fail(m_LevelFileShown, at,
                 "unknown field " + Quoted(item.key()) + " of " + Quoted(ScriptingClassGetName(klass)));
        SetStoredValue(record, reinterpret_cast<uint8_t*>(record) + ScriptingFieldGetOffset(field), -1,
                       ScriptingFieldGetType(field), item.value(), at, depth + 1);
    }
    return record;
}

// Stores value into the field at address inside owner, or into element
// number element of the array owner.
void ContentBuilder::SetStoredValue(ScriptingObject* owner, void* target, int64_t element, ScriptingType* type,
                                    const json& value, const std::string& where, int depth)
{
    uint8_t* address = static_cast<uint8_t*>(target);
    int code = ScriptingTypeGetTypeCode(type);
    ScriptingClass* klass = ScriptingClassFromType(type);
    // Enumerations are stored as their whole-number value.
    if (code == kScriptingTypeValueType && klass != nullptr && ScriptingClassIsEnum(klass))
    {
        code = ScriptingTypeGetTypeCode(ScriptingClassGetEnumBaseType(klass));
        if (code != kScriptingTypeInt32)
            Fail(m_LevelFileShown, where, "the field's type cannot be set from the description");
    }
    auto mismatch = [&](const char* wanted) { Fail(m_LevelFileShown, where, std::string("must be ") + wanted); };
    auto storeReference = [&](ScriptingObject* reference)
    {
        if (element >= 0)
            SetScriptingArrayObjectElement(ScriptingObjectToArray(owner), (size_t)element, reference);
        else
            SetScriptingObjectField(owner, address, reference);
    };
    // A list is its item array and its count: the array is filled as an
    // array field of the list would be.
    if (element < 0 && klass != nullptr && IsGenericListClass(klass))
    {
        ScriptingField* items = GetGenericListItemsField(klass);
        ScriptingField* size = GetGenericListSizeField(klass);
        ScriptingObject* list = items != nullptr && size != nullptr ? ScriptingObjectNew(klass) : nullptr;
        if (list == nullptr)
            Fail(m_LevelFileShown, where, "the field's type cannot be set from the description");
        storeReference(list);
        uint8_t* listAddress = reinterpret_cast<uint8_t*>(list);
        SetStoredValue(list, listAddress + ScriptingFieldGetOffset(items), -1, ScriptingFieldGetType(items), value,
                       where, depth);
        const int32_t count = value.is_array() ? (int32_t)value.size() : 0;
        std::memcpy(listAddress + ScriptingFieldGetOffset(size), &count, sizeof count);
        return;
    }
    // Numbers the description gives for a value type of count floats.
    auto storeFloats = [&](size_t count, const char* wanted)
    {
        if (!value.is_array() || value.size() != count)
            mismatch(wanted);
        float numbers[4] = {};
        for (size_t i = 0; i < count; ++i)
        {
            if (!value[i].is_number() || !std::isfinite(value[i].get<float>()))
                mismatch(wanted);
            numbers[i] = value[i].get<float>();
        }
        std::memcpy(address, numbers, count * sizeof(float));
    };
    switch (code)
    {
        case kScriptingTypeBoolean:
            if (!value.is_boolean())
                mismatch("true or false");
            *address = value.get<bool>() ? 1 : 0;
            return;
        case kScriptingTypeInt32:
        {
            if (!value.is_number_integer() || value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX)
                mismatch("a whole number");
            const int32_t number = value.get<int32_t>();
            std::memcpy(address, &number, sizeof number);
            return;
        }
        case kScriptingTypeSingle:
        {
            if (!value.is_number())
                mismatch("a number");
            const float number = value.get<float>();
            std::memcpy(address, &number, sizeof number);
            return;
        }
        case kScriptingTypeString:
            if (!value.is_string())
                mismatch("a text");
            storeReference(ScriptingStringNew(value.get<std::string>().c_str()));
            return;
        case kScriptingTypeValueType:
            if (IsEngineValueType(klass, "Vector3"))
                return storeFloats(3, "three finite numbers");
            if (IsEngineValueType(klass, "Vector2"))
                return storeFloats(2, "two finite numbers");
            // Left, top, width and height, as the rectangle stores them.
            if (IsEngineValueType(klass, "Rect"))
                return storeFloats(4, "four finite numbers: left, top, width, height");
            break;
        case kScriptingTypeClass:
        {
            ScriptingClass* engineObject = GetScriptManager().GetCommonClasses().engineObject;
            if (engineObject != nullptr && (klass == engineObject || ScriptingClassIsSubclassOf(klass, engineObject)))
            {
                if (!value.is_string())
                    mismatch("the path of a scene object or the name of an asset");
                // Resolved once the whole level exists: a reference may name
                // an object further down the description.
                m_PendingReferences.push_back(PendingReference{owner, address, klass, element, value.get<std::string>(),
                                                               m_LevelFileShown, where});
                return;
            }
            if (IsStoredRecordClass(klass))
            {
                if (value.is_null())
                    return storeReference(nullptr);
                return storeReference(MakeRecord(klass, value, where, depth));
            }
            break;
        }
        case kScriptingTypeSZArray:
        {
            // Arrays of records and of references; the engine stores no
            // arrays of arrays.
            if (element >= 0)
                break;
            ScriptingClass* elementClass = ScriptingTypeGetClassOrElementClass(type);
            ScriptingClass* engineObject = GetScriptManager().GetCommonClasses().engineObject;
            const bool references =
                elementClass != nullptr && engineObject != nullptr &&
                (elementClass == engineObject || ScriptingClassIsSubclassOf(elementClass, engineObject));
            // Texts and plain numbers are stored in arrays as well.
            const int elementCode =
                elementClass != nullptr ? ScriptingTypeGetTypeCode(ScriptingClassGetType(elementClass)) : 0;
            const bool plain = elementCode == kScriptingTypeString || elementCode == kScriptingTypeSingle ||
                               elementCode == kScriptingTypeInt32 || elementCode == kScriptingTypeBoolean;
            if (!references && !plain && !IsStoredRecordClass(elementClass))
                break;
            if (!value.is_array())
                mismatch(references ? "a list of object paths or asset names"
                         : plain    ? "a list of plain values"
                                    : "a list of records");
            if (value.size() > kMaxArrayElements)
                Fail(m_LevelFileShown, where, "more than " + std::to_string(kMaxArrayElements) + " elements");
            ScriptingArray* array =
                ScriptingArrayNew(elementClass, ScriptingClassArrayElementSize(elementClass), value.size());
            if (array == nullptr)
                Fail(m_LevelFileShown, where,
                     "no array of " + Quoted(ScriptingClassGetName(elementClass)) + " could be made");
            // In the field first, so that the collector sees the records and
            // the references the elements will hold.
            storeReference(array);
            const size_t elementSize = ScriptingClassArrayElementSize(elementClass);
            for (size_t i = 0; i < value.size(); ++i)
                SetStoredValue(array, ScriptingArrayElementAddress(array, i, elementSize), (int64_t)i,
                               ScriptingClassGetType(elementClass), value[i], where + " [" + std::to_string(i) + "]",
                               depth);
            return;
        }
        default:
            break;
    }
    Fail(m_LevelFileShown, where, "the field's type cannot be set from the description");
}

void ContentBuilder::Build()
{
    ReadGame();
    for (Level& level : m_Levels)
        ReadLevel(level);
}

void ContentBuilder::DestroyAll()
{
    // By instance id: destroying a game object takes its components and
    // children with it, so later entries may be gone already.
    std::vector<int> ids;
    for (Object* object : m_Owned)
        ids.push_back(object->GetInstanceID());
    m_Owned.clear();
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFromClassID(ClassID(GameObject)))
            DestroyObjectHighLevel(object, true);
    }
    for (int id : ids)
    {
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
    }
}

// A prefab's wire name: every peer runs the same data, so the name alone
// makes it, and it stays the same from one build of the data to the next.
NetworkAssetGUID NetworkPrefabGUID(const std::string& name)
{
    NetworkAssetGUID guid;
    for (uint32_t word = 0; word < 4; ++word)
    {
        uint32_t hash = 2166136261u ^ (word * 0x9e3779b9u);
        for (unsigned char c : name)
            hash = (hash ^ c) * 16777619u;
        guid.data[word] = hash;
    }
    return guid;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr)
        written = std::fclose(out) == 0 && written;
    if (!written)
        error = "cannot write " + path.string();
    return written;
}

bool ContentBuilder::WriteFiles(std::string& error)
{
    // Every file's bytes first: a failure leaves the data folder as it was.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (size_t index = 0; index < m_Levels.size(); ++index)
    {
        Level& level = m_Levels[index];
        const std::string shared = "sharedassets" + std::to_string(index) + ".assets";
        files.emplace_back(shared, WriteObjectsFileForTests(level.sharedObjects));
        if (index > 0)
            files.emplace_back("level" + std::to_string(index - 1),
                               WriteObjectsFileForTests(level.sceneObjects, {{shared, level.sharedObjects}}));
    }

    DataFolderDescription description = m_MainData;
    description.levels.clear();
    for (const Level& level : m_Levels)
        description.levels.push_back("Scenes/" + level.name);
    description.sceneObjects = m_Levels[0].sceneObjects;
    description.sceneExternals = {{"sharedassets0.assets", m_Levels[0].sharedObjects}};
    std::vector<std::string> assemblyNames;
    for (const std::string& assembly : m_Options.assemblies)
        assemblyNames.push_back(std::filesystem::path(assembly).filename().string());
    description.prepareManager = [&](int slot, Object& manager)
    {
        if (m_MainData.prepareManager)
            m_MainData.prepareManager(slot, manager);
        if (slot == kScriptManagerSlot)
            static_cast<ScriptManager&>(manager).GetAssemblyNames() = assemblyNames;
        if (slot == kNetworkManagerSlot)
        {
            NetworkManager::AssetToPrefab& table = static_cast<NetworkManager&>(manager).GetAssetToPrefab();
            for (Vantu::GameObject* prefab : m_Levels[0].networkPrefabs)
                table[NetworkPrefabGUID(prefab->GetName())] = PPtr<Vantu::GameObject>(prefab);
        }
        if (slot == kTagManagerSlot)
        {
            TagManager& tags = static_cast<TagManager&>(manager);
            tags.RegisterDefaultTagsAndLayers();
            for (size_t i = 0; i < m_Tags.size(); ++i)
                tags.RegisterTag(TagManager::kFirstUserTag + (int)i, m_Tags[i]);
            for (const auto& layer : m_Layers)
                tags.RegisterLayer(layer.first, layer.second);
        }
    };
    if (!WriteDataFolder(m_Options.bundle, description, error))
        return false;
    const std::filesystem::path data = std::filesystem::path(m_Options.bundle) / "Data";
    for (const auto& file : files)
    {
        if (!WriteBytes(data / file.first, file.second, error))
            return false;
    }
    return true;
}
}  // namespace

bool WriteGameContent(const GameContentOptions& options, const DataFolderDescription& mainData, std::string& error)
{
    if (options.assemblies.empty())
    {
        error = "the game's content needs the script assemblies";
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(options.assemblies[0]).parent_path();
    for (const std::string& assembly : options.assemblies)
    {
        if (std::filesystem::path(assembly).parent_path() != folder)
        {
            error = "the script assemblies must sit in one folder: " + assembly;
            return false;
        }
    }
    // The scripts' classes and fields come from the assemblies themselves.
    if (!InitializeScriptingRuntime() || !SetScriptingDataDirectory(folder.empty() ? "." : folder.c_str()))
    {
        error = "the script runtime did not start";
        return false;
    }
    ScriptManager* manager =
        static_cast<ScriptManager*>(Object::Produce(ClassID(ScriptManager), 0, kMemBaseObject, kCreateObjectDefault));
    for (const std::string& assembly : options.assemblies)
        manager->GetAssemblyNames().push_back(std::filesystem::path(assembly).filename().string());
    SetManagerSlot(kScriptManagerSlot, manager);
    manager->OnAfterLoad(0);
    for (size_t i = 0; i < manager->GetImageCount(); ++i)
    {
        if (manager->GetImage((int)i) == nullptr)
        {
            error = "the assembly " + options.assemblies[i] + " did not open";
            return false;
        }
    }
    bool written = false;
    {
        ContentBuilder builder(options, mainData);
        try
        {
            builder.Build();
            written = builder.WriteFiles(error);
        }
        catch (const ContentError& fault)
        {
            error = fault.file + (fault.entry.empty() ? "" : ": " + fault.entry) + ": " + fault.reason;
        }
    }
    SetManagerSlot(kScriptManagerSlot, nullptr);
    DestroySingleObject(manager);
    return written;
}
