// The reflection probes of 10,000 renderers picked from 64 probes, against a
// loop that computes the same intersection volumes, orders them with
// std::stable_sort on exact keys and fills the same two entries; and the cost
// of each time-sliced capture step of a 128-pixel HDR probe in a room of 20
// objects on the headless OpenGL ES 3 device.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Benchmarks/GfxDevice/GlesBenchmarkContext.h"
#include "Benchmarks/GlesDriverTime.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderTexturePool.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GameObjects/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
const int kProbes = 64;
const int kBlendRenderers = 10000;
// Objects of the scene that live for the program: unused-asset collections
// must not take them.
const int kKeepFlags = 61;

struct BlendData
{
    std::vector<Vantu::GameObject*> probes;
    std::vector<AABB> renderers;
    // Refreshed by GetBlendData on each call, which is why that function hands out a non-const
    // reference.
    ReflectionProbeBlendSet defaults{};
};

BlendData MakeBlendData()
{
    BlendData data;
    EnsureEngineClassesInitialized();
    std::mt19937 random(77);
    std::uniform_real_distribution<float> x(-100.0f, 100.0f), y(0.0f, 20.0f), size(10.0f, 40.0f), extent(0.2f, 3.0f);
    // Both ends are included, so 64 probes share three values. Ties on importance are therefore
    // certain, and the later sort keys get used.
    std::uniform_int_distribution<int> importance(1, 3);
    for (int i = 0; i < kProbes; ++i)
    {
        Vantu::GameObject* object = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        object->SetHideFlags(kKeepFlags);
        object->GetTransform()->SetPosition(Vector3f(x(random), y(random), x(random)));
        ReflectionProbe* probe =
            static_cast<ReflectionProbe*>(object->GetComponentExactClassID(ClassID(ReflectionProbe)));
        probe->SetBoxSize(Vector3f(size(random), size(random), size(random)));
        probe->SetImportance(importance(random));
        data.probes.push_back(object);
    }
    for (int i = 0; i < kBlendRenderers; ++i)
        data.renderers.push_back(
            AABB{Vector3f(x(random), y(random), x(random)), Vector3f(extent(random), extent(random), extent(random))});
    return data;
}

BlendData& GetBlendData()
{
    // The probes must exist before the rebuild below, and the defaults are copied after it, so
    // they belong to the rebuilt state.
    static BlendData s_Data = MakeBlendData();
    // The manager's arrays are this frame's: another benchmark's probes may
    // have come and gone since.
    GetReflectionProbeManager().Rebuild();
    s_Data.defaults = GetReflectionProbeManager().GetDefaultBlendSet();
    return s_Data;
}

void BlendSet_Ours(benchmark::State& state)
{
    BlendData& data = GetBlendData();
    const ReflectionProbeManager& manager = GetReflectionProbeManager();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const AABB& bounds : data.renderers)
        {
            // A fresh set for each renderer, so nothing carries over from the previous one. The
            // weight and the first entry's position go into the sum to keep the selection from
            // being optimised away.
            ReflectionProbeBlendSet set;
            manager.ComputeBlendSet(bounds, nullptr, 1, set);
            sum += set.weight + set.entries[0].position.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlendRenderers);
}
BENCHMARK(BlendSet_Ours);

// The same selection written plainly: volumes, a stable sort on importance,
// volume and distance, two entries and the weight.
void BlendSet_Peer(benchmark::State& state)
{
    BlendData& data = GetBlendData();
    const ReflectionProbeManager& manager = GetReflectionProbeManager();
    // The two arrays are read in parallel: index i must mean the same probe in the boxes and in
    // the entries.
    const std::vector<AABB>& boxes = manager.GetCubeBounds();
    const std::vector<CubeProbeEntry>& entries = manager.GetCubeEntries();
    struct Candidate
    {
        int64_t index;
        float volume;
        int32_t importance;
        float distance;
    };
    // Declared outside the loops so that clear() keeps the capacity and the timed work is not
    // dominated by allocations.
    std::vector<Candidate> candidates;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const AABB& bounds : data.renderers)
        {
            candidates.clear();
            const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const Vector3f boxLow = boxes[i].GetMin(), boxHigh = boxes[i].GetMax();
                float volume = 1.0f;
                bool apart = false;
                for (int axis = 0; axis < 3 && !apart; ++axis)
                {
                    // The comparisons are strict, so boxes that merely touch still count as
                    // intersecting, with a volume of 0. The loop stops at the first separating
                    // axis; the product may be negative by then, but the probe is skipped before
                    // it is used.
                    apart = low[axis] > boxHigh[axis] || high[axis] < boxLow[axis];
                    // The overlap along one axis: a renderer from 1 to 3 and a box from 2 to 10
                    // give min(3, 10) - max(1, 2) = 1.
                    volume *= std::min(high[axis], boxHigh[axis]) - std::max(low[axis], boxLow[axis]);
                }
                if (apart)
                    continue;
                const Vector3f d = boxes[i].m_Center - bounds.m_Center;
                // The lower bound on the volume keeps the weight's divisor above zero. Two probes
                // that only touch the renderer get 0.00001 each, so the weight is 0.5 instead of 0
                // / 0. The distance stays squared, which orders the candidates just as well
                // without a square root.
                candidates.push_back(
                    {int64_t(i), std::max(0.00001f, volume), entries[i].importance, d.x * d.x + d.y * d.y + d.z * d.z});
            }
            // Higher importance comes first, then larger volume, then the nearer centre;
            // candidates equal in all three keep the probe order. Exact comparison keeps the
            // ordering consistent: with a tolerance, a could tie with b and b with c while a and c
            // differ, which std::stable_sort does not allow.
            std::stable_sort(candidates.begin(), candidates.end(),
                             [](const Candidate& a, const Candidate& b)
                             {
                                 if (a.importance != b.importance)
                                     return a.importance > b.importance;
                                 if (a.volume != b.volume)
                                     return a.volume > b.volume;
                                 return a.distance < b.distance;
                             });
            // Starting from the defaults covers the short cases. With no candidate both entries
            // stay default and the weight is 1; with one, entry 0 is replaced, entry 1 stays
            // default and the weight is still 1.
            ReflectionProbeBlendSet set = data.defaults;
            set.weight = 1.0f;
            for (size_t k = 0; k < 2 && k < candidates.size(); ++k)
            {
                const size_t index = size_t(candidates[k].index);
                ReflectionProbeEntry& entry = set.entries[k];
                entry.boxCenter = boxes[index].m_Center;
                entry.boxExtent = boxes[index].m_Extent;
                entry.textureID = entries[index].textureID;
                entry.hdrDecode = entries[index].hdrDecode;
                entry.position = entries[index].position;
                entry.boxProjection = entries[index].boxProjection;
            }
            // The first probe's share of the two volumes: 6 and 2 give 0.75. It can fall below one
            // half, because importance is sorted before volume: a more important probe with volume
            // 2 ahead of one with volume 6 gets 0.25.
            if (candidates.size() > 1)
                set.weight = candidates[0].volume / (candidates[0].volume + candidates[1].volume);
            sum += set.weight + set.entries[0].position.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlendRenderers);
}
BENCHMARK(BlendSet_Peer);

// The room: 20 squares around the probe, drawn by a plain unlit pass.
const char kRoomShader[] = R"(Shader "Bench/Room" {
SubShader { Pass { Cull Off
    Program "vp" { SubProgram "gles3 " { Bind "vertex" Vertex "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
out lowp vec4 _glesFragData;
void main() { _glesFragData = vec4(0.8, 0.6, 0.4, 1.0); }
#endif
" } }
    Program "fp" { SubProgram "gles3 " { "!!GLES3" } }
} }
}
)";

// A renderer without a GameObject: its transform is written once in the constructor and its
// geometry is sent in immediate mode. The material is a plain pointer that it does not own, so the
// material has to outlive the square.
class RoomSquare final : public BaseRenderer
{
public:
    RoomSquare(Vantu::Material* material, const Vector3f& centre) : BaseRenderer(kRendererMesh), m_Material(material)
    {
        TransformInfo& info = GetWritableTransformInfo();
        info.worldMatrix.SetIdentity();
        // Column 3 holds the translation. With no rotation or scale, the world box is simply the
        // local box moved to the centre.
        info.worldMatrix.Get(0, 3) = centre.x;
        info.worldMatrix.Get(1, 3) = centre.y;
        info.worldMatrix.Get(2, 3) = centre.z;
        info.worldAABB = AABB{centre, Vector3f(1, 1, 1)};
        info.localAABB = AABB{Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    }
    // The vertices are in local space and this method sets no matrix; the vertex shader applies
    // glstate_matrix_mvp, which must already be in place. The winding does not matter, since the
    // pass has Cull Off.
    void Render(int, const ChannelAssigns& channels) override
    {
        GfxDevice& device = *GetGfxDevice();
        device.ImmediateBegin(kPrimitiveQuads, &channels);
        device.ImmediateVertex(-1, -1, 0);
        device.ImmediateVertex(-1, 1, 0);
        device.ImmediateVertex(1, 1, 0);
        device.ImmediateVertex(1, -1, 0);
        device.ImmediateEnd();
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return m_Material; }
    // Empty on purpose of the fixed placement: there is no Transform to read, so the values from
    // the constructor stand.
    void UpdateTransformInfo() override {}

private:
    Vantu::Material* m_Material;
};

// Built once and kept for the rest of the program. A null device means that no context could be
// made; the probe is then null and the squares are empty, so callers must test the device first.
struct CaptureRoom
{
    GfxDevice* device = nullptr;
    ReflectionProbe* probe = nullptr;
    // The scene is given references to these objects. Holding them by unique_ptr keeps their
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<RoomSquare>> squares;

    CaptureRoom()
    {
        if (!MakeGlesContext())
            return;
        device = CreateGfxDeviceGLES30();
        EnsureEngineClassesInitialized();
        // Made current before the shader and material are created, so that any device work in
        // their set-up goes to this device.
        SetGfxDevice(device);
        GetShaderGlobalState().keywordWordCount = 2;
        // Another benchmark in the same program may have created the pool already.
        if (GetRenderTexturePool() == nullptr)
            CreateRenderTexturePool();
        Shader* shader = MakeLiveObject<Shader>();
        shader->SetHideFlags(kKeepFlags);
        shader->SetScriptTextAndApply(kRoomShader);
        Vantu::Material* material = MakeLiveObject<Vantu::Material>();
        material->SetHideFlags(kKeepFlags);
        material->SetShader(shader);
        // The fixed seed puts the squares in the same places on each run of a build, so timings
        // can be compared between runs.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> place(-6.0f, 6.0f);
        for (int i = 0; i < 20; ++i)
        {
            squares.push_back(
                std::make_unique<RoomSquare>(material, Vector3f(place(random), place(random), place(random))));
            GetRendererScene().AddRenderer(*squares.back());
        }
        Vantu::GameObject* object = CreateGameObject("Bench Probe", "Transform", "ReflectionProbe", nullptr);
        object->SetHideFlags(kKeepFlags);
        probe = static_cast<ReflectionProbe*>(object->GetComponentExactClassID(ClassID(ReflectionProbe)));
        probe->SetMode(ReflectionProbe::kModeRealtime);
        probe->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
        probe->SetResolution(128);
        probe->SetHDR(true);
        probe->SetClearFlags(2);
    }
};

CaptureRoom& GetCaptureRoom()
{
    static CaptureRoom s_Room;
    // The constructor makes the device current on the first call only; later calls need this
    // because other code may have changed it since.
    if (s_Room.device != nullptr)
        SetGfxDevice(s_Room.device);
    return s_Room;
}

// One step a frame, as the schedule runs it; the frame is finished before
// the clock stops.
void RunCaptureStep(benchmark::State& state, uint32_t kind, uint32_t faceMask)
{
    CaptureRoom& room = GetCaptureRoom();
    // This test must come before the probe is used, as a room without a device has none.
    if (room.device == nullptr)
    {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    // Runs after the room exists, so that the manager's arrays can take in its probe before the
    // first step.
    manager.Rebuild();
    // The step's own share of the main thread apart from Mesa's work on it
    // (the driver's calls and the wait for its rasteriser at the finish).
    DriverTime::ScopedTiming timing;
    // Opened just before the loop and measured just after it, so the set-up above stays out of the
    // split.
    DriverTime::Stretch stretch(DriverTime::ProcessorClockReadMilliseconds());
    for (auto _ : state)
    {
        room.device->BeginFrame();
        manager.ExecuteStep(ProbeCaptureStep{room.probe, faceMask, kind});
        room.device->EndFrame();
        // Lives until the end of the pass, so the wait in glFinish is booked as the driver's time
        // and not as the step's own.
        DriverTime::DriverScope finish;
        glFinish();
    }
    const DriverTime::Split split = stretch.Measure();
    const double steps = (double)state.iterations();
    // The stretch spans the whole loop, so its totals are divided by the passes: 200 ms over 50
    // steps reports 4 ms.
    state.counters["own_ms"] = split.own / steps;
    state.counters["driver_ms"] = split.driver / steps;
    // Keeps the call from being dropped; the result is not checked, so an invalid texture does not
    // fail the benchmark.
    benchmark::DoNotOptimize(room.probe->IsRealtimeTextureValid());
}

void CaptureStep_OneFace(benchmark::State& state)
{
    // A mask of 1 has a single bit set, so one face is asked for, and the same one on each pass.
    RunCaptureStep(state, kCaptureStepRenderFaces, 1);
}
BENCHMARK(CaptureStep_OneFace)->Unit(benchmark::kMillisecond);

void CaptureStep_FirstMip(benchmark::State& state)
{
    // 63 is binary 111111, one bit for each of a cube's six faces. The filter step repeats without
    // the faces being rendered again in between.
    RunCaptureStep(state, kCaptureStepFilterFirstMip, 63);
}
BENCHMARK(CaptureStep_FirstMip)->Unit(benchmark::kMillisecond);

void CaptureStep_RemainingMips(benchmark::State& state)
{
    // Again with all six bits set, and without running the first-mip step between passes, so the
    // time is that of this step alone.
    RunCaptureStep(state, kCaptureStepFilterRemainingMips, 63);
}
BENCHMARK(CaptureStep_RemainingMips)->Unit(benchmark::kMillisecond);
}  // namespace
