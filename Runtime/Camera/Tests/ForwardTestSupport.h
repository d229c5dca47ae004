#pragma once

// Renderers and a device for the forward-rendering tests: renderers write
// what they drew and the per-object values they saw into one shared log.

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

// Logs scissor, light and property calls besides what the recording device logs.
class ForwardRecordingDevice final : public RecordingGfxDevice
{
public:
    void SetScissorRect(const int* rect) override
    {
        scissorEnabled = true;
        std::memcpy(scissor, rect, sizeof(scissor));
        Log(Format("SetScissorRect %d %d %d %d", rect[0], rect[1], rect[2], rect[3]));
    }
    void DisableScissor() override
    {
        scissorEnabled = false;
        Log("DisableScissor");
    }
    bool IsScissorEnabled() const override { return scissorEnabled; }
    void GetScissorRect(int rect[4]) const override { std::memcpy(rect, scissor, sizeof(scissor)); }
    void SetLight(int index, const GfxVertexLight& light) override
    {
        Log(Format("SetLight %d", index));
        lights.push_back(light);
        RecordingGfxDevice::SetLight(index, light);
    }
    void DisableLights(int first) override { Log(Format("DisableLights %d", first)); }

    bool scissorEnabled = false;
    int scissor[4] = {0, 0, 0, 0};
    std::vector<GfxVertexLight> lights;
};

// A renderer that can batch (or not) and logs each draw with the lightmap
// scale-offset and SH constant the device held at that moment.
class LoggingRenderer final : public BaseRenderer
{
public:
    LoggingRenderer(std::vector<std::string>& log, const char* name, int type = kRendererMesh, bool batchable = true)
        : BaseRenderer(type), m_Log(log), m_Name(name), m_Batchable(batchable)
    {
        GetWritableTransformInfo().worldMatrix.SetIdentity();
    }
    void Render(int subset, const ChannelAssigns&) override
    {
        m_Log.push_back(Format("draw %s %d%s", m_Name.c_str(), subset, Values().c_str()));
    }
    bool SupportsBatchedDraw() const override { return m_Batchable; }
    void DrawBatched(const BatchEntry* entries, int count, bool merge, const ChannelAssigns&) override
    {
        std::string line = Format("batch%s", merge ? "" : " unmerged");
        for (int i = 0; i < count; ++i)
            line += " " + static_cast<LoggingRenderer*>(entries[i].renderer)->m_Name;
        m_Log.push_back(line + Values());
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Vantu::Material> GetMaterial(int) const override { return PPtr<Vantu::Material>(); }
    void UpdateTransformInfo() override {}
    void SetLightmapped(const Vector4f& st)
    {
        SetLightmapIndex(0);
        SetLightmapScaleOffset(st);
    }
    int layer = 0;
    // Whether the log lines carry the device's per-object values.
    static bool s_LogValues;

private:
    static std::string Values()
    {
        if (!s_LogValues)
            return "";
        const Vector4f* v = GetGfxDevice()->GetBuiltinParamValues().vectors;
        const Vector4f& st = v[kShaderVecLightmapST];
        return Format(" st=%g,%g sh=%g", st.x, st.z, v[61].w);
    }
    std::vector<std::string>& m_Log;
    std::string m_Name;
    bool m_Batchable;
};
