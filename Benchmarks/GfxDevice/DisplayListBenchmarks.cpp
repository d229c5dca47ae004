// A frame that plays one recorded display list 50 times, each time with new
// values of the 10 global colours its 100 objects read (colour, matrix and a
// draw each), until the render thread has played it all: against the same
// commands issued through the same threaded device every time.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PropertySheet.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

namespace
{
// Times 50 * 100 = 5,000 draws per iteration, once as replays of a recorded display list and once
// as direct calls on the same kind of threaded client. MakeThreadedClient puts a device behind the
// client that only stores values and adds up vertices, so little but the cost of getting commands
// there is measured. Each iteration ends with FinishRendering, which brings the render thread's
// work into the time. Every MakeThreadedClient needs a DestroyThreadedClient, because the device
// and its factory are set globally.
const int kObjects = 100;
const int kColors = 10;
const int kCalls = 50;
const int kFirstColorId = 930001;
const float kWorld[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 2, 1, 1};

// A render-thread device that keeps only what it was given last.
class ListQuietDevice : public RecordingGfxDevice
{
public:
    void SetWorldMatrix(const float m[16]) override { std::memcpy(world, m, sizeof(world)); }
    void SetColor(const float c[4]) override { std::memcpy(color, c, sizeof(color)); }
    // Adds up vertices only; at 36 per draw, one iteration adds 180,000.
    void DrawNullGeometry(int, int vertexCount, int) override { drawn += (uint64_t)vertexCount; }
    float world[16] = {};
    float color[4] = {};
    uint64_t drawn = 0;
};

GfxDevice* MakeListQuietDevice()
{
    return VANTU_NEW(ListQuietDevice, kMemGfxDevice);
}

// Registering the factory, creating the client and removing the factory must all use the same
// kind.
const GfxRenderer kKind = kGfxRendererMetal;

GfxDeviceClient* MakeThreadedClient()
{
    // The factory has to be in place before the client of this kind is created.
    SetRealGfxDeviceFactory(kKind, MakeListQuietDevice);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kKind, kGfxCreateRenderThread));
    SetGfxDevice(client);
    return client;
}

// Clears the global device before deleting the client, so that it never points at a deleted
// object, then removes the factory and resets the threading mode.
void DestroyThreadedClient(GfxDeviceClient* client)
{
    SetGfxDevice(nullptr);
    VANTU_DELETE(client, kMemGfxDevice);
    SetRealGfxDeviceFactory(kKind, nullptr);
    SetGfxThreadingMode(0);
}

// The colours of one call of the frame.
Vector4f CallColor(int call, int color)
{
    // Each pair of call and colour gets its own value: call 25 with colour 5 gives (0.5, 0.5, 0.5,
    // 1).
    return Vector4f((float)call / kCalls, (float)color / kColors, 0.5f, 1.0f);
}

void DisplayListPatchedReplay_Ours(benchmark::State& state)
{
    GfxDeviceClient* client = MakeThreadedClient();
    ShaderGlobalState& globals = GetShaderGlobalState();
    for (int c = 0; c < kColors; ++c)
        globals.globalProperties.SetVector(kFirstColorId + c, CallColor(0, c));
    // Stays null if recording does not start or yields no list, so the one check below covers
    // both.
    GfxDisplayList* list = nullptr;
    if (client->BeginRecording())
    {
        for (int i = 0; i < kObjects; ++i)
        {
            // Records the property's id rather than a colour, which lets each later Call use new
            // values. Objects 0, 10, 20 and so on share an id.
            client->RecordSetColor(kFirstColorId + i % kColors, nullptr, nullptr);
            client->SetWorldMatrix(kWorld);
            client->DrawNullGeometry(kPrimitiveTriangles, 36, 1);
        }
        client->EndRecording(&list, &globals);
    }
    if (list == nullptr)
    {
        DestroyThreadedClient(client);
        state.SkipWithError("no display list");
        return;
    }
    for (auto _ : state)
    {
        for (int call = 0; call < kCalls; ++call)
        {
            // The new values must be in the global state before Call, which is given that state.
            for (int c = 0; c < kColors; ++c)
                globals.globalProperties.SetVector(kFirstColorId + c, CallColor(call, c));
            list->Call(&globals);
        }
        client->FinishRendering();
    }
    // The list is released while the client still exists.
    list->Release(kMemGfxThread);
    DestroyThreadedClient(client);
    state.SetItemsProcessed(state.iterations() * kCalls * kObjects);
}

void DisplayListPatchedReplay_Peer(benchmark::State& state)
{
    GfxDeviceClient* client = MakeThreadedClient();
    for (auto _ : state)
    {
        for (int call = 0; call < kCalls; ++call)
        {
            Vector4f colors[kColors];
            // Computed once per call, as the other benchmark sets its ten globals once per call.
            for (int c = 0; c < kColors; ++c)
                colors[c] = CallColor(call, c);
            for (int i = 0; i < kObjects; ++i)
            {
                // Picks colours by the same i % 10 as the recorded list. SetColor reads four
                // floats from x onwards.
                client->SetColor(&colors[i % kColors].x);
                client->SetWorldMatrix(kWorld);
                client->DrawNullGeometry(kPrimitiveTriangles, 36, 1);
            }
        }
        client->FinishRendering();
    }
    DestroyThreadedClient(client);
    state.SetItemsProcessed(state.iterations() * kCalls * kObjects);
}
}  // namespace

BENCHMARK(DisplayListPatchedReplay_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(DisplayListPatchedReplay_Peer)->Unit(benchmark::kMicrosecond);
