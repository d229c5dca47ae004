#pragma once

// Skinning on the GPU for OpenGL ES 3.0: the bone matrices go into a pose
// buffer, a generated vertex shader blends them per vertex and transform
// feedback captures the skinned position, normal and tangent into the
// destination vertex buffer, with rasterisation switched off.

#include <cstdint>
#include <string>

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GPUSkinPoseBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferGLES;
class GfxDevice;

enum TFMethodKind : uint32_t
{
    kTFMethodUniformArray = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

// One way of handing the bone matrices (12 floats a bone) to the skinning
// program.
class TFMethod
{
public:
    explicit TFMethod(TFMethodKind kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    // Storage for at least floatCount floats.
    virtual float* GetWriteBuffer(int floatCount) = 0;
    // Hands the written floats to GL.
    virtual void Upload() = 0;
    // Makes the bones visible to the current program; location is what
    // program creation stored (a uniform location or a uniform block index).
    virtual void Bind(int location) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHandle(uint32_t boneCapacity) const = 0;

    TFMethodKind GetKind() const { return m_Kind; }

private:
    TFMethodKind m_Kind;
};

class UniformTFMethod final : public TFMethod
{
public:
    UniformTFMethod();
    float* GetWriteBuffer(int floatCount) override;
    void Upload() override {}
    void Bind(int location) override;
    void AfterDraw() override {}
    bool CanHandle(uint32_t boneCapacity) const override;

private:
    dynamic_array<float> m_Floats;
};

class UniformBufferTFMethod final : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kTFMethodUniformBuffer) {}
    ~UniformBufferTFMethod() override;
    float* GetWriteBuffer(int floatCount) override;
    void Upload() override;
    void Bind(int location) override;
    void AfterDraw() override;
    bool CanHandle(uint32_t boneCapacity) const override;

private:
    DataBufferGLES* m_Buffer = nullptr;
};

class TextureTFMethod final : public TFMethod
{
public:
    enum
    {
        kTextureCount = 3
    };
    TextureTFMethod();
    ~TextureTFMethod() override;
    float* GetWriteBuffer(int floatCount) override;
    void Upload() override;
    void Bind(int location) override;
    void AfterDraw() override;
    bool CanHandle(uint32_t boneCapacity) const override;

    uint32_t GetTextureName(int index) const { return m_Textures[index]; }
    int GetCurrentIndex() const { return m_Current; }
    int GetRowCount() const { return m_Rows; }
    int GetAllocatedHeight(int index) const { return m_Heights[index]; }

private:
    dynamic_array<float> m_Floats;
    uint32_t m_Textures[kTextureCount];
    int m_Current = 0;
    int m_Rows = 0;
    int m_Heights[kTextureCount] = {0, 0, 0};
};

class TransformFeedbackSkinPoseBuffer final : public GPUSkinPoseBuffer
{
public:
    TransformFeedbackSkinPoseBuffer() = default;
    ~TransformFeedbackSkinPoseBuffer() override;
    TransformFeedbackSkinPoseBuffer(const TransformFeedbackSkinPoseBuffer&) = delete;
    TransformFeedbackSkinPoseBuffer& operator=(const TransformFeedbackSkinPoseBuffer&) = delete;

    int GetBoneCapacity() override { return int(m_BoneCapacity); }
    TFMethod* GetMethod() const { return m_Method; }

    // boneMatrices: count column-major 4x4 matrices.
    void Update(const float* boneMatrices, int count);

private:
    uint32_t m_BoneCapacity = 0;
    TFMethod* m_Method = nullptr;
};

// The program cache key of a pose capacity, method, bones per vertex and
// channel mask.
uint64_t TransformFeedbackProgramKey(uint32_t boneCapacity, uint32_t methodKind, int bonesPerVertex,
                                     uint32_t channelMask);
// The vertex shader source for one key.
std::string GenerateTransformFeedbackVertexShader(uint32_t boneCapacity, uint32_t methodKind, int bonesPerVertex,
                                                  uint32_t channelMask);

// The device's slots 93 and 94. source is the source stream record,
// skinData the vertex buffer of per-vertex bone weights and indices.
void UpdateTransformFeedbackSkinPose(GPUSkinPoseBuffer* pose, const float* boneMatrices, int count);
void SkinOnGPUTransformFeedback(GfxDevice& device, const VertexStreamSource& source, VertexBuffer* skinData,
                                GPUSkinPoseBuffer* pose, VertexBuffer* destination, int vertexCount, int bonesPerVertex,
                                uint32_t channelMask, bool flush);
// Jobs waiting for a flush.
size_t GetQueuedTransformFeedbackJobCount();
// Deletes every skinning program, their vertex shaders and the shared
// fragment shader, and drops queued jobs (device destruction, context loss).
void DeleteTransformFeedbackPrograms();
