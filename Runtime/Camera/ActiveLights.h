#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GameObjects/RectTransform.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Light;
struct SceneCullingParameters;
struct ShadowedLight;

// A light's lightmapping state as the camera sees it.
enum ActiveLightLightmapping
{
    kActiveLightRealtime = 0,
    kActiveLightMixed = 1,
    kActiveLightBaked = 2,
};

// One light that can affect what a camera sees, with what the later stages
// read already resolved. Plain data.
struct ActiveLight
{
    Light* light = nullptr;
    ShadowedLight* shadowedLight = nullptr;
    uint8_t castsShadowsInView = 0;
    uint8_t isOnScreen = 0;
    int32_t lightmappingMode = kActiveLightRealtime;
    uint32_t cullingMask = 0;
    uint8_t intersectsNear = 0;
    uint8_t intersectsFar = 0;
    AABB bounds = AABB::zero;
    Rectf screenRect = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t hasCookie = 0;
    int32_t renderMode = 0;
    int32_t lightType = 0;
    int32_t localIndex = -1;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float range = 0.0f;
    float luminance = 0.0f;
    uint8_t isOffScreen = 0;
    float fade = 1.0f;
    // Copies the per-renderer light jobs read instead of the light itself:
    // a script may destroy the light between selection and those jobs.
    int32_t shadowType = 0;
    float spotCotangent = 1.0f;
    Matrix4x4f worldToLight;
};

enum ActiveLightGroup
{
    kDirectionalLights = 0,
    kOnScreenSpotLights = 1,
    kOnScreenPointLights = 2,
    kOffScreenSpotLights = 3,
    kOffScreenPointLights = 4,
    kActiveLightGroupCount = 5,
};

// One camera's selected lights: directional (main light first), on-screen
// spot, on-screen point, off-screen spot, off-screen point.
struct ActiveLights
{
    ActiveLights();
    void Clear();

    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    int32_t counts[kActiveLightGroupCount] = {};
    bool hasShadowedDirectional = false;
};

// The spot and point lights of one selection and what their culling jobs
// found: visible local indices, and the near-frustum ones with their fades.
struct LocalLightCulling
{
    LocalLightCulling();

    dynamic_array<Light*> directional;
    dynamic_array<Light*> local;
    dynamic_array<Vector4f> spheres;
    dynamic_array<int32_t> shadowFlags;
    dynamic_array<int32_t> visible;
    dynamic_array<int32_t> nearFrustum;
    dynamic_array<float> nearFades;

    // The jobs' own state: each range writes its slices from its start.
    const SceneCullingParameters* parameters = nullptr;
    int rangeCount = 0;
    JobRange ranges[kMaxJobRanges];
    int32_t visibleCounts[kMaxJobRanges];
    int32_t nearCounts[kMaxJobRanges];
};

// Luminance of colour times intensity: the base of every light importance.
float GetLightLuminance(const Light& light);
int GetActiveLightLightmappingMode(const Light& light);
bool IsLightActiveForCamera(const Light& light, uint32_t cameraCullingMask);
void GatherCameraLights(uint32_t cameraCullingMask, LocalLightCulling& culling);
int FindMainLightIndex(Light* const* lights, size_t count);
void AddDirectionalActiveLights(Light* const* lights, size_t count, ActiveLights& activeLights);
Light* FindMainDirectionalLight(bool onlyActive);
// Returns at once; nothing is scheduled without local lights.
void ScheduleLocalLightCulling(JobFence& fence, const SceneCullingParameters& parameters, LocalLightCulling& culling);
void AddLocalActiveLights(const SceneCullingParameters& parameters, LocalLightCulling& culling,
                          ActiveLights& activeLights);
// False when nothing of the light's volume lies in front of the near plane.
bool ComputeLightScreenRect(const SceneCullingParameters& parameters, const Light& light,
                            const Matrix4x4f& lightToWorld, Rectf& rect);
