#pragma once

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/StoredMap.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderReference.h"

class DynamicVBO;

// What warming up needs of a shader's runtime form: its subshaders and
// passes, and applying one pass. The runtime shaders implement it and
// register it in the module interface registry.
class IShaderVariantWarmupSource
{
public:
    virtual ~IShaderVariantWarmupSource() = default;
    // The shader's global maximum LOD (2147483647 unless changed).
    virtual int GetGlobalMaximumLOD() = 0;
    // False when the shader has no runtime shader.
    virtual bool HasRuntimeShader(Shader& shader) = 0;
    virtual int GetSubShaderCount(Shader& shader) = 0;
    virtual int GetSubShaderLOD(Shader& shader, int subShader) = 0;
    virtual int GetPassCount(Shader& shader, int subShader) = 0;
    // The pass's light mode code and kind (0 for a normal pass).
    virtual int GetPassLightMode(Shader& shader, int subShader, int pass) = 0;
    virtual int GetPassKind(Shader& shader, int subShader, int pass) = 0;
    // Applies the pass with state key 0, the runtime shader's default
    // properties and the global shader state; answers the channel bindings
    // its programs read, or null when nothing can be drawn.
    virtual const ChannelAssigns* ApplyPass(Shader& shader, int subShader, int pass) = 0;
};

class ShaderVariantCollection : public NamedObject
{
    VANTU_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject, ShaderVariantCollection)

public:
    // The twelve light modes a variant can be warmed up with.
    enum
    {
        kWarmablePassTypeCount = 12
    };

    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;

        static const char* GetTypeString() { return "VariantInfo"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
        bool operator==(const VariantInfo& other) const
        {
            return keywords == other.keywords && passType == other.passType;
        }
    };
    struct ShaderInfo
    {
        // Stored under the type name "set", though it keeps list order.
        TransferTraits::StoredSet<VariantInfo> variants;

        static const char* GetTypeString() { return "ShaderInfo"; }
        template <class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    typedef std::map<PPtr<Shader>, ShaderInfo, ShaderReferenceLess> Shaders;

    // (shader, subshader index, pass index, variant, dynamic vertex stream, user data)
    typedef void (*VariantPassCallback)(Shader& shader, int subShader, int pass, const VariantInfo& variant,
                                        DynamicVBO* vbo, void* userData);

    ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode);

    VANTU_DECLARE_VIRTUAL_TRANSFERS()
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp; }
    void ForEachVariantPass(VariantPassCallback callback, DynamicVBO* vbo, void* userData);
    static DynamicVBO* PrepareWarmupTriangle();
    static void WarmupVariantPass(Shader& shader, int subShader, int pass, const VariantInfo& variant, DynamicVBO* vbo,
                                  void* userData);

    Shaders& GetShaders() { return m_Shaders; }
    const Shaders& GetShaders() const { return m_Shaders; }

private:
    Shaders m_Shaders;
    bool m_WarmedUp = false;
};
